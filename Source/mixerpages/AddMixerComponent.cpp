/*
 * Draws the tile with the plus button and turns a click on it into a new knob strip. The click
 * asks the listener for the page's status, builds the pop-up from it and shows it without
 * blocking. Each item's id is its knob type, so the result leads straight back to a kind, a title
 * and addMixScreenFader. The status is asked for again after the choice, because the page may have
 * changed while the menu was open. The tab component at the end only passes tab switches on.
 */
#include "AddMixerComponent.h"

#include "MixerPageIcons.h"

namespace
{
using K = olvexMixerKnobTypes;

struct Entry
{
    // Doubles as the menu item id, where 0 means dismissed, so a listed kind needs a non-zero
    // value to be choosable.
    K kind;
    const char* title;
};
// The pop-up's entries in order: the fixed ones, then the link inputs a page may list.
constexpr Entry fixedEntries[] = {
    { K::Mic, "Mic" },
    { K::ListeningDevice, "Listening Device" },
    { K::Game, "Game" },
    { K::Music, "Music" },
    { K::Chat, "Chat" },
    { K::Browser, "Browser" },
    { K::System, "System" },
    { K::Aux1, "Aux 1" },
    { K::Aux2, "Aux 2" },
    { K::Hardware, "Hardware" },
};
constexpr Entry linkEntries[] = { { K::LinkIn1, "Link In" }, { K::LinkIn2, "Link 2 In" }, { K::LinkIn3, "Link 3 In" }, { K::LinkIn4, "Link 4 In" } };

// Empty for a kind in neither table, which makes entryChosen add nothing.
juce::String titleOf (K kind)
{
    for (auto& entry : fixedEntries)
        if (entry.kind == kind)
            return entry.title;
    for (auto& entry : linkEntries)
        if (entry.kind == kind)
            return entry.title;
    return {};
}

// A kind missing from the map counts as absent, just like one mapped to false.
bool onPage (const std::map<K, bool>& status, K kind)
{
    auto found = status.find (kind);
    return found != status.end() && found->second;
}
} // namespace

AddMixerComponent::AddMixerComponent (CustomLookAndFeel* look, HardwareType type) : hardwareType (type)
{
    setLookAndFeel ((juce::LookAndFeel*) look);
    auto white = olvex::icons::plus();
    auto grey = olvex::icons::plus();
    grey->replaceColour (juce::Colours::white, juce::Colour (0xff7b797f));
    addButton.setImages (grey.get(), white.get());
    addButton.setTooltip ("Add a new source");
    // Set once here; clicks leave the toggle state alone.
    addButton.setToggleState (true, juce::dontSendNotification);
    addButton.setClickingTogglesState (false);
    addButton.setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0xff272629));
    addButton.addListener (this);
    addAndMakeVisible (addButton);
}

AddMixerComponent::~AddMixerComponent()
{
    addButton.removeListener (this);
    setLookAndFeel (nullptr);
}

void AddMixerComponent::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff1e1d1f));
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (juce::Colour (0xff0e0e11));
    g.drawRoundedRectangle (area.reduced (0.5f), 8.0f, 1.0f);
}

void AddMixerComponent::resized()
{
    // The side is 4/9 of the width: a tile 90 wide gets a button of 40, starting at x = 45 - 20 =
    // 25.
    const int side = (int) (2.0 * ((double) getWidth() / 4.5));
    addButton.setBounds (getWidth() / 2 - side / 2, getHeight() / 2 - side / 2, side, side);
}

juce::PopupMenu AddMixerComponent::buildMenu (const std::map<olvexMixerKnobTypes, bool>& status)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    for (auto& entry : fixedEntries)
    {
        // Hardware stays open until both Aux 1 and Aux 2 are on the page; with Aux 1 alone it can
        // still be chosen. The others depend on their own kind only.
        const bool enabled = entry.kind == K::Hardware ? ! (onPage (status, K::Aux1) && onPage (status, K::Aux2))
                                                       : ! onPage (status, entry.kind);
        menu.addItem ((int) entry.kind, entry.title, enabled, false);
    }
    // A link input is listed only if the status has a key for it: false lists it enabled, true
    // lists it disabled.
    for (auto& entry : linkEntries)
        if (status.count (entry.kind) > 0)
            menu.addItem ((int) entry.kind, entry.title, ! onPage (status, entry.kind), false);
    return menu;
}

void AddMixerComponent::buttonClicked (juce::Button*)
{
    if (listener == nullptr)
        return;
    // The tile may be deleted while the menu is open, so the callback goes through a SafePointer.
    buildMenu (listener->getMixerStatus())
        .showMenuAsync (juce::PopupMenu::Options(), [tile = juce::Component::SafePointer<AddMixerComponent> (this)] (int result) {
            if (tile != nullptr)
                tile->entryChosen (result);
        });
}

void AddMixerComponent::entryChosen (int result)
{
    if (result == 0 || listener == nullptr)
        return;
    auto status = listener->getMixerStatus();
    auto kind = (K) result;
    auto name = titleOf (kind);
    // With Aux 1 on the page and no Hardware, this adds Hardware2 titled "Hardware"; with both
    // there, the title is "Hardware 2".
    if (kind == K::Hardware && onPage (status, K::Aux1))
    {
        // The first hardware knob shares Aux 1's input: the second one is added instead.
        const auto again = listener->getMixerStatus();
        kind = K::Hardware2;
        name = onPage (again, K::Aux1) && onPage (again, K::Hardware) ? "Hardware 2" : "Hardware";
    }
    if (name.isNotEmpty())
        listener->addMixScreenFader (kind, name);
}

//==============================================================================
AssignmentAndRoutingTabComponent::AssignmentAndRoutingTabComponent (Listener* toTell)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop), listener (toTell)
{
}

void AssignmentAndRoutingTabComponent::currentTabChanged (int newIndex, const juce::String&)
{
    if (listener != nullptr)
        listener->tabChanged (newIndex);
}
