/*
 * Runs registry lists and renames of Mics through the name store first and the listeners second,
 * so a callback finds the names already settled.
 */
#include "profiles/MicrophoneNameHandler.h"

// Passes true to nameNewSerials where the Studio and Mix handlers pass false, in line with their
// different handling of an empty serial.
void MicrophoneNameHandler::setNewConnectedMicrophoneList (std::vector<juce::String> serials)
{
    JUCE_ASSERT_MESSAGE_THREAD
    names.store.nameNewSerials (names.connected, serials, true);
    olvex::keepOnlyListed (names.connected, { &serials });
    names.listListeners.call ([this] (auto& l) { l.setNewMicrophoneSerialNumberToNameMap (names.connected); });
}

void MicrophoneNameHandler::sendMicNameChangeAction (const juce::String& serialNumber, const juce::String& newName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    names.rename (serialNumber, newName);
    names.renameListeners.call ([&] (auto& l) { l.MicNameChangedActionCallback (serialNumber, newName); });
}

void MicrophoneNameHandler::updateMicName (const juce::String& serialNumber)
{
    if (const auto it = names.connected.find (serialNumber); it != names.connected.end())
        names.store.remember (serialNumber, it->second);
}
