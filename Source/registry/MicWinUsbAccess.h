#pragma once

#include "devices/MicParameterData.h"
#include "usb/IMicrophoneUSBAccess.h"
#include "usb/RegistryFamilyContracts.h"

#include <map>
#include <memory>

/** The registry's access to listed Mics by serial and device address. Only the address-based
    read and write and the information-record copy do anything here. Message thread. */
class MicWinUsbAccess : public IMicrophoneUSBAccess
{
public:
    explicit MicWinUsbAccess (const std::map<juce::String, std::shared_ptr<IRegistryMicDevice>>* connectedMics);

    /** Writes nothing for an address that no Mic row carries. */
    void setIntParameterOnDevice (const juce::String& serial, juce::uint32 address, juce::uint32 value) override;
    /** 32600 when the Mic is absent or no Mic row carries the address. */
    juce::uint32 getIntParameterOnDevice (const juce::String& serial, juce::uint32 address) override;
    juce::uint32 getParameterWithRetry (const juce::String&, juce::uint32, int) override { return 0; }
    int updateHardwareFirmware (const juce::String&, juce::InputStream*) override { return 0; }
    int updateHardwareFirmware (const juce::String&, juce::File&) override { return 0; }
    bool getAppInfoForMicrophone (const juce::String& serial, app_info_olvex_mic& info) override;
    void getStatusForMicrophone (const juce::String&, dsp_status_t*) override {}
    int GetStatus (const juce::String&, juce::uint32, void*, juce::uint32) override { return 0; }
    int getProfile (const juce::String&, juce::uint32, juce::uint8*) override { return 0; }
    void profileErase (const juce::String&, juce::uint32) override {}
    void saveNoiseSpectrum (const juce::String&) override {}
    void HIDSend (const juce::String&, juce::uint32*, int) override {}
    int ReceiveRetry (const juce::String&, juce::uint32*, int, int) override { return 0; }
    int micHasNewFW (const juce::String&) override { return 0; }

    static constexpr juce::uint32 parameterFailure = olvex::mic::noValue;

private:
    /** The row carrying the address; false when none does. */
    bool rowForAddress (juce::uint32 address, unsigned& row);
    IRegistryMicDevice* find (const juce::String& serial) const;

    const std::map<juce::String, std::shared_ptr<IRegistryMicDevice>>* connectedMics;
    MicParameterData parameterTable;
};
