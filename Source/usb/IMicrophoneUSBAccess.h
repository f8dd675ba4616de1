/*
 * Declares the calls through which code reaches a Mic by its serial alone. Each call carries the
 * serial, so a caller keeps no device pointer between calls.
 */
#pragma once

#include <JuceHeader.h>

/* Declared only, since the interface passes them by reference or pointer; code that creates one
   needs the full definition. */
struct app_info_olvex_mic;
struct dsp_status_t;

/** Access to a connected Mic by serial and device parameter address, for code that holds neither
    the device object nor its row numbering. Message thread. */
class IMicrophoneUSBAccess
{
public:
    virtual ~IMicrophoneUSBAccess() = default;
    virtual void setIntParameterOnDevice (const juce::String& serial, juce::uint32 address, juce::uint32 value) = 0;
    virtual juce::uint32 getIntParameterOnDevice (const juce::String& serial, juce::uint32 address) = 0;
    virtual juce::uint32 getParameterWithRetry (const juce::String& serial, juce::uint32 address, int retries) = 0;
    /* Takes the image as a stream; the overload below takes a file by non-const reference, so a
       temporary juce::File does not bind to it. */
    virtual int updateHardwareFirmware (const juce::String& serial, juce::InputStream* image) = 0;
    virtual int updateHardwareFirmware (const juce::String& serial, juce::File& image) = 0;
    virtual bool getAppInfoForMicrophone (const juce::String& serial, app_info_olvex_mic& info) = 0;
    virtual void getStatusForMicrophone (const juce::String& serial, dsp_status_t* status) = 0;
    /* The buffer's size travels in bytes here, whereas getProfile below receives no size at all. */
    virtual int GetStatus (const juce::String& serial, juce::uint32 sub, void* buffer, juce::uint32 bytes) = 0;
    virtual int getProfile (const juce::String& serial, juce::uint32 slot, juce::uint8* buffer) = 0;
    virtual void profileErase (const juce::String& serial, juce::uint32 slot) = 0;
    virtual void saveNoiseSpectrum (const juce::String& serial) = 0;
    virtual void HIDSend (const juce::String& serial, juce::uint32* words, int count) = 0;
    virtual int ReceiveRetry (const juce::String& serial, juce::uint32* words, int count, int retries) = 0;
    virtual int micHasNewFW (const juce::String& serial) = 0;
};
