#include "ui/OLVEXTooltipWindow.h"

#include "common/Clock.h"

namespace
{
constexpr int tooltipPollMs = 123; // the framework's own period
constexpr int tipGraceMs = 500;    // after a tip hides, the next one shows at once

/** The framework keeps both polling timers as private bases; a cast is the one way to reach them. */
juce::Timer& pollingOf (juce::TooltipWindow& tooltip) { return (juce::Timer&) tooltip; }
juce::Timer& pollingOf (juce::Desktop& desktop) { return (juce::Timer&) desktop; }
} // namespace

OLVEXTooltipWindow::OLVEXTooltipWindow (juce::Component* parentComponent, int millisecondsBeforeTipAppears)
    : juce::TooltipWindow (parentComponent, millisecondsBeforeTipAppears),
      settleMs (juce::jmax (millisecondsBeforeTipAppears, tipGraceMs) + 2 * tooltipPollMs),
      lastMouseMs (olvex::Clock::get().nowMs())
{
    // Without hovering the framework polls for nothing, and neither does this.
    if (! juce::Desktop::getInstance().getMainMouseSource().canHover())
        return;
    juce::Desktop::getInstance().addGlobalMouseListener (&activity);
    frames = juce::VBlankAttachment (this, [this] { frame(); });
}

OLVEXTooltipWindow::~OLVEXTooltipWindow()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (&activity);
}

bool OLVEXTooltipWindow::isPollingMouse() const
{
    return ((const juce::Timer&) *this).isTimerRunning();
}

void OLVEXTooltipWindow::mouseMoved()
{
    lastMouseMs = olvex::Clock::get().nowMs();
    if (! isPollingMouse())
        pollingOf (*this).startTimer (tooltipPollMs);
}

void OLVEXTooltipWindow::frame()
{
    if (olvex::Clock::get().nowMs() - lastMouseMs < settleMs)
        return;
    // The framework restarts the desktop's poll on every mouse event and every listener added.
    if (auto& desktop = pollingOf (juce::Desktop::getInstance()); desktop.isTimerRunning())
        desktop.stopTimer();
    if (! isVisible() && isPollingMouse())
        pollingOf (*this).stopTimer();
}
