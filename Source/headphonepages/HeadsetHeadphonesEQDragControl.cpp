/*
 * Gathers mouse movement and wheel steps in pending counters and hands them on through the report
 * methods, which each twin forwards to its own listener. A drag or wheel event that finds no
 * throttle period running starts one and reports at once; otherwise the timer or the release
 * empties the counters. Drag and wheel share that one period, so a wheel step during a drag can
 * wait for the next tick. Presses and double clicks bypass the throttle.
 */
#include "headphonepages/HeadsetHeadphonesEQDragControl.h"

#include "micpages/HeadsetEQDragControl.h"
#include "micpages/HeadsetEQUI.h"

HeadsetHeadphonesEQDragControl::HeadsetHeadphonesEQDragControl (std::shared_ptr<HeadsetParameterInterface>& device,
                                                                EQPlotCalculator* calculator, int bandIndex, Ear ear)
    : HeadsetHeadphonesEQControlData (device, calculator, bandIndex, ear)
{
    const auto& table = HeadsetEQUI::argbColourTable;
    // An index outside the table keeps the default colour. The call is qualified because
    // juce::Component has a setColour too.
    if (bandIndex >= 0 && bandIndex < (int) table.size())
        HeadsetHeadphonesEQControlData::setColour (juce::Colour (table[(size_t) bandIndex]));
    setRepaintsOnMouseActivity (true);
    // The cached image is redrawn only after a repaint, so code that sets selected, managed or
    // follower from outside must also call repaint.
    setBufferedToImage (true);
    setSize (size, size);
}

HeadsetHeadphonesEQDragControl::~HeadsetHeadphonesEQDragControl()
{
    // The twin's part is already gone and the report methods are pure virtual here, so no tick may
    // arrive from now on.
    stopTimer();
}

bool HeadsetHeadphonesEQDragControl::hitTest (int, int)
{
    // JUCE keeps sending a drag to the component where it began, so this does not end a gesture
    // under way; the handlers test managed themselves.
    return ! managed && ! follower;
}

void HeadsetHeadphonesEQDragControl::mouseDown (const juce::MouseEvent& e)
{
    if (managed || ! e.mods.isLeftButtonDown())
        return;
    // Offsets count from the press point. A leftover of 30 from the last drag would turn a first
    // move of 2 pixels into -28.
    lastDragOffset = {};
    reportSelected();
}

void HeadsetHeadphonesEQDragControl::accountDrag (const juce::MouseEvent& e)
{
    // This is the whole way since the press, so offsets of 3, 7 and 12 add 3, 4 and 5. Rounding
    // the total keeps fractions from piling up.
    const auto offset = (e.position - e.mouseDownPosition).roundToInt();
    const auto dx = isFrequencyReadOnly() ? 0 : offset.x - lastDragOffset.x;
    const auto dy = isGainReadOnly() ? 0 : offset.y - lastDragOffset.y;
    // Advances on a read-only axis too, so movement made there is dropped and causes no jump once
    // the field is editable.
    lastDragOffset = offset;
    pendingMoveX += dx;
    pendingMoveY += dy;
}

void HeadsetHeadphonesEQDragControl::startThrottle()
{
    if (throttling)
        return;
    throttling = true;
    startTimer (throttleMs);
}

void HeadsetHeadphonesEQDragControl::flushMove()
{
    // The counters are cleared before the listener runs, so nothing it sets off can report the
    // same pixels again.
    const auto dx = std::exchange (pendingMoveX, 0), dy = std::exchange (pendingMoveY, 0);
    reportMoved (dx, dy);
}

void HeadsetHeadphonesEQDragControl::flushWheel()
{
    reportQChanged (std::exchange (pendingWheelSteps, 0));
}

void HeadsetHeadphonesEQDragControl::mouseDrag (const juce::MouseEvent& e)
{
    if (managed)
        return;
    accountDrag (e);
    if (throttling)
        return;
    startThrottle();
    flushMove(); // even when both are 0: the first event of a drag always reports
}

void HeadsetHeadphonesEQDragControl::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (managed || isQReadOnly())
        return;
    // Each event counts as one step whatever its size; two up and one down within a period give 1.
    pendingWheelSteps += wheel.deltaY < 0.0f ? -1 : wheel.deltaY > 0.0f ? 1
                                                                        : 0;
    if (throttling)
        return;
    startThrottle();
    flushWheel();
}

// Moves of 3 pixels at 0 ms, 4 at 5 ms and 5 at 9 ms give a report of 3 at once and one of 9 at
// the first tick; a second tick with nothing pending stops the timer.
void HeadsetHeadphonesEQDragControl::timerCallback()
{
    const auto moved = pendingMoveX != 0 || pendingMoveY != 0;
    const auto turned = pendingWheelSteps != 0;
    if (! moved && ! turned)
    {
        // A quiet period ends the throttle: the next gesture reports at once and restarts it, so
        // an idle handle does not wake the program every 15 ms.
        stopTimer();
        throttling = false;
        return;
    }
    if (moved)
        flushMove();
    if (turned)
        flushWheel();
}

void HeadsetHeadphonesEQDragControl::mouseUp (const juce::MouseEvent& e)
{
    if (managed)
        return;
    // The release may lie beyond the last drag event, so its movement is counted before the final
    // flush.
    accountDrag (e);
    stopTimer();
    throttling = false;
    if (pendingMoveX != 0 || pendingMoveY != 0)
        flushMove();
    if (pendingWheelSteps != 0)
        flushWheel();
}

void HeadsetHeadphonesEQDragControl::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! managed)
        reportDoubleClick();
}

void HeadsetHeadphonesEQDragControl::paint (juce::Graphics& g)
{
    if (follower || managed)
        return;
    HeadsetEQDragControl::paintHandle (g, getLocalBounds(), getColour(), selected);
}

HeadsetHeadphonesEQDragControlLeft::HeadsetHeadphonesEQDragControlLeft (std::shared_ptr<HeadsetParameterInterface>& device,
                                                                        EQPlotCalculator* calculator, int bandIndex, Listener* plot)
    : HeadsetHeadphonesEQDragControl (device, calculator, bandIndex, Ear::left), listener (plot)
{
}

void HeadsetHeadphonesEQDragControlLeft::reportSelected()
{
    if (listener != nullptr)
        listener->leftEqControlSelected (this);
}

void HeadsetHeadphonesEQDragControlLeft::reportMoved (int dx, int dy)
{
    // Without a listener the movement is lost, not kept: flushMove has already cleared it.
    if (listener != nullptr)
        listener->leftEqControlMoved (this, dx, dy);
}

void HeadsetHeadphonesEQDragControlLeft::reportQChanged (int steps)
{
    if (listener != nullptr)
        listener->leftEqControlQChanged (this, steps);
}

void HeadsetHeadphonesEQDragControlLeft::reportDoubleClick()
{
    if (listener != nullptr)
        listener->leftEqControlDoubleClick (this);
}

HeadsetHeadphonesEQDragControlRight::HeadsetHeadphonesEQDragControlRight (std::shared_ptr<HeadsetParameterInterface>& device,
                                                                          EQPlotCalculator* calculator, int bandIndex, Listener* plot)
    : HeadsetHeadphonesEQDragControl (device, calculator, bandIndex, Ear::right), listener (plot)
{
}

void HeadsetHeadphonesEQDragControlRight::reportSelected()
{
    if (listener != nullptr)
        listener->rightEqControlSelected (this);
}

void HeadsetHeadphonesEQDragControlRight::reportMoved (int dx, int dy)
{
    if (listener != nullptr)
        listener->rightEqControlMoved (this, dx, dy);
}

// Steps can be 0, when a wheel event with no vertical movement opens a throttle period.
void HeadsetHeadphonesEQDragControlRight::reportQChanged (int steps)
{
    if (listener != nullptr)
        listener->rightEqControlQChanged (this, steps);
}

void HeadsetHeadphonesEQDragControlRight::reportDoubleClick()
{
    if (listener != nullptr)
        listener->rightEqControlDoubleClick (this);
}
