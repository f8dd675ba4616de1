#include "headphonepages/HeadphoneOutputSpectrum.h"

#include "headphonepages/HeadsetHeadphoneEQPlot.h"

namespace olvex::headphonepages::outputSpectrum
{
juce::String prefixFor (HeadsetParameterInterface& device)
{
    switch (device.getHeadphoneEQHost())
    {
        case HeadphoneEQHost::Mic: return "OLVEX Mic";
        case HeadphoneEQHost::Studio: return "OLVEX Studio";
        case HeadphoneEQHost::Headset: break;
    }
    return device.isDongleDevice() ? "OLVEX Headset Wireless" : "OLVEX Headset";
}

bool start (olvex::IHeadphoneLoopbackCapture* capture, HeadsetParameterInterface* device)
{
    if (capture == nullptr || device == nullptr)
        return false;
    // The capture keeps running when it already listens to this prefix, and re-attaches when the
    // host changed (a dongle swapped for the cable, a Mic after a headset).
    capture->attach (prefixFor (*device));
    return true;
}

void stop (olvex::IHeadphoneLoopbackCapture* capture)
{
    if (capture != nullptr)
        capture->detach();
}

void tick (HeadsetHeadphoneEQPlot& left, HeadsetHeadphoneEQPlot& right)
{
    left.updateSpectrum (0);
    right.updateSpectrum (1);
}
} // namespace olvex::headphonepages::outputSpectrum
