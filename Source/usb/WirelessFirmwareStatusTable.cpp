/*
 * Turns firmware version strings into comparable numbers and searches or updates the status table
 * by serial. The table is keyed by serial and device pointer together, so one serial can hold
 * several entries; the functions here therefore walk the table instead of looking a key up. None
 * of them takes a lock.
 */
#include "usb/WirelessFirmwareStatusTable.h"

namespace
{
int leadingNumber (const juce::String& text)
{
    return text.initialSectionContainingOnly ("0123456789").getIntValue();
}
} // namespace

WirelessFirmwareVersion WirelessFirmwareVersion::parse (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text.removeCharacters ("v"), " ", "");
    tokens.removeEmptyStrings();

    juce::StringArray parts;
    parts.addTokens (tokens.isEmpty() ? juce::String() : tokens[0], ".", "");
    WirelessFirmwareVersion v;
    // Indexing a StringArray past its end gives an empty string, so missing parts become 0: "1.4"
    // yields 1, 4, 0.
    v.major = leadingNumber (parts[0]);
    v.minor = leadingNumber (parts[1]);
    v.patch = leadingNumber (parts[2]);
    v.build = tokens.isEmpty() ? 0 : leadingNumber (tokens[tokens.size() - 1]);
    return v;
}

std::map<WirelessFirmwareStatusTable::Key, firmwareStatus>::iterator WirelessFirmwareStatusTable::findSerial (const juce::String& serial)
{
    for (auto it = statusTable.begin(); it != statusTable.end(); ++it)
        if (it->first.first == serial)
            return it;
    return statusTable.end();
}

std::map<WirelessFirmwareStatusTable::Key, firmwareStatus>::iterator WirelessFirmwareStatusTable::findDeviceSerial (const juce::String& serial)
{
    for (auto it = statusTable.begin(); it != statusTable.end(); ++it)
        if (it->first.second != nullptr && it->first.second->getSerialNumber() == serial)
            return it;
    return statusTable.end();
}

// Unlike findSerial, which stops at the first match, this changes every entry of the serial; with
// no match it adds nothing.
void WirelessFirmwareStatusTable::setStatusOfSerial (const juce::String& serial, firmwareStatus status)
{
    for (auto& [key, value] : statusTable)
        if (key.first == serial)
            value = status;
}

bool WirelessFirmwareStatusTable::anyActive() const
{
    for (const auto& [key, status] : statusTable)
        if (status == firmwareStatus::confirmed || status == firmwareStatus::awaitingConfirmation)
            return true;
    return false;
}
