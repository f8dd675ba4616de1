/*
 * Drives a headset behind its dongle from one poll thread that reads status, probes the radio
 * link, moves the link state machine and exchanges parameters. The local store holds the values:
 * pending writes and changed addresses are worked off in the Linked state, and values read from
 * the device go on to the model. The device lock covers each exchange and is taken before the
 * store's mutex. Writes the headset could not be reached for wait in a retry queue, and news for
 * listeners is posted instead of being delivered from the poll thread.
 */
#include "headset/OlvexDongleHidDevice.h"

#include "common/Clock.h"
#include "diagnostics/OlvexLog.h"
#include "parameters/MicTreeData.h"
#include "usb/DeviceReportLines.h"
#include "usb/UsbDeviceFactory.h"

#include <bit>
#include <map>
#include <mutex>

using namespace olvex::headset;

namespace
{
/** The address of a bound model word that always goes to the headset as 1. */
constexpr unsigned alwaysOneAddress = 0x009;

// The prefix is added after the upper-casing, so 0x20b is written as 0x20B.
juce::String hex (unsigned v) { return "0x" + juce::String::toHexString ((int) v).toUpperCase(); }
} // namespace

// The store is built with deferred reads, so initializeParameters ends in
// getAllParametersFromDevice instead of one read per id. The retry queue gets three callbacks: one
// resends a write, one handles a write it gives up, and one runs its work under the device lock.
OlvexDongleHidDevice::OlvexDongleHidDevice (juce::String path, juce::String serial, IUsbDeviceReconnect* owner)
    : HidDevice (path, serial, UsbDeviceId::Dongle, owner, reportId, payloadBytes),
      HeadsetDeviceCommon ([this] (unsigned address) { return storeValueReader (address); }, true,
                           [this] { getAllParametersFromDevice(); }),
      juce::Thread ("OlvexDongleHidDevice"),
      retryQueue ({ [this] (unsigned address, unsigned value) {
                       switch (sendSet (address, value))
                       {
                           case SetOutcome::sent: return HeadsetDongleParmSetQueue::Result::delivered;
                           case SetOutcome::failed: return HeadsetDongleParmSetQueue::Result::failed;
                           case SetOutcome::stillBusy:
                           // A busy answer counts like an unreachable one here: the write stays
                           // undelivered and the queue may try it again.
                           case SetOutcome::unreachable: break;
                       }
                       return HeadsetDongleParmSetQueue::Result::stillUnreachable;
                   },
                    [this] (unsigned address, unsigned value, int resends) { writeGivenUp (address, value, resends); },
                    [this] (std::function<void()> fn) {
                        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
                        fn();
                    } })
{
    // Qualified because the parameter interface has an addListener of its own.
    juce::Thread::addListener (this);
    if (! connectionFailed)
        startThread (juce::Thread::Priority::normal);
}

OlvexDongleHidDevice::~OlvexDongleHidDevice()
{
    // The thread stops first, so the poll loop can post nothing new; then the anchor and the
    // pending async update are dropped, so that no late callback reaches a dongle being destroyed.
    stopDeviceThreadForGood (*this, threadStopLimitMs, "dongle", logPrefix());
    anchor.detach();
    cancelPendingUpdate();
    juce::Thread::removeListener (this);
}

bool OlvexDongleHidDevice::stopRequested() const
{
    // The thread's exit flag counts on the poll thread only; calls from other threads stop just
    // for a removal by the owner.
    return removedByOwner.load() || (onPollThread() && threadShouldExit());
}

bool OlvexDongleHidDevice::reopenHandlesAfterResume()
{
    return reopenAfterResume (*this, *this, deviceLock, threadStopLimitMs);
}

//==============================================================================
void OlvexDongleHidDevice::run()
{
    while (! threadShouldExit())
    {
        // The owner marks a device it is removing; its exchanges would only fail now.
        if (removedByOwner.load())
            return;
        pollPass();
        ++passesCompleted;
        // The wait ends early when wakeEvent is signalled, so work can start before the interval
        // is over.
        olvex::Clock::get().waitFor (wakeEvent, pollIntervalMs);
    }
}

void OlvexDongleHidDevice::pollPass()
{
    jassert (onPollThread());
    // The exchange comes first in the condition, so a request made while there is no link is used
    // up without a read. Nothing is lost by that, as linkUp reads everything anyway.
    if (bulkReadRequested.exchange (false) && linkState.load() == DongleLinkState::Linked && ! stopRequested())
    {
        std::vector<AddressValue> changed;
        readAllParameters (changed);
        postDeviceChanges (std::move (changed));
    }
    statusStep();

    // The link is probed once in probeEveryPasses passes. The probing pass sets the counter to
    // probeEveryPasses - 1, that many passes count it down and return here, and the next one
    // probes again. The link machine, and with it the parameter traffic in checkParameters, runs
    // on probing passes only.
    if (probeCountdown > 0)
    {
        --probeCountdown;
        return;
    }
    probeCountdown = probeEveryPasses - 1;
    if (stopRequested())
        return;

    // When the exchange fails, linked stays false, so the machine below treats a failed probe like
    // a lost link.
    bool linked = false;
    probeLink (linked);

    // Only a change is posted. The mode is captured by value because the poll thread may have
    // changed the member by the time the listener is called.
    if (bluetoothMode != reportedBluetoothMode)
    {
        reportedBluetoothMode = bluetoothMode;
        postToConnectionListener ([mode = bluetoothMode] (OlvexDongleHidDevice& d, IDongleConnectionStateListener& l) {
            l.thisDongleHeadsetBluetoothModeChanged (&d, mode);
        });
    }

    runLinkMachine (linked);
}

void OlvexDongleHidDevice::statusStep()
{
    if (linkState.load() != DongleLinkState::Linked || bluetoothMode)
        return;

    std::optional<StatusBlock> status;
    {
        // The reply is decoded before the lock is released, so no other exchange under this lock
        // can come between.
        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
        if (const auto* reply = request (*this, { cmdStatus }))
            status = decodeStatus (reply);
    }
    if (! status.has_value())
        return;

    bool subwooferMoved = false;
    {
        // Compared before applyStatus takes over the new meters; afterwards the two amounts could
        // no longer differ.
        const juce::SpinLock::ScopedLockType l (meterLock);
        subwooferMoved = status->meters.subwooferAmount != meterData.subwooferAmount;
    }
    applyStatus (*status, false);
    if (subwooferMoved)
    {
        subwooferChanged = true;
        triggerAsyncUpdate();
    }
}

bool OlvexDongleHidDevice::probeLink (bool& linked)
{
    std::uint32_t word = 0;
    {
        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
        const auto* reply = request (*this, { cmdLinkProbe });
        if (reply == nullptr)
        {
            // The Bluetooth mode keeps its last known value here, so a failed transfer is not
            // reported as a mode change.
            probeFailedOnUsb = true;
            linked = false;
            return false;
        }
        word = payloadWord (reply, 0);
    }
    probeFailedOnUsb = false;
    // One word answers both questions, so Bluetooth mode and a link exclude each other, and any
    // other word means neither.
    bluetoothMode = word == probeBluetoothMode;
    linked = word == probeLinked;
    return true;
}

void OlvexDongleHidDevice::runLinkMachine (bool linked)
{
    // Each call makes at most one transition. After a link loss seen by probe 1 (LinkLost), probe
    // 2 gives Unlinked, probe 3 at the earliest Linking and probe 4 Linked, even if the headset is
    // back at once.
    switch (linkState.load())
    {
        case DongleLinkState::Unlinked:
            if (linked)
            {
                // The result does not matter yet: Linking reads the info again and moves on only
                // when that succeeds.
                refreshCachedHeadsetInfo();
                linkState = DongleLinkState::Linking;
            }
            break;

        case DongleLinkState::Linking:
            if (! linked)
            {
                failedInfoReads = 0;
                storeCachedInfo ({});
                linkState = DongleLinkState::Unlinked;
            }
            else if (refreshCachedHeadsetInfo())
            {
                OlvexLog::write ("dongle", logPrefix() + " headset link up: " + describeHeadsetAppInfo (getCachedHeadsetInfo())
                                               + " (app expects 1.1.1 b0) after " + juce::String (failedInfoReads) + " failed reads");
                // Each new link starts with the full number of rechecks.
                recheckBudgetLeft = recheckBudget;
                failedInfoReads = 0;
                linkState = DongleLinkState::Linked;
                linkUp();
            }
            else if (++failedInfoReads % infoFailuresPerLogLine == 1)
            {
                // The remainder test logs the first failure and then one per interval: with an
                // interval of 10 these would be failures 1, 11 and 21.
                OlvexLog::write ("dongle", logPrefix() + " headset linked but app_info read failed (" + juce::String (failedInfoReads)
                                               + " tries)");
            }
            break;

        case DongleLinkState::Linked:
            if (! linked)
            {
                OlvexLog::write ("dongle", logPrefix() + " headset link down");
                // A request left over from this link must not spend a recheck of the next one.
                recheckRequested = false;
                linkState = DongleLinkState::LinkLost;
                storeCachedInfo ({});
                break;
            }
            // Writes go out before the recheck, because a changed headset makes recheck call
            // linkUp, which clears the records together with their pending marks.
            checkParameters();
            recheck();
            if (! allParametersRead.load() && ! stopRequested())
            {
                // An incomplete bulk read is repeated at once when the counter is 0, then every
                // rereadEveryProbePasses probes until one completes.
                if (rereadCountdown == 0)
                {
                    rereadCountdown = rereadEveryProbePasses - 1;
                    getAllParametersFromDevice();
                }
                else
                    --rereadCountdown;
            }
            break;

        case DongleLinkState::LinkLost:
            // This state lasts one probe whatever the probe says, so the disconnection is
            // announced before a new link can be.
            linkState = DongleLinkState::Unlinked;
            allParametersRead = false;
            postToConnectionListener ([] (OlvexDongleHidDevice& d, IDongleConnectionStateListener& l) {
                l.thisDongleHasDisconnectedFromHeadset (&d);
            });
            break;
    }
}

// Clearing the store triggers the bulk read through the callback given in the constructor. The
// connection is announced even if that read breaks off; allParametersRead is then still false and
// the Linked state tries again.
void OlvexDongleHidDevice::linkUp()
{
    // Values of an earlier link do not survive; the bulk read runs here, on the poll thread,
    // and its values reach the model on the message thread before the link is announced.
    parameterData.initializeParameters();
    postToConnectionListener ([] (OlvexDongleHidDevice& d, IDongleConnectionStateListener& l) {
        l.thisDongleHasConnectedToHeadset (&d);
    });
}

void OlvexDongleHidDevice::recheck()
{
    // The request is used up even when the budget is spent, so it cannot linger.
    if (! recheckRequested.exchange (false) || recheckBudgetLeft <= 0)
        return;
    --recheckBudgetLeft;

    const auto before = getCachedHeadsetInfo();
    const auto now = readHeadsetInfo();
    // A failed read has firmware version 0 and is no change: the cached info stays and the link is
    // not set up again.
    const bool changed = now.firmwareVersion != 0 && now != before;
    OlvexLog::write ("dongle", logPrefix() + " headset info recheck: was " + describeHeadsetAppInfo (before) + ", now "
                                   + describeHeadsetAppInfo (now) + (changed ? " -- re-running connect" : " -- unchanged"));
    if (changed)
    {
        storeCachedInfo (now);
        linkUp();
    }
}

void OlvexDongleHidDevice::requestHeadsetInfoRecheck()
{
    // Without a link there is nothing to recheck. A request made while Linking waits until the
    // Linked state runs recheck.
    const auto state = linkState.load();
    if (state == DongleLinkState::Linking || state == DongleLinkState::Linked)
        recheckRequested = true;
}

// The function runs later on, so it must capture by value whatever it needs from the caller.
template <typename Fn>
void OlvexDongleHidDevice::postToConnectionListener (Fn fn)
{
    // The dongle and the listener are looked up when the work runs, not when it was posted.
    anchor.post ([fn = std::move (fn)] (HeadsetDeviceCommon& common) {
        auto& dongle = static_cast<OlvexDongleHidDevice&> (common);
        if (dongle.connectionListener != nullptr)
            fn (dongle, *dongle.connectionListener);
    });
}

void OlvexDongleHidDevice::addDongleConnectionStateListener (IDongleConnectionStateListener* l)
{
    JUCE_ASSERT_MESSAGE_THREAD
    connectionListener = l;
    // A listener added after the link came up would otherwise miss it. One added while Linking is
    // told now and again by linkUp, so it must accept a repeated connection.
    const auto state = linkState.load();
    if (state == DongleLinkState::Linking || state == DongleLinkState::Linked)
        postToConnectionListener ([] (OlvexDongleHidDevice& d, IDongleConnectionStateListener& listenerNow) {
            listenerNow.thisDongleHasConnectedToHeadset (&d);
        });
}

void OlvexDongleHidDevice::handleAsyncUpdate()
{
    // Several changes may merge into one callback; the flag is cleared before the amount is read,
    // so a change arriving later triggers another call.
    if (! subwooferChanged.exchange (false) || subwooferListener == nullptr)
        return;
    const auto amount = getMeterData().subwooferAmount;
    subwooferListener->subWooferAmountChangedFromDevice (amount);
}

//==============================================================================
app_info_headset_dongle_t OlvexDongleHidDevice::readHeadsetInfo()
{
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    const auto* reply = request (*this, { cmdLinkedHeadsetInfo });
    return reply != nullptr ? linkedHeadsetInfoFromReply (reply) : app_info_headset_dongle_t {};
}

bool OlvexDongleHidDevice::refreshCachedHeadsetInfo()
{
    // A failed read is stored as well, so the cache then holds version 0 and not the info of an
    // earlier read.
    const auto info = readHeadsetInfo();
    storeCachedInfo (info);
    return info.firmwareVersion != 0;
}

void OlvexDongleHidDevice::storeCachedInfo (const app_info_headset_dongle_t& info)
{
    // A lock of its own, held just for the copy, lets callers read the cached info without waiting
    // for a USB exchange.
    const juce::SpinLock::ScopedLockType l (infoLock);
    cachedInfo = info;
}

app_info_headset_dongle_t OlvexDongleHidDevice::getCachedHeadsetInfo()
{
    const juce::SpinLock::ScopedLockType l (infoLock);
    return cachedInfo;
}

juce::String OlvexDongleHidDevice::getConnectedHeadsetSN()
{
    const auto state = linkState.load();
    if (state != DongleLinkState::Linking && state != DongleLinkState::Linked)
        return {};
    const auto info = getCachedHeadsetInfo();
    // Version 0 means the info was not read, and a leading zero means an empty serial; both give
    // an empty string.
    if (info.firmwareVersion == 0 || info.serialNumber[0] == 0)
        return {};
    return headsetSerial (info);
}

std::uint32_t OlvexDongleHidDevice::getHeadsetFirmwareWord()
{
    return getCachedHeadsetInfo().firmwareVersion;
}

std::uint32_t OlvexDongleHidDevice::getHeadsetProfileVersion()
{
    return getCachedHeadsetInfo().profileVersion;
}

//==============================================================================
const std::uint8_t* OlvexDongleHidDevice::exchangeResendingWhileBusy (std::initializer_list<std::uint32_t> words)
{
    // Sends at most 1 + busyResends times without a pause, and hands a last busy reply to the
    // caller to judge. Callers such as setParameterOnDevice hold this recursive lock themselves,
    // because they read the reply after it is released here.
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    const auto* reply = request (*this, words);
    for (int resend = 0; reply != nullptr && payloadWord (reply, 0) == errBusy && resend < busyResends; ++resend)
        reply = request (*this, words);
    return reply;
}

bool OlvexDongleHidDevice::usbGetParameter (unsigned address, unsigned& value)
{
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    // The answer to a get has the form of a set: for address 0x202 the first word must be cmdSet |
    // 0x202, and the second is the value. Busy is asked again at once, unreachable after a pause,
    // and any other word ends the read. On failure the caller's value is left untouched.
    const auto get = cmdGet | (address & addressMask);
    for (int send = 0; send <= getResends; ++send)
    {
        const auto* reply = request (*this, { get });
        if (reply == nullptr)
            return false;
        const auto word = payloadWord (reply, 0);
        if (word == (cmdSet | (address & addressMask)))
        {
            value = payloadWord (reply, 1);
            return true;
        }
        if (word != errBusy && word != errUnreachable)
            return false;
        // No pause after the last send, as no further attempt follows.
        if (word == errUnreachable && send < getResends)
        {
            // A short pause for the radio; the lock is held for it, but only this long.
            juce::WaitableEvent pause;
            olvex::Clock::get().waitFor (pause, unreachableRetryMs);
        }
    }
    return false;
}

OlvexDongleHidDevice::SetOutcome OlvexDongleHidDevice::sendSet (unsigned address, unsigned value)
{
    // Neither reports nor queues a failure, so the retry queue can resend through it without
    // adding the same write again.
    const auto* reply = exchangeResendingWhileBusy ({ cmdSet | (address & addressMask), value });
    if (reply == nullptr)
        return SetOutcome::failed;
    const auto word = payloadWord (reply, 0);
    if (word == errBusy)
        return SetOutcome::stillBusy;
    if (word == errUnreachable)
        return SetOutcome::unreachable;
    // Any word other than the two error words counts as delivered.
    return SetOutcome::sent;
}

OlvexDongleHidDevice::SetOutcome OlvexDongleHidDevice::setParameterOnDevice (unsigned address, unsigned value)
{
    // An unreachable headset's write is queued here. A busy or failed one is only reported, so a
    // caller that wants it delivered later must mark it again, as checkParameters does.
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    const auto outcome = sendSet (address, value);
    switch (outcome)
    {
        case SetOutcome::sent: break;
        case SetOutcome::stillBusy: reportFailedWrite (address, value, "headset still busy"); break;
        case SetOutcome::failed: reportFailedWrite (address, value, "transfer failed"); break;
        case SetOutcome::unreachable:
            reportFailedWrite (address, value, "headset unreachable, queued for resending");
            queueUnreachableWrite (address, value);
            break;
    }
    return outcome;
}

void OlvexDongleHidDevice::reportFailedWrite (unsigned address, unsigned value, const char* why)
{
    // The address is printed in decimal: 0x202 appears as 514.
    const auto text = "Failed to write parameter: " + juce::String (address) + " to device with value: " + juce::String (value)
                      + " (" + why + ")";
    olvex::usb::addDeviceInfoLine (text);
    olvex::usb::addUsbInfoLine (text);
}

void OlvexDongleHidDevice::queueUnreachableWrite (unsigned address, unsigned value)
{
    retryQueue.add (address, value);
    // The entry is added at once on any thread, but the queue is started on the message thread,
    // through the anchor when called elsewhere.
    if (juce::MessageManager::existsAndIsCurrentThread())
        retryQueue.startIfIdle();
    else
        anchor.post ([] (HeadsetDeviceCommon& d) { static_cast<OlvexDongleHidDevice&> (d).retryQueue.startIfIdle(); });
}

void OlvexDongleHidDevice::writeGivenUp (unsigned address, unsigned value, int resends)
{
    OlvexLog::write ("dongle", logPrefix() + " write of " + hex (address) + " = " + juce::String (value) + " given up after "
                                   + juce::String (resends) + " resends (headset unreachable); it goes out again with the next pass");
    parameterData.updateFirstWithAddress (address, [value] (ParameterDataHeadset& record) {
        // If the record has moved on to another value, the abandoned one is out of date and must
        // not be marked.
        if (record.value == value)
            record.pendingWrite = true;
    });
}

std::vector<std::pair<unsigned, unsigned>> OlvexDongleHidDevice::queuedWrites()
{
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    return retryQueue.pending();
}

unsigned OlvexDongleHidDevice::storeValueReader (unsigned address)
{
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    const auto* reply = request (*this, { cmdGet | (address & addressMask) });
    // Busy: the answer may still come; read again without asking again.
    for (int read = 0; reply != nullptr && payloadWord (reply, 0) == errBusy && read < busyResends; ++read)
        reply = receiveReply (*this);
    // The reply must name the address asked for; a reply for another address gives kNoValue, not a
    // wrong value.
    if (reply == nullptr || payloadWord (reply, 0) != (cmdSet | (address & addressMask)))
        return kNoValue;
    return payloadWord (reply, 1);
}

//==============================================================================
void OlvexDongleHidDevice::checkParameters()
{
    const auto work = collectCheckWork();
    std::vector<AddressValue> changed;
    {
        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
        // With writes A, B and C where B is not sent: if B is unreachable it sits in the queue and
        // only C is marked again; if B is busy or failed, both B and C are marked. The reads are
        // skipped in either case.
        for (auto it = work.writes.begin(); it != work.writes.end(); ++it)
        {
            // This value supersedes a queued one of the same address.
            retryQueue.remove (it->first);
            const auto outcome = setParameterOnDevice (it->first, it->second);
            if (outcome == SetOutcome::sent)
                continue;
            // An unreachable headset's write waits in the queue; the rest go out next pass.
            markPendingAgain (outcome == SetOutcome::unreachable ? it + 1 : it, work.writes.end());
            return;
        }

        for (const auto address : work.reads)
        {
            unsigned value = 0;
            // The first failed read ends the round, so a silent headset does not cost a full set
            // of retries for each address.
            if (stopRequested() || ! usbGetParameter (address, value))
                break;
            parameterData.updateFirstWithAddress (address, [&] (ParameterDataHeadset& record) {
                // An equal value keeps the mark: the change may not have arrived yet.
                if (record.value == value)
                    return;
                record.value = value;
                record.changedOnDevice = false;
                changed.emplace_back (address, value);
            });
        }
    }
    // Posted after the device lock is released; this includes values read before the loop broke
    // off.
    postDeviceChanges (std::move (changed));
}

bool OlvexDongleHidDevice::readAllParameters (std::vector<AddressValue>& changed)
{
    // Up to 63 exchanges under the device lock: never on the message thread.
    jassert (onPollThread());
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    // Stays false on every early return below, which is what makes the Linked state repeat the
    // read.
    allParametersRead = false;

    const auto* info = request (*this, { cmdLinkedHeadsetInfo });
    // One exchange shows whether the headset answers, before the many that follow.
    if (info == nullptr || linkedHeadsetInfoFromReply (info).firmwareVersion == 0)
        return false;

    // Records without an address stand for no device parameter.
    std::vector<unsigned> addresses;
    // The addresses are copied out first, because forEachRecord holds the store's mutex and no USB
    // exchange may run under it.
    parameterData.forEachRecord ([&] (unsigned, const ParameterDataHeadset& record) {
        if (record.address != 0)
            addresses.push_back (record.address);
    });

    auto take = [&] (unsigned address, unsigned value) {
        parameterData.updateFirstWithAddress (address, [&] (ParameterDataHeadset& record) {
            // A page's value waiting to be written wins over the one read.
            if (record.pendingWrite || record.value == value)
                return;
            record.value = value;
            // The list is useful even if the read breaks off later: the callers pass on whatever
            // was taken up to then.
            changed.emplace_back (address, value);
        });
    };

    size_t next = 0;
    // Addresses go out in fours and the remainder one by one: 10 addresses make two bulk reads and
    // two single ones.
    for (; next + bulkPairs <= addresses.size(); next += bulkPairs)
    {
        if (stopRequested())
            return false;
        const auto* a = &addresses[next];
        const auto* reply = exchangeResendingWhileBusy ({ cmdBulkGet | a[0], cmdBulkGet | a[1], cmdBulkGet | a[2], cmdBulkGet | a[3] });
        if (reply == nullptr)
            return false;
        // Still busy or unreachable: these values were not read, so neither is the whole.
        if (const auto word = payloadWord (reply, 0); word == errBusy || word == errUnreachable)
            return false;
        // Pair i sits in words 2i and 2i + 1, so the third pair is words 4 and 5. A pair that does
        // not name its address leaves the record alone.
        for (int i = 0; i < bulkPairs; ++i)
            if (payloadWord (reply, 2 * i) == (bulkPair | a[i]))
                take (a[i], payloadWord (reply, 2 * i + 1));
    }
    for (; next < addresses.size(); ++next)
    {
        unsigned value = 0;
        if (stopRequested() || ! usbGetParameter (addresses[next], value))
            return false;
        take (addresses[next], value);
    }

    allParametersRead = parameterData.size() > 0;
    return true;
}

void OlvexDongleHidDevice::getAllParametersFromDevice()
{
    if (! onPollThread())
    {
        // Served at the start of the next pass, at most 50 ms away.
        bulkReadRequested = true;
        return;
    }
    // Reached from linkUp and from the repeated reads of the Linked state, both on the poll
    // thread. The values go through mirrorIntoModel here, while a read requested by another thread
    // is served in pollPass and reported by postDeviceChanges.
    std::vector<AddressValue> changed;
    readAllParameters (changed);
    mirrorIntoModel (std::move (changed));
}

void OlvexDongleHidDevice::setAllParametersOnDeviceFromProfile()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (micTreeData == nullptr)
        return;

    std::map<unsigned, unsigned> held;
    // If two records share an address, emplace keeps the first in id order, the same one
    // updateFirstWithAddress finds.
    parameterData.forEachRecord ([&] (unsigned, const ParameterDataHeadset& record) { held.emplace (record.address, record.value); });

    std::vector<AddressValue> pairs;
    micTreeData->forEachBoundValue ([&] (unsigned address, ParameterWord word) {
        const auto value = address == alwaysOneAddress ? 1u : std::bit_cast<unsigned> (word);
        // Only words that differ from the store, or have no record there, are sent.
        if (const auto it = held.find (address); it == held.end() || it->second != value)
            pairs.emplace_back (address, value);
    });

    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    std::vector<AddressValue> notDelivered;
    size_t next = 0;
    for (; next + bulkPairs <= pairs.size(); next += bulkPairs)
    {
        const auto* p = &pairs[next];
        const auto* reply = exchangeResendingWhileBusy ({ bulkPair | p[0].first, p[0].second, bulkPair | p[1].first, p[1].second,
                                                          bulkPair | p[2].first, p[2].second, bulkPair | p[3].first, p[3].second });
        if (reply == nullptr)
        {
            // The transfer failed: the rest goes out value by value from the poll thread.
            reportFailedWrite (p[0].first, p[0].second, "bulk write failed");
            notDelivered.insert (notDelivered.end(), pairs.begin() + (std::ptrdiff_t) next, pairs.end());
            // Moving next to the end also skips the single writes below, since those pairs are
            // already in notDelivered.
            next = pairs.size();
            break;
        }
        // Unlike a failed transfer, this gives up four pairs only and the loop goes on with the
        // next four.
        if (const auto word = payloadWord (reply, 0); word == errBusy || word == errUnreachable)
        {
            // These four did not arrive; the poll thread sends them one by one.
            reportFailedWrite (p[0].first, p[0].second, word == errBusy ? "bulk write still busy" : "headset unreachable");
            notDelivered.insert (notDelivered.end(), p, p + bulkPairs);
        }
    }
    for (; next < pairs.size(); ++next)
    {
        const auto outcome = setParameterOnDevice (pairs[next].first, pairs[next].second);
        // An unreachable write is left out because setParameterOnDevice has already queued it.
        if (outcome == SetOutcome::stillBusy || outcome == SetOutcome::failed)
            notDelivered.push_back (pairs[next]);
    }

    // The store follows the profile; what did not go out is marked for the poll thread.
    parameterData.forEachRecord ([&] (unsigned, ParameterDataHeadset& record) {
        if (const auto bound = micTreeData->getBoundValue (record.address))
            record.value = std::bit_cast<unsigned> (*bound);
    });
    // Marked last, once the records hold the profile's words.
    markPendingAgain (notDelivered.begin(), notDelivered.end());
}

//==============================================================================
void OlvexDongleHidDevice::performCommand (HeadsetCommands command)
{
    if (command != HeadsetCommands::TakeNoiseSnapshot)
        return;
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    sendWords (*this, { cmdNoiseSnapshot });
}

juce::String OlvexDongleHidDevice::getFirmwareString()
{
    std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
    const auto* reply = request (*this, { cmdAppInfo });
    // No reply or an unexpected one gives version 0, and the text is built from that.
    const auto version = reply != nullptr && payloadWord (reply, 0) == replyAppInfo ? payloadWord (reply, 1) : 0u;
    // The build is the low 16 bits: 0x01020005 gives 5.
    firmwareBuild = (int) (version & 0xFFFF);
    firmwareText = olvex::headset::firmwareText (version);
    return firmwareText;
}

unsigned OlvexDongleHidDevice::readForHearingTest (unsigned address)
{
    unsigned value = 0;
    // A failed read gives 0, which the caller cannot tell from a stored 0.
    return usbGetParameter (address, value) ? value : 0u;
}

void OlvexDongleHidDevice::writeForHearingTest (unsigned address, unsigned value)
{
    // Goes straight to the device without changing the store here; if the headset is unreachable,
    // the write is queued like any other.
    setParameterOnDevice (address, value);
}

//==============================================================================
void OlvexDongleHidDevice::registerWithFactory()
{
    // Has to run before the factory can build a dongle from its device id.
    UsbDeviceFactory::registerConstructor (UsbDeviceId::Dongle, [] (UsbDeviceId, const juce::String& path, const juce::String& serial,
                                                                    IUsbDeviceReconnect* owner) -> std::shared_ptr<OlvexUsbDevice> {
        return std::make_shared<OlvexDongleHidDevice> (path, serial, owner);
    });
}
