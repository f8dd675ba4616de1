/*
 * Collects diagnostic lines in two process-wide lists and appends lines to report files. The add
 * functions drop a line unless its flag is set, and each list guards its lines with its own mutex.
 * A writer can empty a list with take, or copy it, write the file and then call dropFirst with the
 * number written, which keeps the lines if writing fails.
 */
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
    // Reading and emptying happen under one lock, so a line added meanwhile is either returned or
    // left for the next call.
    return std::exchange (lines, {});
}

void ReportLineList::dropFirst (size_t count)
{
    std::lock_guard<std::mutex> g (lock);
    // With 3 lines copied and 2 added since, a count of 3 leaves the 2 new ones. The count is
    // capped so that erase cannot run past the end.
    lines.erase (lines.begin(), lines.begin() + (std::ptrdiff_t) std::min (count, lines.size()));
}

namespace olvex::usb
{
juce::File reportFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("OLVEX").getChildFile ("reports");
}

bool appendReportFile (const juce::String& fileName, const std::vector<juce::String>& lines)
{
    if (lines.empty())
        return true;
    const auto folder = reportFolder();
    for (const auto& dir : { folder.getParentDirectory(), folder })
        if (! dir.isDirectory() && ! dir.createDirectory().wasOk())
            return false;
    const auto file = folder.getChildFile (fileName);
    if (! file.existsAsFile() && ! file.create().wasOk())
        return false;

    juce::FileOutputStream out (file, 16384); // appends
    if (out.failedToOpen())
        return false;
    out.setNewLineString ("\r\n");
    for (const auto& line : lines)
    {
        // The null line ending leaves breaks inside the text unchanged; the CR LF set above
        // applies to the newLine that follows.
        out.writeText (line, false, false, nullptr);
        out << juce::newLine;
    }
    // The stream buffers up to 16384 bytes, so a write error may show only after this flush.
    out.flush();
    return out.getStatus().wasOk();
}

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
