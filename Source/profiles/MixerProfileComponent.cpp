/*
 * Adapts the device profile panel to the software mixer by overriding its folder, file extension,
 * tree building and selection report. The base class does the list work and calls these overrides,
 * so they decide where profiles live and who hears of them.
 */
#include "profiles/MixerProfileComponent.h"

#include "profiles/IApplicationCommandRegisterAndRemove.h"
#include "profiles/IProfileSelectionUpdateListener.h"
#include "profiles/ProfileFiles.h"

MixerProfileComponent::MixerProfileComponent (CustomLookAndFeel* lookAndFeel, IProfileSelectionUpdateListener* listener,
                                              IApplicationCommandRegisterAndRemove* hotkeys)
    : DeviceProfileComponent ("Mixer Profiles", {}, HardwareType::None, lookAndFeel, listener, hotkeys, false)
{
    // The base's constructor cannot reach this class's folder and extension; the rows are built
    // once it can.
    buildDeviceProfilesFromFiles();
}

// Creates the folder on each call, so callers can list or write there without checking first;
// createDirectory does nothing when it exists.
juce::File MixerProfileComponent::getDirectoryFile()
{
    auto folder = olvex::ProfileFiles::profilesFolder().getChildFile ("MixerProfiles");
    folder.createDirectory();
    return folder;
}

juce::String MixerProfileComponent::getFileExtension (bool withDot)
{
    return withDot ? ".olvexMixer" : "olvexMixer";
}

void MixerProfileComponent::notifyProfileSelectionChanged (const juce::String&, const juce::String&, const juce::String&,
                                                           std::shared_ptr<juce::ValueTree> tree)
{
    // Serial and names are dropped: a mixer profile belongs to no device, so the listener gets the
    // tree alone.
    if (selectionListener() != nullptr)
        selectionListener()->updateMixerProfileSelection (std::move (tree));
}

void MixerProfileComponent::buildAppropriateDeviceProfileTree (std::shared_ptr<juce::ValueTree> tree)
{
    getTreeBuilder().buildMixScreenProfileTree (std::move (tree));
}

void MixerProfileComponent::appendToAppropriateDeviceProfileTree (std::shared_ptr<juce::ValueTree> tree)
{
    getTreeBuilder().appendMixScreenProfileTree (std::move (tree));
}

void MixerProfileComponent::visibilityChanged()
{
    if (getHotkeyManager() == nullptr)
        return;

    for (const auto& row : getRows())
    {
        // Passing false as forget keeps the saved bindings, so showing the panel again restores
        // them when the rows register.
        if (isVisible())
            getHotkeyManager()->RegisterAllCommandsForTarget (row.get());
        else
            getHotkeyManager()->RemoveAllCommandsForTarget (row.get(), false);
    }
}
