#pragma once

#include "devices/MicParameterInterface.h"

#include <bit>
#include <memory>

/** The typed getters and setters of a Mic or Studio whose parameters are one table of 32-bit words,
    row index = the enum's value: a float travels as its bit pattern, so every call comes down to
    reading one row or storing one. Also holds the attached model and the listener, both set on the
    message thread. */
class MicParameterRows : public MicParameterInterface
{
public:
    float getParameterF (MicAudioParameters index) final { return std::bit_cast<float> (readRow (rowIndex (index))); }
    unsigned getParameterU (MicAudioParameters index) final { return readRow (rowIndex (index)); }
    void setParameterF (MicAudioParameters index, float value) final
    {
        storeAndMirror (rowIndex (index), std::bit_cast<unsigned> (value), true);
    }
    void setParameterU (MicAudioParameters index, unsigned value) final { storeAndMirror (rowIndex (index), value, false); }

    float getParameterF (LightingTabParameters index) final { return std::bit_cast<float> (readRow (rowIndex (index))); }
    unsigned getParameterU (LightingTabParameters index) final { return readRow (rowIndex (index)); }
    void setParameterF (LightingTabParameters index, float value) final
    {
        storeAndMirror (rowIndex (index), std::bit_cast<unsigned> (value), false);
    }
    void setParameterU (LightingTabParameters index, unsigned value) final { storeAndMirror (rowIndex (index), value, false); }

    void setMicTreeData (std::shared_ptr<MicTreeData> model) final
    {
        JUCE_ASSERT_MESSAGE_THREAD
        micTreeData = std::move (model);
    }
    void addListener (MicParameterInterface::Listener* l) final
    {
        JUCE_ASSERT_MESSAGE_THREAD
        listener = l;
    }
    void removeListener() final
    {
        JUCE_ASSERT_MESSAGE_THREAD
        listener = nullptr;
    }

protected:
    static unsigned rowIndex (MicAudioParameters i) { return static_cast<unsigned> (i); }
    static unsigned rowIndex (LightingTabParameters i) { return static_cast<unsigned> (i); }

    virtual unsigned readRow (unsigned row) = 0;
    /** Stores the word and marks the row for the device; `isFloatAudioSetter` when it came through
        setParameterF with an audio row (the headphone and monitor levels follow up on those). */
    virtual void storeAndMirror (unsigned row, unsigned word, bool isFloatAudioSetter) = 0;

    struct StoredRow
    {
        unsigned address = 0;
        bool pollBack = false; // the device may change the row itself
    };

    /** Stores a page's word in a row of the table and marks it pending for the device. */
    template <typename Table>
    static StoredRow storePending (Table& table, unsigned row, unsigned word)
    {
        return table.update (row, [word] (auto& r) {
            r.value = word;
            r.pending = true;
            return StoredRow { r.address, r.pollBack };
        });
    }

    const std::shared_ptr<MicTreeData>& getMicTreeData() const { return micTreeData; }
    MicParameterInterface::Listener* getListener() const { return listener; }

private:
    std::shared_ptr<MicTreeData> micTreeData;
    MicParameterInterface::Listener* listener = nullptr;
};
