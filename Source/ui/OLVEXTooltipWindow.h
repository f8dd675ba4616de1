#pragma once

#include <JuceHeader.h>

/** The application's tooltip window; its look comes from CustomLookAndFeel::drawTooltip.

    The framework polls the mouse whether anything moves or not: this window's own timer (every
    123 ms) and the desktop's for its global mouse listeners (every 100 ms, restarted by each mouse
    event). On X11 the window system reports every move over our windows, so both polls only
    matter from a mouse event until the tip it leads to has shown or gone. Here they pause once
    that has settled (the tip's delay or its 500 ms grace after hiding, and two polls more), and
    the next mouse event over any of our windows starts the tooltip's again; while a tip shows,
    its poll goes on, to take it away. The check runs on the frames of the window the tooltip is
    in, which the framework ticks anyway, so it costs no wake-up of its own. */
class OLVEXTooltipWindow : public juce::TooltipWindow
{
public:
    explicit OLVEXTooltipWindow (juce::Component* parentComponent = nullptr, int millisecondsBeforeTipAppears = 700);
    ~OLVEXTooltipWindow() override;

    /** Whether the window polls the mouse now. */
    bool isPollingMouse() const;

private:
    /** Sees every mouse event over our windows (a global listener gets them from the events
        themselves, not from polling). */
    struct MouseActivity final : juce::MouseListener
    {
        explicit MouseActivity (OLVEXTooltipWindow& w) : window (w) {}
        void mouseMove (const juce::MouseEvent&) override { window.mouseMoved(); }
        void mouseEnter (const juce::MouseEvent&) override { window.mouseMoved(); }
        void mouseExit (const juce::MouseEvent&) override { window.mouseMoved(); }
        void mouseDown (const juce::MouseEvent&) override { window.mouseMoved(); }
        void mouseDrag (const juce::MouseEvent&) override { window.mouseMoved(); }
        void mouseUp (const juce::MouseEvent&) override { window.mouseMoved(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { window.mouseMoved(); }
        OLVEXTooltipWindow& window;
    };

    void mouseMoved();
    void frame();

    const int settleMs;
    juce::int64 lastMouseMs;
    MouseActivity activity { *this };
    juce::VBlankAttachment frames;
};
