/*
 * Reaches a listed Mic by serial and turns a device address into a parameter row, through which
 * the Mic's own parameter interface reads or writes the value. The local table serves only for
 * that address lookup; no value is cached in it. The map of Mics is borrowed, so it must outlive
 * this object, and each call searches it afresh.
 */
#include "registry/MicWinUsbAccess.h"

#include "devices/MicParameterInterface.h"
#include "devices/MicUsbProtocol.h"

MicWinUsbAccess::MicWinUsbAccess (const std::map<juce::String, std::shared_ptr<IRegistryMicDevice>>* mics)
    : connectedMics (mics)
{
    parameterTable.initializeParameters();
}

IRegistryMicDevice* MicWinUsbAccess::find (const juce::String& serial) const
{
    const auto it = connectedMics->find (serial);
    return it != connectedMics->end() ? it->second.get() : nullptr;
}

bool MicWinUsbAccess::rowForAddress (juce::uint32 address, unsigned& row)
{
    bool found = false;
    row = 0;
    // The visit has no early exit, so the found flag makes the first row win if two carry the same
    // address.
    parameterTable.forEachRow ([&] (unsigned index, const ParameterData& data) {
        if (! found && data.address == address)
        {
            row = index;
            found = true;
        }
    });
    return found;
}

void MicWinUsbAccess::setIntParameterOnDevice (const juce::String& serial, juce::uint32 address, juce::uint32 value)
{
    auto* mic = find (serial);
    unsigned row = 0;
    // An unknown address would otherwise land on row 0 and change an unrelated setting.
    if (mic == nullptr || ! rowForAddress (address, row))
        return;
    // The row is known only at run time, while the setter takes a typed index, hence the generic
    // lambda.
    withTypedRowIndex (row, [&] (auto typed) { mic->micParameterInterface()->setParameterU (typed, value); });
}

juce::uint32 MicWinUsbAccess::getIntParameterOnDevice (const juce::String& serial, juce::uint32 address)
{
    auto* mic = find (serial);
    if (mic == nullptr)
        return parameterFailure;
    unsigned row = 0;
    // An unknown address reads as a failed read, not as row 0's unrelated value.
    if (! rowForAddress (address, row))
        return parameterFailure;
    return withTypedRowIndex (row, [&] (auto typed) { return mic->micParameterInterface()->getParameterU (typed); });
}

// On false, info is left untouched.
bool MicWinUsbAccess::getAppInfoForMicrophone (const juce::String& serial, app_info_olvex_mic& info)
{
    auto* mic = find (serial);
    if (mic == nullptr)
        return false;
    info = mic->getAppInfo();
    return true;
}
