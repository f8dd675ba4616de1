// DeviceProfileComponent: choosing and applying a profile when the device connects or is picked.

#include "profiles/DeviceProfileComponent.h"

#include "common/SettingsFile.h"
#include "devices/MicUsbProtocol.h"
#include "diagnostics/OlvexLog.h"
#include "parameters/MicTreeData.h"
#include "profiles/MicProfileComparison.h"
#include "usb/IHeadsetIntParameterAccess.h"
#include "usb/IMicrophoneUSBAccess.h"
#include "usb/IStudioIntParameterAccess.h"

#include <cstring>
#include <functional>
#include <optional>

using namespace olvex;

namespace olvex
{
/** What the connect step needs of one family's device: whether it reports the profile version
    of this application's layout, whether its settings can be read now, and reading one. */
class OnDeviceSettings
{
public:
    virtual ~OnDeviceSettings() = default;

    /** The word of the version settings ("ProfileVersion_" + word + "_" + serial). */
    virtual juce::String kindWord() const = 0;
    virtual int expectedVersion() const = 0;

    /** The access exists and the device reports the expected version. */
    virtual bool reportsExpectedVersion() = 0;
    virtual bool settingsReadable() { return true; }

    /** The device's value at the address; nothing when the read has no value. */
    virtual std::optional<juce::uint32> read (juce::uint32 address) = 0;

    /** After a snapshot was restored into the profile the model is loaded from. */
    virtual void snapshotRestored (MicTreeData& model) { juce::ignoreUnused (model); }
};
} // namespace olvex

namespace
{
class MicSettings final : public OnDeviceSettings
{
public:
    MicSettings (IMicrophoneUSBAccess* a, juce::String s) : access (a), serial (std::move (s)) {}

    juce::String kindWord() const override { return "Mic"; }
    int expectedVersion() const override { return 0x35; }   // the character '5'

    bool reportsExpectedVersion() override
    {
        // Byte 25 of the 28-byte application-information record holds the profile version.
        app_info_olvex_mic info;
        if (access == nullptr || ! access->getAppInfoForMicrophone (serial, info))
            return false;
        unsigned char bytes[sizeof (info)];
        std::memcpy (bytes, &info, sizeof (info));
        return bytes[25] == expectedVersion();
    }

    std::optional<juce::uint32> read (juce::uint32 address) override
    {
        // The Mic access answers "not read" for a value it does not have (Mic gone, row never
        // read); storing that would put a made-up value into the profile.
        const auto value = access->getIntParameterOnDevice (serial, address);
        if (value == mic::noValue)
            return std::nullopt;
        return value;
    }

private:
    IMicrophoneUSBAccess* access;
    juce::String serial;
};

class StudioSettings final : public OnDeviceSettings
{
public:
    StudioSettings (IStudioIntParameterAccess* a, juce::String s) : access (a), serial (std::move (s)) {}

    juce::String kindWord() const override { return "Studio"; }
    int expectedVersion() const override { return 12; }

    bool reportsExpectedVersion() override
    {
        return access != nullptr && access->getStudioProfileVersionOnDevice (serial) == expectedVersion();
    }

    std::optional<juce::uint32> read (juce::uint32 address) override
    {
        return access->getStudioParameterUfromParameterID (serial, address);
    }

    void snapshotRestored (MicTreeData& model) override
    {
        // The restored profile decides the Studio's USB mode and with it the second computer's
        // channel count.
        const int mode = model.parameterData.systemData->systemUsb1Mode;
        if (mode >= 0)
        {
            access->setStudioUsbOneMode (serial, mode);
            SettingsFile::set ("secondPCisfourChannel", mode != 0);
        }
    }

private:
    IStudioIntParameterAccess* access;
    juce::String serial;
};

class HeadsetSettings final : public OnDeviceSettings
{
public:
    HeadsetSettings (IHeadsetIntParameterAccess* a, juce::String s) : access (a), serial (std::move (s)) {}

    juce::String kindWord() const override { return "Headset"; }
    int expectedVersion() const override { return 15; }

    bool reportsExpectedVersion() override
    {
        return access != nullptr && access->getHeadsetProfileVersionOnDevice (serial) == expectedVersion();
    }

    bool settingsReadable() override { return access->areHeadsetParametersReadable (serial); }

    std::optional<juce::uint32> read (juce::uint32 address) override
    {
        return access->getHeadsetParameterUfromParameterID (serial, address);
    }

private:
    IHeadsetIntParameterAccess* access;
    juce::String serial;
};
} // namespace

namespace
{
/** Every device address the model maps, in ascending order: the read-back list. */
std::vector<unsigned int> mappedAddresses (const MicTreeData& model)
{
    std::vector<unsigned int> addresses;
    model.forEachBoundValue ([&] (unsigned int address, ParameterWord) { addresses.push_back (address); });
    return addresses;
}
} // namespace

DeviceProfile* DeviceProfileComponent::resolveProfileForConnect (const juce::String& profileName)
{
    DeviceProfile* row = nullptr;
    for (auto& r : rows)
        if (r->getProfileName() == profileName)
        {
            row = r.get();
            break;
        }

    if (row == nullptr && ! rows.empty())
        row = rows.front().get();

    if (row == nullptr)
    {
        createDefaultProfile();
        if (rows.empty())
            return nullptr;
        row = rows.back().get();
    }

    if (! row->isLoaded())
        LoadProfileTreeFromFile (row);

    if (! row->isSnapshotMigrated())
    {
        row->saveSnapshotTree();
        saveProfile (row);
    }
    return row;
}

void DeviceProfileComponent::makeLastLoadedProfileActive (const juce::String& profileName)
{
    for (auto& row : rows)
        if (row->getProfileName() == profileName)
        {
            row->setActive (true);
            return;
        }

    if (! rows.empty())
        rows.front()->setActive (true);
    else
        createDefaultProfile();
}

void DeviceProfileComponent::pushThisDevicesActiveProfile()
{
    for (auto& row : rows)
        if (row->isActive())
        {
            if (! row->isLoaded())
                LoadProfileTreeFromFile (row.get());
            notifyProfileSelectionChanged (serialNumber, row->getProfileName(), displayName, row->getProfileTree());
            return;
        }

    if (rows.empty())
        return;

    // No active row: report the first one, loaded, so the device gets its content and not an
    // empty root.
    auto& first = rows.front();
    if (! first->isLoaded())
        LoadProfileTreeFromFile (first.get());
    notifyProfileSelectionChanged (serialNumber, first->getProfileName(), displayName, first->getProfileTree());
}

void DeviceProfileComponent::setMicUSBAccessAndBuildComparisonClass (IMicrophoneUSBAccess* access)
{
    micComparison = std::make_unique<MicProfileComparison> (serialNumber, access);
}

bool DeviceProfileComponent::profileVersionChanged (const juce::String& kindWord, int version)
{
    SettingsFile settings;
    const auto key = "ProfileVersion_" + kindWord + "_" + serialNumber;
    const int stored = settings->containsKey (key) ? settings->getIntValue (key)
                                                   : settings->getIntValue ("ProfileVersion_" + kindWord, -1);
    return stored != version;
}

void DeviceProfileComponent::markProfileVersionConsumed (const juce::String& kindWord, int version)
{
    SettingsFile settings;
    settings->setValue ("ProfileVersion_" + kindWord + "_" + serialNumber, version);
    if (! settings.save())
        OlvexLog::write ("profiles", "profile version " + juce::String (version) + " not marked as applied; it applies again at the next start");
}

void DeviceProfileComponent::makeMicProfileActiveIfMatching (const juce::String& profileName)
{
    auto* row = resolveProfileForConnect (profileName);
    if (row == nullptr || micComparison == nullptr)
        return;

    MicSettings device (micComparison->getAccess(), serialNumber);
    connectWithProfileVersion (*row, device, micComparison->getModel());
}

void DeviceProfileComponent::buildStudioOnDeviceProfile (IStudioIntParameterAccess* access, const juce::String& profileName)
{
    auto* row = resolveProfileForConnect (profileName);
    if (row == nullptr)
        return;

    StudioSettings device (access, serialNumber);
    auto model = std::make_shared<MicTreeData> (HardwareType::Studio);
    connectWithProfileVersion (*row, device, *model);
}

void DeviceProfileComponent::buildHeadsetOnDeviceProfile (IHeadsetIntParameterAccess* access, const juce::String& profileName)
{
    auto* row = resolveProfileForConnect (profileName);
    if (row == nullptr)
        return;

    HeadsetSettings device (access, serialNumber);
    auto model = std::make_shared<MicTreeData> (HardwareType::Headset);
    connectWithProfileVersion (*row, device, *model);
}

void DeviceProfileComponent::connectWithProfileVersion (DeviceProfile& profile, OnDeviceSettings& device, MicTreeData& model)
{
    auto* row = &profile;
    if (! device.reportsExpectedVersion())
    {
        row->setActive (true);
        return;
    }

    if (profileVersionChanged (device.kindWord(), device.expectedVersion()))
    {
        // The device's profile layout is new to this device: restore the profile's snapshot.
        // The version counts as seen only once a snapshot was restored.
        row->setActive (true);
        if (row->getHasSnapshot() && row->loadSnapshotTree())
        {
            markProfileVersionConsumed (device.kindWord(), device.expectedVersion());
            notifyReloadFromSnapshot (row);
            model.LoadFromTree (row->getProfileTree());
            device.snapshotRestored (model);
        }
        saveProfile (row);
        return;
    }

    if (! device.settingsReadable())
    {
        row->setActive (true);
        return;
    }

    // The same layout: the device holds the current settings, so the profile takes them.
    model.LoadFromTree (row->getProfileTree());
    for (const auto address : mappedAddresses (model))
        if (const auto value = device.read (address))
            model.updateValue (address, wordFromBits (*value));

    model.SaveToTree (row->getProfileTree());
    saveProfile (row);
    row->setActive (true);
}
