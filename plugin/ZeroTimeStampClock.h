// The one timeline of the plug-in: every device but the control device takes its zero time stamps
// from the same host-time anchor with the same period, so a sample time denotes the same moment on
// every device and one device finds in a ring what another wrote there at that sample time.
#pragma once

#include <CoreAudio/CoreAudioTypes.h>

#include <atomic>

namespace olvex::mixscreen
{

class ZeroTimeStampClock
{
public:
    /** One timeline's position: a device's, or a client's on a per-client device. Written by
        request threads (a start) while the IO thread reads it, hence atomic. */
    struct ClientState
    {
        static constexpr UInt64 kNotStarted = ~UInt64 { 0 };

        std::atomic<UInt64> periodIndex { kNotStarted };
        std::atomic<UInt32> periodFrames { 0 };
        std::atomic<Float64> hostTicksPerPeriod { 0.0 };
    };

    /** Anchors the timeline at the host time of now. */
    ZeroTimeStampClock();
    ZeroTimeStampClock (const ZeroTimeStampClock&) = delete;
    ZeroTimeStampClock& operator= (const ZeroTimeStampClock&) = delete;

    UInt64 GetAnchorHostTime() const { return anchorHosttime_; }

    /** Restarts a state on this timeline: not started, with the period and its length in host ticks. */
    void InitializeClientState (Float64 sampleRate, UInt32 periodFrames, ClientState& state) const;

    /** The start of the state's current period; a state that fell behind moves one period per
        call. No lock, no allocation, one host-clock read: called on IO threads. */
    void GetZeroTimeStamp (Float64& outSampleTime, UInt64& outHostTime, ClientState& state) const;

private:
    const UInt64 anchorHosttime_;
};

} // namespace olvex::mixscreen
