#pragma once
// The meter scale and smoothing shared by the faders of the mixer pages: levels and results are
// on a 0..100 scale, positions and gains 0..1.

#include <algorithm>
#include <cmath>

namespace olvex::faderMeter
{

/** The meter's display curve: lifts the top of the range so that loud levels spread out. */
inline float curve (float x)
{
    const auto inv = 1.0f - x;
    return x + 7.0f * std::pow (x, 4.667f) * inv * inv;
}

/** A fader position or gain as a percentage of the usable travel above 0.1. */
inline float faderPct (float y)
{
    if (y < 0.0f)
        return 0.0f;
    return 100.0f * std::clamp ((std::min (y, 1.0f) - 0.1f) / 0.9f, 0.0f, 1.0f);
}

/** The lit (post-fader) level for a channel level n (0..1) at handle position v, when the gain
    after the fader is g (g == v without a separate gain mapping). */
inline float postFaderLevel (float n, float v, float g)
{
    const auto p = 100.0f * std::clamp ((std::clamp (g, 0.0f, 1.0f) * (0.1f + 0.9f * n) - 0.1f) / 0.9f, 0.0f, 1.0f);
    const auto gPct = faderPct (g);
    const auto ratio = gPct > 0.0f ? faderPct (v) / gPct : 0.0f;
    return 100.0f * curve (std::clamp (ratio * p / 100.0f, 0.0f, 1.0f));
}

/** The pre-fader level drawn for a smoothed level (0..100), rounded to a whole percentage. */
inline int preFaderLevel (float displayed)
{
    return (int) (100.0f * curve (std::clamp (displayed / 100.0f, 0.0f, 1.0f)) + 0.5f);
}

/** One smoothing step towards the polled level: quick to rise, slow to fall, and silent below
    half a percent. */
inline float smooth (float displayed, float target)
{
    const auto c = target > displayed ? 0.6f : 0.08f;
    const auto next = displayed + (target - displayed) * c;
    return next < 0.5f ? 0.0f : next;
}

} // namespace olvex::faderMeter
