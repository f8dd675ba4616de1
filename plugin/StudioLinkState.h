// The rings of one studio-link set: four link rings, which the link devices write and the
// multi-link device reads, and the four knob rings (Link In 1..4) that the multi-link device writes
// and the link devices read. Shared by the set's devices and handlers; lives as long as any of them.
#pragma once

#include "StereoFloatBuffer.h"

#include <array>
#include <memory>

namespace olvex::mixscreen
{

struct StudioLinkState
{
    static constexpr int kLinks = 4;

    /** knobRings: the rings of knobs 13..16, in link order; kept alive by the state. */
    explicit StudioLinkState (std::array<std::shared_ptr<StereoFloatBuffer>, kLinks> knobRings) : knobs (std::move (knobRings))
    {
        for (auto& link : links)
            link = std::make_shared<StereoFloatBuffer>();
    }

    std::array<std::shared_ptr<StereoFloatBuffer>, kLinks> links;
    std::array<std::shared_ptr<StereoFloatBuffer>, kLinks> knobs;
};

} // namespace olvex::mixscreen
