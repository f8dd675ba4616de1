#pragma once

#include "profiles/DeviceProfileComponent.h"

/** The profile panel of the software mixer: the list of a device's panel over one shared folder
    (Documents/OLVEX/profiles/MixerProfiles, extension "olvexMixer"). Its profiles hold the mixer
    model of the Mix Screen family, are never upgraded and never carry a schema version, are
    applied through the mixer branch of the selection listener, and their hotkey commands exist
    only while the panel is visible. */
class MixerProfileComponent : public DeviceProfileComponent
{
public:
    MixerProfileComponent (CustomLookAndFeel* lookAndFeel, IProfileSelectionUpdateListener* selectionListener,
                           IApplicationCommandRegisterAndRemove* hotkeyManager);

    juce::File getDirectoryFile() override;
    juce::String getFileExtension (bool withDot) override;
    void notifyProfileSelectionChanged (const juce::String& serial, const juce::String& profileName,
                                        const juce::String& displayName, std::shared_ptr<juce::ValueTree> tree) override;
    void buildAppropriateDeviceProfileTree (std::shared_ptr<juce::ValueTree> tree) override;
    void appendToAppropriateDeviceProfileTree (std::shared_ptr<juce::ValueTree> tree) override;
    void visibilityChanged() override;

    /** The name the side panel gives a restored on-device profile. */
    const juce::String onDevicePreUpdateName { "On Device (Pre-Update)" };

protected:
    bool registersRowCommandsNow() override { return isVisible(); }
};
