#pragma once

#include "common/ClockTimer.h"
#include "common/HardwareType.h"
#include "profiles/INextApplicationCommandTarget.h"

#include <JuceHeader.h>
#include <memory>

class CustomLookAndFeel;

/** The snapshot comparison of the profile panels: true when every property the first tree shares
    with the second has the same text, and every child of the first has a same-typed child in the
    second that matches in turn (a first child with no properties and no children may be
    missing). What only the second tree holds is ignored. */
bool valueTreesMatchTolerant (const juce::ValueTree& first, const juce::ValueTree& second);

/** One row of a profile panel: one profile file of a device (or of the mixer) with its tree in
    memory. It shows the name, a snapshot indicator and, while hovered or active, four buttons
    (reload snapshot, save snapshot, duplicate, delete); it has a context menu, two hotkey
    commands (load live, load snapshot) and a tooltip about the snapshot.

    The row does no file work: every file or device operation goes to its listener, the owning
    panel. A snapshot is the root's child "Snapshot" holding copies of every other child.

    Edits of the tree ask for a save 2 s after the last change (on the application clock).
    Message thread only. */
class DeviceProfile : public juce::Component,
                      public juce::Button::Listener,
                      public juce::ValueTree::Listener,
                      public juce::ApplicationCommandTarget,
                      public juce::TooltipClient,
                      private olvex::ClockTimer
{
public:
    /** The owning panel. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void saveProfile (DeviceProfile*) = 0;
        virtual void duplicateProfile (DeviceProfile*) = 0;
        virtual void deleteProfile (DeviceProfile*) = 0;
        virtual void renameProfile (DeviceProfile*) = 0;
        virtual void profileMadeActive (DeviceProfile*) = 0;
        virtual void profileHoveredOver (DeviceProfile*) = 0;
        virtual void notifyReloadFromSnapshot (DeviceProfile*) = 0;
        virtual void notifyTakeSnapshot (DeviceProfile*) = 0;
        virtual void profileSelectedByUserClick (DeviceProfile*) = 0;
    };

    /** The fade of the highlight after a snapshot was taken: 42 steps of 16 ms. */
    class SnapshotPulse : public olvex::ClockTimer
    {
    public:
        explicit SnapshotPulse (DeviceProfile& row) : owner (row) {}
        void timerCallback() override;

    private:
        DeviceProfile& owner;
    };

    DeviceProfile (const juce::String& profileName, CustomLookAndFeel* lookAndFeel, HardwareType type,
                   Listener* listener, INextApplicationCommandTarget* nextCommandTarget, int commandId,
                   const juce::String& ownerDisplayName);
    ~DeviceProfile() override;

    // State the panel reads and writes
    const juce::String& getProfileName() const noexcept { return name; }
    /** The name the user typed in the rename editor, for the listener's renameProfile. */
    const juce::String& getPendingNewName() const noexcept { return pendingNewName; }
    /** After the panel renamed the file: the row takes the name and shows it. */
    void setProfileName (const juce::String& newName);

    std::shared_ptr<juce::ValueTree> getProfileTree() const noexcept { return profileTree; }
    /** Replaces the tree; the row stops listening to the old one. */
    void setProfileTree (std::shared_ptr<juce::ValueTree> tree);
    /** Registers the row as a listener of its tree (the panel calls it once the tree is filled). */
    void startListeningToTree();

    bool isActive() const noexcept { return active; }
    bool isLoaded() const noexcept { return loaded; }
    void setLoaded (bool isLoaded) noexcept { loaded = isLoaded; }
    bool isModified() const noexcept { return modified; }
    void clearModified() noexcept { modified = false; }
    bool isSnapshotInSync() const noexcept { return snapshotInSync; }
    void setSnapshotInSync (bool inSync) noexcept { snapshotInSync = inSync; }
    /** The answer of getHasSnapshot while the tree does not say (read from the file's opening tag). */
    void setHasSnapshotMark (bool hasSnapshot) noexcept { hasSnapshotCached = hasSnapshot; }
    void setTextHeight (float height) noexcept { textHeight = height; }
    /** The height of one line of the row, its buttons' and indicator's; a name that does not fit
        beside the buttons takes a row two lines high. */
    void setLineHeight (int height) noexcept { lineHeight = height; }
    /** 1, or 2 where the name does not fit on one line beside the buttons at this width and line
        height (whether they show or not, so a hover never changes the row's height). */
    int linesAt (int width, int height) const;
    bool isHovered() const noexcept { return hovered; }
    /** Another row was hovered: this one loses its hover mark. */
    void clearHover();
    float getPulseLevel() const noexcept { return pulseLevel; }
    int getCommandId() const noexcept { return commandId; }
    int getSnapshotCommandId() const noexcept { return snapshotCommandId; }
    HardwareType getHardwareType() const noexcept { return hardwareType; }

    void setActive (bool shouldBeActive);
    void setButtonVisibility();

    // Snapshots
    bool getHasSnapshot() const;
    void saveSnapshotTree();
    bool loadSnapshotTree();
    bool isSnapshotMigrated() const;
    void markSnapshotMigrated();

    // Component
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::String getTooltip() override;
    void buttonClicked (juce::Button*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    // Hotkey commands
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    /** Context menu items. */
    enum MenuItem
    {
        deleteProfileItem = 1,
        duplicateProfileItem = 2,
        renameProfileItem = 5,
        loadSnapshotItem = 7,
        deleteSnapshotItem = 8
    };

    static constexpr int saveDelayMs = 2000;

private:
    void timerCallback() override;
    juce::String tooltipAt (juce::Point<int> position) const;
    void menuItemChosen (int result);
    void reloadFromSnapshot();
    void deleteSnapshot();
    void startRenameEditor();
    void nameLabelChanged();
    juce::Font nameFont() const;
    int oneLineHeight() const;
    void updateReloadButton();
    void updateButtonStates();
    juce::PopupMenu makeMenu() const;

    bool active = false;
    bool hovered = false;
    juce::String name;
    juce::String pendingNewName;
    juce::String ownerDisplayName;
    std::shared_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::DrawableButton> saveSnapshotButton;
    std::unique_ptr<juce::DrawableButton> reloadSnapshotButton;
    std::unique_ptr<juce::DrawableButton> duplicateButton;
    std::unique_ptr<juce::DrawableButton> deleteButton;
    std::unique_ptr<juce::Drawable> syncedIcon;
    std::unique_ptr<juce::Drawable> notSyncedIcon;
    juce::Rectangle<int> snapshotIndicatorArea;
    bool hasSnapshotCached = false;
    bool snapshotInSync = false;
    SnapshotPulse snapshotPulse { *this };
    float pulseLevel = 0.0f;
    std::shared_ptr<juce::ValueTree> profileTree;
    HardwareType hardwareType;
    bool modified = false;
    bool loaded = false;
    Listener* listener;
    float textHeight = 16.0f;
    int lineHeight = 0; // none set: the row's height
    INextApplicationCommandTarget* nextCommandTarget;
    int commandId;
    int snapshotCommandId;
    CustomLookAndFeel* customLookAndFeel;

    friend struct DeviceProfileTestAccess;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceProfile)
};
