/*
 * Talks to one headset over USB HID from a thread of its own. The thread starts with bringUp(),
 * then loops over status reads and, on some passes, parameter exchanges; a failed status read ends
 * it. Requests and the decoding of their replies happen under the device lock, which calls from
 * other threads also take, so exchanges do not mix. Results for the message thread go through the
 * anchor, which drops them once the destructor has detached it.
 */
#include "headset/OlvexHeadsetHidDevice.h"

#include "common/Clock.h"
#include "usb/UsbDeviceFactory.h"

#include <mutex>

using namespace olvex::headset;

OlvexHeadsetHidDevice::OlvexHeadsetHidDevice (juce::String path, juce::String serial, IUsbDeviceReconnect* owner)
    : HeadsetHidDevice (path, serial, owner),
      HeadsetDeviceCommon ([this] (unsigned address) { return initialReader (address); }, false, {}),
      juce::Thread ("OlvexHeadsetHidDevice"),
      reconnectTarget (owner)
{
    // Makes a stop request call exitSignalSent(), which signals wakeEvent and cuts the wait in
    // run() short. The name is qualified because the class brings in the parameter interface's own
    // addListener.
    juce::Thread::addListener (this);
    // The bring-up reads run on the thread: a headset that does not answer must not hold up
    // whoever builds the device.
    if (! connectionFailed)
        startThread (juce::Thread::Priority::normal);
}

OlvexHeadsetHidDevice::~OlvexHeadsetHidDevice()
{
    // The order matters: the thread uses the members and posts through the anchor, so it has to
    // end first. Detaching then turns calls still queued into no-ops. The listener goes last, so
    // that it can still wake the thread during the stop.
    stopDeviceThreadForGood (*this, threadStopLimitMs, "device", logPrefix());
    anchor.detach();
    juce::Thread::removeListener (this);
}

bool OlvexHeadsetHidDevice::reopenHandlesAfterResume()
{
    return reopenAfterResume (*this, *this, deviceLock, threadStopLimitMs);
}

//==============================================================================
void OlvexHeadsetHidDevice::run()
{
    // A bring-up cut short by a stop request leaves the flag false, so a later start of the thread
    // runs it again; after a finished one the thread goes straight to polling.
    if (! initialReadComplete.load())
    {
        bringUp();
        if (threadShouldExit())
            return;
    }

    while (! threadShouldExit())
    {
        // The owner marks a device it is removing; its exchanges would only fail now.
        if (removedByOwner.load())
            return;

        // Starts at 6: passes one to six count it down to 0, the seventh finds 0 and does the
        // check, and the reset to 6 replaces the -1 left by the decrement. With 35 ms waits,
        // checks are thus about 245 ms apart, plus the time of the exchanges.
        if (checkCountdown-- == 0)
        {
            checkParameters();
            checkCountdown = checkEveryPasses - 1;
        }

        if (! getStatus())
        {
            // The thread ends either way; a reconnect is asked for only when the failure is not
            // explained by a removal or a stop.
            if (! removedByOwner.load() && ! threadShouldExit())
                requestReconnect();
            ++passesCompleted;
            return;
        }
        ++passesCompleted;
        olvex::Clock::get().waitFor (wakeEvent, pollIntervalMs);
    }
}

void OlvexHeadsetHidDevice::bringUp()
{
    {
        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
        // Without a usable reply the text stays empty and both numbers 0, yet the step still
        // counts as done below, so whoever waits for the information is called all the same.
        const auto* reply = request (*this, { cmdAppInfo });
        if (const auto info = reply != nullptr ? ownAppInfoFromReply (reply) : std::nullopt)
        {
            const juce::ScopedLock infoGuard (infoLock);
            firmwareBuild = (int) (info->firmwareVersion & 0xFFFF);
            firmwareText = olvex::headset::firmwareText (info->firmwareVersion);
            profileVersion = info->profileVersion;
        }
    }
    // Set before the post. The other way round, the posted call could find the slot empty, and a
    // callback stored just afterwards, with the flag still false, would never run.
    informationRead = true;
    anchor.post ([] (HeadsetDeviceCommon& d) {
        auto& headset = static_cast<OlvexHeadsetHidDevice&> (d);
        if (auto done = std::exchange (headset.informationCallback, nullptr))
            done();
    });

    silentReadsInARow = 0;
    parameterData.initializeParameters();
    if (threadShouldExit())
        return;
    // The result is not needed here: if the headset is silent, the first pass of run() reads
    // status again and handles the failure.
    getStatus();

    initialReadComplete = true;
    anchor.post ([] (HeadsetDeviceCommon& d) {
        auto& headset = static_cast<OlvexHeadsetHidDevice&> (d);
        if (auto ready = std::exchange (headset.readyCallback, nullptr))
            ready();
    });
}

namespace
{
/** Calls fn at once when the step is done, else keeps it for the step's posted completion. */
void callNowOrWhenDone (const std::atomic<bool>& done, std::function<void()>& slot, std::function<void()> fn)
{
    // The slots have no lock; they are used on the message thread alone.
    JUCE_ASSERT_MESSAGE_THREAD
    if (! done.load())
    {
        slot = std::move (fn);
        return;
    }
    // The flag can be set while the posted completion is still queued. Emptying the slot keeps
    // that completion from running an older callback after this one.
    slot = nullptr;
    if (fn)
        fn();
}
} // namespace

void OlvexHeadsetHidDevice::whenParametersRead (std::function<void()> ready)
{
    callNowOrWhenDone (initialReadComplete, readyCallback, std::move (ready));
}

void OlvexHeadsetHidDevice::whenInformationRead (std::function<void()> done)
{
    callNowOrWhenDone (informationRead, informationCallback, std::move (done));
}

void OlvexHeadsetHidDevice::requestReconnect()
{
    // The posted call holds a copy of the path and a weak reference to the owner, never this
    // device, which may be gone by then.
    const auto path = devicePath;
    juce::MessageManager::callAsync ([target = reconnectTarget, path] {
        if (auto* owner = target.get())
            owner->usbDeviceReconnect (path);
    });
}

//==============================================================================
unsigned OlvexHeadsetHidDevice::readParameter (unsigned address, bool& answered)
{
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    const auto* reply = request (*this, { cmdGet | (address & addressMask) });
    answered = reply != nullptr;
    // The headset answers a get with a set command for the same address. A reply for another
    // address gives 0 but still counts as answered.
    if (reply == nullptr || payloadWord (reply, 0) != (cmdSet | (address & addressMask)))
        return 0;
    return payloadWord (reply, 1);
}

unsigned OlvexHeadsetHidDevice::initialReader (unsigned address)
{
    // A headset that stays silent is not asked 252 times for a second each.
    if (threadShouldExit() || silentReadsInARow >= silentReadsBeforeGivingUp)
        return kNoValue;
    bool answered = false;
    const auto value = readParameter (address, answered);
    // Two silent reads in a row reach the limit and later calls return at once; silent, answered,
    // silent leaves the count at 1 and reading goes on.
    silentReadsInARow = answered ? 0 : silentReadsInARow + 1;
    return value;
}

bool OlvexHeadsetHidDevice::getStatus()
{
    std::optional<StatusBlock> status;
    {
        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
        if (const auto* reply = request (*this, { cmdStatus }))
            status = decodeStatus (reply);
        if (status.has_value())
            applyStatus (*status, true);
    }
    return status.has_value();
}

void OlvexHeadsetHidDevice::checkParameters()
{
    jassert (juce::Thread::getCurrentThreadId() == getThreadId());
    const auto work = collectCheckWork();
    std::vector<AddressValue> read;
    {
        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
        // Writes go out before reads. If the third of five fails, the third to fifth are marked
        // pending again; the first two have been sent.
        for (auto it = work.writes.begin(); it != work.writes.end(); ++it)
            if (! sendWords (*this, { cmdSet | (it->first & addressMask), it->second }))
            {
                // Behind a failed write: everything goes out again next time, and nothing is read.
                markPendingAgain (it, work.writes.end());
                return;
            }

        for (const auto address : work.reads)
        {
            const auto* reply = threadShouldExit() ? nullptr : request (*this, { cmdGet | (address & addressMask) });
            // The first missing or mismatched reply ends the reads; values already read are still
            // reported below.
            if (reply == nullptr || payloadWord (reply, 0) != (cmdSet | (address & addressMask)))
                break;
            const auto value = payloadWord (reply, 1);
            parameterData.updateFirstWithAddress (address, [value] (ParameterDataHeadset& record) {
                record.value = value;
                record.changedOnDevice = false;
            });
            // Reported also when the value did not change: the headset said it did.
            read.emplace_back (address, value);
        }
    }
    postDeviceChanges (std::move (read));
}

//==============================================================================
void OlvexHeadsetHidDevice::performCommand (HeadsetCommands command)
{
    if (command == HeadsetCommands::ReadDebugAudio)
        getDebugAudio();
    else if (command == HeadsetCommands::TakeNoiseSnapshot)
    {
        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
        sendWords (*this, { cmdNoiseSnapshot });
    }
}

void OlvexHeadsetHidDevice::getDebugAudio()
{
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    // Cleared first, so a failed start leaves no older recording behind. A bad chunk later on
    // keeps the chunks before it.
    debugAudio.clear();
    if (! sendWords (*this, { cmdDebugAudioStart }))
        return;
    for (int chunk = 0; chunk < debugAudioChunks; ++chunk)
    {
        const auto offset = debugAudioChunkOffset (chunk);
        const auto* reply = request (*this, { cmdDebugAudioChunk | offset });
        if (reply == nullptr || payloadWord (reply, 0) != (replyDebugAudioChunk | offset))
            return;
        // Shortens the last chunk to what is still missing from the total. The data begins after
        // the four-byte command word checked above.
        const auto bytes = (size_t) juce::jmin (debugAudioChunkBytes, debugAudioBytes - (int) debugAudio.size());
        debugAudio.insert (debugAudio.end(), reply + 4, reply + 4 + bytes);
    }
}

std::vector<std::uint8_t> OlvexHeadsetHidDevice::lastDebugAudio()
{
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    return debugAudio;
}

juce::String OlvexHeadsetHidDevice::getFirmwareString()
{
    const juce::ScopedLock g (infoLock);
    return firmwareText;
}

unsigned OlvexHeadsetHidDevice::readForHearingTest (unsigned address)
{
    bool answered = false;
    return readParameter (address, answered);
}

void OlvexHeadsetHidDevice::writeForHearingTest (unsigned address, unsigned value)
{
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    sendWords (*this, { cmdSet | (address & addressMask), value });
}

//==============================================================================
void OlvexHeadsetHidDevice::registerWithFactory()
{
    UsbDeviceFactory::registerConstructor (UsbDeviceId::Headset, [] (UsbDeviceId, const juce::String& path, const juce::String& serial,
                                                                     IUsbDeviceReconnect* owner) -> std::shared_ptr<OlvexUsbDevice> {
        return std::make_shared<OlvexHeadsetHidDevice> (path, serial, owner);
    });
}
