/*
 * Declares a router that receives encoder actions through IStudioOutgoingActions and passes them
 * to listeners registered by hardware family. Each kind of action has its own listener class and
 * map, so one family can handle turns while another handles presses. The maps hold weak
 * references, so a destroyed listener reads as null and the next family in order is tried.
 */
#pragma once

#include "devices/IStudioOutgoingActions.h"
#include "usb/UsbDeviceIdentity.h"

#include <JuceHeader.h>

#include <map>

/** The application's one router of encoder actions: each action goes to the first registered
    listener of its kind that still lives, in the family order Mix Screen, Studio, Mix. The main
    component owns it; everything runs on the message thread. */
class StudioOutgoingEncoderActionManager : public IStudioOutgoingActions
{
public:
    /* Besides turns this listener gets both level notifications, so whoever registers for turns
       must handle all three. */
    class EncoderTurnListener
    {
    public:
        virtual ~EncoderTurnListener() = default;
        virtual void studioEncoderTurnOccurred (float const& steps) = 0;
        virtual void studioHPVolumeChangeFromOutsideApp (float const& level) = 0;
        virtual void updateListeningDeviceSlider (float const& level) = 0;

    private:
        /* Lets a WeakReference to this object turn null when it is destroyed. */
        JUCE_DECLARE_WEAK_REFERENCEABLE (EncoderTurnListener)
    };

    class EncoderQuickPressListener
    {
    public:
        virtual ~EncoderQuickPressListener() = default;
        virtual void studioEncoderQuickPressOccurred (bool const& muted) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (EncoderQuickPressListener)
    };

    class EncoderLongPressListener
    {
    public:
        virtual ~EncoderLongPressListener() = default;
        virtual void studioEncoderLongPressOccurred() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (EncoderLongPressListener)
    };

    StudioOutgoingEncoderActionManager();
    ~StudioOutgoingEncoderActionManager() override;

    /* Registering does not transfer ownership. There is one slot per family, and a later call for
       the same family overwrites it. */
    void addOutgoingEncoderTurnActionListener (EncoderTurnListener* listener, HardwareType type);
    void addOutgoingEncoderQuickPressActionListener (EncoderQuickPressListener* listener, HardwareType type);
    void addOutgoingEncoderLongPressActionListener (EncoderLongPressListener* listener, HardwareType type);
    /* Takes the family only, so it also removes a listener that another caller registered there. */
    void removeOutgoingEncoderTurnActionListener (HardwareType type);
    void removeOutgoingEncoderQuickPressActionListener (HardwareType type);
    void removeOutgoingEncoderLongPressActionListener (HardwareType type);

    /* False when no live listener was found, which leaves the turn unhandled here. */
    bool encoderTurnOccurred (float const& steps) override;
    void studioHPVolumeChangeFromOutsideApp (float const& level) override;
    void studioEncoderQuickPressOccurred (bool const& muted) override;
    void studioEncoderLongPressOccurred() override;
    void updateListeningDeviceSlider (float const& level) override;

private:
    /* From construction on, each map has keys for Studio, Mix Screen and Mix; erasing one would
       make the lookup throw. */
    std::map<HardwareType, juce::WeakReference<EncoderTurnListener>> turnListeners;
    std::map<HardwareType, juce::WeakReference<EncoderQuickPressListener>> quickPressListeners;
    std::map<HardwareType, juce::WeakReference<EncoderLongPressListener>> longPressListeners;

    JUCE_DECLARE_NON_COPYABLE (StudioOutgoingEncoderActionManager)
};
