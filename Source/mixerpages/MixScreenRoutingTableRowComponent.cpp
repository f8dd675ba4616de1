/*
 * Shows and edits which inputs reach one output, with a button per column whose on state means
 * cut. The shared routingTableRowData holds the opposite sense, true for routed, and flagFor ties
 * a column kind to its field. A click goes to the listener, then into the data, then out through
 * dataChanged; updateFromData runs the other way, from data to cells, without reporting clicks.
 * The constructor gives a router, a device list and an options button to the chat row alone, hence
 * the null checks before their use.
 */
#include "MixScreenRoutingTableRowComponent.h"

#include "ColumnOrder.h"
#include "MixerPageIcons.h"
#include "systemaudio/CorvadineAudioRouter.h"
#include "ui/CustomLookAndFeel.h"

#include <algorithm>

namespace
{
using K = olvexMixerKnobTypes;
using R = routingTableRowData;

// Pairs a kind with a pointer to its bool member, so one lookup serves reading in addColumn and
// updateFromData and writing in buttonClicked.
struct ColumnFlag
{
    K kind;
    bool R::*flag;
};
// Aux 1 and the first hardware input share one flag, as do the second ones.
constexpr ColumnFlag columnFlags[] = {
    { K::Mic, &R::routeMic },
    { K::Chat, &R::routeChat },
    { K::Music, &R::routeMusic },
    { K::Game, &R::routeGame },
    { K::Browser, &R::routeBrowser },
    { K::System, &R::routeSystem },
    { K::Aux1, &R::routeAux1 },
    { K::Hardware, &R::routeAux1 },
    { K::Aux2, &R::routeAux2 },
    { K::Hardware2, &R::routeAux2 },
    { K::OlvexMic, &R::routeOlvexMic1 },
    { K::LinkIn1, &R::studioLinkChannel1 },
    { K::LinkIn2, &R::studioLinkChannel2 },
    { K::LinkIn3, &R::studioLinkChannel3 },
    { K::LinkIn4, &R::studioLinkChannel4 },
};

// Indexed by output value minus 1, so the order must follow mixerRecordingDevice.
const char* const rowNames[] = { "Personal Mix", "Audience Mix", "Voice Chat Mic", "VOD Track", "VOD Track 2", "VOD Track 3" };

// Matched as case-sensitive substrings: a device whose name merely contains one of these is left
// out of the copy menu too.
const char* const ownDeviceMarks[] = { "OLVEX Mix Screen", "OLVEX Mic", "OLVEX Studio" };

// A JUCE popup menu returns 0 when dismissed, so ids start at 1, and the device at index i gets id
// 2 + i.
constexpr int nothingItem = 1;
constexpr int firstOutputItem = 2;
} // namespace

bool routingTableRowData::*MixScreenRoutingTableRowComponent::flagFor (olvexMixerKnobTypes kind)
{
    // Kinds with no entry, such as ListeningDevice, give null: their cells start as routed and
    // report clicks, but no flag is stored.
    for (auto& entry : columnFlags)
        if (entry.kind == kind)
            return entry.flag;
    return nullptr;
}

juce::String MixScreenRoutingTableRowComponent::rowName (mixerRecordingDevice row)
{
    // Values below 1 or past the last name give an empty string.
    const int index = (int) row - 1;
    return index >= 0 && index < (int) std::size (rowNames) ? rowNames[index] : "";
}

MixScreenRoutingTableRowComponent::MixScreenRoutingTableRowComponent (CustomLookAndFeel* lookAndFeel, mixerRecordingDevice row,
                                                                      Listener* toTell, std::shared_ptr<routingTableRowData> data,
                                                                      HardwareType type)
    : output (row), listener (toTell), rowData (std::move (data)), hardwareType (type), look (lookAndFeel)
{
    setLookAndFeel (look);
    nameLabel.setText (rowName (output), juce::dontSendNotification);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe4e0eb));
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setEditable (false);
    nameLabel.setTooltip (rowName (output)); // for when a small table shortens it
    addAndMakeVisible (nameLabel);

    if (output != mixerRecordingDevice::ChatMix)
        return;
    router = std::make_unique<CorvadineAudioRouter> (hardwareType);
    audioControl = std::make_unique<SystemAudioControl>();
    optionsButton = std::make_unique<juce::DrawableButton> ("MixerKnobUIMenu", juce::DrawableButton::ImageFitted);
    auto normal = olvex::icons::chevronDown();
    auto accent = olvex::icons::chevronDown();
    accent->replaceColour (juce::Colours::white, juce::Colour (0xff23bcba));
    // The accent image serves hovering and the on state. DrawableButton copies what it is given,
    // so both locals may go out of scope.
    optionsButton->setImages (normal.get(), accent.get(), nullptr, nullptr, accent.get(), accent.get());
    optionsButton->setTooltip (TRANS ("Show Options"));
    optionsButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xff1e1d1f));
    optionsButton->setClickingTogglesState (true);
    optionsButton->addListener (this);
    optionsButton->setLookAndFeel (look);
    // On means that a copy target is stored, not that the menu is open.
    optionsButton->setToggleState (rowData != nullptr && rowData->chatMicRoutedTo.isNotEmpty(), juce::dontSendNotification);
    addAndMakeVisible (*optionsButton);
}

MixScreenRoutingTableRowComponent::~MixScreenRoutingTableRowComponent()
{
    // JUCE expects a LookAndFeel to have no users left when it is destroyed, so the button and the
    // row both let go of it here.
    if (optionsButton != nullptr)
        optionsButton->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void MixScreenRoutingTableRowComponent::dataChanged()
{
    if (rowData != nullptr && rowData->listener != nullptr)
        rowData->listener->routingTableDataChanged();
}

//==============================================================================
void MixScreenRoutingTableRowComponent::addColumn (olvexMixerKnobTypes const& kind)
{
    auto routed = olvex::icons::routedTick();
    routed->replaceColour (juce::Colours::black, juce::Colour (0xff31b3aa));
    auto cut = olvex::icons::prohibition();
    cut->replaceColour (juce::Colours::black, juce::Colour (0xffdb363d));

    auto cell = std::make_shared<juce::DrawableButton> ("btn", juce::DrawableButton::ImageFitted);
    // The tick is the off image and the prohibition sign the on image, in line with on meaning
    // cut. The transparent backgrounds below let the grid drawn in paint show through.
    cell->setImages (routed.get(), nullptr, nullptr, nullptr, cut.get());
    cell->setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    cell->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    cell->setToggleState (false, juce::dontSendNotification);
    cell->addListener (this);
    cell->setClickingTogglesState (true);
    addAndMakeVisible (*cell);

    // A route flag of false switches the cell on. Without a flag or data it starts as routed.
    const auto flag = flagFor (kind);
    const bool isCut = flag != nullptr && rowData != nullptr && ! ((*rowData).*flag);
    cell->setToggleState (isCut, juce::dontSendNotification);
    // The mixer cuts the crosspoint from the start.
    if (listener != nullptr && isCut)
        listener->routingTableItemClicked (kind, output, true);

    // The cell joins the list after the listener was told, so a lookup in columns during that call
    // does not find it yet.
    columns.emplace_back (kind, std::move (cell));
    resized();
    repaint();
}

void MixScreenRoutingTableRowComponent::removeColumn (olvexMixerKnobTypes const& kind)
{
    // The route flag in rowData stays, so adding the kind again restores its cut.
    if (auto it = std::find_if (columns.begin(), columns.end(), [&] (auto& column) { return column.first == kind; }); it != columns.end())
        columns.erase (it);
    resized();
    repaint();
}

void MixScreenRoutingTableRowComponent::reorderColumns (const std::vector<olvexMixerKnobTypes>& order)
{
    columns = olvex::mixerpages::reorderedColumns (columns, order);
    resized();
    repaint();
}

void MixScreenRoutingTableRowComponent::updateFromData (bool)
{
    for (auto& column : columns)
    {
        // A kind without a flag keeps whatever state its cell has.
        const auto flag = flagFor (column.first);
        if (flag == nullptr || rowData == nullptr)
            continue;
        // Cells of the same kind are set together. Kinds that share a flag, such as Aux1 and
        // Hardware, each get their turn in the outer loop.
        for (auto& same : columns)
            if (same.first == column.first)
                same.second->setToggleState (! ((*rowData).*flag), juce::dontSendNotification);
        resized();
        repaint();
    }
    // This runs even when the target is unchanged, so an update stops and restarts a running copy.
    if (output == mixerRecordingDevice::ChatMix)
        applyChatCopyTarget();
}

void MixScreenRoutingTableRowComponent::applyChatCopyTarget()
{
    if (router == nullptr || rowData == nullptr)
        return;
    // One chat-mic copy runs in the whole application: stop before starting.
    router->stopRoutingAudio();
    // An empty name means no copy, and then the stop above is the whole effect.
    if (rowData->chatMicRoutedTo.isNotEmpty())
        router->startRoutingOutputMixToListeningDevice (mixerRecordingDevice::ChatMix, rowData->chatMicRoutedTo);
}

void MixScreenRoutingTableRowComponent::setNewHWType (HardwareType type)
{
    hardwareType = type;
    if (router != nullptr)
    {
        // The old router is stopped and destroyed before its successor exists. The stored target
        // survives the change, so the new router takes up the copy to the same device.
        router->stopRoutingAudio();
        router.reset();
    }
    router = std::make_unique<CorvadineAudioRouter> (type);
    if (rowData != nullptr && rowData->chatMicRoutedTo.isNotEmpty())
        router->startRoutingOutputMixToListeningDevice (mixerRecordingDevice::ChatMix, rowData->chatMicRoutedTo);
}

std::vector<juce::String> MixScreenRoutingTableRowComponent::getNonMixScreenOutputDeviceNames()
{
    std::vector<juce::String> names;
    // A row without an audio control gets an empty list.
    if (audioControl == nullptr || audioControl->audioDeviceDiscovery == nullptr)
        return names;
    for (auto& name : audioControl->audioDeviceDiscovery->getListOfRenderDevices())
        if (std::none_of (std::begin (ownDeviceMarks), std::end (ownDeviceMarks), [&] (const char* mark) { return name.contains (mark); }))
            names.push_back (name);
    return names;
}

//==============================================================================
void MixScreenRoutingTableRowComponent::buttonClicked (juce::Button* button)
{
    if (optionsButton != nullptr && button == optionsButton.get())
    {
        // One snapshot of the names goes to both the menu and its handler, so an id means the same
        // device in both.
        auto outputs = getNonMixScreenOutputDeviceNames();
        buildOptionsMenu (outputs).showMenuAsync (juce::PopupMenu::Options(), optionsResultHandler (outputs));
        // The click has already flipped the button, and showMenuAsync returns at once. This puts
        // back the state that tells whether a target is stored.
        optionsButton->setToggleState (rowData != nullptr && rowData->chatMicRoutedTo.isNotEmpty(), juce::dontSendNotification);
        return;
    }
    auto it = std::find_if (columns.begin(), columns.end(), [&] (auto& column) { return column.second.get() == button; });
    if (it == columns.end())
        return;
    // JUCE toggles a button before calling its listeners, so this is the new state. Switching a
    // cell on gives cut = true and stores a route flag of false.
    const bool cut = button->getToggleState();
    // The listener is called before the flag is written, so during the call rowData still holds
    // the old route.
    if (listener != nullptr)
        listener->routingTableItemClicked (it->first, output, cut);
    if (auto flag = flagFor (it->first); flag != nullptr && rowData != nullptr)
        (*rowData).*flag = ! cut;
    dataChanged();
}

juce::PopupMenu MixScreenRoutingTableRowComponent::buildOptionsMenu (const std::vector<juce::String>& outputs)
{
    const auto target = rowData != nullptr ? rowData->chatMicRoutedTo : juce::String();
    juce::PopupMenu copyTo;
    copyTo.setLookAndFeel (look);
    // "Nothing" is ticked for an empty target alone; a stored device that is no longer listed
    // leaves no item ticked.
    copyTo.addItem (nothingItem, "Nothing", true, target.isEmpty());
    for (size_t i = 0; i < outputs.size(); ++i)
        copyTo.addItem (firstOutputItem + (int) i, outputs[i], true, outputs[i] == target);
    juce::PopupMenu menu;
    menu.setLookAndFeel (look);
    menu.addSubMenu ("Copy Chat Mic Output To:", copyTo);
    return menu;
}

std::function<void (int)> MixScreenRoutingTableRowComponent::optionsResultHandler (std::vector<juce::String> outputs)
{
    // The menu can outlast the row: the SafePointer turns null once the row is deleted. The names
    // are held by value because the caller's list is gone when the result arrives.
    return [row = juce::Component::SafePointer<MixScreenRoutingTableRowComponent> (this), outputs = std::move (outputs)] (int result) {
        if (row != nullptr)
            row->optionsMenuResult (result, outputs);
    };
}

void MixScreenRoutingTableRowComponent::optionsMenuResult (int result, const std::vector<juce::String>& shown)
{
    // A dismissed menu gives 0 and leaves the copy and its stored target as they are.
    if (result == 0 || rowData == nullptr || router == nullptr)
        return;
    if (result == nothingItem)
    {
        router->stopRoutingAudio();
        rowData->chatMicRoutedTo = {};
        dataChanged();
        if (optionsButton != nullptr)
            optionsButton->setToggleState (false, juce::dontSendNotification);
        return;
    }
    // The name the menu showed, still an output now; the list may have changed order meanwhile.
    const auto index = (size_t) (result - firstOutputItem);
    // Result 3 gives index 1, the second device. A negative result wraps to a huge size_t and is
    // turned away here.
    if (index >= shown.size())
        return;
    const auto name = shown[index];
    const auto now = getNonMixScreenOutputDeviceNames();
    // A device that vanished while the menu was open is refused before the stop below, so a copy
    // already running goes on.
    if (std::find (now.begin(), now.end(), name) == now.end())
        return;
    router->stopRoutingAudio();
    router->startRoutingOutputMixToListeningDevice (mixerRecordingDevice::ChatMix, name);
    // Stored before dataChanged, so that a listener reading the row finds the new target.
    rowData->chatMicRoutedTo = name;
    dataChanged();
    if (optionsButton != nullptr)
        optionsButton->setToggleState (true, juce::dontSendNotification);
}

//==============================================================================
namespace
{
// A full layout width holds 20 cells. Rounding turns 1379 / 20 = 68.95 into 69; truncating to 68
// would let the cells drift a pixel per column from the table's headings.
int routingRowCell (int layoutWidth)
{
    return (int) ((float) layoutWidth / 20.0f + 0.5f);
}
} // namespace

void MixScreenRoutingTableRowComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff1e1d1f));
    g.fillRect (labelBounds);
    g.setColour (juce::Colour (0xff0e0e11));
    g.drawRect (labelBounds, 1);

    const int cell = routingRowCell (layoutWidth > 0 ? layoutWidth : getWidth());
    // The origin and pitch match the button bounds set in resized, so the two must change
    // together.
    const juce::Rectangle<int> cells (labelBounds.getRight() + 1, labelBounds.getY(), cell * (int) columns.size(), labelBounds.getHeight());
    g.setColour (juce::Colour (0xff1e1d1f));
    g.fillRect (cells);
    g.setColour (juce::Colour (0xff0e0e11));
    g.drawRect (cells, 1);
    // The outline supplies the outer edges, so dividers start at 1, and a row with one column or
    // none gets no divider.
    for (int i = 1; i < (int) columns.size(); ++i)
        g.fillRect (cells.getX() + i * cell, cells.getY(), 1, cells.getHeight());
}

void MixScreenRoutingTableRowComponent::setLayoutWidth (int width)
{
    // JUCE calls resized when a component's size changes, not when this field does, so the new
    // scale has to be applied here.
    layoutWidth = width;
    resized();
}

int MixScreenRoutingTableRowComponent::usedWidth (int w, int n)
{
    // Margin, name cell and gap come first, then the cells: width 1379 with 5 columns gives 17 +
    // 69 + 17 + 345 = 448.
    const int cell = routingRowCell (w);
    return cell / 4 + cell + cell / 4 + n * cell;
}

void MixScreenRoutingTableRowComponent::resized()
{
    const int w = layoutWidth > 0 ? layoutWidth : getWidth();
    const int h = getHeight();
    const int cell = routingRowCell (w);
    // Four fifths of the height leave a gap to the row below: 26 gives 21. With a cell of 69 the
    // name spans x 17 to 102, and the first cell starts at 103.
    labelBounds = { cell / 4, 0, cell + cell / 4 - 1, (int) ((float) h - (float) h / 5.0f + 0.5f) };
    nameLabel.setBounds (labelBounds);
    // Dividing by 52 recovers the scale s from which the table made this width, so names and
    // headings grow together: 1379 gives about 13.5.
    const float fontHeight = ((float) w / 52.0f + 0.5f) * 0.5f;
    nameLabel.setFont (look != nullptr && look->extraBoldFont != nullptr ? look->extraBoldFont->withHeight (fontHeight) : juce::Font (fontHeight));

    for (size_t i = 0; i < columns.size(); ++i)
        columns[i].second->setBounds (labelBounds.getRight() + 1 + (int) i * cell, 1, cell - 2, labelBounds.getHeight() - 2);
    if (optionsButton != nullptr)
    {
        optionsButton->setBounds (labelBounds.getRight() - cell / 5, 0, cell / 5, labelBounds.getHeight());
        // The button sits over the name cell's right end: the name ends before it.
        auto border = nameLabel.getBorderSize();
        border.setRight (cell / 5);
        nameLabel.setBorderSize (border);
    }
}
