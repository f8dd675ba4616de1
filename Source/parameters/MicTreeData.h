#pragma once

#include "common/TreeHandlerBase.h"
#include "parameters/MicValueUpdater.h"
#include "parameters/ParameterDataStruct.h"
#include "parameters/ParameterMapEntries.h"

#include <map>
#include <optional>

namespace olvex::test
{
struct MicTreeDataAccess;
}

/** The parameter model of one Mic, Studio or Headset (a headset reached through its dongle uses
    the Headset model).

    It owns every section record with the defaults of its hardware type, mirrors each record into
    its child of the profile's "micTree", and keeps the address map from device parameter address
    to the word that holds the parameter and the function that re-saves that word's section.
    Device values come in only through updateValue; the profile pushers read the bound words
    through getBoundValue and forEachBoundValue; only the map builders fill the map.

    Entries of the map point into the model and their functions capture it, so a model is never
    copied or moved: it is made on the heap and held by a shared pointer. Everything runs on the
    message thread; the model takes no lock. */
class MicTreeData : public TreeHandlerBase,
                    public MicSystemData::Listener,
                    public MicLEDData::Listener,
                    public MicCompressorData::Listener,
                    public MicInputEQ::Listener,
                    public MicInputData::Listener,
                    public MicNoiseReductionData::Listener,
                    public MicExpanderData::Listener,
                    public MicExciterData::Listener,
                    public MicBigBottomData::Listener,
                    public MicDeesserData::Listener,
                    public HPBigBottomData::Listener,
                    public HPInputEQ::Listener,
                    public MicInputEQBandData::Listener
{
public:
    /** Builds every record with the defaults of the type and fills the type's address map (Mic,
        Studio and Headset have one; any other type gets an empty map). */
    explicit MicTreeData (HardwareType type);
    ~MicTreeData() override;

    MicTreeData (const MicTreeData&) = delete;
    MicTreeData& operator= (const MicTreeData&) = delete;

    /** Writes every section and the five top-level words into the profile's "micTree" child,
        without attaching the profile. A null pointer writes nothing. */
    void SaveToTree (std::shared_ptr<juce::ValueTree> profile) override;

    /** Attaches the profile and reads every word from its "micTree" child, creating what is
        missing. No update function runs. A null pointer loads from a new standalone tree. */
    void LoadFromTree (std::shared_ptr<juce::ValueTree> profile) override;

    // Change callbacks: each re-saves one section, set or band into the mic tree.
    void MicLEDDataChanged() override;
    void MicSystemDataChanged() override;
    void MicCompressorDataChanged (int set) override;   // set 0 or 1, else std::out_of_range
    void MicInputEQDataChanged (int set) override;      // set 0 or 1, else std::out_of_range
    void MicInputDataChanged() override;
    void MicNoiseReductionDataChanged() override;
    void MicExpanderDataChanged (int set) override;     // set 0 or 1, else std::out_of_range
    void MicExciterDataChanged() override;
    void MicBigBottomDataChanged() override;
    void HPBigBottomDataChanged() override;
    void MicDeesserDataChanged() override;
    void HPInputEQDataChanged() override;
    void MicInputEQBandDataChanged (int set, int band) override; // other numbers are ignored

    /** The store of a device value: an address without an entry is ignored; an unchanged word
        changes nothing; otherwise the word is written and the entry's update function runs. */
    void updateValue (unsigned int address, int value);

    /** The word the map binds to the address; nothing when the map has no entry for it. */
    std::optional<ParameterWord> getBoundValue (unsigned int address) const;

    /** Calls fn (address, word) for every bound address, in ascending address order. */
    template <typename Fn>
    void forEachBoundValue (Fn&& fn) const
    {
        for (const auto& [address, updater] : parameterUpdateMap)
            if (updater != nullptr && updater->valuePointer != nullptr)
                fn (address, *updater->valuePointer);
    }

    /** The "micTree" child of the attached profile. Attaches a standalone "DefaultProfile" tree
        when none is attached and creates the child when missing; invalid when the attached tree
        is. */
    void getMicTree (juce::ValueTree& result);

    /** A property of "systemTree" kept beside the system record (hearing settings); void when the
        child or the property is missing. Never creates the child. */
    juce::var getSystemProperty (const juce::Identifier& key);
    void setSystemProperty (const juce::Identifier& key, const juce::var& value);

    // Update functions for the address map. Each looks its record up when it runs.
    std::function<void()> getSystemDataUpdateFunction();
    std::function<void()> getLEDUpdateFunction();
    std::function<void()> getmicOverallControlDataChangedFunction();
    std::function<void()> getCompressorUpdateFunction (int set);
    std::function<void()> getMicEQUpdateFunction (int set, int band);
    std::function<void()> getMicInputUpdateFunction();
    std::function<void()> getNoiseReductionUpdateFunction();
    std::function<void()> getExpanderUpdateFunction (int set);
    std::function<void()> getExciterUpdateFunction();
    std::function<void()> getMicBigBottomUpdateFunction();
    std::function<void()> getDeEsserUpdateFunction();
    std::function<void()> getHPBigBottomUpdateFunction();
    std::function<void()> getHPInputEQUpdateFunction();

private:
    std::shared_ptr<juce::ValueTree> profileTree;

public:
    ParameterDataStruct parameterData;
    const HardwareType hardwareType;

private:
    friend void olvex::addEntries (MicTreeData& model, std::span<const olvex::MapEntry> entries);
    friend void olvex::addEqEntries (MicTreeData& model, const ParameterBlocks& blocks);
    friend struct olvex::test::MicTreeDataAccess;

    void writeTopLevelWords (juce::ValueTree& micTree);

    std::map<unsigned int, std::shared_ptr<MicValueUpdater>> parameterUpdateMap;
};
