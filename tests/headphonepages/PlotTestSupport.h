#pragma once

#include "HeadphoneTestSupport.h"

#include "headphonepages/HeadsetHeadphoneEQPlot.h"
#include "support/ComponentImages.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace olvex::test
{
/** What the editor does with the left plot's reports: counts them and recomputes the plot. */
struct RecordingPlotListener : HeadsetHeadphoneEQPlotLeft::Listener
{
    void leftEqDragControlChanged (HeadsetHeadphonesEQDragControlLeft* h) override
    {
        ++changes;
        last = h;
        if (plot != nullptr)
            plot->eqControlDataChanged (false);
    }
    void leftPlotClicked() override { ++clicks; }
    void leftEqDragControlUserModified (HeadsetHeadphonesEQDragControlLeft*) override { ++userModified; }

    HeadsetHeadphoneEQPlot* plot = nullptr;
    HeadsetHeadphonesEQDragControlLeft* last = nullptr;
    int changes = 0, clicks = 0, userModified = 0;
};

/** The left plot with its nine handles on a recording headset, as the editor builds them. */
struct LeftPlotRig
{
    explicit LeftPlotRig (int w = 800, int h = 300)
    {
        for (int b = 0; b < 9; ++b)
            owned.add (new HeadsetHeadphonesEQDragControlLeft (slot, &calc, b));
        for (auto* h : owned)
            handles.add (h);
        plot = std::make_unique<HeadsetHeadphoneEQPlotLeft> (&calc, &handles, &listener, &shared.lnf);
        listener.plot = plot.get();
        for (auto* h : owned)
        {
            h->setListener (plot.get());
            plot->addChildComponent (h);
        }
        plot->setSize (w, h);
    }

    /** Holds band b on the device and lets the plot take it, as the editor does. */
    HeadsetHeadphonesEQDragControlLeft& band (int b, unsigned type, float gain, float hz, float q, unsigned enable = 1)
    {
        holdHeadphoneBand (*headset, 0, b, enable, type, gain, hz, q);
        owned[b]->recomputeCoefficients();
        plot->eqControlDataChanged (false);
        return *owned[b];
    }

    juce::Rectangle<int> graph() const { return plot->getOverlay().getBounds(); }
    static juce::Point<int> centreOf (const juce::Component& h) { return h.getBounds().getCentre(); }

    SharedLookAndFeel shared;
    std::shared_ptr<RecordingHeadset> headset = std::make_shared<RecordingHeadset>();
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    EQPlotCalculator calc;
    juce::OwnedArray<HeadsetHeadphonesEQDragControlLeft> owned;
    juce::Array<HeadsetHeadphonesEQDragControlLeft*> handles;
    RecordingPlotListener listener;
    std::unique_ptr<HeadsetHeadphoneEQPlotLeft> plot;
};

/** A window of the test display holding components, driven by mouse events delivered through
    its peer as the display delivers them. */
struct TestWindow
{
    TestWindow (int w, int h)
    {
        window.setOpaque (true);
        window.setBounds (20, 20, w, h);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
    }
    ~TestWindow() { window.removeFromDesktop(); }

    /** The pointer at a point of a component, with these buttons down. */
    void mouse (juce::Component& c, juce::Point<int> local, juce::ModifierKeys buttons = {})
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        time += 300; // never a double click
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, window.getLocalPoint (&c, local).toFloat(), buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    /** Hover, left press and release at the component's centre. */
    void click (juce::Component& c)
    {
        const auto centre = c.getLocalBounds().getCentre();
        mouse (c, centre);
        mouse (c, centre, juce::ModifierKeys::leftButtonModifier);
        mouse (c, centre);
    }

    juce::Image shot (const juce::String& name)
    {
        const auto image = window.createComponentSnapshot (window.getLocalBounds());
        saveSnapshot (image, name);
        return image;
    }

    juce::Component window;
    juce::int64 time = juce::Time::currentTimeMillis();
};

/** Whether every point of the path is finite. */
inline bool isFinite (const juce::Path& path)
{
    juce::Path::Iterator it (path);
    while (it.next())
        for (auto v : { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 })
            if (! std::isfinite (v))
                return false;
    return true;
}

/** The number of line segments of a path. */
inline int lineCount (const juce::Path& path)
{
    int n = 0;
    juce::Path::Iterator it (path);
    while (it.next())
        n += it.elementType == juce::Path::Iterator::lineTo ? 1 : 0;
    return n;
}
} // namespace olvex::test
