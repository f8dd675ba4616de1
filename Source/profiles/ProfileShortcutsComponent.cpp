/*
 * Lays out shortcut tiles three to a row below a title band, with the add tile in the next free
 * cell. A click on the add tile makes a new shortcut; the panel then forwards profile, device and
 * name changes to its tiles and hands a clicked tile's map to selectedListener. Grid derives the
 * geometry from the width alone, so preferred height, layout and painting agree. A change in the
 * number of tiles must be followed by relayout().
 */
#include "profiles/ProfileShortcutsComponent.h"

#include "ui/CustomLookAndFeel.h"

namespace
{
// At width 300 the band is 35.1 high, a tile is 100 wide and the tiles start at 36, the larger of
// 30 and 35 + 1.
struct Grid
{
    // A tenth of the width from the top would put the tiles over the title band (a little
    // higher than a tenth): they start under the band's lower line instead.
    explicit Grid (int width)
        : titleHeight (width / 8.666667 + 0.5), tile ((int) (width / 15.0 * 5)),
          top (juce::jmax ((int) (1.5 * width / 15.0), (int) titleHeight + 1))
    {
    }

    juce::Rectangle<int> cell (size_t n) const
    {
        // Index 4 at width 300 is column 1 of row 1, so its corner is (100, 136).
        return { (int) (n % 3) * tile, top + (int) (n / 3) * tile, tile, tile };
    }

    // Must stay declared before top: members are initialised in this order and top is computed
    // from titleHeight.
    double titleHeight;
    int tile, top;
};
} // namespace

//==============================================================================
void AddProfileShortcutComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || ! olvex::shortcutTile::isInsideCircle (e.position, (float) getWidth()))
        return;
    // A copy is walked, so a listener may change the list during its call.
    const auto snapshot = listeners;
    for (auto* l : snapshot)
        l->AddProfileShortcutComponentCallback();
}

void AddProfileShortcutComponent::paint (juce::Graphics& g)
{
    const float d = (float) getWidth() / 5.0f;
    olvex::shortcutTile::paintBackground (g, (float) getWidth());
    g.setColour (juce::Colour (0xffdcdcdc));
    // The two strokes cross at the circle's centre. At width 100 each runs from 40 to 60 and is 4
    // thick.
    g.drawLine (2.5f * d, 2.0f * d, 2.5f * d, 3.0f * d, d / 5.0f);
    g.drawLine (2.0f * d, 2.5f * d, 3.0f * d, 2.5f * d, d / 5.0f);
}

//==============================================================================
ProfileShortcutsComponent::ProfileShortcutsComponent (CustomLookAndFeel* lookAndFeel) : customLookAndFeel (lookAndFeel)
{
    title.setName ("profileShortcuts");
    title.setText ("PROFILE SHORTCUTS", juce::dontSendNotification);
    title.setEditable (false, false, false);
    title.setInterceptsMouseClicks (false, false);
    title.setJustificationType (juce::Justification::centredLeft);
    title.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (title);

    addTile.addListener (this);
    addAndMakeVisible (addTile);
}

ProfileShortcutsComponent::~ProfileShortcutsComponent()
{
    // Tiles are shared, so they are taken off the panel here whether or not this was the last
    // reference to them.
    for (auto& shortcut : shortcuts)
        removeChildComponent (shortcut.get());
}

void ProfileShortcutsComponent::AddProfileShortcutComponentCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto shortcut = std::make_shared<ProfileShortcut> (customLookAndFeel);
    shortcut->addListener (this);
    // This has to precede the move into the list, which leaves the local pointer empty.
    addAndMakeVisible (*shortcut);
    shortcuts.push_back (std::move (shortcut));
    relayout();
}

void ProfileShortcutsComponent::relayout()
{
    // The panel's height follows its rows of tiles; the side panel places it.
    if (auto* parent = getParentComponent())
        parent->resized();
    // The parent may leave this panel's bounds as they were, and then no resize would reach it;
    // the direct call places the tiles in any case.
    resized();
}

void ProfileShortcutsComponent::updateProfileSelection (const juce::String& serial, const juce::String& profileName,
                                                        const juce::String& displayName, std::shared_ptr<juce::ValueTree>, HardwareType)
{
    for (auto& shortcut : shortcuts)
        shortcut->updateProfileSelection (serial, profileName, displayName);
}

void ProfileShortcutsComponent::setNewMicrophoneSerialNumberToNameMap (const SerialNumberToNameMap& serialToName)
{
    for (auto& shortcut : shortcuts)
        shortcut->connectedMicListChanged (serialToName);
}

void ProfileShortcutsComponent::MicNameChangedActionCallback (const juce::String& serial, const juce::String& newName)
{
    for (auto& shortcut : shortcuts)
        shortcut->micNameChanged (serial, newName);
}

void ProfileShortcutsComponent::profileShortcutSelectionChanged (ProfileShortcut* shortcut)
{
    // With no listener set the click has no effect.
    if (selectedListener != nullptr)
        selectedListener->profileShortcutSelected (shortcut->getSerialNumberToProfileNameMap());
}

void ProfileShortcutsComponent::profileShortcutRenamed (ProfileShortcut*)
{
    repaint();
}

void ProfileShortcutsComponent::profileShortcutDeleted (ProfileShortcut* shortcut)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto it = std::find_if (shortcuts.begin(), shortcuts.end(), [shortcut] (const auto& s) { return s.get() == shortcut; });
    if (it != shortcuts.end())
    {
        // The tile is the caller (its menu): it leaves the panel now and goes once the call is done.
        auto doomed = std::move (*it);
        // The pointer was moved out before, so this drops an empty slot and not the tile whose
        // code is still running.
        shortcuts.erase (it);
        removeChildComponent (doomed.get());
        // The lambda does nothing but own the tile; the tile is released along with the message.
        juce::MessageManager::callAsync ([doomed = std::move (doomed)] {});
    }
    // The later tiles and the add tile each move up one cell.
    relayout();
}

//==============================================================================
int ProfileShortcutsComponent::getPreferredHeight (int width) const
{
    const Grid grid (width);
    // The cell after the last shortcut belongs to the add tile, so it sets the height. At width
    // 300, two shortcuts need 136 and three need 236, as the add tile starts a new row.
    return grid.cell (shortcuts.size()).getBottom();
}

void ProfileShortcutsComponent::resized()
{
    const Grid grid (getWidth());
    title.setBounds (0, 0, getWidth(), (int) grid.titleHeight);
    if (customLookAndFeel != nullptr && customLookAndFeel->boldFont != nullptr)
    {
        // The font is copied before its height is set, so the shared one keeps its size.
        auto font = *customLookAndFeel->boldFont;
        font.setHeight ((float) (grid.titleHeight * 0.5));
        title.setFont (font);
    }

    for (size_t n = 0; n < shortcuts.size(); ++n)
        shortcuts[n]->setBounds (grid.cell (n));
    addTile.setBounds (grid.cell (shortcuts.size()));
}

void ProfileShortcutsComponent::paint (juce::Graphics& g)
{
    const Grid grid (getWidth());
    g.fillAll (juce::Colour (0xff272629));
    g.setColour (juce::Colour (0xff1e1d1f));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) grid.titleHeight));
    g.setColour (juce::Colour (0xff0e0e11));
    g.fillRect (0, 0, getWidth(), 1);
    // The line takes the pixel row just above the tiles: y = 35 at width 300, where they start at
    // 36.
    g.fillRect (0, (int) grid.titleHeight, getWidth(), 1);
}
