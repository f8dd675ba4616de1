#include "usb/DeviceReportLines.h"

bool outputDeviceInfo = false;
bool outputUsbInfo = false;

ReportLineList deviceInfoOutputItems;
ReportLineList usbInfoOutputItems;

void ReportLineList::add (const juce::String& line)
{
    std::lock_guard<std::mutex> g (lock);
    lines.push_back (line);
}

std::vector<juce::String> ReportLineList::copy() const
{
    std::lock_guard<std::mutex> g (lock);
    return lines;
}

std::vector<juce::String> ReportLineList::take()
{
    std::lock_guard<std::mutex> g (lock);
    return std::exchange (lines, {});
}

namespace olvex::usb
{
void addUsbInfoLine (const juce::String& line)
{
    if (outputUsbInfo)
        usbInfoOutputItems.add (line);
}

void addDeviceInfoLine (const juce::String& line)
{
    if (outputDeviceInfo)
        deviceInfoOutputItems.add (line);
}
} // namespace olvex::usb
