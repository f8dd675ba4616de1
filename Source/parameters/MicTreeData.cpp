/*
 * Owns all parameter sections of one device and keeps them in step with a profile tree. A device
 * update enters through updateValue, which finds the word by address, stores it and runs the bound
 * function; that function calls the record's listener, which is this model, and the matching
 * Changed method writes the record into the tree. SaveToTree and LoadFromTree move everything at
 * once over a shared walk. Sections must be built before the address map, because the map points
 * into them.
 */
#include "parameters/MicTreeData.h"

#include "parameters/HeadsetParameterUpdateMap.h"
#include "parameters/MicParameterUpdateMap.h"
#include "parameters/StudioParameterUpdateMap.h"

using namespace olvex;

namespace
{
const juce::Identifier micTreeType ("micTree");
const juce::Identifier systemTreeType ("systemTree");

/** Visits every section in the order of the "micTree" children: records through onRecord, the
    voice-EQ bands with their set's tree, the headphone bands with "HPEQTree". Saving and loading
    take the same walk. */
template <typename OnRecord, typename OnVoiceBand, typename OnHeadphoneBand>
void walkSections (ParameterDataStruct& data, juce::ValueTree& micTree,
                   OnRecord&& onRecord, OnVoiceBand&& onVoiceBand, OnHeadphoneBand&& onHeadphoneBand)
{
    onRecord (*data.ledData);
    onRecord (*data.systemData);
    onRecord (*data.compressorData.at (0));
    onRecord (*data.compressorData.at (1));

    for (int set = 0; set < 2; ++set)
    {
        auto& eq = *data.micInputEQ.at ((size_t) set);
        juce::ValueTree setTree;
        // The set's tree is fetched once and shared by its bands, which find their own children
        // inside it.
        eq.getTree (micTree, setTree);

        for (auto& band : eq.bands)
            onVoiceBand (band, setTree);
    }

    onRecord (*data.inputData);
    onRecord (*data.noiseReductionData);
    onRecord (*data.expanderData.at (0));
    onRecord (*data.expanderData.at (1));
    onRecord (*data.exciterData);
    onRecord (*data.micBigBottomData);
    onRecord (*data.hpBigBottomData);
    onRecord (*data.deesserData);

    // All headphone bands lie under one tree, so left and right must differ in their own child
    // names or keys.
    juce::ValueTree hpTree;
    HPInputEQ::getTree (micTree, hpTree);

    for (auto& [left, right] : data.hpInputEQ->bandPairs)
    {
        onHeadphoneBand (left, hpTree);
        onHeadphoneBand (right, hpTree);
    }
}
} // namespace

// Builds the sections first and the address map last. Each record gets this model as its listener,
// so a change report comes back to the Changed methods below.
MicTreeData::MicTreeData (HardwareType type) : TreeHandlerBase ("micTree"), hardwareType (type)
{
    auto& data = parameterData;

    data.systemData = std::make_shared<MicSystemData> (type, this);
    data.ledData = std::make_shared<MicLEDData> (type, this);

    for (int set = 0; set < 2; ++set)
        data.compressorData.push_back (std::make_shared<MicCompressorData> (set, type, this));

    for (int set = 0; set < 2; ++set)
    {
        data.micInputEQ.push_back (std::make_shared<MicInputEQ> (set, this));
        // The bands must exist before the listener loop and the map: the loop would otherwise find
        // nothing to set, and adding bands later could move those already pointed to.
        data.micInputEQ.back()->buildEQBands();
    }

    // The bands are built without a listener, so it is set here; the EQ update functions call
    // through it without a null check.
    for (auto& eq : data.micInputEQ)
        for (auto& band : eq->bands)
            band.listener = this;

    data.inputData = std::make_shared<MicInputData> (type, this);
    data.noiseReductionData = std::make_shared<MicNoiseReductionData> (type, this);

    for (int set = 0; set < 2; ++set)
        data.expanderData.push_back (std::make_shared<MicExpanderData> (set, type, this));

    data.exciterData = std::make_shared<MicExciterData> (type, this);
    data.micBigBottomData = std::make_shared<MicBigBottomData> (type, this);
    data.deesserData = std::make_shared<MicDeesserData> (type, this);
    data.hpBigBottomData = std::make_shared<HPBigBottomData> (type, this);
    data.hpInputEQ = std::make_shared<HPInputEQ> (this);

    // Set 1 is still as buildEQBands left it, without filters, until this call. It gets the
    // Headset's own bands or, for other types, the bands set 0 starts from.
    data.micInputEQ[1]->applyHardwareDefaults (type);

    // The builder is a temporary; what remains is the map it fills in this model. A type outside
    // the three gets no map here.
    switch (type)
    {
        case HardwareType::Mic:     MicParameterUpdateMap (this).buildMap(); break;
        case HardwareType::Studio:  StudioParameterUpdateMap (this).buildMap(); break;
        case HardwareType::Headset: HeadsetParameterUpdateMap (this).buildMap(); break;
        default: break;
    }
}

MicTreeData::~MicTreeData() = default;

// Writes into the given profile, not into the one the model holds, so it can fill a separate copy.
// A null profile is ignored.
void MicTreeData::SaveToTree (std::shared_ptr<juce::ValueTree> profile)
{
    if (profile == nullptr)
        return;

    auto micTree = findOrCreateChild (*profile, micTreeType);

    walkSections (parameterData, micTree,
                  [&] (auto& record) { record.saveToTree (micTree); },
                  [] (MicInputEQBandData& band, juce::ValueTree& setTree) { band.saveToTree (setTree); },
                  [] (StereoHeadphoneEQBandData& band, juce::ValueTree& hpTree) { band.saveToTree (hpTree); });

    writeTopLevelWords (micTree);
}

void MicTreeData::LoadFromTree (std::shared_ptr<juce::ValueTree> profile)
{
    // The model shares ownership of the profile from here on, so later changes are written into
    // the same tree the caller passed.
    profileTree = std::move (profile);

    juce::ValueTree micTree;
    // A null profile is not an error: getMicTree replaces it with an empty default one. Keys
    // missing from the tree do not keep their constructor defaults; band words read 0, for
    // instance, and systemUsb1Mode reads -1.
    getMicTree (micTree);

    walkSections (parameterData, micTree,
                  [&] (auto& record) { loadSection (micTree, record); },
                  [] (MicInputEQBandData& band, juce::ValueTree& setTree) { band.loadFromTree (setTree); },
                  [] (StereoHeadphoneEQBandData& band, juce::ValueTree& hpTree) { band.loadFromTree (hpTree); });

    // These words are properties of "micTree" itself, not of a child section, so the walk does not
    // reach them.
    loadFields (micTree, parameterData, ParameterDataStruct::fields());
}

void MicTreeData::writeTopLevelWords (juce::ValueTree& micTree)
{
    saveFields (micTree, parameterData, ParameterDataStruct::fields());
}

//==============================================================================
void MicTreeData::getMicTree (juce::ValueTree& result)
{
    // Created on first use, so changes and system properties have a tree to go to before a profile
    // is loaded.
    if (profileTree == nullptr)
        profileTree = std::make_shared<juce::ValueTree> ("DefaultProfile");

    result = findOrCreateChild (*profileTree, micTreeType);
}

juce::var MicTreeData::getSystemProperty (const juce::Identifier& key)
{
    juce::ValueTree micTree;
    getMicTree (micTree);
    // Looks the child up without creating it. If it is missing, JUCE returns an invalid tree,
    // whose property is a void var, so callers must expect an empty result.
    return micTree.getChildWithName (systemTreeType).getProperty (key);
}

void MicTreeData::setSystemProperty (const juce::Identifier& key, const juce::var& value)
{
    juce::ValueTree micTree;
    getMicTree (micTree);

    auto systemTree = findOrCreateChild (micTree, systemTreeType);

    // Setting a property on an invalid tree trips an assertion in JUCE. The null undo manager
    // keeps the change out of undo history.
    if (systemTree.isValid())
        systemTree.setProperty (key, value, nullptr);
}

// Takes the raw word, so a float arrives as its bits: 10.0f is 0x41200000. For a Mic, address
// 0x0105 leads to compressorAttack of set 0. Addresses without an entry are ignored.
void MicTreeData::updateValue (unsigned int address, int value)
{
    // Map, records and tree are used without a lock, so calls belong on the message thread. The
    // check exists in debug builds only.
    JUCE_ASSERT_MESSAGE_THREAD
    const auto entry = parameterUpdateMap.find (address);

    if (entry == parameterUpdateMap.end() || entry->second == nullptr)
        return;

    auto& updater = *entry->second;

    // An equal value ends here, so a repeated message causes no save. Otherwise the word is stored
    // before the function runs, because that function saves what the record then holds.
    if (updater.valuePointer == nullptr || *updater.valuePointer == value)
        return;

    *updater.valuePointer = value;

    if (updater.updateFunction)
        updater.updateFunction();
}

// An empty result means the address is not bound, which keeps it distinct from a bound word that
// holds 0.
std::optional<ParameterWord> MicTreeData::getBoundValue (unsigned int address) const
{
    const auto entry = parameterUpdateMap.find (address);

    if (entry == parameterUpdateMap.end() || entry->second == nullptr || entry->second->valuePointer == nullptr)
        return std::nullopt;

    return *entry->second->valuePointer;
}

//==============================================================================
template <typename Record>
static void resave (MicTreeData& model, const Record& record)
{
    // Rewrites one section in the model's own profile, leaving the other sections alone.
    juce::ValueTree micTree;
    model.getMicTree (micTree);
    record.saveToTree (micTree);
}

void MicTreeData::MicLEDDataChanged()            { resave (*this, *parameterData.ledData); }
void MicTreeData::MicSystemDataChanged()         { resave (*this, *parameterData.systemData); }
void MicTreeData::MicInputDataChanged()          { resave (*this, *parameterData.inputData); }
void MicTreeData::MicNoiseReductionDataChanged() { resave (*this, *parameterData.noiseReductionData); }
void MicTreeData::MicExciterDataChanged()        { resave (*this, *parameterData.exciterData); }
void MicTreeData::MicBigBottomDataChanged()      { resave (*this, *parameterData.micBigBottomData); }
void MicTreeData::HPBigBottomDataChanged()       { resave (*this, *parameterData.hpBigBottomData); }
void MicTreeData::MicDeesserDataChanged()        { resave (*this, *parameterData.deesserData); }

void MicTreeData::MicCompressorDataChanged (int set)
{
    // A set number out of range throws here; a negative one becomes a huge index and throws too.
    const auto& record = *parameterData.compressorData.at ((size_t) set);
    resave (*this, record);
}

void MicTreeData::MicExpanderDataChanged (int set)
{
    const auto& record = *parameterData.expanderData.at ((size_t) set);
    resave (*this, record);
}

// Saves all nine bands of a set, whereas a change to one band takes the narrower method below.
void MicTreeData::MicInputEQDataChanged (int set)
{
    const auto& eq = *parameterData.micInputEQ.at ((size_t) set);

    juce::ValueTree micTree, setTree;
    getMicTree (micTree);
    eq.getTree (micTree, setTree);

    for (const auto& band : eq.bands)
        band.saveToTree (setTree);
}

void MicTreeData::MicInputEQBandDataChanged (int set, int band)
{
    // Indices out of range are dropped silently here, so the plain indexing further down stays
    // within bounds.
    if (set < 0 || set >= (int) parameterData.micInputEQ.size())
        return;

    const auto& eq = *parameterData.micInputEQ[(size_t) set];

    if (band < 0 || band >= (int) eq.bands.size())
        return;

    juce::ValueTree micTree, setTree;
    getMicTree (micTree);
    eq.getTree (micTree, setTree);
    eq.bands[(size_t) band].saveToTree (setTree);
}

void MicTreeData::HPInputEQDataChanged()
{
    juce::ValueTree micTree, hpTree;
    getMicTree (micTree);
    HPInputEQ::getTree (micTree, hpTree);

    // The report names no band, so both channels of every pair are written again.
    for (const auto& [left, right] : parameterData.hpInputEQ->bandPairs)
    {
        left.saveToTree (hpTree);
        right.saveToTree (hpTree);
    }
}

//==============================================================================
std::function<void()> MicTreeData::getSystemDataUpdateFunction()
{
    // Captures only the model and looks up the record when called. The function must therefore not
    // be run after the model is gone. The other update functions below work the same way.
    return [this] { parameterData.systemData->listener->MicSystemDataChanged(); };
}

std::function<void()> MicTreeData::getLEDUpdateFunction()
{
    return [this] { parameterData.ledData->listener->MicLEDDataChanged(); };
}

std::function<void()> MicTreeData::getmicOverallControlDataChangedFunction()
{
    // The top-level words have no record and no listener, so this function writes them to the tree
    // directly.
    return [this]
    {
        juce::ValueTree micTree;
        getMicTree (micTree);
        writeTopLevelWords (micTree);
    };
}

std::function<void()> MicTreeData::getCompressorUpdateFunction (int set)
{
    return [this, set]
    {
        // The set is checked by at() when the function runs, not when it is made. The report then
        // carries the record's own setIndex.
        const auto& record = *parameterData.compressorData.at ((size_t) set);
        record.listener->MicCompressorDataChanged (record.setIndex);
    };
}

std::function<void()> MicTreeData::getMicEQUpdateFunction (int set, int band)
{
    return [this, set, band]
    {
        // Looks the band up by position but reports the indices stored in it; the two agree
        // because the bands are built in order.
        const auto& record = parameterData.micInputEQ.at ((size_t) set)->bands.at ((size_t) band);
        record.listener->MicInputEQBandDataChanged (record.eqIndex, record.bandIndex);
    };
}

std::function<void()> MicTreeData::getMicInputUpdateFunction()
{
    return [this] { parameterData.inputData->listener->MicInputDataChanged(); };
}

std::function<void()> MicTreeData::getNoiseReductionUpdateFunction()
{
    return [this] { parameterData.noiseReductionData->listener->MicNoiseReductionDataChanged(); };
}

std::function<void()> MicTreeData::getExpanderUpdateFunction (int set)
{
    return [this, set]
    {
        const auto& record = *parameterData.expanderData.at ((size_t) set);
        record.listener->MicExpanderDataChanged (record.setIndex);
    };
}

std::function<void()> MicTreeData::getExciterUpdateFunction()
{
    return [this] { parameterData.exciterData->listener->MicExciterDataChanged(); };
}

std::function<void()> MicTreeData::getMicBigBottomUpdateFunction()
{
    return [this] { parameterData.micBigBottomData->listener->MicBigBottomDataChanged(); };
}

std::function<void()> MicTreeData::getDeEsserUpdateFunction()
{
    return [this] { parameterData.deesserData->listener->MicDeesserDataChanged(); };
}

std::function<void()> MicTreeData::getHPBigBottomUpdateFunction()
{
    return [this] { parameterData.hpBigBottomData->listener->HPBigBottomDataChanged(); };
}

std::function<void()> MicTreeData::getHPInputEQUpdateFunction()
{
    // One function serves the whole headphone EQ, so a change to a single word saves all pairs.
    return [this] { parameterData.hpInputEQ->listener->HPInputEQDataChanged(); };
}
