#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <cstdint>

/** Rows of the Mix and Mix Screen parameter table; each row carries one device address. */
enum class OlvexMixParameters : unsigned
{
    ScreenBrightness = 0,   // address 0x000, 2..100
    ScreenPower = 1,        // address 0x100, 1 off, 0 on
    ScreenDimmed = 2,       // address 0x400, 1 dimmed
    LightingWord1 = 3,      // addresses 0x001 .. 0x601: LED colours 0xRRGGBB
    LightingWord2 = 4,
    LightingWord3 = 5,
    LightingWord4 = 6,
    LightingWord5 = 7,
    LightingWord6 = 8,
    LightingWord7 = 9,
    ButtonLedBrightness = 10 // address 0x701, 4..40
};

/** The one interface through which pages, the screen renderer and the boot-animation updater
    reach a Mix or Mix Screen. Setters store into the device's table and leave the USB write to
    the device's own poll thread. Callers hold it by shared pointer. */
class MixParameterInterface
{
public:
    /** Hears about the controller's inputs; called on the message thread only. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A poll found the encoder bytes or the button word changed. */
        virtual void mixerDeviceStatusChanged() {}

        /** Declared for symmetry; the device never calls it. */
        virtual void mixerDeviceParameterChanged() {}
    };

    virtual ~MixParameterInterface() = default;

    /** One listener slot: adding replaces; removing clears it only when it holds that listener. */
    virtual void addListener (Listener* listener) = 0;
    virtual void removeListener (Listener* listener) = 0;

    /** By device address; an address no row carries reads 0 and is ignored on writes. */
    virtual unsigned getParameter (unsigned const& address) = 0;
    virtual void setParameter (unsigned const& address, unsigned const& value) = 0;

    virtual unsigned getParameter (OlvexMixParameters row) = 0;
    virtual void setParameter (OlvexMixParameters row, unsigned value) = 0;

    /** Change of knob 0..3 since the previous input poll, sign-extended from its byte. */
    virtual int getEncoderValue (unsigned knob) = 0;

    /** State of button 0..10 from the last input poll, 0 or 1 (4..10 exist on the Mix Screen). */
    virtual int getButtonState (int button) = 0;

    /** Screen requests, queued for the device's own thread. */
    virtual void transferJpegFileToDevice (unsigned char* jpeg, unsigned size, unsigned x, unsigned y) = 0;
    virtual void shutDownScreen() = 0;
    virtual void deSuspendScreen() = 0;
    virtual void powerUpScreen (int) = 0;
    virtual unsigned getScreenBrightness() = 0;
    virtual void setScreenBrightness (int const& brightness) = 0;

    /** Run on the caller's thread; true on success. */
    virtual bool updateSplashAnimation (juce::InputStream* animation, std::atomic<double>& progress) = 0;
    virtual bool updateFirmware() = 0;

    virtual juce::String getFirmwareString() = 0;
    virtual std::uint16_t getFirmwareBuild() = 0;
    virtual std::uint16_t getSplashAnimationVersion() = 0;
};
