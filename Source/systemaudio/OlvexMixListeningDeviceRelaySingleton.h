#pragma once

// A relay that plays one of the plug-in's mixes (the Mix personal mix, the Mix Screen audience mix
// or its chat microphone) on the listening device the user chose, through a private aggregate of the
// two and one HAL unit. Main thread only.

#include "IListeningDeviceRelay.h"

#include <AudioToolbox/AudioToolbox.h>

#include <memory>
#include <string>

/** The graph; destroying it disposes the graph. */
class OlvexDeviceToListeningDeviceRelay
{
public:
    OlvexDeviceToListeningDeviceRelay() = default;
    ~OlvexDeviceToListeningDeviceRelay();
    OlvexDeviceToListeningDeviceRelay (const OlvexDeviceToListeningDeviceRelay&) = delete;
    OlvexDeviceToListeningDeviceRelay& operator= (const OlvexDeviceToListeningDeviceRelay&) = delete;

    /** The device's input as two channels to the client input and the client output. */
    OSStatus configureAUHALStreamFormats();

private:
    friend class OlvexMixListeningDeviceRelaySingleton;
    AUGraph graph = nullptr;
    AudioUnit unit = nullptr;
};

class OlvexMixListeningDeviceRelaySingleton : public IListeningDeviceRelay
{
public:
    /** Which mix: the entries of listeningDeviceRelayEntry. */
    enum Kind : int
    {
        mixPersonalMix = 0,
        mixScreenAudienceMix = 1,
        mixScreenChatMic = 2
    };

    explicit OlvexMixListeningDeviceRelaySingleton (int kind) : kind (kind) {}
    /** Frees its own fields; the owner calls destroy() first. */
    ~OlvexMixListeningDeviceRelaySingleton() override;
    OlvexMixListeningDeviceRelaySingleton (const OlvexMixListeningDeviceRelaySingleton&) = delete;
    OlvexMixListeningDeviceRelaySingleton& operator= (const OlvexMixListeningDeviceRelaySingleton&) = delete;

    /** Rebuilds the relay for the stored device; nothing without one. */
    void recreate();
    /** Stops and drops the relay; the device stays chosen. */
    void destroy();
    /** Builds the relay when the device has come back, drops it when the device went. */
    void deviceListChanged();
    void switchListeningDevice (const std::string& deviceUID) override;

    int getKind() const { return kind; }
    const std::string& getListeningDeviceUID() const { return listeningDeviceUID; }
    bool hasRelay() const { return relay != nullptr; }

private:
    const int kind;
    std::string listeningDeviceUID;
    std::unique_ptr<OlvexDeviceToListeningDeviceRelay> relay;
};
