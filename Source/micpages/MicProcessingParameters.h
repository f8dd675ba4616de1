#pragma once

#include "devices/MicParameterInterface.h"

/** The rows of a Mic or Studio that the processing tabs read and write. The expander and the
    compressor keep one set for the simple mode and another for the advanced mode. */
namespace olvex::micpages::rows
{
constexpr MicAudioParameters monitorLevel { 2 }; // float, dB; -100 is off
constexpr MicAudioParameters phantomPower { 7 }; // Studio
constexpr MicAudioParameters micGain { 15 };
constexpr MicAudioParameters noiseSuppressionOn { 16 };
constexpr MicAudioParameters noiseSuppressionMethod { 17 }; // 1 adaptive, 2 snapshot, 0 during a snapshot
constexpr MicAudioParameters noiseSuppressionAmount { 18 };
constexpr MicAudioParameters noiseSuppressionSensitivity { 19 }; // -120..-60 dB
constexpr MicAudioParameters noiseSuppressorStep { 20 };         // stepped by the snapshot sequence

constexpr MicAudioParameters expanderMode { 21 };
constexpr MicAudioParameters expanderOn { 22 };
constexpr unsigned expanderSimpleSet = 23, expanderAdvancedSet = 27; // threshold, ratio, attack, release

constexpr MicAudioParameters compressorMode { 31 };
constexpr MicAudioParameters compressorOn { 32 };
constexpr unsigned compressorSimpleSet = 33, compressorAdvancedSet = 38; // threshold, make-up, ratio, attack, release

constexpr unsigned methodAdaptive = 1, methodSnapshot = 2;

/** The row `offset` places into a parameter set. */
constexpr MicAudioParameters inSet (unsigned set, unsigned offset) { return MicAudioParameters (set + offset); }
} // namespace olvex::micpages::rows
