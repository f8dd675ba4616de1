#pragma once

#include "mixerpages/MixDeviceUIInterfaces.h"
#include "screen/LumavoKnobUIVariables.h"
#include "screen/OnDeviceImageProvider.h"

#include <functional>
#include <memory>

/** One of the four knob rings of the display (1..4 from the left): volume with its number, meter,
    mute and mute mode. Not a component: it picks the theme images for its state, owns the label
    with the number (a child of the renderer) and raises the flags by which the renderer knows the
    knob's region must be sent again; the renderer draws it with paint() in its own pass.
    Message thread only. */
class LumavoKnobUI : public IPeakMeterListener, public IVolumeAndMuteListener, public IMuteTypeListener
{
public:
    /** The renderer. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Render the knob for (volume, meter, muted) into the pre-rendered table. */
        virtual void drawKnobToImage (LumavoKnobUI*, int volume, int meter, bool muted) {}
        /** Render that display rectangle now and send it to the device. */
        virtual void specialVolumeUpdate (juce::Rectangle<int>) {}
    };

    LumavoKnobUI (std::shared_ptr<OnDeviceImageProvider> provider, juce::Component* parent, Listener* listener, int knobIndex,
                  std::function<void()> onChange);
    ~LumavoKnobUI() override;

    /** 0..100; the meter stays below the volume (0 at volume 0). */
    void updateMeterLevel (const float& level) override;
    /** 0..1. */
    void setVolumeLevel (float volume) override;
    void setMute (bool muted) override;
    void setMuteType (MuteModes mode) override;

    /** After the provider loaded another theme, or a device was attached. */
    void handleThemeChange();
    void updateObjectsDependentOnVariables();

    /** Draws one image at a display point with an opacity. */
    using ImageDrawer = std::function<void (juce::Graphics&, const juce::Drawable&, juce::Point<int>, float)>;

    /** The plates, mute image and frames, each a pure translation from the knob's origin. */
    void paint (juce::Graphics& g) const;
    /** The same, each image drawn by `draw` (the cache build blits ready rasters). */
    void paint (juce::Graphics& g, const ImageDrawer& draw) const;
    /** The number as the renderer's child label would draw it, for a ring whose label has no parent. */
    void paintVolumeLabel (juce::Graphics& g, juce::LookAndFeel& lookAndFeel);

    int getVolumeLevel() const noexcept { return volumeLevel; }
    int getMeterLevel() const noexcept { return meterLevel; }
    bool isMuted() const noexcept { return muted; }
    MuteModes getMuteMode() const noexcept { return muteMode; }
    int getKnobIndex() const noexcept { return knobIndex; }
    juce::Rectangle<int> getKnobRegion() const noexcept { return knobRegion; }
    const juce::Label& getVolumeLabel() const noexcept { return volumeLabel; }
    const LumavoKnobUIVariables& getVariables() const noexcept { return *variables; }
    /** The frames and mute image in use (null when the theme lacks them). */
    const juce::Drawable* getVolumeFrame() const noexcept { return volumeFrame; }
    const juce::Drawable* getMeterFrame() const noexcept { return meterFrame; }
    const juce::Drawable* getMuteImage() const noexcept { return muteImage; }

    /** The renderer's push loop: the knob's look changed since it was last sent; the change was a
        volume or mute (which wakes a dimmed display). */
    bool needsRedraw() const noexcept { return redraw; }
    bool volumeOrMuteChanged() const noexcept { return volumeOrMute; }
    /** Sends the knob again with the next push; `wake` also counts it as a volume or mute change. */
    void markForRedraw (bool wake) noexcept
    {
        redraw = true;
        volumeOrMute = volumeOrMute || wake;
    }
    void clearRedrawFlags() noexcept { redraw = volumeOrMute = false; }

private:
    bool isAnalogue() const noexcept;
    void pickMuteImage();
    void placeLabel();

    std::shared_ptr<LumavoKnobUIVariables> variables;
    int meterLevel = 0;
    int volumeLevel = 0;
    bool muted = false;
    bool redraw = true;
    bool volumeOrMute = true;
    juce::Label volumeLabel { "volLevel", {} };
    juce::Drawable* volumeFrame = nullptr;
    juce::Drawable* meterFrame = nullptr;
    juce::Drawable* knobPlate = nullptr;
    juce::Drawable* knobOverlay = nullptr;
    juce::Drawable* muteImage = nullptr;
    MuteModes muteMode = MuteModes::MuteToAll;
    std::shared_ptr<OnDeviceImageProvider> provider;
    juce::Point<int> knobOrigin;
    juce::Component* const parent;
    Listener* const listener;
    const std::function<void()> onChange;
    juce::Rectangle<int> knobRegion;
    const int knobIndex;

    JUCE_DECLARE_NON_COPYABLE (LumavoKnobUI)
};
