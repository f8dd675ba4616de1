/*
 * Keeps one display name per headset although headsets arrive from two sources. Each setter stores
 * its whole new list and then calls update, which names the serials just listed, drops those that
 * neither stored list holds and passes the resulting map to the list listeners.
 */
#include "profiles/HeadsetNameHandler.h"

void HeadsetNameHandler::setNewConnectedHeadsetList (std::vector<juce::String> serials)
{
    JUCE_ASSERT_MESSAGE_THREAD
    wiredHeadsets = std::move (serials);
    // update drops serials missing from the stored lists, so the new list has to be stored first.
    update (wiredHeadsets);
}

void HeadsetNameHandler::setNewConnectedDongleList (std::map<juce::String, juce::String> links)
{
    JUCE_ASSERT_MESSAGE_THREAD
    dongleLinks = std::move (links);
    update (dongleHeadsets());
}

std::vector<juce::String> HeadsetNameHandler::dongleHeadsets() const
{
    std::vector<juce::String> serials;
    // A dongle without a linked headset has an empty serial, which must not get a name entry.
    for (const auto& [dongle, headset] : dongleLinks)
        if (headset.isNotEmpty())
            serials.push_back (headset);
    return serials;
}

void HeadsetNameHandler::update (const std::vector<juce::String>& newlyListed)
{
    // One headset seen on its cable and behind a dongle keeps its one entry and name.
    names.store.nameNewSerials (names.connected, newlyListed, true);
    // A headset unplugged from its cable but still linked to a dongle must stay, so both stored
    // lists count here, not just the one that changed.
    const auto viaDongle = dongleHeadsets();
    olvex::keepOnlyListed (names.connected, { &wiredHeadsets, &viaDongle });
    names.listListeners.call ([this] (auto& l) { l.setNewHeadsetSerialNumberToNameMap (names.connected); });
}

juce::String HeadsetNameHandler::getNameForHeadsetSerialNumber (const juce::String& serialNumber) const
{
    return names.store.nameFor (serialNumber, names.connected);
}

void HeadsetNameHandler::sendHeadsetNameChangeAction (const juce::String& serialNumber, const juce::String& newName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    names.rename (serialNumber, newName);
    names.renameListeners.call ([&] (auto& l) { l.HeadsetNameChangedActionCallback (serialNumber, newName); });
}

void HeadsetNameHandler::updateHeadsetName (const juce::String& serialNumber)
{
    if (const auto it = names.connected.find (serialNumber); it != names.connected.end())
        names.store.remember (serialNumber, it->second);
}
