#pragma once

#include "common/ClockTimer.h"

#include <JuceHeader.h>

/** The headset's battery: an outline with a terminal nub, a fill proportional to the charge and
    the charge as text ("57%"); while the headset charges the fill pulses and a bolt is drawn.
    Two looks: Standard (the headset settings page) and Compact (a headset's profile panel).

    The owner feeds it through setBatteryState; the meter reads no device. It is transparent to
    the mouse. Message thread only. */
class HeadsetBatteryMeter : public juce::Component, private olvex::ClockTimer
{
public:
    enum class Style
    {
        Standard = 0,
        Compact = 1,
    };

    HeadsetBatteryMeter();
    ~HeadsetBatteryMeter() override;

    /** Level in percent, clamped to 0..100. Repaints only when level or charging changed; the
        pulse starts from its first phase when charging begins. */
    void setBatteryState (int level, bool charging);

    /** Back to "no state yet": "--", not charging, pulse stopped (a failed battery read). */
    void clearBatteryState();

    void setStyle (Style newStyle);
    Style getStyle() const noexcept { return style; }

    /** -1 until a state arrives. */
    int getLevel() const noexcept { return level; }
    bool isCharging() const noexcept { return charging; }
    bool isPulsing() const noexcept { return isTimerRunning(); }
    float getPulsePhase() const noexcept { return phase; }
    /** "--" before any state, else the level's digits and "%". */
    juce::String getLevelText() const;

    void paint (juce::Graphics&) override;

    static constexpr int pulseIntervalMs = 33;
    /** One pulse is 45 ticks, about 1.5 s. */
    static constexpr float pulseStep = 1.0f / 45.0f;

private:
    void timerCallback() override;
    void paintStandard (juce::Graphics&);
    void paintCompact (juce::Graphics&);

    Style style = Style::Standard;
    int level = -1;
    bool charging = false;
    float phase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetBatteryMeter)
};
