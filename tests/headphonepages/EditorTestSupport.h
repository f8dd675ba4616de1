#pragma once

#include "PlotTestSupport.h"

#include "headphonepages/HeadsetHeadphoneEQUI.h"
#include "ui/OlvexToast.h"

#include <memory>
#include <optional>

/** What the personalisation would have done to a slot, for tests of the page around it. */
struct HeadsetHeadphoneEQUITestAccess
{
    static void markPersonalisation (HeadsetHeadphoneEQUI& page, bool left, int slot, float storedGain = 3.0f)
    {
        page.recordAt (left, slot) = { true, false, storedGain };
        page.handleAt (left, slot).managed = true;
    }
    static void setZoneMaxima (HeadsetHeadphoneEQUI& page, float low, float high)
    {
        page.lowZoneMaximum = low;
        page.highZoneMaximum = high;
    }
};

namespace olvex::test
{
/** A loopback capture that logs what the page asks of it. */
struct LoggingCapture : olvex::IHeadphoneLoopbackCapture
{
    explicit LoggingCapture (juce::StringArray& l) : log (l) {}
    void attach (const juce::String& fragment) override { log.add ("attach " + fragment); }
    void detach() override { log.add ("detach"); }
    juce::StringArray& log;
};

/** Installs a factory of logging captures for its lifetime. */
struct LoggingCaptures : olvex::ISpectrumCaptureFactory
{
    LoggingCaptures() { install (this); }
    ~LoggingCaptures() override { install (nullptr); }
    std::unique_ptr<olvex::IHeadphoneLoopbackCapture> createHeadphoneLoopbackCapture() override
    {
        return std::make_unique<LoggingCapture> (log);
    }
    juce::StringArray log;
};

/** A recording headset that also keeps what the page persists in the device's profile. */
struct PersistingHeadset : RecordingHeadset
{
    using RecordingHeadset::RecordingHeadset;

    juce::String getPersistedHearingProfile() const override { return profile; }
    void setPersistedHearingProfile (const juce::String& name) override
    {
        persisted.add ("profile " + name);
        profile = name;
    }
    float getPersistedHearingZone1() const override { return zone1; }
    float getPersistedHearingZone2() const override { return zone2; }
    void setPersistedHearingZones (float a, float b) override
    {
        persisted.add ("zones " + juce::String (a) + " " + juce::String (b));
        zone1 = a;
        zone2 = b;
    }
    int getPersistedHpEqLink() const override { return link; }
    void setPersistedHpEqLink (int v) override
    {
        persisted.add ("link " + juce::String (v));
        link = v;
    }
    juce::String getPersistedHearingPersonalizationSlots() const override { return slots; }
    void setPersistedHearingPersonalizationSlots (const juce::String& s) override
    {
        persisted.add ("slots " + s);
        slots = s;
    }

    juce::String profile, slots;
    float zone1 = 0.0f, zone2 = 0.0f;
    int link = -1;
    juce::StringArray persisted;
};

/** The editor on a persisting headset (or the host given), as a host holds it. */
struct EditorRig
{
    explicit EditorRig (HeadphoneEQHost host = HeadphoneEQHost::Headset, bool withDevice = true)
        : headset (std::make_shared<PersistingHeadset> (host))
    {
        if (withDevice)
            slot = headset;
    }

    /** Starts again with a new device of that host (or none), dropping the page. */
    void use (HeadphoneEQHost host, bool withDevice = true)
    {
        editor.reset();
        headset = std::make_shared<PersistingHeadset> (host);
        slot = withDevice ? std::shared_ptr<HeadsetParameterInterface> (headset) : nullptr;
    }

    /** Builds the page (after the test held what the device starts with). */
    HeadsetHeadphoneEQUI& make (int w = 1700, int h = 760)
    {
        editor = std::make_unique<HeadsetHeadphoneEQUI> (slot, &shared.lnf);
        editor->setSize (w, h);
        return *editor;
    }

    /** Builds the page and shows it, as a host does; the writes so far are dropped. */
    HeadsetHeadphoneEQUI& shown (int w = 1700, int h = 760)
    {
        auto& page = make (w, h);
        page.setVisible (false);
        page.setVisible (true);
        headset->writes.clear();
        headset->persisted.clear();
        return page;
    }

    std::vector<RecordingHeadset::Write> takeWrites() { return std::exchange (headset->writes, {}); }

    void holdBand (int side, int slotIndex, unsigned type, float gain, float hz, float q, unsigned enable = 1)
    {
        holdHeadphoneBand (*headset, side, slotIndex, enable, type, gain, hz, q);
    }

    /** Band fields as the device holds them. */
    struct Band
    {
        unsigned enable, type;
        float gain, hz, q;
        bool operator== (const Band&) const = default;
    };
    Band bandOn (int side, int slotIndex)
    {
        const auto base = (unsigned) headphoneEqId (side, slotIndex, HeadsetEqField::Enable);
        return { headset->values[base], headset->values[base + 1], headset->valueF (base + 2), headset->valueF (base + 3),
                 headset->valueF (base + 4) };
    }

    /** The toast showing on the page's top-level component, if any. */
    juce::String toastText()
    {
        auto* top = editor->getTopLevelComponent();
        for (auto* c : top->getChildren())
            if (auto* t = dynamic_cast<OlvexToast*> (c))
                return t->getText();
        return {};
    }
    void dismissToasts()
    {
        auto* top = editor->getTopLevelComponent();
        for (int i = top->getNumChildComponents(); --i >= 0;)
            if (auto* t = dynamic_cast<OlvexToast*> (top->getChildComponent (i)))
                delete t;
    }

    SharedLookAndFeel shared;
    std::shared_ptr<PersistingHeadset> headset;
    std::shared_ptr<HeadsetParameterInterface> slot;
    std::unique_ptr<HeadsetHeadphoneEQUI> editor;
};
} // namespace olvex::test
