#pragma once

// What the headset and headphone page container tests share: headsets that record how a page
// binds them, a spectrum capture that records where it was attached, and profile trees.

#include "HeadphoneTestSupport.h"
#include "common/SpectrumCaptures.h"
#include "parameters/MicTreeData.h"

#include <memory>

namespace olvex::test
{
/** A recording headset that also keeps its listeners and counts the dongle's bulk profile writes. */
struct BindingHeadset : RecordingHeadset
{
    using RecordingHeadset::RecordingHeadset;

    void addListener (Listener* l) override { listener = l; }
    void removeListener() override { listener = nullptr; }
    void addSubwooferChangeListener (SubWooferChangeListener* l) override { subwooferListener = l; }
    void removeSubwooferChangeListener() override { subwooferListener = nullptr; }
    void setMicTreeData (std::shared_ptr<MicTreeData> m) override { model = std::move (m); }
    void setAllParametersOnDeviceFromProfile() override { ++bulkProfileWrites; }
    juce::String getPersistedHearingProfile() const override { return hearingProfile; }
    void setPersistedHearingProfile (const juce::String& name) override { hearingProfile = name; }

    juce::String hearingProfile; ///< what the headset's profile holds as its hearing profile
    Listener* listener = nullptr;
    SubWooferChangeListener* subwooferListener = nullptr;
    std::shared_ptr<MicTreeData> model;
    int bulkProfileWrites = 0;
};

/** A microphone capture that notes what it was attached to. */
struct NotingCapture : IMicSpectrumCapture
{
    explicit NotingCapture (juce::StringArray& log) : log (log) {}
    void attach (const juce::String& fragment) override
    {
        log.add ("attach " + fragment);
        attached = true;
    }
    void detach() override
    {
        log.add ("detach");
        attached = false;
    }
    bool isAttached() const override { return attached; }
    float getSampleRate() const override { return rate; }

    juce::StringArray& log;
    bool attached = false;
    float rate = 0.0f;
};

/** Installs itself as the capture factory for the length of a test. */
struct NotingCaptureFactory : ISpectrumCaptureFactory
{
    NotingCaptureFactory() { ISpectrumCaptureFactory::install (this); }
    ~NotingCaptureFactory() override { ISpectrumCaptureFactory::install (nullptr); }
    std::unique_ptr<IMicSpectrumCapture> createMicSpectrumCapture() override { return std::make_unique<NotingCapture> (log); }
    juce::StringArray log;
};

/** A device profile whose model holds `word` at the address (everything else at its default). */
inline std::shared_ptr<juce::ValueTree> profileWith (HardwareType type, unsigned address, std::uint32_t word)
{
    MicTreeData model (type);
    model.updateValue (address, (int) word);
    auto tree = std::make_shared<juce::ValueTree> ("DeviceProfile");
    model.SaveToTree (tree);
    return tree;
}
} // namespace olvex::test
