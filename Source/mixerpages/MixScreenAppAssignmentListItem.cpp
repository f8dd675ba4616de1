/*
 * Shows one application as an editable name followed by a coloured pill, which carries its channel
 * or, for an unassigned local application, its output device. The row displays a knob type but
 * does not decide it: a menu choice goes to rowListener, and setKnobType is how a new type comes
 * in. applicationName stays the key into the shared SourceNameList whatever name the user gives.
 * Both labels are sized from their text in resized, so setKnobType, updateDisplayName and the
 * timer call it after changing one.
 */
#include "MixScreenAppAssignmentListItem.h"

#include "ui/CustomLookAndFeel.h"

#include <algorithm>

namespace
{
using K = olvexMixerKnobTypes;

// The two texts are separate because a type can have a pill label and still send nothing: Mic
// shows its name but has an empty assignment.
struct KnobText
{
    K type;
    const char* label;      // the pill's text
    const char* assignment; // the menu title and the text sent with an assignment
};
constexpr KnobText knobTexts[] = {
    { K::Mic, "Mic", "" },
    { K::ListeningDevice, "Listening Device", "" },
    { K::Chat, "Chat", "Chat" },
    { K::Music, "Music", "Music" },
    { K::Game, "Game", "Game" },
    { K::Browser, "Browser", "Browser" },
    { K::System, "System", "System" },
    { K::Aux1, "Aux 1", "Aux 1" },
    { K::Aux2, "Aux 2", "Aux 2" },
    { K::Hardware, "Hardware", "" },
    { K::Hardware2, "Hardware", "" },
    { K::LinkIn1, "Link In", "" },
    { K::LinkIn2, "Link 2 In", "" },
    { K::LinkIn3, "Link 3 In", "" },
    { K::LinkIn4, "Link 4 In", "" },
};

// Gives null for a type without an entry, such as NotApplicable; both static lookups turn that
// into an empty string. The pointer refers to the static table, so it never dangles.
const KnobText* textsOf (K type)
{
    for (auto& entry : knobTexts)
        if (entry.type == type)
            return &entry;
    return nullptr;
}

// 0xcc is 204 of 255, so colours from knobColour are 80 percent opaque.
constexpr juce::uint8 tintAlpha = 0xcc;
constexpr int outputQueries = 10;
} // namespace

MixScreenAppAssignmentListItem::MixScreenAppAssignmentListItem (CustomLookAndFeel* lookAndFeel, const juce::String& application,
                                                                std::shared_ptr<SourceNameList> names, juce::DragAndDropContainer* container,
                                                                IMixScreenColourProvider* colours, std::shared_ptr<SystemAudioControl> facade,
                                                                IVisibleMixerKnobListProvider* knobs, Listener* listener,
                                                                olvexMixerKnobTypes type, bool isSecondComputer)
    : look (lookAndFeel),
      applicationName (application),
      knobType (type),
      sourceNames (std::move (names)),
      dragContainer (container),
      colourProvider (colours),
      systemAudio (std::move (facade)),
      knobListProvider (knobs),
      rowListener (listener),
      secondComputer (isSecondComputer)
{
    setLookAndFeel (look);
    // Done before the first displayName call below, so the list has been given the source by the
    // time its name is asked for.
    if (sourceNames != nullptr)
        sourceNames->addSourceToList (applicationName);

    // Texts set from code use dontSendNotification, which keeps labelTextChanged for edits made by
    // the user.
    nameLabel.setText (displayName(), juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    // The last flag is false, so an editor that loses focus commits its text instead of discarding
    // it.
    nameLabel.setEditable (false, true, false);
    nameLabel.setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xffa5a2a9));
    nameLabel.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff272629));
    nameLabel.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffa5a2a9));
    tintName();
    nameLabel.addListener (this);

    knobLabel.setJustificationType (juce::Justification::centredLeft);
    knobLabel.setEditable (false);
    knobLabel.setColour (juce::Label::textColourId, juce::Colour (0xff272629));
    knobLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00272629));
    setKnobAssignmentLabelText();

    for (auto* label : { &nameLabel, &knobLabel })
    {
        // Clicks fall through both labels to the row, which handles hover, dragging, the menu and
        // double-clicks over its whole area.
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }
    setTheTooltip();
    startTimer (refreshIntervalMs);
}

MixScreenAppAssignmentListItem::~MixScreenAppAssignmentListItem()
{
    stopTimer();
    nameLabel.removeListener (this);
    // The row does not own look, so it gives up its reference before the component base is
    // destroyed.
    setLookAndFeel (nullptr);
}

juce::String MixScreenAppAssignmentListItem::displayName() const
{
    return sourceNames != nullptr ? sourceNames->getDisplayName (applicationName) : applicationName;
}

juce::Colour MixScreenAppAssignmentListItem::knobColour (olvexMixerKnobTypes type) const
{
    // An unassigned row and a missing provider share one grey, and the provider is never asked
    // about NotApplicable.
    if (type == K::NotApplicable || colourProvider == nullptr)
        return juce::Colour (0xffa5a2a9).withAlpha (tintAlpha);
    return colourProvider->getColourForKnob (type).withAlpha (tintAlpha);
}

juce::String MixScreenAppAssignmentListItem::getKnobAssignmentString (olvexMixerKnobTypes type)
{
    auto* texts = textsOf (type);
    return texts != nullptr ? texts->assignment : "";
}

juce::String MixScreenAppAssignmentListItem::fixedKnobLabel (olvexMixerKnobTypes type)
{
    auto* texts = textsOf (type);
    return texts != nullptr ? texts->label : "";
}

// Picks the pill's text in order: the type's fixed label, then "Not Assigned" for an application
// on the second computer, then the local application's output device. Chat therefore reads "Chat"
// on either computer, and only an unassigned local row asks the audio system.
void MixScreenAppAssignmentListItem::setKnobAssignmentLabelText()
{
    auto text = fixedKnobLabel (knobType);
    if (text.isEmpty())
    {
        if (secondComputer)
        {
            text = "Not Assigned";
        }
        else
        {
            auto* sessions = systemAudio != nullptr ? systemAudio->audioSessionDiscovery.get() : nullptr;
            // The query is repeated at once, up to ten times, until it gives a non-empty name. If
            // none does, or there is no session discovery, the pill's text is empty.
            for (int i = 0; i < outputQueries && text.isEmpty() && sessions != nullptr; ++i)
                text = sessions->getDeviceForAudioSession (applicationName);
        }
    }
    knobLabel.setText (text, juce::dontSendNotification);
}

void MixScreenAppAssignmentListItem::setTheTooltip()
{
    // The internal name appears as a tooltip only while another display name hides it; an empty
    // string removes the tooltip.
    setTooltip (displayName() != applicationName ? applicationName : juce::String());
}

void MixScreenAppAssignmentListItem::updateDisplayName()
{
    nameLabel.setText (displayName(), juce::dontSendNotification);
    resized();
}

void MixScreenAppAssignmentListItem::tintName()
{
    nameLabel.setColour (juce::Label::textColourId, knobType != K::NotApplicable ? knobColour (knobType) : juce::Colour (0xff7b797f));
}

void MixScreenAppAssignmentListItem::setKnobType (olvexMixerKnobTypes type)
{
    knobType = type;
    nameLabel.setColour (juce::Label::textColourId, knobColour (type));
    setKnobAssignmentLabelText();
    resized();
    repaint();
}

void MixScreenAppAssignmentListItem::labelTextChanged (juce::Label*)
{
    const auto text = nameLabel.getText();
    // An empty name is refused: the stored one is put back and nothing is saved.
    if (text.isEmpty())
    {
        nameLabel.setText (displayName(), juce::dontSendNotification);
        return;
    }
    if (sourceNames != nullptr)
    {
        sourceNames->setDisplayName (applicationName, text);
        if (text != applicationName)
            sourceNames->displayNameChanged (applicationName);
    }
    setTheTooltip();
}

void MixScreenAppAssignmentListItem::timerCallback()
{
    // A fixed label cannot change between ticks, but the output device of an unassigned
    // application can. Layout is redone only if the text really changed.
    if (knobType != K::NotApplicable)
        return;
    const auto before = knobLabel.getText();
    setKnobAssignmentLabelText();
    if (knobLabel.getText() != before)
        resized();
}

//==============================================================================
juce::PopupMenu MixScreenAppAssignmentListItem::buildMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (look);
    if (displayName() != applicationName)
        menu.addItem (resetMenuId, "Reset Source Name");
    menu.addSectionHeader ("ASSIGN TO:");
    // The type's number serves as the item id and menuResult casts it back, so no knob type may
    // share the value of resetMenuId.
    if (knobListProvider != nullptr)
        for (auto type : knobListProvider->getListOfAvailableKnobs())
            if (type != K::NotApplicable) // a menu item cannot have id 0
                menu.addItem ((int) type, getKnobAssignmentString (type), true, false);
    return menu;
}

std::function<void (int)> MixScreenAppAssignmentListItem::menuResultHandler()
{
    // The menu is asynchronous, so the row can be deleted while it is open. SafePointer turns null
    // in that case, where a captured raw pointer would dangle.
    return [row = juce::Component::SafePointer<MixScreenAppAssignmentListItem> (this)] (int result) {
        if (row != nullptr)
            row->menuResult (result);
    };
}

void MixScreenAppAssignmentListItem::menuResult (int result)
{
    // PopupMenu reports 0 when it is dismissed without a choice.
    if (result == 0)
        return;
    if (result == resetMenuId)
    {
        nameLabel.setText (applicationName, juce::dontSendNotification);
        if (sourceNames != nullptr)
            sourceNames->setDisplayName (applicationName, applicationName);
        setTheTooltip();
        repaint();
        return;
    }
    if (rowListener != nullptr)
    {
        // knobType is left as it is here; the pill changes when setKnobType is called with the new
        // assignment.
        const auto type = (olvexMixerKnobTypes) result;
        rowListener->appAssignedFromAppListItem (applicationName, type, getKnobAssignmentString (type));
    }
}

//==============================================================================
void MixScreenAppAssignmentListItem::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void MixScreenAppAssignmentListItem::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void MixScreenAppAssignmentListItem::mouseDrag (const juce::MouseEvent& event)
{
    // mouseDrag arrives repeatedly during one gesture, so the active check keeps a second drag
    // from starting on top of the first.
    if (dragContainer != nullptr && event.mods.isLeftButtonDown() && ! dragContainer->isDragAndDropActive())
        dragContainer->startDragging (dragDescription, this, juce::ScaledImage(), false);
}

void MixScreenAppAssignmentListItem::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        buildMenu().showMenuAsync (juce::PopupMenu::Options(), menuResultHandler());
}

void MixScreenAppAssignmentListItem::mouseDoubleClick (const juce::MouseEvent& event)
{
    // The event position is relative to the row, as are the bounds of its direct child, so the two
    // compare without conversion. A double-click on the pill does nothing.
    if (nameLabel.getBounds().contains (event.getPosition()))
        nameLabel.showEditor();
}

void MixScreenAppAssignmentListItem::paint (juce::Graphics& g)
{
    const int h = getHeight();
    g.fillAll (juce::Colour (0xff272629));
    if (hovered)
    {
        // The highlight spans both labels as one shape and extends past the pill by the name's
        // right border.
        g.setColour (juce::Colour (0xff2e2d31));
        g.fillRoundedRectangle (juce::Rectangle<int> (nameLabel.getX(), nameLabel.getY(),
                                                      knobLabel.getRight() + nameLabel.getBorderSize().getRight() - nameLabel.getX(),
                                                      nameLabel.getHeight())
                                    .toFloat(),
                                3.0f);
    }
    // The pill is painted before the child labels, so the transparent knobLabel draws its text on
    // top. With h and the label height both 20, t and top are 4, remainder is 16 and t / 2 takes 2
    // off the bottom: the pill starts at y 4 and is 14 high. The min calls keep its height from
    // going negative in a very low row.
    const int t = h / 5;
    const int top = std::min (knobLabel.getHeight(), t);
    const int remainder = knobLabel.getHeight() - top;
    g.setColour (knobColour (knobType));
    g.fillRoundedRectangle (juce::Rectangle<int> (knobLabel.getX(), knobLabel.getY() + top, knobLabel.getWidth(),
                                                  remainder - std::min (remainder, t / 2))
                                .toFloat(),
                            (float) h / 5.0f);
}

void MixScreenAppAssignmentListItem::resized()
{
    // Text scales with the row: the font is as high as the row itself, in the look's regular font
    // if there is one.
    const int h = getHeight();
    juce::Font font ((float) h);
    if (look != nullptr && look->regularFont != nullptr)
        font = look->regularFont->withHeight ((float) h);
    nameLabel.setFont (font);
    knobLabel.setFont (font);

    auto widthOf = [&] (juce::Label& label) {
        return font.getStringWidth (label.getText()) + label.getBorderSize().getLeftAndRight() + 2;
    };
    nameLabel.setBounds (0, 0, widthOf (nameLabel), h);
    // The name gets its full width first and the pill takes what is left. In a row 200 wide and 20
    // high, with the name ending at 80 and a right border of 5, the limit is 200 - 5 - 80 - 5 - 2
    // = 108. A long name can make it negative, hence the clamp to 0 below.
    const int widest = getWidth() - h / 4 - nameLabel.getRight() - knobLabel.getBorderSize().getRight() - 2;
    knobLabel.setBounds (nameLabel.getRight(), 0, std::max (0, std::min (widthOf (knobLabel), widest)), h);
}
