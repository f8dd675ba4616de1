#pragma once

#include "shell/DeviceNameHandlers.h"

#include "profiles/DeviceNameStore.h"
#include "usb/ConnectedDeviceListeners.h"

#include <map>

/** The display names of the connected headsets, whether on their cable or behind a dongle: one
    entry per headset serial, named once (its stored name, else a numbered default) and kept
    while either source lists it. Remembers every name in "OlvexHeadsetNames.names", tells its
    list listeners the connected map and its rename listeners every rename. The main component
    registers it for both the headset and the dongle list. Message thread. */
class HeadsetNameHandler : public IHeadsetNameChangeActionBroadcaster,
                           public IHeadsetNameHandler
{
public:
    HeadsetNameHandler() = default;

    /** The start-up read of the names file. */
    void loadNamesFile() { names.store.loadFromFile(); }

    /** Headsets on their cable. */
    void setNewConnectedHeadsetList (std::vector<juce::String> serials) override;
    /** Dongle serial to the serial of its linked headset (empty while none is linked). */
    void setNewConnectedDongleList (std::map<juce::String, juce::String> links) override;

    void sendHeadsetNameChangeAction (const juce::String& serialNumber, const juce::String& newName) override;
    void updateHeadsetName (const juce::String& serialNumber);

    /** The naming rule for one headset serial not yet connected. */
    juce::String getNameForHeadsetSerialNumber (const juce::String& serialNumber) const;

    SerialNumberToNameMap getHeadsetSerialNumberToNameMap() const override { return names.connected; }

    void AddHeadsetListChangeListener (IHeadsetListChangedListener* l) override { names.listListeners.add (l); }
    void addHeadsetNameChangeListener (IHeadsetNameChangeActionListener* l) override { names.renameListeners.add (l); }

    const juce::ValueTree& getNameStore() const noexcept { return names.store.getTree(); }

private:
    /** Names the new headsets of a source, drops those in neither source, tells the listeners. */
    void update (const std::vector<juce::String>& newlyListed);
    std::vector<juce::String> dongleHeadsets() const;

    olvex::FamilyNames<IHeadsetListChangedListener, IHeadsetNameChangeActionListener> names { olvex::nameFamilies::headset };
    std::vector<juce::String> wiredHeadsets;
    std::map<juce::String, juce::String> dongleLinks;

    JUCE_DECLARE_NON_COPYABLE (HeadsetNameHandler)
};
