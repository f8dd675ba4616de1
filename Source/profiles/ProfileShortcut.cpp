/*
 * Draws a shortcut tile and keeps its table from device serial to profile name, display name and
 * connected flag. The panel pushes changes of profile, connection and name into the table; a left
 * click in the circle or a menu choice goes out to the listeners through notify(). Painting, hit
 * test and label all measure in fifths of the width, so the clickable circle matches the drawn
 * one.
 */
#include "profiles/ProfileShortcut.h"

#include "ui/CustomLookAndFeel.h"

namespace olvex::shortcutTile
{
void paintBackground (juce::Graphics& g, float width)
{
    const float d = width / 5.0f;
    g.fillAll (juce::Colour (0xff1c1a1f));
    g.setColour (juce::Colour (0xff282934));
    // At width 100, d is 20 and the circle runs from 15 to 85, which is radius 35 around 50, as in
    // isInsideCircle().
    g.fillEllipse (0.75f * d, 0.75f * d, 3.5f * d, 3.5f * d);
}

bool isInsideCircle (juce::Point<float> position, float width)
{
    const float d = width / 5.0f;
    return position.getDistanceFrom ({ 2.5f * d, 2.5f * d }) < 1.75f * d;
}
} // namespace olvex::shortcutTile

ProfileShortcut::ProfileShortcut (CustomLookAndFeel* lookAndFeel) : customLookAndFeel (lookAndFeel)
{
    buildLabel();
}

ProfileShortcut::~ProfileShortcut()
{
    // Cleared first, so a text change while the label is torn down cannot call the listeners for a
    // dying tile.
    nameLabel.onTextChange = nullptr;
}

void ProfileShortcut::buildLabel()
{
    nameLabel.setName ("shortcutNameLabel");
    nameLabel.setText ("shortcut", juce::dontSendNotification);
    // Neither a single nor a double click opens the editor, and losing the focus discards what was
    // typed.
    nameLabel.setEditable (false, false, true);
    // Clicks pass through the label to the tile; otherwise the middle of the circle would not
    // respond.
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setMinimumHorizontalScale (1.0f);
    nameLabel.onTextChange = [this] {
        nameLabel.setInterceptsMouseClicks (false, false);
        notify (&ProfileShortcutListener::profileShortcutRenamed);
    };
    addAndMakeVisible (nameLabel);
}

void ProfileShortcut::notify (void (ProfileShortcutListener::*callback) (ProfileShortcut*))
{
    const auto snapshot = listeners;   // a deletion may end this tile's listeners' interest
    for (auto* l : snapshot)
        (l->*callback) (this);
}

//==============================================================================
void ProfileShortcut::updateProfileSelection (const juce::String& serial, const juce::String& profileName, const juce::String& displayName)
{
    if (profileName.isEmpty())
    {
        entries.erase (serial);
        return;
    }
    entries[serial] = { profileName, displayName, true };
}

void ProfileShortcut::connectedMicListChanged (const SerialNumberToNameMap& serialToName)
{
    for (auto& [serial, info] : entries)
    {
        // An entry whose device is gone keeps its last display name; only the flag changes.
        const auto it = serialToName.find (serial);
        info.deviceConnected = it != serialToName.end();
        if (info.deviceConnected)
            info.deviceDisplayName = it->second;
    }
}

void ProfileShortcut::micNameChanged (const juce::String& serial, const juce::String& newName)
{
    // find() rather than [], so a serial the tile does not know adds no entry.
    if (const auto it = entries.find (serial); it != entries.end())
        it->second.deviceDisplayName = newName;
}

std::map<juce::String, juce::String> ProfileShortcut::getSerialNumberToProfileNameMap() const
{
    std::map<juce::String, juce::String> map;
    // Devices that are not connected are included; the flag is not consulted.
    for (const auto& [serial, info] : entries)
        map[serial] = info.profileName;
    return map;
}

//==============================================================================
void ProfileShortcut::mouseUp (const juce::MouseEvent& e)
{
    // In a mouse-up event JUCE's modifiers still name the button just released.
    if (e.mods.isLeftButtonDown() && olvex::shortcutTile::isInsideCircle (e.position, (float) getWidth()))
    {
        notify (&ProfileShortcutListener::profileShortcutSelectionChanged);
        return;
    }
    if (! e.mods.isRightButtonDown())
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (customLookAndFeel);
    menu.addItem (renameShortcutItem, juce::translate ("Rename Shortcut"));
    menu.addItem (deleteShortcutItem, juce::translate ("Delete Shortcut"));
    // The menu answers after this method has returned, and the tile may be deleted by then.
    juce::Component::SafePointer<ProfileShortcut> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options(), [safe] (int item) {
        if (safe != nullptr)
            safe->menuItemChosen (item);
    });
}

void ProfileShortcut::menuItemChosen (int item)
{
    // A menu closed without a choice gives 0, which matches neither item.
    if (item == deleteShortcutItem)
        notify (&ProfileShortcutListener::profileShortcutDeleted);
    else if (item == renameShortcutItem)
        startRename();
}

void ProfileShortcut::startRename()
{
    // The label is not editable by clicks; the menu opens its editor, and the text change that
    // ends the edit tells the listeners.
    nameLabel.setInterceptsMouseClicks (true, true);
    nameLabel.showEditor();
}

void ProfileShortcut::paint (juce::Graphics& g)
{
    olvex::shortcutTile::paintBackground (g, (float) getWidth());
}

void ProfileShortcut::resized()
{
    const float d = (float) getWidth() / 5.0f;
    // Cut to whole pixels: at width 104, d is 20.8 and c is 20, so the label is 60 by 20 at (20,
    // 40).
    const int c = (int) d;
    nameLabel.setBounds (c, 2 * c, 3 * c, c);

    if (customLookAndFeel != nullptr && customLookAndFeel->boldFont != nullptr)
    {
        // A copy, so the height set here does not alter the look and feel's own font.
        auto font = *customLookAndFeel->boldFont;
        font.setHeight (0.75f * d);
        nameLabel.setFont (font);
    }
}
