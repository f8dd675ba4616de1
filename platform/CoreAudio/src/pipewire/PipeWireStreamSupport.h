// What every PipeWire stream of ours asks for: a process callback and F32 interleaved audio.
#pragma once

#include <pipewire/stream.h>
#include <spa/param/audio/format-utils.h>

#include <cstdint>
#include <vector>

namespace casim::detail::pw
{

/** Stream events with only the process callback (static: they outlive every stream). */
template <void (*Process) (void*)>
const pw_stream_events& processEvents()
{
    static const pw_stream_events events = [] {
        pw_stream_events e {};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.process = Process;
        return e;
    }();
    return events;
}

/** Connects the stream for F32 interleaved audio at the rate, its channels at the given positions
    (AUX0, AUX1, ... when their count differs: the session manager links unpositioned ports badly). */
inline bool connectFloatStream (pw_stream* stream, pw_direction direction, pw_stream_flags flags, uint32_t rate, uint32_t channels,
                                const std::vector<uint32_t>& positions)
{
    uint8_t podBuffer[1024];
    spa_pod_builder builder {};
    spa_pod_builder_init (&builder, podBuffer, sizeof (podBuffer));
    spa_audio_info_raw info {};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = rate;
    info.channels = channels;
    if (positions.size() == channels)
        for (size_t c = 0; c < positions.size() && c < SPA_AUDIO_MAX_CHANNELS; ++c)
            info.position[c] = positions[c];
    else
        for (uint32_t c = 0; c < channels && c < SPA_AUDIO_MAX_CHANNELS; ++c)
            info.position[c] = SPA_AUDIO_CHANNEL_AUX0 + c;
    const spa_pod* params[1] = { spa_format_audio_raw_build (&builder, SPA_PARAM_EnumFormat, &info) };
    return pw_stream_connect (stream, direction, PW_ID_ANY, flags, params, 1) == 0;
}

} // namespace casim::detail::pw
