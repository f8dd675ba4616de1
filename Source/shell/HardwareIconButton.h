#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

/** Status badge in the lower right corner of a device icon. */
enum class HardwareIconBadge
{
    none = 0,
    notLinked = 1,  // a dongle whose headset is not linked
    bluetooth = 2   // a dongle whose headset is in Bluetooth mode
};

/** The round icon button of the hardware selection bar: a disc behind a vector glyph, an
    optional status badge, an attention pulse, and clicks only where the owner's hit test allows.
    Clicking never toggles it; its owner sets the toggle state. Message thread. */
class HardwareIconButton : public juce::DrawableButton,
                           private juce::Timer
{
public:
    /** The three drawables are copied. `third`, recoloured, shows when not toggled; `first` when
        toggled and, for a page button, on hover; `second` on hover of a device button. */
    HardwareIconButton (const juce::String& name, std::unique_ptr<juce::Drawable>& first,
                        std::unique_ptr<juce::Drawable>& second, std::unique_ptr<juce::Drawable>& third,
                        bool isDeviceButton, bool disconnectedStyle);
    ~HardwareIconButton() override;

    /** Pulses `cycles` times in `colour` (one cycle is 53 ticks of 16 ms); restarts a running pulse. */
    void startPulse (juce::Colour colour, int cycles);
    bool isPulsing() const { return pulsing; }

    void setMarkedActive (bool marked);
    bool isMarkedActive() const { return markedActive; }
    void setDisconnectedTint (bool tint);
    bool hasDisconnectedTint() const { return disconnectedTint; }
    void setBadge (HardwareIconBadge newBadge);
    HardwareIconBadge getBadge() const { return badge; }

    /** Decides clicks, given a point in this button's coordinates; unset, the whole button counts. */
    void setHitTestFunction (std::function<bool (int, int)> function) { hitTestFunction = std::move (function); }

    /** The owners' hit test: the point lies in the disc of radius W / 2 around (W / 2, W / 2), W
        being the owner's width (not the button's). */
    static bool isInOwnerDisc (int ownerWidth, int x, int y);

    bool hitTest (int x, int y) override;
    void paintOverChildren (juce::Graphics&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Rectangle<float> getImageBounds() const override;

    /** One pulse step (the 16 ms timer's tick). */
    void timerCallback() override;

    static constexpr int pulseTickMs = 16;

private:
    std::function<bool (int, int)> hitTestFunction;
    const bool isDeviceButton;
    const bool disconnectedStyle;
    bool markedActive = false;
    bool disconnectedTint = false;
    HardwareIconBadge badge = HardwareIconBadge::none;
    bool pulsing = false;
    juce::Colour pulseColour;
    int pulseCyclesLeft = 0;
    float pulsePhase = 0.0f;
    static constexpr float imageInsetDivisor = 1.4142f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardwareIconButton)
};
