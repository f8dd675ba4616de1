#pragma once

#include "shell/DeviceNameHandlers.h"

#include "profiles/DeviceNameStore.h"
#include "usb/ConnectedDeviceListeners.h"

/** The display names of the connected Mixs: names a Mix when the registry first lists it
    (its stored name, else a numbered default), remembers every name in "OlvexMixNames.names" and
    tells its list listeners the connected map and its rename listeners every rename. The main
    component creates it, loads its names file and registers it with the registry. Message
    thread. */
class MixNameHandler : public IMixNameChangeActionBroadcaster,
                       public IMixNameHandler
{
public:
    MixNameHandler() = default;

    /** The start-up read of the names file. */
    void loadNamesFile() { names.store.loadFromFile(); }

    /** The registry's full list of connected Mixs. An empty serial is named like any other (and never stored). */
    void setNewConnectedMixList (std::vector<juce::String> serials) override;

    /** A rename: stored, written and told to the rename listeners (not the list listeners). */
    void sendMixNameChangeAction (const juce::String& serialNumber, const juce::String& newName) override;

    /** Stores the connected map's name for the serial and rewrites the names file. */
    void updateMixName (const juce::String& serialNumber);

    void AddMixListChangeListener (IMixListChangedListener* l) override { names.listListeners.add (l); }
    void addMixNameChangeListener (IMixNameChangeActionListener* l) override { names.renameListeners.add (l); }
    SerialNumberToNameMap getMixSerialNumberToNameMap() const override { return names.connected; }

    const juce::ValueTree& getNameStore() const noexcept { return names.store.getTree(); }

private:
    olvex::FamilyNames<IMixListChangedListener, IMixNameChangeActionListener> names { olvex::nameFamilies::mix };

    JUCE_DECLARE_NON_COPYABLE (MixNameHandler)
};
