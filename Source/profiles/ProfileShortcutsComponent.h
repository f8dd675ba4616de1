#pragma once

#include "profiles/IProfileSelectionUpdateListener.h"
#include "profiles/IProfileShortcutSelectedListener.h"
#include "profiles/ProfileShortcut.h"

#include <JuceHeader.h>
#include <memory>
#include <vector>

/** Told when the add tile is clicked. */
class AddProfileShortcutComponentListener
{
public:
    virtual ~AddProfileShortcutComponentListener() = default;
    virtual void AddProfileShortcutComponentCallback() = 0;
};

/** The tile with a plus sign that makes a new shortcut. */
class AddProfileShortcutComponent : public juce::Component,
                                    public juce::TooltipClient
{
public:
    void addListener (AddProfileShortcutComponentListener* l) { listeners.push_back (l); }

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override { return juce::translate ("Add a profile shortcut"); }

private:
    std::vector<AddProfileShortcutComponentListener*> listeners;
};

/** The "PROFILE SHORTCUTS" panel of the profiles side panel: a title, the shortcut tiles in a
    grid of three columns and the add tile in the cell after the last one. Every profile choice of
    every device reaches every tile; a clicked tile's profiles go to the selected listener (the
    profiles list). Shortcuts are not saved. Message thread. */
class ProfileShortcutsComponent : public juce::Component,
                                  public AddProfileShortcutComponentListener,
                                  public IMicListChangedListener,
                                  public IMicNameChangeActionListener,
                                  public IProfileSelectionUpdateListener,
                                  public ProfileShortcutListener
{
public:
    explicit ProfileShortcutsComponent (CustomLookAndFeel* lookAndFeel);
    ~ProfileShortcutsComponent() override;

    void AddProfileShortcutComponentCallback() override;
    void setNewMicrophoneSerialNumberToNameMap (const SerialNumberToNameMap& serialToName) override;
    void MicNameChangedActionCallback (const juce::String& serial, const juce::String& newName) override;
    void updateProfileSelection (const juce::String& serial, const juce::String& profileName, const juce::String& displayName,
                                 std::shared_ptr<juce::ValueTree> profile, HardwareType type) override;
    void updateMixerProfileSelection (std::shared_ptr<juce::ValueTree>) override {}
    void profileShortcutSelectionChanged (ProfileShortcut*) override;
    void profileShortcutRenamed (ProfileShortcut*) override;
    void profileShortcutDeleted (ProfileShortcut*) override;

    void setProfileShortcutSelectedListener (IProfileShortcutSelectedListener* l) noexcept { selectedListener = l; }

    const std::vector<std::shared_ptr<ProfileShortcut>>& getShortcuts() const noexcept { return shortcuts; }
    AddProfileShortcutComponent& getAddTile() noexcept { return addTile; }

    /** The height that shows the title and every tile, the add tile included, at this width. */
    int getPreferredHeight (int width) const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void relayout();

    juce::Label title;
    AddProfileShortcutComponent addTile;
    std::vector<std::shared_ptr<ProfileShortcut>> shortcuts;
    IProfileShortcutSelectedListener* selectedListener = nullptr;
    CustomLookAndFeel* customLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProfileShortcutsComponent)
};
