#pragma once

#include "common/SeamDefaults.h"

#include <JuceHeader.h>
#include "common/DriverProfileChanges.h"
#include "common/IHeadsetSerialNumberAndOSDeviceNameProvider.h"
#include "shell/IProfileSelectionUpdateListener.h"
#include "usb/ConnectedDeviceListeners.h"

#include <memory>
#include <vector>

class CustomLookAndFeel;
class IWinUsbDeviceInterfaceProvider;

/** The headset's audio page container as the main component drives it: it shows the headset
    microphone's page for one serial at a time, ticks it while shown, applies headset profiles,
    and follows dongle usage. Message thread; the defaults do nothing. */
class HeadsetPageContainer : public juce::Component, public IProfileSelectionUpdateListener, public IHeadsetDongleUseStatusListener
{
public:
    static constexpr const char* pageId = "headsetAudioComponent";

    /** Shows the page for the headset; false (nothing shown) when the registry has none. */
    virtual bool makeHeadsetAudioComponentVisible (const juce::String& serial)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (serial);
        return false;
    }
    /** The system is about to sleep (called before the registry tears the devices down): stops
        the tick and keeps the shown headset's serial for the wake, also when the sleep takes the
        headset away. */
    virtual void suspend() { OLVEX_SEAM_DEFAULT(); }
    /** After the system woke: takes the headset shown before the sleep from the registry again
        (the sleep may have replaced it; one not listed yet is waited for), routes its test
        recording again and restarts the tick. */
    virtual void resumeAfterAppResume() { OLVEX_SEAM_DEFAULT(); }
    /** Stops the page's tick. */
    virtual void stopTick() { OLVEX_SEAM_DEFAULT(); }
    /** The connected headsets (by cable, then behind dongles): the page lets go of its headset
        when that is no longer listed. */
    virtual void setListOfConnectedHeadsets (const std::vector<juce::String>& serials) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (serials); }

    void dongleUsageEventOccurred (const juce::String& serial) override { juce::ignoreUnused (serial); }
};

/** The headset's headphone EQ page container. Message thread; the defaults do nothing. */
class HeadsetHeadphonePageContainer : public juce::Component, public IProfileSelectionUpdateListener, public IHeadsetDongleUseStatusListener
{
public:
    static constexpr const char* pageId = "headsetHeadphones";

    /** Shows the editor for the headset; false (nothing shown) when the registry has none. */
    virtual bool makeHeadsetComponentVisible (const juce::String& serial)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (serial);
        return false;
    }

    void dongleUsageEventOccurred (const juce::String& serial) override { juce::ignoreUnused (serial); }
};

/** The headphone EQ page of a Mic ("micHeadphones") or a Studio ("studioHeadphones"). Message
    thread; the defaults do nothing. */
class MicHeadphonePageContainer : public juce::Component, public IProfileSelectionUpdateListener
{
public:
    /** True, and shows the editor for the serial (also without its device), when the id is this
        page's own. */
    virtual bool makeMicComponentVisible (const juce::String& pageId, const juce::String& serial)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (pageId, serial);
        return false;
    }
    /** The family's connected serials: the page lets go of a device no longer listed. */
    virtual void setListOfConnectedMics (const std::vector<juce::String>& serials) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (serials); }
};

/** What the headphone and headset page containers are built with. */
struct HeadphonePageArguments
{
    CustomLookAndFeel* lookAndFeel = nullptr;
    IWinUsbDeviceInterfaceProvider* registry = nullptr;
    std::shared_ptr<IHeadsetSerialNumberAndOSDeviceNameProvider> headsetOSNames;
    IASIODeviceNameProvider* headsetAudioDevices = nullptr;
};

/** The Mic's and the Studio's headphone pages, the headset's audio page and its headphone page
    (any may be null). */
struct HeadphonePageContainers
{
    std::unique_ptr<MicHeadphonePageContainer> micHeadphones, studioHeadphones;
    std::unique_ptr<HeadsetPageContainer> headset;
    std::unique_ptr<HeadsetHeadphonePageContainer> headsetHeadphones;
};
