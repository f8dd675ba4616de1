/*
 * Keeps the parameter store, an attached model and the device in step. A set from a page stores
 * the word, flags it for sending and copies it to the model; collectCheckWork later turns the
 * flags into lists of writes and reads for a device pass. Values that come from the device travel
 * back to the model and the listener as work posted to the message thread. The meters have a spin
 * lock of their own, apart from the store's. The free functions at the end exchange reports with
 * the transport and stop, restart or wait for a device thread.
 */
#include "headset/HeadsetDeviceCommon.h"

#include "diagnostics/OlvexLog.h"
#include "parameters/MicTreeData.h"
#include "usb/HidDevice.h"

#include <bit>
#include <cstring>

using namespace olvex::headset;

namespace
{
unsigned idOf (HeadsetAudioParameters id) { return (unsigned) id; }
// The offset keeps a system parameter from landing on the record of an audio parameter with the
// same enum number.
unsigned idOf (HeadsetSystemParameters id) { return (unsigned) id + HeadsetParameterData::systemIdOffset; }
} // namespace

HeadsetDeviceCommon::HeadsetDeviceCommon (HeadsetParameterData::ValueReader reader, bool deferInitialRead,
                                          std::function<void()> afterInitialize)
    : parameterData (std::move (reader), deferInitialRead, std::move (afterInitialize))
{
}

HeadsetDeviceCommon::~HeadsetDeviceCommon()
{
    // Comes before any member is destroyed, because posted work reads the listener and the model.
    anchor.detach();
}

//==============================================================================
MeterRecord HeadsetDeviceCommon::getMeterData()
{
    // The record is copied out under the lock, so a reader cannot get half of one status and half
    // of the next.
    const juce::SpinLock::ScopedLockType l (meterLock);
    return meterData;
}

float HeadsetDeviceCommon::getParameterF (HeadsetAudioParameters id)
{
    // The store holds raw 32-bit words, so the bits are reinterpreted, not converted: 0xC2C80000
    // comes back as -100.0f.
    return std::bit_cast<float> (getParameterU (id));
}

unsigned HeadsetDeviceCommon::getParameterU (HeadsetAudioParameters id)
{
    return parameterData.read (idOf (id)).value;
}

int HeadsetDeviceCommon::getParameterI (HeadsetAudioParameters id)
{
    return std::bit_cast<int> (getParameterU (id));
}

void HeadsetDeviceCommon::setParameterF (HeadsetAudioParameters id, float value)
{
    storeFromPage (idOf (id), std::bit_cast<unsigned> (value));
}

void HeadsetDeviceCommon::setParameterU (HeadsetAudioParameters id, unsigned value)
{
    storeFromPage (idOf (id), value);
}

void HeadsetDeviceCommon::setParameterI (HeadsetAudioParameters id, int value)
{
    storeFromPage (idOf (id), std::bit_cast<unsigned> (value));
}

void HeadsetDeviceCommon::storeFromPage (unsigned id, unsigned word)
{
    // The model pointer is used below without a lock, which holds only while this stays on the
    // message thread.
    JUCE_ASSERT_MESSAGE_THREAD
    const auto address = parameterData.update (id, [word] (ParameterDataHeadset& record) -> std::optional<unsigned> {
        // Returning no address also skips the model update below. The comparison is of bits, so
        // storing -0.0f over 0.0f counts as a change.
        if (record.value == word)
            return std::nullopt;
        record.value = word;
        record.pendingWrite = true;
        return record.address;
    });
    // Runs after the store's update has returned, so whatever the model does in response does not
    // happen inside the store's operation.
    if (address.has_value() && micTreeData != nullptr)
        micTreeData->updateValue (*address, std::bit_cast<int> (word));
}

unsigned HeadsetDeviceCommon::getParameterU (HeadsetSystemParameters id)
{
    return parameterData.read (idOf (id)).value;
}

void HeadsetDeviceCommon::setParameterU (HeadsetSystemParameters id, unsigned value)
{
    // Unlike storeFromPage, this neither compares with the old value nor touches the model.
    parameterData.update (idOf (id), [value] (ParameterDataHeadset& record) {
        record.value = value;
        record.pendingWrite = true;
    });
}

std::optional<unsigned> HeadsetDeviceCommon::findValueForAddress (unsigned address) const
{
    std::optional<unsigned> found;
    parameterData.forEachRecord ([&] (unsigned, const ParameterDataHeadset& record) {
        // The callback cannot end the walk, so the has_value test is what keeps the first match
        // and ignores later records with the same address.
        if (! found.has_value() && record.address == address)
            found = record.value;
    });
    return found;
}

//==============================================================================
void HeadsetDeviceCommon::muteMicForHearingTest (bool mute)
{
    // Repeating the current state does nothing. Otherwise a second mute would read back the muted
    // values and save them over the user's own, and unmuting would restore silence.
    JUCE_ASSERT_MESSAGE_THREAD
    if (mute == mutedForHearingTest)
        return;
    if (mute)
    {
        // Both values are read before either is written, since unmuting writes exactly these words
        // back.
        savedMute = readForHearingTest (micMuteAddress);
        savedMonitorLevel = readForHearingTest (micMonitorAddress);
        writeForHearingTest (micMuteAddress, 1);
        writeForHearingTest (micMonitorAddress, mutedMonitorLevel);
    }
    else
    {
        writeForHearingTest (micMuteAddress, savedMute);
        writeForHearingTest (micMonitorAddress, savedMonitorLevel);
    }
    mutedForHearingTest = mute;
}

void HeadsetDeviceCommon::setMicTreeData (std::shared_ptr<MicTreeData> model)
{
    // Ownership is shared, so the model stays alive while it is attached here; null detaches it.
    JUCE_ASSERT_MESSAGE_THREAD
    micTreeData = std::move (model);
}

void HeadsetDeviceCommon::addListener (Listener* l)
{
    // There is one slot, so a new listener replaces the previous one. The pointer is not owned: a
    // listener must be removed before it is destroyed.
    JUCE_ASSERT_MESSAGE_THREAD
    listener = l;
}

void HeadsetDeviceCommon::removeListener()
{
    JUCE_ASSERT_MESSAGE_THREAD
    listener = nullptr;
}

void HeadsetDeviceCommon::addSubwooferChangeListener (SubWooferChangeListener* l)
{
    JUCE_ASSERT_MESSAGE_THREAD
    subwooferListener = l;
}

void HeadsetDeviceCommon::removeSubwooferChangeListener()
{
    JUCE_ASSERT_MESSAGE_THREAD
    subwooferListener = nullptr;
}

//==============================================================================
HeadsetDeviceCommon::CheckWork HeadsetDeviceCommon::collectCheckWork()
{
    CheckWork work;
    parameterData.forEachRecord ([&work] (unsigned, ParameterDataHeadset& record) {
        if (record.pendingWrite)
        {
            if (record.address != 0)
                work.writes.emplace_back (record.address, record.value);
            // Cleared in the same walk that copies the value, so a set that comes later raises the
            // flag again and goes out with the next pass.
            record.pendingWrite = false;
        }
        // This flag is left standing, unlike pendingWrite: the address is listed again on each
        // pass until the flag is cleared elsewhere.
        if (record.changedOnDevice)
            work.reads.push_back (record.address);
    });
    return work;
}

void HeadsetDeviceCommon::markPendingAgain (std::vector<AddressValue>::const_iterator first,
                                            std::vector<AddressValue>::const_iterator last)
{
    // Only the flag is raised and the pair's value is ignored, so a newer value stored in the
    // meantime is the one that goes out. The end is exclusive: if 3 of 5 writes went out, passing
    // the fourth and end() marks the other 2.
    for (auto it = first; it != last; ++it)
        parameterData.updateFirstWithAddress (it->first, [] (ParameterDataHeadset& record) { record.pendingWrite = true; });
}

void HeadsetDeviceCommon::applyStatus (const StatusBlock& status, bool withCableSlots)
{
    {
        // The inner scope releases the spin lock before the store is touched, so it is not held
        // while waiting for the store's mutex.
        const juce::SpinLock::ScopedLockType l (meterLock);
        meterData = status.meters;
        if (! withCableSlots)
        {
            meterData.cableDb = {};
            meterData.cableLevel = 0.0f;
        }
    }

    // Bit n stands for entry n of the table: a mask of 0x05 flags 0x000 and 0x600. Higher bits are
    // ignored.
    for (size_t bit = 0; bit < changeMaskAddresses.size(); ++bit)
        if ((status.changeMask & (1u << bit)) != 0)
            parameterData.updateFirstWithAddress (changeMaskAddresses[bit],
                                                  [] (ParameterDataHeadset& record) { record.changedOnDevice = true; });
}

void HeadsetDeviceCommon::postDeviceChanges (std::vector<AddressValue> changes)
{
    // Without this an empty pass would still call the listener.
    if (changes.empty())
        return;
    anchor.post ([changes = std::move (changes)] (HeadsetDeviceCommon& device) mutable {
        // The model comes first, so it already holds the new values when the listener hears of
        // them. This work runs on the message thread, so the call applies them at once and does
        // not post again.
        device.mirrorIntoModel (std::move (changes));
        if (device.listener != nullptr)
            device.listener->updateFromVolatile();
    });
}

void HeadsetDeviceCommon::mirrorIntoModel (std::vector<AddressValue> changes)
{
    if (changes.empty())
        return;
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // The posted run passes the thread test above and carries on below.
        anchor.post ([changes = std::move (changes)] (HeadsetDeviceCommon& device) mutable { device.mirrorIntoModel (std::move (changes)); });
        return;
    }
    // Tested only here, on the message thread, where setMicTreeData changes the pointer.
    if (micTreeData == nullptr)
        return;
    for (const auto& [address, value] : changes)
        micTreeData->updateValue (address, std::bit_cast<int> (value));
}

//==============================================================================
namespace olvex::headset
{
bool sendWords (HidDevice& device, std::initializer_list<std::uint32_t> words)
{
    if (device.outputReport == nullptr)
        return false;
    // The buffer is reused, so zeroing it keeps words of a longer earlier report from going out
    // behind a shorter one.
    std::memset (device.outputReport, 0, (size_t) device.outputReportLength);
    int offset = 0;
    for (auto w : words)
    {
        // Words that do not fit are dropped without an error: with a length of 64 the sixteenth
        // word starts at 60 and a seventeenth is left out.
        if (offset + 4 > device.outputReportLength)
            break;
        writeWord (device.outputReport + offset, w);
        offset += 4;
    }
    return device.usbWrite();
}

const std::uint8_t* receiveReply (HidDevice& device)
{
    // The result points into the device's own input report and is not a copy, so take what is
    // needed before the next read.
    return device.usbRead() == 0 ? device.inputReport : nullptr;
}

const std::uint8_t* request (HidDevice& device, std::initializer_list<std::uint32_t> words)
{
    return sendWords (device, words) ? receiveReply (device) : nullptr;
}

bool stopDeviceThread (juce::Thread& thread, int limitMs)
{
    thread.signalThreadShouldExit(); // the devices wake their pass's wait on this
    return thread.waitForThreadToExit (limitMs);
}

void stopDeviceThreadForGood (juce::Thread& thread, int limitMs, const juce::String& logCategory, const juce::String& who)
{
    if (stopDeviceThread (thread, limitMs))
        return;
    OlvexLog::write (logCategory, who + " poll thread still in an exchange after " + juce::String (limitMs) + " ms; waiting for it to end");
    // -1 waits without a limit, as the thread must not outlive the object being destroyed.
    thread.waitForThreadToExit (-1);
}

bool reopenAfterResume (HidDevice& transport, juce::Thread& thread, PriorityRecursiveMutex& deviceLock, int limitMs)
{
    // Noted before the stop, after which it would read false.
    const bool wasRunning = thread.isThreadRunning();
    // Stopped before the lock is taken: a thread that needs the lock to finish its exchange could
    // not end while this function held it.
    const bool stopped = stopDeviceThread (thread, limitMs);
    bool valid = false;
    {
        std::lock_guard<PriorityRecursiveMutex> g (deviceLock);
        valid = transport.reopenHandle();
    }
    // Started after the lock is released, and whether or not the new handle is valid.
    if (wasRunning && stopped)
        thread.startThread (juce::Thread::Priority::normal);
    return valid;
}
} // namespace olvex::headset
