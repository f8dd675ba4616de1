/*
 * Maps between a fader's size, its value and pixel positions, and holds no state. handleBounds
 * turns a value into a place; clampHandleY and valueAtHandleY turn a dragged place back into a
 * value. Those two recover the unit from the handle's width, so the factors 1.5, 0.5, 8.825 and
 * 8.325 must change together.
 */
#include "MixerSliderScale.h"

#include <cmath>

namespace olvex::fader
{
int postSegment (float level)
{
    return level > 0.0f ? (int) (level + 0.5f) / 2 : -1;
}

juce::Rectangle<int> handleBounds (int faderWidth, int faderHeight, float value, int currentHandleHeight)
{
    const float d = unit (faderHeight);
    const int w = (int) (1.5f * d + 0.5f);
    const int h = (int) (0.5f * d + 0.5f);
    const int x = (int) ((float) faderWidth / 2.0f - (1.5f * d + 0.5f) / 2.0f + 1.0f);
    // At height 450 the unit is 40: with a handle 20 high, value 1 gives y 10 and value 0 gives y
    // 343, the same limits clampHandleY finds for a handle 60 wide.
    const int y = (int) ((8.825f - 8.325f * value) * d - (float) currentHandleHeight / 2.0f + 0.5f);
    return { x, y, w, h };
}

int clampHandleY (int proposedY, int handleWidth, int handleHeight)
{
    const float f = (float) handleWidth / 1.5f;
    const float h = (float) handleHeight;
    const int top = (int) (0.5f * f - 0.5f * h);
    const int bottom = (int) (8.825f * f - 0.5f * h + 0.5f);
    return juce::jlimit (top, bottom, proposedY);
}

float valueAtHandleY (int y, int handleWidth, int handleHeight)
{
    const float f = (float) handleWidth / 1.5f;
    // A handle with no width yet gives 0 instead of a division by zero.
    if (f <= 0.0f)
        return 0.0f;
    const float centre = (float) y + 0.5f * (float) handleHeight;
    return std::max (0.0f, 1.0f - (centre - 0.5f * f) / (8.325f * f));
}

std::pair<juce::Rectangle<float>, juce::Rectangle<float>> meterWells (int faderWidth, int faderHeight)
{
    const float d = unit (faderHeight);
    const float w = (float) faderWidth;
    const float wellWidth = 0.25f * d + 0.5f;
    const float wellHeight = 8.325f * d + 0.5f;
    const float top = 0.5f * d + 0.5f;
    return { { w / 2.0f - 0.375f * d, top, wellWidth, wellHeight }, { w / 2.0f + 0.125f * d, top, wellWidth, wellHeight } };
}

juce::Rectangle<float> segmentBounds (const juce::Rectangle<float>& well, int i)
{
    // 50 segments and 51 one-pixel gaps fill the well exactly.
    const float s = (well.getHeight() - (float) (segmentCount + 1)) / (float) segmentCount;
    // A well 333.5 high gives s = 5.65: segment 0 ends one pixel above the well's bottom, and
    // segment 49 starts one pixel below its top.
    return { well.getX() + 1.0f, well.getBottom() - (float) (i + 1) * (s + 1.0f), well.getWidth() - 2.0f, s };
}

juce::Rectangle<int> meterArea (int faderWidth, int faderHeight)
{
    const auto [left, right] = meterWells (faderWidth, faderHeight);
    return left.getUnion (right).getSmallestIntegerContainer().expanded (2).getIntersection ({ 0, 0, faderWidth, faderHeight });
}

juce::Rectangle<int> controlBounds (int faderWidth, int faderHeight)
{
    const float d = unit (faderHeight);
    return { juce::roundToInt ((float) faderWidth / 2.0f - 0.875f * d), juce::roundToInt (9.25f * d), juce::roundToInt (1.75f * d),
             juce::roundToInt (1.75f * d) };
}
} // namespace olvex::fader
