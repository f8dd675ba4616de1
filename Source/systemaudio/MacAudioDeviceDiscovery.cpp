/*
 * Scans the HAL's device list and turns each usable device's name, UIDs and channel counts into a
 * recording and a playback label. Both labels pass through the shared display-name table, which
 * may number them to keep names unique, and the names it returns are what the lists carry. The two
 * list getters each run a whole scan and keep one half of it. The default device's name comes from
 * the table without a scan, so it is empty until some scan has entered that device.
 */
#include "MacAudioDeviceDiscovery.h"
#include "CoreAudioUtilities.h"
#include "MacAudioDeviceManager.h"
#include "OlvexUsbAudioDeviceMatching.h"

#include <cstdio>

namespace
{
namespace Matching = OlvexUsbAudioDeviceMatching;
namespace ProductId = OlvexUsbAudioDeviceMatching::ProductId;

// How the plug-in's virtual devices identify themselves.
constexpr const char* pluginManufacturer = "Marrowfield Works Ltd";
constexpr const char* pluginModelUID = "OlvexMixScreen_ASP_ModelUID";
// Must match the start of the USB2 format in CreateStudioLinkWrapperDeviceUid. The USB1 format
// begins "OlvexStudioLink_" and fails this test, so plug-in devices on that port are listed only
// with includeAll.
constexpr const char* alwaysListedPluginUIDPrefix = "OlvexStudioLinkUSB2_";
constexpr const char* applicationAggregateUIDPrefix = "_OLVEX";

bool startsWith (const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at 0, so the rest of the text is not
    // scanned.
    return text.rfind (prefix, 0) == 0;
}

bool contains (const std::string& text, const char* part)
{
    return text.find (part) != std::string::npos;
}

// known turns false when the read fails, and the returned class then says nothing about the
// device.
AudioClassID classOf (AudioObjectID device, bool& known)
{
    const AudioObjectPropertyAddress address { kAudioObjectPropertyClass, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
    AudioClassID classID = 0;
    UInt32 size = sizeof (classID);
    known = AudioObjectGetPropertyData (device, &address, 0, nullptr, &size, &classID) == kAudioHardwareNoError;
    return classID;
}

struct Labels
{
    std::string input, output;
};

/** The maker's USB devices are shown by fixed labels instead of the names they report. */
Labels labelsFor (const std::string& name, const std::string& uid, const std::string& modelUID, bool hasInput, bool hasOutput)
{
    // C++ runs this initialization once even when two threads scan at the same time.
    static const auto studioModelUID = Matching::makerModelUID ("OLVEX Studio", ProductId::studio);
    Labels labels { name, name };
    // With onlyPresentDirections, a direction without channels keeps the reported name: a headset
    // "X" with outputs only gets input "X" and output "Headphones (OLVEX Headset)". Without it
    // both labels are replaced, whatever the channels.
    auto relabel = [&] (const char* product, bool onlyPresentDirections)
    {
        if (hasInput || ! onlyPresentDirections)
            labels.input = std::string ("Microphone (") + product + ")";
        if (hasOutput || ! onlyPresentDirections)
            labels.output = std::string ("Headphones (") + product + ")";
    };

    // The first match wins, so the dongle test at the end sees only devices that the
    // headset-or-dongle matcher turned down.
    if (Matching::modelUidContainsVidPid (modelUID, ProductId::mic) || Matching::modelUidContainsVidPid (modelUID, ProductId::micCompliance)
        || Matching::modelUidContainsVidPid (modelUID, ProductId::micComplianceAlternate))
        relabel ("OLVEX Mic", false);
    else if (modelUID == studioModelUID)
        relabel ("OLVEX Studio", false);
    else if (Matching::modelUidIsOlvexHeadsetOrDongle (modelUID))
        relabel ("OLVEX Headset", true);
    else if (Matching::modelUidContainsVidPid (modelUID, ProductId::dongle) && ! contains (name, "Chat"))
    {
        // The dongle's other endpoints (its chat device, interfaces from 4 on) keep their own names.
        if (! contains (uid, ":4"))
            relabel ("OLVEX Headset Wireless", true);
    }
    return labels;
}

/** Devices no list ever shows: the Studio's QUAD link port and the Mix Screen. */
bool isNeverListedModel (const std::string& modelUID)
{
    static const auto studioLinkPort = Matching::makerModelUID ("OLVEX Studio Link", ProductId::studioLinkQuad);
    static const auto mixScreen = Matching::makerModelUID ("OLVEX Mix Screen", ProductId::mixScreen);
    return modelUID == studioLinkPort || modelUID == mixScreen;
}

// False when either direction cannot be read, with both counts left as they were. Zero channels in
// a direction still counts as success.
bool channelCounts (AudioObjectID device, UInt32& inputs, UInt32& outputs)
{
    OwnedAudioBufferList input, output;
    if (getAudioDeviceStreamConfiguration (device, kAudioObjectPropertyScopeInput, input) != kAudioHardwareNoError
        || getAudioDeviceStreamConfiguration (device, kAudioObjectPropertyScopeOutput, output) != kAudioHardwareNoError)
        return false;
    inputs = channelCountOf (*input);
    outputs = channelCountOf (*output);
    return true;
}
} // namespace

std::vector<juce::String> MacAudioDeviceDiscovery::getListOfRenderDevices()
{
    std::vector<juce::String> inputs, outputs;
    getInputAndOutputAudioDevices (inputs, outputs, false);
    return outputs;
}

std::vector<juce::String> MacAudioDeviceDiscovery::getListOfCaptureDevices()
{
    std::vector<juce::String> inputs, outputs;
    getInputAndOutputAudioDevices (inputs, outputs, false);
    return inputs;
}

juce::String MacAudioDeviceDiscovery::getDefaultRenderDeviceName()
{
    const AudioObjectPropertyAddress address { kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal,
                                               kAudioObjectPropertyElementMain };
    AudioObjectID device = kAudioObjectUnknown;
    UInt32 size = sizeof (device);
    // The unknown id is tested as well as the status, since a successful read may still name no
    // device.
    if (AudioObjectGetPropertyData (kAudioObjectSystemObject, &address, 0, nullptr, &size, &device) != kAudioHardwareNoError
        || device == kAudioObjectUnknown)
        return {};
    const auto uid = getAudioObjectStringProperty (device, kAudioDevicePropertyDeviceUID);
    if (uid.empty())
        return {};
    // Its playback label: a Mic with a headphone output is not named "Microphone (OLVEX Mic)" here.
    const auto name = MacAudioDeviceManager::getInstance().getDisplayNameUIDMap().lastDisplayNameFromDeviceUID (uid);
    return name ? juce::String::fromUTF8 (name->c_str()) : juce::String();
}

void MacAudioDeviceDiscovery::getInputAndOutputAudioDevices (std::vector<juce::String>& inputs, std::vector<juce::String>& outputs,
                                                             bool includeAll)
{
    std::vector<AudioObjectID> devices;
    if (getDevices (devices) != kAudioHardwareNoError)
        return;

    auto& table = MacAudioDeviceManager::getInstance().getDisplayNameUIDMap();
    for (auto device : devices)
    {
        const auto name = getAudioObjectStringProperty (device, kAudioObjectPropertyName);
        const auto uid = getAudioObjectStringProperty (device, kAudioDevicePropertyDeviceUID);
        // The table is keyed by name and tells devices apart by UID, so a device lacking either
        // cannot be entered.
        if (name.empty() || uid.empty())
            continue;
        const auto modelUID = getAudioObjectStringProperty (device, kAudioDevicePropertyModelUID);
        // The skips from here to the channel count come before addDevice, so they keep a device
        // out of the table as well as the lists.
        if (isNeverListedModel (modelUID) || startsWith (uid, applicationAggregateUIDPrefix))
            continue;
        bool classKnown = false;
        // The class is compared first so that classOf has set classKnown by the time it is tested.
        // A device whose class cannot be read goes on as an ordinary one.
        if (classOf (device, classKnown) == kAudioAggregateDeviceClassID && classKnown)
            continue;
        UInt32 inputChannels = 0, outputChannels = 0;
        if (! channelCounts (device, inputChannels, outputChannels))
            continue;

        const auto labels = labelsFor (name, uid, modelUID, inputChannels > 0, outputChannels > 0);
        // Input goes in before output, so on first entry the playback label is the newer one,
        // which getDefaultRenderDeviceName relies on. A second Mic gets "Microphone (OLVEX Mic) 2"
        // and "Headphones (OLVEX Mic) 2".
        const auto inputName = table.addDevice (labels.input, uid);
        const auto outputName = labels.output == labels.input ? inputName : table.addDevice (labels.output, uid);

        const bool isPluginDevice = getAudioObjectStringProperty (device, kAudioObjectPropertyManufacturer) == pluginManufacturer
                                    && modelUID == pluginModelUID;
        // Placed above addDevice, this skip would leave the hidden plug-in devices without a table
        // entry.
        if (isPluginDevice && ! includeAll && ! startsWith (uid, alwaysListedPluginUIDPrefix))
            continue;
        if (inputChannels > 0)
            inputs.push_back (juce::String::fromUTF8 (inputName.c_str()));
        if (outputChannels > 0)
            outputs.push_back (juce::String::fromUTF8 (outputName.c_str()));
    }
}

OSStatus MacAudioDeviceDiscovery::getDevices (std::vector<AudioObjectID>& devices)
{
    const AudioObjectPropertyAddress address { kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
    UInt32 size = 0;
    if (auto status = AudioObjectGetPropertyDataSize (kAudioObjectSystemObject, &address, 0, nullptr, &size); status != kAudioHardwareNoError)
        return status;
    // The size is in bytes: 12 bytes make three 4-byte ids.
    std::vector<AudioObjectID> ids (size / sizeof (AudioObjectID));
    if (ids.empty())
    {
        devices.clear();
        return kAudioHardwareNoError;
    }
    if (auto status = AudioObjectGetPropertyData (kAudioObjectSystemObject, &address, 0, nullptr, &size, ids.data());
        status != kAudioHardwareNoError)
        return status;
    // The second read sets size to the bytes it wrote. If a device vanished in between, 5 slots
    // and 16 bytes give 4 ids; without the resize the tail would hold a zero id.
    ids.resize (size / sizeof (AudioObjectID));
    devices = std::move (ids);
    return kAudioHardwareNoError;
}

// For USB2, code "AB" and index 1 the result is "OlvexStudioLinkUSB2_Link_Device_USB2_AB_1_UID". A
// type outside the two leaves uid unchanged.
void MacAudioDeviceDiscovery::CreateStudioLinkWrapperDeviceUid (const std::string& linkSetCode, StudioLinkWrapperType type, int linkIndex,
                                                                 std::string& uid)
{
    const char* format = nullptr;
    switch (type)
    {
        case USB1: format = "OlvexStudioLink_Link_Device_%s_%s_%i_UID"; break;
        case USB2: format = "OlvexStudioLinkUSB2_Link_Device_%s_%s_%i_UID"; break;
    }
    if (format == nullptr)
    {
        jassertfalse; // the two ports are the only link types
        return;
    }
    char text[160];
    std::snprintf (text, sizeof (text), format, type == USB1 ? "USB1" : "USB2", linkSetCode.c_str(), linkIndex);
    uid = text;
}
