/*
 * The cycle advances per delivered update, not per trigger: several triggers merged before
 * delivery move it on by one step.
 */
#include "SourceListDeviceUpdateTimer.h"

SourceListDeviceUpdateTimer::SourceListDeviceUpdateTimer (Listener& l) : listener (l) {}

SourceListDeviceUpdateTimer::~SourceListDeviceUpdateTimer()
{
    stopTimer();
    cancelPendingUpdate();
}

void SourceListDeviceUpdateTimer::handleAsyncUpdate()
{
    listener.updateCurrentSourceListOnDevice (step);
    step = step == 4 ? 1 : step + 1;
}
