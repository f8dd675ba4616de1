#pragma once

#include "mixer/MixerDataFactory.h"
#include "profiles/DeviceProfileComponent.h"
#include "profiles/IApplicationCommandRegisterAndRemove.h"
#include "profiles/IProfileSelectionUpdateListener.h"
#include "profiles/ProfileCommandIDXmlManagement.h"
#include "support/ManualClock.h"
#include "ui/CustomLookAndFeel.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

/** Resets the process-wide next command id, as on a first run. */
struct ProfileCommandIDTestAccess
{
    static void reset (int next = ProfileCommandIDXmlManagement::firstCommandID)
    {
        ProfileCommandIDXmlManagement::offsetForDeviceProfileCommandIDs = next;
    }
    static int next() { return ProfileCommandIDXmlManagement::offsetForDeviceProfileCommandIDs; }
};

/** Reaches the private parts of a profile row. */
struct DeviceProfileTestAccess
{
    static void chooseMenuItem (DeviceProfile& row, int item) { row.menuItemChosen (item); }
    static juce::Label& nameLabel (DeviceProfile& row) { return *row.nameLabel; }
    /** 0 reload, 1 save snapshot, 2 duplicate, 3 delete. */
    static juce::DrawableButton& button (DeviceProfile& row, int which)
    {
        juce::DrawableButton* buttons[] = { row.reloadSnapshotButton.get(), row.saveSnapshotButton.get(),
                                            row.duplicateButton.get(), row.deleteButton.get() };
        return *buttons[which];
    }
    static juce::Rectangle<int> indicator (DeviceProfile& row) { return row.snapshotIndicatorArea; }
    static juce::String tooltipAt (DeviceProfile& row, juce::Point<int> p) { return row.tooltipAt (p); }
    /** What the rename editor does when the user confirms a name. */
    static void typeName (DeviceProfile& row, const juce::String& name) { row.nameLabel->setText (name, juce::sendNotificationSync); }
};

/** Reaches the private parts of a profile panel. */
struct DeviceProfileComponentTestAccess
{
    static juce::Label& nameLabel (DeviceProfileComponent& p) { return *p.nameLabel; }
    static void startDeviceRename (DeviceProfileComponent& p) { p.startDeviceRename(); }
    static juce::DrawableButton& expandButton (DeviceProfileComponent& p) { return *p.expandButton; }
    static juce::DrawableButton& addButton (DeviceProfileComponent& p) { return *p.addButton; }
    static void tick (DeviceProfileComponent& p) { p.timerCallback(); }
    static HeadsetBatteryMeter* batteryMeter (DeviceProfileComponent& p) { return p.batteryMeter.get(); }
};

namespace olvex::test
{

/** Installs the mixer's model factory for the length of a test, as the application does at
    start. */
struct MixerModels
{
    MixerModels() { IMixerDataFactory::install (&MixerDataFactory::instance()); }
    ~MixerModels() { IMixerDataFactory::install (nullptr); }
};

/** Records what the panels report. */
struct SelectionRecorder : IProfileSelectionUpdateListener
{
    struct Selection
    {
        juce::String serial, name, displayName;
        std::shared_ptr<juce::ValueTree> tree;
        HardwareType type;
    };

    void updateProfileSelection (juce::String const& serial, juce::String const& name, juce::String const& displayName,
                                 std::shared_ptr<juce::ValueTree> tree, HardwareType type) override
    {
        selections.push_back ({ serial, name, displayName, std::move (tree), type });
    }
    void updateMixerProfileSelection (std::shared_ptr<juce::ValueTree> tree) override { mixerSelections.push_back (std::move (tree)); }
    void deviceHeaderRenamed (juce::String const& serial, HardwareType type, juce::String const& name) override
    {
        renames.push_back (serial + "|" + juce::String ((int) type) + "|" + name);
    }

    std::vector<Selection> selections;
    std::vector<std::shared_ptr<juce::ValueTree>> mixerSelections;
    std::vector<juce::String> renames;
};

/** Records command registrations: "+id" for a register, "-id" or "-id!" (forget) for a removal,
    one entry per target with its live command id. */
struct HotkeyRecorder : IApplicationCommandRegisterAndRemove
{
    void RegisterAllCommandsForTarget (juce::ApplicationCommandTarget* target) override { log.push_back ("+" + ids (target)); }
    void RemoveAllCommandsForTarget (juce::ApplicationCommandTarget* target, bool forget) override
    {
        log.push_back ("-" + ids (target) + (forget ? "!" : ""));
    }
    static juce::String ids (juce::ApplicationCommandTarget* target)
    {
        juce::Array<juce::CommandID> commands;
        target->getAllCommands (commands);
        return juce::String (commands.isEmpty() ? -1 : commands[0]);
    }
    std::vector<juce::String> log;
};

/** The profiles folder of a device in the scratch home, created. */
juce::File deviceFolder (const juce::String& folderName);

/** A test fixture file (tests/profiles/fixtures). */
juce::File fixture (const juce::String& name);

/** The file's XML as a tree, or an invalid tree. */
juce::ValueTree readTree (const juce::File& file);

/** Common ground of the panel tests: the look and feel, a manual clock, the recorders and a
    fresh first command id. Also usable outside a fixture. */
struct PanelParts
{
    PanelParts() { ProfileCommandIDTestAccess::reset(); }

    std::unique_ptr<DeviceProfileComponent> makePanel (HardwareType type, const juce::String& serial = "12345678A",
                                                       bool buildRows = true)
    {
        auto panel = std::make_unique<DeviceProfileComponent> ("OLVEX Device", serial, type, &lnf, &selections, &hotkeys, buildRows);
        panel->setHeights (24, 36);
        panel->setSize (300, 400);
        return panel;
    }

    ManualClock clock;
    CustomLookAndFeel lnf;
    SelectionRecorder selections;
    HotkeyRecorder hotkeys;
};

struct PanelFixture : ::testing::Test, PanelParts
{
};

} // namespace olvex::test
