#pragma once

#include "shell/DeviceNameListeners.h"

#include <JuceHeader.h>
#include <map>
#include <vector>

class CustomLookAndFeel;
class ProfileShortcut;

/** The shortcuts panel, told what happens to a tile. Message thread. */
class ProfileShortcutListener
{
public:
    virtual ~ProfileShortcutListener() = default;
    virtual void profileShortcutSelectionChanged (ProfileShortcut*) = 0;
    virtual void profileShortcutRenamed (ProfileShortcut*) = 0;
    virtual void profileShortcutDeleted (ProfileShortcut*) = 0;
};

/** A round tile that remembers one profile per device (serial to profile name) and asks for all
    of them at once when clicked. It follows the active profile of every device from the moment
    it is made, so it keeps the set of profiles that were active together. Lives in memory only.
    Message thread. */
class ProfileShortcut : public juce::Component
{
public:
    struct profileShortcutInfo
    {
        juce::String profileName;
        juce::String deviceDisplayName;
        bool deviceConnected = false;
    };

    explicit ProfileShortcut (CustomLookAndFeel* lookAndFeel);
    ~ProfileShortcut() override;

    void addListener (ProfileShortcutListener* l) { listeners.push_back (l); }

    /** An empty profile name drops the device; any other sets its entry (connected). */
    void updateProfileSelection (const juce::String& serial, const juce::String& profileName, const juce::String& displayName);
    /** Marks each entry connected or not by the map, taking its display name; adds none. */
    void connectedMicListChanged (const SerialNumberToNameMap& serialToName);
    void micNameChanged (const juce::String& serial, const juce::String& newName);

    std::map<juce::String, juce::String> getSerialNumberToProfileNameMap() const;
    const std::map<juce::String, profileShortcutInfo>& getEntries() const noexcept { return entries; }
    juce::String getShortcutName() const { return nameLabel.getText(); }

    /** Lets the user type a new name into the label. */
    void startRename();

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    enum MenuItem
    {
        renameShortcutItem = 1,
        deleteShortcutItem = 2
    };

private:
    void buildLabel();
    void menuItemChosen (int item);
    void notify (void (ProfileShortcutListener::*callback) (ProfileShortcut*));

    juce::Label nameLabel;
    std::map<juce::String, profileShortcutInfo> entries;
    std::vector<ProfileShortcutListener*> listeners;
    CustomLookAndFeel* customLookAndFeel;

    friend struct ProfileShortcutTestAccess;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProfileShortcut)
};

namespace olvex::shortcutTile
{
/** Both tile kinds draw a circle of radius 1.75 d around (2.5 d, 2.5 d), d = width / 5. */
void paintBackground (juce::Graphics& g, float width);
bool isInsideCircle (juce::Point<float> position, float width);
} // namespace olvex::shortcutTile
