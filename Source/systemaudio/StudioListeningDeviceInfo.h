#pragma once

#include <JuceHeader.h>

/** Told by the listening-device panel when its devices change. */
class ListeningDeviceChangeListener
{
public:
    virtual ~ListeningDeviceChangeListener() = default;
    /** The internal name of the device now listened on. */
    virtual void activeListeningDeviceChanged (const juce::String& internalName) = 0;
    virtual void topListeningDeviceChanged (const juce::String&) {}
    virtual void bottomListeningDeviceChanged (const juce::String&) {}
};

/** The listening-device panel, asked which device is listened on. */
class ICurrentListeningDeviceProvider
{
public:
    virtual ~ICurrentListeningDeviceProvider() = default;
    /** The selected slot's internal name. */
    virtual juce::String getActivePersonalListeningDevice() = 0;
};

/** Tells the Studio's mixer control when the personal listening device changes and lets it ask
    which device that is. The Studio page's listening-device panel makes it with itself as provider
    and hands it to the mixer control, which holds it; the panel goes first, so it forgets itself
    (forgetProvider) and the control then acts as without listening info. Message thread. */
class StudioListeningDeviceInfo : public ListeningDeviceChangeListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void listeningDeviceChanged() = 0;
    };

    StudioListeningDeviceInfo (ICurrentListeningDeviceProvider* provider, Listener* listener);

    /** Calls the listener; the name is not passed on (the listener asks the provider). */
    void activeListeningDeviceChanged (const juce::String& internalName) override;

    /** The provider's device; false when the provider is gone. */
    bool getActivePersonalListeningDevice (juce::String& internalName) const;

    /** The panel is going: no further questions reach it. */
    void forgetProvider() { currentListeningDeviceProvider = nullptr; }
    /** The control is going: no further changes reach it. */
    void forgetListener() { listener = nullptr; }

private:
    ICurrentListeningDeviceProvider* currentListeningDeviceProvider;
    Listener* listener;
};
