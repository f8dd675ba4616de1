/*
 * Turns each new list of Mic serials into departures and arrivals against the stored one, and
 * sends the wrapper of every usable arrival under the user's name for it. Renames come in through
 * the name handler and send the wrapper again.
 */
#include "ThesyconASIOMicLinkManagement.h"

#include "LinkManagementSupport.h"

using namespace olvex::systemaudio;

void ThesyconASIOMicLinkManagement::setNewConnectedMicrophoneList (std::vector<juce::String> serials)
{
    std::vector<juce::String> arrived;
    auto sorted = departMicOrStudioAndDiff (connected, serials, HardwareType::Mic, arrived, [] (const std::string&) {});
    const auto names = nameHandler != nullptr ? nameHandler->getMicSerialNumberToNameMap() : SerialNumberToNameMap();
    for (auto& serial : arrived)
    {
        // A Mic without an audio device UID gets no wrapper, yet it stays in the stored list and
        // so does not count as an arrival next time.
        if (! hasAudioDeviceUID (HardwareType::Mic, serial))
            continue;
        const auto name = nameFor (names, serial, "OLVEX Mic");
        // Must come first: the wrapper call looks up the Mic's slot and does nothing without one.
        MacDriverSettings::MicOrStudioMicArrived (serial.toStdString());
        MacMicCreateOrUpdateWrapperDevices (serial.toStdString(), name, MacDriverSettings::wrapperSlots(), MacDriverSettings::wrapperHub());
    }
    connected = std::move (sorted);
}

juce::String ThesyconASIOMicLinkManagement::getASIODeviceNameForSN (const juce::String& serial)
{
    return coreAudioUIDForSerial (HardwareType::Mic, serial);
}

void ThesyconASIOMicLinkManagement::MicNameChangedActionCallback (const juce::String& serial, const juce::String& newName)
{
    MacMicCreateOrUpdateWrapperDevices (serial.toStdString(), newName.toStdString(), MacDriverSettings::wrapperSlots(),
                                        MacDriverSettings::wrapperHub());
}

void ThesyconASIOMicLinkManagement::attachNameHandler (std::shared_ptr<IMicNameHandler> handler)
{
    nameHandler = std::move (handler);
    if (nameHandler != nullptr)
        nameHandler->addMicNameChangeListener (this);
}
