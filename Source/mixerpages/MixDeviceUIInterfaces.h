#pragma once
// What the mixer pages feed the device display through. The screen renderer (a floor above)
// implements these; every operation does nothing by default, as on a device without a screen.

#include <JuceHeader.h>

#include "mixer/MixerTypes.h"
#include "shell/SettingsSliderBase.h"

#include <memory>
#include <vector>

class MixParameterInterface;

/** A knob's meter ring. */
class IPeakMeterListener
{
public:
    virtual ~IPeakMeterListener() = default;
    /** 0..100. */
    virtual void updateMeterLevel (const float& level) {}
};

/** A knob's volume ring: the level first, then the mute. */
class IVolumeAndMuteListener
{
public:
    virtual ~IVolumeAndMuteListener() = default;
    /** 0..1. */
    virtual void setVolumeLevel (float level) {}
    virtual void setMute (bool muted) {}
};

/** A knob's name, source and colour pane. Message thread; each change is drawn on the display. */
class ITitleSourceColourPaneChangeListener
{
public:
    virtual ~ITitleSourceColourPaneChangeListener() = default;
    /** The knob's sources in list order. */
    virtual void setListOfSources (std::vector<juce::String> sources) {}
    /** The same with the index of the selected one, -1 for none. */
    virtual void setListOfSources (std::vector<juce::String> sources, int selected) {}
    virtual void setNewKnobName (const juce::String& name) {}
    virtual void setMainColourHighlight (juce::Colour colour) {}
    /** Pushes the pane to the device. */
    virtual void drawPaneToScreen() {}
};

/** A knob's mute badge. */
class IMixScreenMuteStateAndTypeListener
{
public:
    virtual ~IMixScreenMuteStateAndTypeListener() = default;
    virtual void setMuteState (bool muted, MuteModes mode, bool isListeningDeviceKnob) {}
};

/** The set of mute images a knob ring shows. */
class IMuteTypeListener
{
public:
    virtual ~IMuteTypeListener() = default;
    virtual void setMuteType (MuteModes mode) {}
};

class IActiveMixIndicatorListener
{
public:
    virtual ~IActiveMixIndicatorListener() = default;
    /** 0 personal mix, 1 audience mix. */
    virtual void setCurrentMix (int mix) {}
};

class IFaderPageInfoChangeListener
{
public:
    virtual ~IFaderPageInfoChangeListener() = default;
    virtual void setFaderPageInfo (const int& pageCount, const int& currentPage) {}
};

/** The one dimmer of the Mix Screen's display and button lights, shared by the mixer page, the
    display settings page and the renderer. */
class IMixerScreenDimmer : public IButtonBrightnessDimmer
{
public:
    /** Activity: undims and restarts the dim timer. */
    virtual void screenChanged() {}
    virtual bool isDimmed() const { return false; }
    /** The device whose display and lights it dims; the page sets it and clears it when it goes. */
    virtual void setMixParameterInterface (std::shared_ptr<MixParameterInterface> device) {}
    unsigned getLEDbrightness() override { return 40; }
    void setLEDbrightness (unsigned brightness) override {}
};

/** One device display's renderer as the mixer page sees it. Getters take a knob place 0..3 and
    return null outside it or where the display has no such element. */
class IMixDeviceUIInterfaceProvider
{
public:
    virtual ~IMixDeviceUIInterfaceProvider() = default;

    virtual IPeakMeterListener* getPeakMeterListenerForKnob (int knob) { return nullptr; }
    virtual IVolumeAndMuteListener* getVolumeAndMuteListenerForKnob (int knob) { return nullptr; }
    virtual ITitleSourceColourPaneChangeListener* getTitleSourceColourPaneListenerForKnob (int knob) { return nullptr; }
    virtual IMixScreenMuteStateAndTypeListener* getMixScreenMuteStateAndTypeListenerForKnob (int knob) { return nullptr; }
    virtual IMuteTypeListener* getMuteTypeListener (int knob) { return nullptr; }
    virtual IActiveMixIndicatorListener* getActiveMixIndicatorListener() { return nullptr; }
    /** (The name is spelled so.) */
    virtual IFaderPageInfoChangeListener* getFaderPageInfoChangeListner() { return nullptr; }

    /** Bracket a batch of changes. */
    virtual void pauseDrawing() {}
    virtual void resumeDrawing() {}

    virtual void setMixerControlInterface (std::shared_ptr<MixParameterInterface> device, std::shared_ptr<IMixerScreenDimmer> dimmer)
    {}
    /** 0..4. */
    virtual void setNumberOfKnobs (int count) {}
};

/** Where the mixer pages find the renderer of a device's display. */
class IDeviceUIToAppMixerUIInterface
{
public:
    virtual ~IDeviceUIToAppMixerUIInterface() = default;
    /** Null when that Mix has no renderer. */
    virtual IMixDeviceUIInterfaceProvider* getMixDeviceUIInterfaceProviderForSN (const juce::String& serial) { return nullptr; }
    virtual IMixDeviceUIInterfaceProvider* getMixScreenDeviceUIInterface() { return nullptr; }
};
