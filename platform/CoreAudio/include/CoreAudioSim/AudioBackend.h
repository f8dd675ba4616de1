// What stands behind <CoreAudio/CoreAudio.h>: the simulation alone, or the machine's real audio
// devices through the user's PipeWire session, published as devices of the simulation.
#pragma once

#include <cstdint>
#include <string>

namespace casim
{

enum class AudioBackend
{
    Simulation,
    PipeWire
};

/** The application's choice at start: OLVEX_AUDIO_BACKEND=pipewire or =simulation forces one;
    otherwise PipeWire when a daemon answers within a second, else the simulation. Either way the IO
    engine runs in real time. Returns what is in use (the simulation when PipeWire was forced but
    does not answer, which is logged). */
AudioBackend startAudioBackend();

/** Connects to the PipeWire daemon of this session (PIPEWIRE_RUNTIME_DIR / XDG_RUNTIME_DIR) and
    publishes its audio nodes as devices; switches the IO engine to real time. False with the reason
    in *error when no daemon answers within timeoutMs. A backend already running is stopped first. */
bool startPipeWireBackend (std::string* error = nullptr, int timeoutMs = 2000);

/** Removes the PipeWire devices (their IO stops) and disconnects; the simulation stays. Also done
    by casim::reset(). */
void stopAudioBackend();

AudioBackend audioBackend();

/** Whether a PipeWire daemon answers in this session within timeoutMs. */
bool pipeWireAnswers (int timeoutMs = 1000);

/** What the PipeWire backend's data thread did since it started. */
struct PipeWireStats
{
    uint64_t cycles = 0;          // process callbacks of the nodes that run the HAL's procs (one per node and graph cycle)
    uint64_t busyNanoseconds = 0; // time inside those callbacks, the procs' included
};
PipeWireStats pipeWireStats();

/** PipeWire: waits until every change the daemon announced so far is published to the HAL (devices,
    volumes, defaults). False after timeoutMs or without the backend. */
bool waitForPipeWireSync (int timeoutMs = 5000);

/** PipeWire: whether the audio server's host for plug-ins (olvex-audio-server) serves this session;
    its plug-in's devices are then devices here, their custom properties requests to it. */
bool plugInHostRunning();

/** PipeWire: when no host serves this session, starts `serverPath bundlePath --controller
    controllerBundleID` as a process of its own (it keeps running when this process quits) and waits
    up to timeoutMs until the plug-in's devices are here. True when a host serves; false with the
    reason in *error. */
bool startPlugInHost (const std::string& serverPath, const std::string& bundlePath, const std::string& controllerBundleID,
                      std::string* error = nullptr, int timeoutMs = 5000);

} // namespace casim
