#pragma once

#include "shell/DeviceNameHandlers.h"

#include "profiles/DeviceNameStore.h"
#include "usb/ConnectedDeviceListeners.h"

/** The display names of the connected Studios: names a Studio when the registry first lists it
    (its stored name, else a numbered default), remembers every name in "OlvexStudioNames.names" and
    tells its list listeners the connected map and its rename listeners every rename. The main
    component creates it, loads its names file and registers it with the registry. Message
    thread. */
class MicStudioNameHandler : public IMicStudioNameChangeActionBroadcaster,
                             public IMicStudioNameHandler
{
public:
    MicStudioNameHandler() = default;

    /** The start-up read of the names file. */
    void loadNamesFile() { names.store.loadFromFile(); }

    /** The registry's full list of connected Studios. An empty serial is named like any other (and never stored). */
    void setNewConnectedMicStudioList (std::vector<juce::String> serials) override;

    /** A rename: stored, written and told to the rename listeners (not the list listeners). */
    void sendMicStudioNameChangeAction (const juce::String& serialNumber, const juce::String& newName) override;

    /** Stores the connected map's name for the serial and rewrites the names file. */
    void updateMicStudioName (const juce::String& serialNumber);

    /** A copy of the connected-names map. */
    SerialNumberToNameMap getMicStudioSerialNumberToNameMap() const override { return names.connected; }

    void AddMicStudioListChangeListener (IMicStudioListChangedListener* l) override { names.listListeners.add (l); }
    void addMicStudioNameChangeListener (IMicStudioNameChangeActionListener* l) override { names.renameListeners.add (l); }

    const juce::ValueTree& getNameStore() const noexcept { return names.store.getTree(); }

private:
    olvex::FamilyNames<IMicStudioListChangedListener, IMicStudioNameChangeActionListener> names { olvex::nameFamilies::studio };

    JUCE_DECLARE_NON_COPYABLE (MicStudioNameHandler)
};
