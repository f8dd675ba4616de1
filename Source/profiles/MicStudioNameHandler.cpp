/*
 * Turns each registry list of Studios into names, and each rename into a stored name, before the
 * matching listeners are told, so they see finished state.
 */
#include "profiles/MicStudioNameHandler.h"

void MicStudioNameHandler::setNewConnectedMicStudioList (std::vector<juce::String> serials)
{
    JUCE_ASSERT_MESSAGE_THREAD
    names.store.nameNewSerials (names.connected, serials, false);
    // Follows the naming, so listeners get a map cut down to the serials just reported.
    olvex::keepOnlyListed (names.connected, { &serials });
    names.listListeners.call ([this] (auto& l) { l.setNewMicStudioSerialNumberToNameMap (names.connected); });
}

void MicStudioNameHandler::sendMicStudioNameChangeAction (const juce::String& serialNumber, const juce::String& newName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    names.rename (serialNumber, newName);
    names.renameListeners.call ([&] (auto& l) { l.MicStudioNameChangedActionCallback (serialNumber, newName); });
}

void MicStudioNameHandler::updateMicStudioName (const juce::String& serialNumber)
{
    // A serial absent from the connected map has no name to store and is ignored.
    if (const auto it = names.connected.find (serialNumber); it != names.connected.end())
        names.store.remember (serialNumber, it->second);
}
