/*
 * Tracks, for the whole run, which serials have been asked to unplug and replug, and turns a
 * device's failed recovery into either a prompt or a dropout report. The first request for a
 * serial marks it and posts the prompt to the message thread; a later one finds the mark and is
 * logged and reported instead. The marks sit in one process-wide set behind a mutex, so requests
 * can come from different threads.
 */
#include "usb/UsbDevice.h"

#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"
#include "usb/IReplugPrompt.h"

#include <atomic>
#include <mutex>
#include <set>

namespace
{
std::mutex replugPromptLock;
std::set<juce::String> serialsPromptedToReplug;
std::function<void (const juce::String&)> replugPresenter;
std::atomic<IReplugPrompt*> installedReplugPrompt { nullptr };

void openReplugDialog (const juce::String& promptName)
{
    if (replugPresenter)
    {
        replugPresenter (promptName);
        return;
    }
    IReplugPrompt::get().showReplugPrompt (promptName);
}
} // namespace

IReplugPrompt& IReplugPrompt::get()
{
    static IReplugPrompt silent;
    auto* p = installedReplugPrompt.load();
    return p != nullptr ? *p : silent;
}

void IReplugPrompt::install (IReplugPrompt* prompt)
{
    // Stores the bare pointer without taking ownership, so the prompt must outlive its
    // installation; nullptr brings the silent one back.
    installedReplugPrompt.store (prompt);
}

OlvexUsbDevice::OlvexUsbDevice (juce::String serial, UsbDeviceId id, juce::String path, IUsbDeviceReconnect* owner)
    : serialNumber (serial),
      serialSuffix (serialSuffixFor (serial)),
      usbDeviceId (id),
      devicePath (path),
      reconnectHandler (owner)
{
}

OlvexUsbDevice::~OlvexUsbDevice() = default;

juce::String OlvexUsbDevice::serialSuffixFor (const juce::String& serial)
{
    // Without the length check a lone letter would pass, since the empty rest counts as digits
    // only.
    if (serial.length() < 2 || serial.containsIgnoreCase ("defined"))
        return {};
    const auto last = serial.getLastCharacter();
    if (! juce::CharacterFunctions::isLetter (last))
        return {};
    // "0012345A" leaves "0012345" here and yields "A"; "00B2345A" fails on its B and yields an
    // empty suffix.
    if (! serial.dropLastCharacters (1).containsOnly ("0123456789"))
        return {};
    return juce::String::charToString (last);
}

juce::String OlvexUsbDevice::logPrefix()
{
    return olvex::usb::modelString (usbDeviceId) + " sn=" + OlvexLog::escapeForLine (getSerialNumber());
}

bool OlvexUsbDevice::wasPromptedToReplug (const juce::String& serial)
{
    std::lock_guard<std::mutex> g (replugPromptLock);
    return serialsPromptedToReplug.count (serial) != 0;
}

bool OlvexUsbDevice::showReplugPromptOnce (UsbDeviceId id, const juce::String& serial)
{
    {
        std::lock_guard<std::mutex> g (replugPromptLock);
        // Testing and marking are one insert under the lock, so of two threads with the same
        // serial just one goes on to prompt.
        if (! serialsPromptedToReplug.insert (serial).second)
            return false;
    }
    const auto name = olvex::usb::replugPromptName (id);
    // Dropped when the message loop is not running; the serial stays marked all the same.
    juce::MessageManager::callAsync ([name] { openReplugDialog (name); });
    return true;
}

void OlvexUsbDevice::promptForReplug()
{
    const auto serial = getSerialNumber();
    // The mark is shared with direct callers of showReplugPromptOnce, so a serial prompted there
    // goes straight to the report below.
    if (showReplugPromptOnce (usbDeviceId, serial))
    {
        OlvexLog::milestone ("usb-recovery", logPrefix() + ": asking the user to unplug and replug");
        return;
    }
    OlvexLog::milestone ("usb-recovery", logPrefix() + ": still not responding after replug prompt");
    CrashReporting::reportUsbDropout (olvex::usb::modelString (usbDeviceId), serial, false,
                                      "still not responding after replug prompt", transportDiagnostics());
}

namespace olvex::usb
{
void resetReplugPromptsForTesting()
{
    std::lock_guard<std::mutex> g (replugPromptLock);
    serialsPromptedToReplug.clear();
}

void setReplugPromptPresenterForTesting (std::function<void (const juce::String&)> presenter)
{
    replugPresenter = std::move (presenter);
}
} // namespace olvex::usb
