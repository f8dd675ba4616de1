/*
 * Lets the container and its pages run without hardware, with data going both ways through
 * PageDevice. A test sets rows, meters or flags directly; the pages read them through the
 * parameter interface, and what they set lands in the rows and in a write list. PageRegistry is
 * where a container finds its device by serial, and the UID made by PageAudioDevices turns up in
 * the starts of RecordingUnit. Counts and lists grow until a test clears them, so compare
 * differences or clear first. Nothing is locked: use it all from one thread.
 */
#pragma once

// Stand-ins around the Mic and Studio device pages: a device that records what the pages do to it,
// a registry of such devices, the audio devices' UIDs and a duplex unit that records its use.

#include "common/DriverProfileChanges.h"
#include "common/IDuplexAudioUnit.h"
#include "devices/MicParameterInterface.h"
#include "micpages/AudioProcess.h"
#include "support/MessageLoop.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <memory>
#include <vector>

// Gives tests the callback that AudioProcess currently holds. The pointer is borrowed and null
// when there is none; do not keep it beyond the next change of route.
struct AudioProcessTestAccess
{
    static AudioCallback* routed (const AudioProcess& p) { return p.routed.get(); }
};

namespace olvex::test
{
/** Runs every message already posted (a triggered click, say). */
inline void flushPosted()
{
    bool done = false;
    // Messages run in the order they were posted, so once this one has run, those posted earlier
    // have too. The time limit turns a stuck loop into a failed expectation instead of a hang.
    juce::MessageManager::callAsync ([&done] { done = true; });
    EXPECT_TRUE (runMessageLoopUntil ([&done] { return done; }, 2000));
}

/** A Mic or Studio holding its rows by index: records writes, its listener, the models it was
    given, meter reads and USB-mode restores. */
struct PageDevice : MicParameterInterface
{
    float getParameterF (MicAudioParameters row) override
    {
        // Counted before the value is returned, so a test can tell that a page was loaded. A row
        // never set is created as 0 and reads as 0.0f.
        ++reads[(unsigned) row];
        return std::bit_cast<float> (rows[(unsigned) row]);
    }
    unsigned getParameterU (MicAudioParameters row) override
    {
        ++reads[(unsigned) row];
        return rows[(unsigned) row];
    }
    // Both setters end in write(), so floats appear in the write list as their bit patterns.
    void setParameterF (MicAudioParameters row, float v) override { write ((unsigned) row, std::bit_cast<std::uint32_t> (v)); }
    void setParameterU (MicAudioParameters row, unsigned v) override { write ((unsigned) row, v); }
    void performCommand (MicAudioCommands command) override
    {
        if (command == MicAudioCommands::SaveNoiseSpectrum)
            ++noiseSnapshots;
    }
    // The lighting rows are cast to audio rows by number and share the same maps, so reads[247]
    // counts the reads of either enum.
    float getParameterF (LightingTabParameters row) override { return getParameterF (MicAudioParameters ((unsigned) row)); }
    unsigned getParameterU (LightingTabParameters row) override { return getParameterU (MicAudioParameters ((unsigned) row)); }
    void setParameterF (LightingTabParameters row, float v) override { setParameterF (MicAudioParameters ((unsigned) row), v); }
    void setParameterU (LightingTabParameters row, unsigned v) override { setParameterU (MicAudioParameters ((unsigned) row), v); }
    MicMeterRecord getMeterData() override
    {
        ++meterReads;
        return meters;
    }
    MicSpectrum getInputSpectrum() override { return input; }
    MicSpectrum getNoiseSpectrum() override { return noise; }
    void setMicTreeData (std::shared_ptr<MicTreeData> m) override { model = std::move (m); }
    juce::String getFirmwareString() override { return "1.2.3 BUILD 4"; }
    // There is one slot: a second listener replaces the first. The pointer is not owned, so
    // whoever registers has to remove itself before it goes.
    void addListener (Listener* l) override { listener = l; }
    void removeListener() override
    {
        listener = nullptr;
        // Counts calls, including one made when no listener was set.
        ++listenerRemovals;
    }
    bool isMicCompliant() override { return compliant; }
    // Only noted; no row changes.
    void restoreUsbModeAfterPendingWrites (unsigned mode) override { restores.push_back (mode); }

    void write (unsigned row, std::uint32_t word)
    {
        // Logged even when the word equals the one already there. Assigning to rows directly skips
        // this log, which is how tests play a change made by the device.
        writes.push_back ({ row, word });
        rows[row] = word;
    }
    float rowF (unsigned row) { return std::bit_cast<float> (rows[row]); }
    /** The words written to a row, in order. */
    std::vector<std::uint32_t> writesTo (unsigned row) const
    {
        // After the writes {16, 0}, {17, 0}, {16, 1}, asking for row 16 gives {0, 1}; a row never
        // written gives an empty list.
        std::vector<std::uint32_t> out;
        for (auto& [r, w] : writes)
            if (r == row)
                out.push_back (w);
        return out;
    }

    std::map<unsigned, std::uint32_t> rows;
    std::map<unsigned, int> reads;
    std::vector<std::pair<unsigned, std::uint32_t>> writes;
    MicMeterRecord meters {};
    MicSpectrum input {}, noise {};
    Listener* listener = nullptr;
    int listenerRemovals = 0, meterReads = 0, noiseSnapshots = 0;
    std::shared_ptr<MicTreeData> model;
    std::vector<unsigned> restores;
    bool compliant = false;
};

/** Connected Mics and Studios by serial. */
struct PageRegistry : IWinUsbDeviceInterfaceProvider
{
    // Each family is searched in its own map, so a Studio's serial is not found as a Mic.
    std::shared_ptr<MicParameterInterface> getMicParameterInterfaceForSN (const juce::String& s) override { return find (mics, s); }
    std::shared_ptr<MicParameterInterface> getMicStudioParameterInterfaceForSN (const juce::String& s) override { return find (studios, s); }
    std::shared_ptr<HeadsetParameterInterface> getHeadsetParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<HeadsetParameterInterface> getDongleParameterInterfaceForHeadsetSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MixParameterInterface> getMixParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MixParameterInterface> getMixScreenParameterInterface() override { return nullptr; }

    static std::shared_ptr<MicParameterInterface> find (std::map<juce::String, std::shared_ptr<PageDevice>>& in, const juce::String& s)
    {
        // Looked up with find and not [], which would add an empty entry for an unknown serial.
        // The result shares ownership, so a device held by a page outlives its removal from the
        // map.
        const auto it = in.find (s);
        return it == in.end() ? nullptr : it->second;
    }

    std::map<juce::String, std::shared_ptr<PageDevice>> mics, studios;
};

/** "uid-" + serial for every serial. */
struct PageAudioDevices : IASIODeviceNameProvider
{
    juce::String getASIODeviceNameForSN (const juce::String& serial) override { return "uid-" + serial; }
};

/** A duplex unit that records its starts and stops; `stuck` leaves a unit that no stop takes
    down. */
struct RecordingUnit : IDuplexAudioUnit
{
    // The arguments of one start; with the callback and its user data a test can call it as the
    // unit would.
    struct Start
    {
        juce::String uid;
        double rate;
        DuplexAudioCallback callback;
        void* userData;
    };

    void stop() override
    {
        ++stops;
        // A normal unit is down after this. A stuck one keeps its state: still running if it was,
        // still down if it was not.
        running = stuck && running;
    }
    bool hasUnit() const override { return running; }
    // The same for any UID, and 0 until a test sets it.
    double getDeviceSampleRate (const juce::String&) const override { return deviceRate; }
    void start (const juce::String& uid, double rate, DuplexAudioCallback callback, void* userData) override
    {
        // Never fails, and a start while running adds another entry, so a missing stop can be seen
        // by comparing with stops.
        starts.push_back ({ uid, rate, callback, userData });
        running = true;
    }

    std::vector<Start> starts;
    int stops = 0;
    bool running = false, stuck = false;
    double deviceRate = 0.0;
};
} // namespace olvex::test
