#pragma once

#include "shell/DeviceNameHandlers.h"

#include "profiles/DeviceNameStore.h"
#include "usb/ConnectedDeviceListeners.h"

#include <utility>

/** The display name of the one connected Mix Screen: its stored name, else "OLVEX Mix Screen",
    taken again at every report of the registry and remembered in "OlvexMixScreenNames.names".
    Tells its list listeners the current serial and name (both empty when none is connected)
    and its rename listeners every rename. Message thread. */
class MixScreenNameHandler : public IMixScreenNameChangeActionBroadcaster,
                             public IMixScreenNameChangeAction,
                             public IMixScreenNameHandler
{
public:
    MixScreenNameHandler() = default;

    /** The start-up read of the names file. */
    void loadNamesFile() { store.loadFromFile(); }

    /** The registry's Mix Screen serial, empty when none is connected. */
    void setNewConnectedMixScreen (const juce::String& serialNumber) override;

    /** The current name becomes the new one whatever the serial, is stored under the serial and
        told to the rename listeners. */
    void sendMixScreenNameChangeAction (const juce::String& serialNumber, const juce::String& newName) override;
    /** The same, as the Mix Screen settings page sends it. */
    void sendMixScreenNameChangeAction (juce::String& serialNumber, juce::String& newName) override
    {
        sendMixScreenNameChangeAction (std::as_const (serialNumber), std::as_const (newName));
    }

    /** Stores the current name under the serial and rewrites the names file. */
    void updateMixScreenName (const juce::String& serialNumber);

    void AddMixScreenListChangeListener (IMixScreenListChangedListener* l) override { listListeners.add (l); }
    void addMixScreenNameChangeListener (IMixScreenNameChangeActionListener* l) override { renameListeners.add (l); }

    const juce::String& getCurrentSerialNumber() const noexcept override { return currentSerial; }
    const juce::String& getCurrentName() const noexcept { return currentName; }
    const juce::ValueTree& getNameStore() const noexcept { return store.getTree(); }

private:
    olvex::DeviceNameStore store { olvex::nameFamilies::mixScreen };
    juce::String currentSerial, currentName;
    olvex::NameListenerList<IMixScreenListChangedListener> listListeners;
    olvex::NameListenerList<IMixScreenNameChangeActionListener> renameListeners;

    JUCE_DECLARE_NON_COPYABLE (MixScreenNameHandler)
};
