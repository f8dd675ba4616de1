/*
 * Brings the connected map and the name store up to date for each reported Mix list or rename, and
 * then calls the listeners concerned.
 */
#include "profiles/MixNameHandler.h"

void MixNameHandler::setNewConnectedMixList (std::vector<juce::String> serials)
{
    JUCE_ASSERT_MESSAGE_THREAD
    names.store.nameNewSerials (names.connected, serials, false);
    olvex::keepOnlyListed (names.connected, { &serials });
    names.listListeners.call ([this] (auto& l) { l.setNewMixSerialNumberToNameMap (names.connected); });
}

void MixNameHandler::sendMixNameChangeAction (const juce::String& serialNumber, const juce::String& newName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    names.rename (serialNumber, newName);
    // By now getMixSerialNumberToNameMap can be asked from a callback, because the rename was
    // applied first.
    names.renameListeners.call ([&] (auto& l) { l.MixNameChangedActionCallback (serialNumber, newName); });
}

void MixNameHandler::updateMixName (const juce::String& serialNumber)
{
    if (const auto it = names.connected.find (serialNumber); it != names.connected.end())
        names.store.remember (serialNumber, it->second);
}
