/*
 * Switches the device between full and dimmed state with a one-shot countdown. Activity arrives
 * through screenChanged(), which wakes a dimmed device and restarts the countdown; when it runs
 * out, timerCallback() dims and stops the timer. Both write the flag and then the light level, and
 * share one call counter for the periodic rewrite. The level comes from getLEDbrightness(), which
 * caches the stored setting or, failing that, the device's own value.
 */
#include "mixerpages/MixerScreenDimmer.h"

#include "common/SettingsFile.h"
#include "devices/MixParameterInterface.h"

namespace
{
constexpr auto brightnessKey = "mixScreenButtonBrightness";
}

MixerScreenDimmer::MixerScreenDimmer()
{
    screenChanged();
}

MixerScreenDimmer::~MixerScreenDimmer()
{
    stopTimer();
}

// The result is at least 4, so 0 stays free to mean that ledBrightness has not been read.
unsigned MixerScreenDimmer::clampLed (unsigned b) noexcept
{
    if (b > 40)
        return 40;
    return b < 5 ? 4 : b;
}

void MixerScreenDimmer::write (unsigned address, unsigned value)
{
    if (mixerControl != nullptr)
        mixerControl->setParameter (address, value);
}

void MixerScreenDimmer::screenChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (mixerControl != nullptr)
    {
        // A write sets the counter to 1. A hundred calls without a write bring it to 101, and the
        // next call writes again even though the state has not changed.
        if (dimmed || callsSinceLastWrite > rewriteAfterCalls)
        {
            // The level is read before the flag is written: a device flagged dimmed reports a quarter.
            const auto level = getLEDbrightness();
            dimmed = false;
            write (dimmedAddress, 0);
            if (mixerControl != nullptr)
                write (ledBrightnessAddress, level);
            redrawRequested = true;
            callsSinceLastWrite = 1;
        }
        else
        {
            ++callsSinceLastWrite;
        }
    }
    startTimer (juce::jmax (1, (int) (dimTimeSeconds * 1000.0)));
}

void MixerScreenDimmer::timerCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (mixerControl != nullptr)
    {
        if (! dimmed || callsSinceLastWrite > rewriteAfterCalls)
        {
            // Read before the flag is set, as in screenChanged(). The level is at least 4, so its
            // quarter is at least 1.
            const auto level = getLEDbrightness();
            dimmed = true;
            write (dimmedAddress, 1);
            if (mixerControl != nullptr)
                write (ledBrightnessAddress, level / 4);
            if (! fullScreenClockWhenDimmed)
                redrawRequested = true;
            callsSinceLastWrite = 1;
        }
        else
        {
            ++callsSinceLastWrite;
        }
    }
    stopTimer(); // dimmed until the next activity
}

void MixerScreenDimmer::setMixParameterInterface (std::shared_ptr<MixParameterInterface> device)
{
    JUCE_ASSERT_MESSAGE_THREAD
    mixerControl = std::move (device);
}

unsigned MixerScreenDimmer::getLEDbrightness()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (ledBrightness != 0)
        return ledBrightness;
    auto value = (unsigned) SettingsFile::getInt (brightnessKey, 0);
    if (value == 0)
    {
        // Without a device or a stored setting, 40 is returned but not cached, so a device
        // attached later is still asked. A dimmed device reporting 10 gives 40.
        if (mixerControl == nullptr)
            return 40;
        // A dimmed device shows a quarter of the level.
        const auto level = mixerControl->getParameter (ledBrightnessAddress);
        value = mixerControl->getParameter (dimmedAddress) == 1 ? level * 4 : level;
        SettingsFile::set (brightnessKey, (int) value);
    }
    ledBrightness = clampLed (value);
    return ledBrightness;
}

void MixerScreenDimmer::setLEDbrightness (unsigned brightness)
{
    JUCE_ASSERT_MESSAGE_THREAD
    ledBrightness = clampLed (brightness);
    SettingsFile::set (brightnessKey, (int) ledBrightness);
    // The full level is kept and stored even while dimmed, so waking can restore it.
    write (ledBrightnessAddress, dimmed ? ledBrightness / 4 : ledBrightness);
}

void MixerScreenDimmer::setDimTime (double seconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    dimTimeSeconds = seconds;
    screenChanged();
}

void MixerScreenDimmer::setFullScreenClockWhenDimmed (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (on == fullScreenClockWhenDimmed)
        return;
    // Only switching the clock on while dimmed makes no redraw request here.
    if (! (dimmed && on))
        redrawRequested = true;
    fullScreenClockWhenDimmed = on;
}

bool MixerScreenDimmer::takeRedrawRequest() noexcept
{
    return std::exchange (redrawRequested, false);
}
