/*
 * Tracks a single serial and name instead of a map: a report replaces both, and a rename replaces
 * the name before it is stored and announced.
 */
#include "profiles/MixScreenNameHandler.h"

void MixScreenNameHandler::setNewConnectedMixScreen (const juce::String& serialNumber)
{
    JUCE_ASSERT_MESSAGE_THREAD
    currentSerial = serialNumber;
    if (serialNumber.isNotEmpty())
    {
        currentName = store.nameFor (serialNumber, {}, false);
        updateMixScreenName (serialNumber);
    }
    else
    {
        // With no screen connected the name is cleared too, and nothing is written to the store.
        currentName = {};
    }

    listListeners.call ([this] (auto& l) { l.setNewMixScreenSerialNumberAndName (currentSerial, currentName); });
}

void MixScreenNameHandler::sendMixScreenNameChangeAction (const juce::String& serialNumber, const juce::String& newName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    currentName = newName;
    // Stores currentName, not newName, so the assignment has to come first.
    updateMixScreenName (serialNumber);
    renameListeners.call ([&] (auto& l) { l.MixScreenNameChangedActionCallback (serialNumber, newName); });
}

void MixScreenNameHandler::updateMixScreenName (const juce::String& serialNumber)
{
    store.remember (serialNumber, currentName);
}
