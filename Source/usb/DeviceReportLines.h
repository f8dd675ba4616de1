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
    /** Drops the first count lines (those just written); lines added since stay. */
    void dropFirst (size_t count);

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

/** The user's report folder: Documents, "OLVEX", "reports". */
juce::File reportFolder();

/** Appends the lines, each ending with a carriage return and line feed, to the named file of the
    report folder, creating the folders and the file when missing. Nothing is touched for no
    lines. False when nothing could be written. */
bool appendReportFile (const juce::String& fileName, const std::vector<juce::String>& lines);
} // namespace olvex::usb
