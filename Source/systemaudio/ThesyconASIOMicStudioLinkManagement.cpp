/*
 * Compares each new list of Studio serials with the stored one, switches off the link set of those
 * that left, and registers, names and updates those that arrived. Renames from the name handler
 * take the same path of storing the name and then updating the virtual devices.
 */
#include "ThesyconASIOMicStudioLinkManagement.h"

#include "LinkManagementSupport.h"

using namespace olvex::systemaudio;

void ThesyconASIOMicStudioLinkManagement::setNewConnectedMicStudioList (std::vector<juce::String> serials)
{
    std::vector<juce::String> arrived;
    auto sorted = departMicOrStudioAndDiff (connected, serials, HardwareType::Studio, arrived, [] (const std::string& sn) {
        // A departing Studio's link set is sent with zero enabled links and no device name, under
        // the relay UID built from its serial.
        const auto state = createStudioLinkWrapperStateDictionary (0, kFirstPortLinkSetCode, std::nullopt, MacAudioDeviceDiscovery::USB1);
        MacDriverSettings::wrapperHub().OlvexStudioLinkRelayWrapperDisable (
            state.get(), MacAudioDeviceDiscovery::USB1, olvex::cf::makeString (studioLinkRelayUID (MacAudioDeviceDiscovery::USB1, sn)).get());
    });
    const auto names = nameHandler != nullptr ? nameHandler->getMicStudioSerialNumberToNameMap() : SerialNumberToNameMap();
    for (auto& serial : arrived)
    {
        if (! hasAudioDeviceUID (HardwareType::Studio, serial))
            continue;
        const auto sn = serial.toStdString();
        MacDriverSettings::MicOrStudioMicArrived (sn);
        // The name is stored before the update, which is given only the serial. Without a name
        // handler the map is empty and nameFor gets just the fallback.
        MacDriverSettings::setStudioName (sn, nameFor (names, serial, "OLVEX Studio"));
        MacDriverSettings::UpdateStudioVirtualDevices (sn);
    }
    connected = std::move (sorted);
}

juce::String ThesyconASIOMicStudioLinkManagement::getASIODeviceNameForSN (const juce::String& serial)
{
    return coreAudioUIDForSerial (HardwareType::Studio, serial);
}

void ThesyconASIOMicStudioLinkManagement::MicStudioNameChangedActionCallback (const juce::String& serial, const juce::String& newName)
{
    MacDriverSettings::setStudioName (serial.toStdString(), newName.toStdString());
    MacDriverSettings::UpdateStudioVirtualDevices (serial.toStdString());
}

void ThesyconASIOMicStudioLinkManagement::attachNameHandler (std::shared_ptr<IMicStudioNameHandler> handler)
{
    nameHandler = std::move (handler);
    if (nameHandler != nullptr)
        nameHandler->addMicStudioNameChangeListener (this);
}
