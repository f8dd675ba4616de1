#pragma once

#include "devices/PriorityRecursiveMutex.h"
#include "headset/HeadsetHidProtocol.h"
#include "headset/HeadsetParameterData.h"
#include "headset/HearingSettingsInModel.h"
#include "headset/PostedWorkAnchor.h"

#include <JuceHeader.h>

#include <optional>

#include <memory>
#include <utility>
#include <vector>

class HidDevice;

namespace olvex::test
{
struct HeadsetCommonAccess;
}

/** What the headset on its cable and the dongle share behind the headset's parameter interface:
    the parameter store with its get/set contract and model mirror, the system records, the
    hearing settings kept in the model, the listeners, the meter record and the hearing-test mute,
    and the poll threads' bookkeeping (pending writes, changed addresses, device-side changes
    handed to the message thread).

    Pages use it on the message thread. The poll threads take the store's mutex only inside the
    store's own operations, after their device lock, never the other way round. */
class HeadsetDeviceCommon : public HearingSettingsInModel, public HeadsetSystemParameterInterface
{
public:
    using AddressValue = std::pair<unsigned, unsigned>;

    HeadsetDeviceCommon (HeadsetParameterData::ValueReader reader, bool deferInitialRead,
                         std::function<void()> afterInitialize);
    ~HeadsetDeviceCommon() override;

    // HeadsetParameterInterface
    MeterRecord getMeterData() override;
    float getParameterF (HeadsetAudioParameters id) override;
    unsigned getParameterU (HeadsetAudioParameters id) override;
    int getParameterI (HeadsetAudioParameters id) override;
    void setParameterF (HeadsetAudioParameters id, float value) override;
    void setParameterU (HeadsetAudioParameters id, unsigned value) override;
    void setParameterI (HeadsetAudioParameters id, int value) override;
    void muteMicForHearingTest (bool mute) override;
    void setMicTreeData (std::shared_ptr<MicTreeData> model) override;
    void addListener (Listener* l) override;
    void removeListener() override;
    void addSubwooferChangeListener (SubWooferChangeListener* l) override;
    void removeSubwooferChangeListener() override;

    /** The system accessors keep records of their own (ids p + 1000): local values only, no
        address, never sent; the store's records 255-257 are the table's. */
    unsigned getParameterU (HeadsetSystemParameters id) override;
    void setParameterU (HeadsetSystemParameters id, unsigned value) override;

    /** The value held for the first record (in id order) with the address; none when no record
        carries it (never another record's value). */
    std::optional<unsigned> findValueForAddress (unsigned address) const;

protected:
    friend struct olvex::test::HeadsetCommonAccess;

    /** The hearing-test exchanges: a read that gives 0 when it fails, and a write. */
    virtual unsigned readForHearingTest (unsigned address) = 0;
    virtual void writeForHearingTest (unsigned address, unsigned value) = 0;

    /** Pending writes (their flags cleared) and changed addresses, in id order. Records without
        an address only lose the flag. */
    struct CheckWork
    {
        std::vector<AddressValue> writes;
        std::vector<unsigned> reads;
    };
    CheckWork collectCheckWork();

    /** Marks the records of these pairs pending again (a write that did not go out). */
    void markPendingAgain (std::vector<AddressValue>::const_iterator first, std::vector<AddressValue>::const_iterator last);

    /** A decoded status: its meters (the cable-only slots left at 0 unless asked) and its change
        mask applied to the store. */
    void applyStatus (const olvex::headset::StatusBlock& status, bool withCableSlots);

    /** Hands values read from the device to the message thread: each goes into the model (when
        one is attached then) and the listener of that moment hears updateFromVolatile once. */
    void postDeviceChanges (std::vector<AddressValue> changes);

    /** Puts values into the model: at once on the message thread, else posted there. */
    void mirrorIntoModel (std::vector<AddressValue> changes);

    /** Stores the word and marks it pending unless the record already holds it; mirrors it. */
    void storeFromPage (unsigned id, unsigned word);

    juce::SpinLock meterLock;
    MeterRecord meterData {};

    HeadsetParameterData parameterData;
    std::shared_ptr<MicTreeData> micTreeData;
    Listener* listener = nullptr;
    SubWooferChangeListener* subwooferListener = nullptr;
    olvex::PostedWorkAnchor<HeadsetDeviceCommon> anchor { *this };

private:
    MicTreeData* hearingSettingsModel() const override { return micTreeData.get(); }

    bool mutedForHearingTest = false;
    unsigned savedMute = 0, savedMonitorLevel = 0;

    JUCE_DECLARE_NON_COPYABLE (HeadsetDeviceCommon)
};

namespace olvex::headset
{
/** Sends one report whose payload starts with the words, the rest zero. Done when it went out
    or is pending. The caller holds the device lock. */
bool sendWords (HidDevice& device, std::initializer_list<std::uint32_t> words);

/** Reads the next report that answers the last request: its payload, or nullptr. */
const std::uint8_t* receiveReply (HidDevice& device);

/** sendWords, then receiveReply; nullptr when either failed. */
const std::uint8_t* request (HidDevice& device, std::initializer_list<std::uint32_t> words);

/** Asks a device thread to stop and waits up to limitMs; true when it stopped. */
bool stopDeviceThread (juce::Thread& thread, int limitMs);

/** The destructor's stop. A thread still in an exchange after the limit is waited for (each
    exchange ends at its time-out, about a second), with a log line. */
void stopDeviceThreadForGood (juce::Thread& thread, int limitMs, const juce::String& logCategory, const juce::String& who);

/** After system sleep: stops the thread, closes and reopens the handle under the device lock and
    restarts the thread when it ran. True when the new handle is valid. */
bool reopenAfterResume (HidDevice& transport, juce::Thread& thread, PriorityRecursiveMutex& deviceLock, int limitMs);
} // namespace olvex::headset
