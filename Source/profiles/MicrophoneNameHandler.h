#pragma once

#include "shell/DeviceNameHandlers.h"

#include "profiles/DeviceNameStore.h"
#include "usb/ConnectedDeviceListeners.h"

/** The display names of the connected Mics: names a Mic when the registry first lists it
    (its stored name, else a numbered default), remembers every name in "OlvexMicNames.names" and
    tells its list listeners the connected map and its rename listeners every rename. The main
    component creates it, loads its names file and registers it with the registry. Message
    thread. */
class MicrophoneNameHandler : public IMicNameChangeActionBroadcaster,
                              public IMicNameHandler
{
public:
    MicrophoneNameHandler() = default;

    /** The start-up read of the names file. */
    void loadNamesFile() { names.store.loadFromFile(); }

    /** The registry's full list of connected Mics. An empty serial is skipped. */
    void setNewConnectedMicrophoneList (std::vector<juce::String> serials) override;

    /** A rename: stored, written and told to the rename listeners (not the list listeners). */
    void sendMicNameChangeAction (const juce::String& serialNumber, const juce::String& newName) override;

    /** Stores the connected map's name for the serial and rewrites the names file. */
    void updateMicName (const juce::String& serialNumber);

    /** A copy of the connected-names map. */
    SerialNumberToNameMap getMicSerialNumberToNameMap() const override { return names.connected; }

    void AddMicListChangeListener (IMicListChangedListener* l) override { names.listListeners.add (l); }
    void addMicNameChangeListener (IMicNameChangeActionListener* l) override { names.renameListeners.add (l); }

    const juce::ValueTree& getNameStore() const noexcept { return names.store.getTree(); }

private:
    olvex::FamilyNames<IMicListChangedListener, IMicNameChangeActionListener> names { olvex::nameFamilies::mic };

    JUCE_DECLARE_NON_COPYABLE (MicrophoneNameHandler)
};
