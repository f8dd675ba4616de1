// Times each theme's artwork load, and one knob's plates and frames, one source panel and the badge
// strip drawn in software, as the renderer will draw them.
// Usage: xvfb-run -a screen_bench [repetitions]
#include "DisplayComposition.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace
{
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

/** The median of `repetitions` runs of `work`, in microseconds. */
double time (int repetitions, const std::function<void()>& work)
{
    std::vector<double> runs;
    for (int i = 0; i < repetitions; ++i)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        work();
        runs.push_back (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1e6);
    }
    return median (runs);
}

/** A component and its children painted into `image` over `area`, as the renderer snapshots a region. */
void paintRegion (juce::Component& c, juce::Image& image, juce::Rectangle<int> area)
{
    juce::Graphics g (image);
    g.setOrigin (-area.getPosition());
    g.reduceClipRegion (area);
    c.paintEntireComponent (g, false);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int repetitions = argc > 1 ? std::max (1, std::atoi (argv[1])) : 200;
    const int loads = std::max (1, repetitions / 20);

    std::printf ("theme          load (ms)   knob (us)   panel (us)   badges (us)\n");
    for (int theme = 1; theme <= 5; ++theme)
    {
        const auto t = (lumavoThemes) theme;
        const double load = time (loads, [t] { OnDeviceImageProvider provider (t, HardwareType::MixScreen); }) / 1000.0;

        olvex::test::ComposedDisplay display (t, HardwareType::MixScreen);
        juce::Image knobImage (juce::Image::RGB, 200, 200, true);
        const auto knobArea = LumavoKnobUIVariableFactory::getKnobUIVariablesForTheme (t, 2)->knobArea;
        const double knob = time (repetitions, [&] {
            juce::Graphics g (knobImage);
            g.setOrigin (-knobArea.getPosition());
            display.drawKnob (g, 1);
        });

        const auto panelRegion = display.panel (1).getPanelRegion();
        juce::Image panelImage (juce::Image::RGB, panelRegion.getWidth(), panelRegion.getHeight(), true);
        const double panel = time (repetitions, [&] { paintRegion (display, panelImage, panelRegion); });

        const auto strip = LumavoUIComponentVariablesFactory::getUIComponentVariablesForTheme (t)->muteIndicatorsArea;
        juce::Image stripImage (juce::Image::RGB, strip.getWidth(), strip.getHeight(), true);
        const double badges = time (repetitions, [&] { paintRegion (display, stripImage, strip); });

        std::printf ("%-14s %9.1f %11.1f %12.1f %13.1f\n", olvex::screen::themeFileWord (t).toRawUTF8(), load, knob, panel, badges);
    }
    std::printf ("(medians of %d draws and %d loads; a knob drawn within 1000 us is a seventh of the 7 ms push interval)\n", repetitions, loads);
    return 0;
}
