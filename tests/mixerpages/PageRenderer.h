// The display renderer as a mixer page sees it, its knob places recording what the page tells
// them: shared by the page suites over the simulated server and the hosted plug-in.
#pragma once

#include "devices/MixParameterInterface.h"
#include "mixerpages/MixDeviceUIInterfaces.h"

#include <JuceHeader.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace olvex::test
{
/** The display renderer as the page sees it: each knob place's listeners, recorded. */
struct Renderer : IMixDeviceUIInterfaceProvider
{
    struct Place : IPeakMeterListener,
                   IVolumeAndMuteListener,
                   ITitleSourceColourPaneChangeListener,
                   IMixScreenMuteStateAndTypeListener,
                   IMuteTypeListener
    {
        std::vector<float> volumes;
        std::vector<juce::String> names;
        std::vector<juce::uint32> highlights;
        float loudestMeter = 0.0f; // of the meter levels it was given
        void updateMeterLevel (const float& level) override { loudestMeter = std::max (loudestMeter, level); }
        void setVolumeLevel (float v) override { volumes.push_back (v); }
        void setNewKnobName (const juce::String& n) override { names.push_back (n); }
        void setMainColourHighlight (juce::Colour c) override { highlights.push_back (c.getARGB()); }
    };
    struct Indicator : IActiveMixIndicatorListener
    {
        std::vector<int> mixes;
        void setCurrentMix (int m) override { mixes.push_back (m); }
    };
    struct Pages : IFaderPageInfoChangeListener
    {
        std::vector<std::pair<int, int>> told; // (count, page)
        void setFaderPageInfo (const int& count, const int& page) override { told.emplace_back (count, page); }
    };

    std::array<Place, 4> places;
    Indicator indicator;
    Pages pages;
    std::vector<int> knobCounts;
    int pauses = 0, resumes = 0;
    std::shared_ptr<MixParameterInterface> device;

    Place* at (int k) { return k >= 0 && k < 4 ? &places[(size_t) k] : nullptr; }
    IPeakMeterListener* getPeakMeterListenerForKnob (int k) override { return at (k); }
    IVolumeAndMuteListener* getVolumeAndMuteListenerForKnob (int k) override { return at (k); }
    ITitleSourceColourPaneChangeListener* getTitleSourceColourPaneListenerForKnob (int k) override { return at (k); }
    IMixScreenMuteStateAndTypeListener* getMixScreenMuteStateAndTypeListenerForKnob (int k) override { return at (k); }
    IMuteTypeListener* getMuteTypeListener (int k) override { return at (k); }
    IActiveMixIndicatorListener* getActiveMixIndicatorListener() override { return &indicator; }
    IFaderPageInfoChangeListener* getFaderPageInfoChangeListner() override { return &pages; }
    void pauseDrawing() override { ++pauses; }
    void resumeDrawing() override { ++resumes; }
    void setMixerControlInterface (std::shared_ptr<MixParameterInterface> d, std::shared_ptr<IMixerScreenDimmer>) override { device = d; }
    void setNumberOfKnobs (int n) override { knobCounts.push_back (n); }
};
} // namespace olvex::test
