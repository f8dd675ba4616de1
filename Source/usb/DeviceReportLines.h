#pragma once

#include <JuceHeader.h>

#include <mutex>
#include <vector>

/** Set once at start by the application object from its command line ("-wapiti", "-zebra");
    lines are collected only while the matching flag is set. */
extern bool outputDeviceInfo;
extern bool outputUsbInfo;

/** A process-wide list of report lines; any thread adds, the report writer takes them. */
class ReportLineList
{
public:
    void add (const juce::String& line);
    std::vector<juce::String> copy() const;
    std::vector<juce::String> take();

private:
    mutable std::mutex lock;
    std::vector<juce::String> lines;
};

extern ReportLineList deviceInfoOutputItems;
extern ReportLineList usbInfoOutputItems;

namespace olvex::usb
{
/** Adds the line to the list when its flag is set. */
void addUsbInfoLine (const juce::String& line);
void addDeviceInfoLine (const juce::String& line);
} // namespace olvex::usb
