#pragma once

#include "HeadphoneTestSupport.h"

#include "common/HearingAssessmentResults.h"

#include <JuceHeader.h>
#include <initializer_list>
#include <vector>

namespace olvex::test
{
/** A recording headset that also keeps the persisted hearing values and records the hearing
    test's hooks, as the profile tree and the device do. */
struct PersistingHeadset : RecordingHeadset
{
    using RecordingHeadset::RecordingHeadset;

    juce::String getPersistedHearingProfile() const override { return profile; }
    void setPersistedHearingProfile (const juce::String& p) override
    {
        profile = p;
        ++profileWrites;
    }
    float getPersistedHearingZone1() const override { return zone1; }
    float getPersistedHearingZone2() const override { return zone2; }
    void setPersistedHearingZones (float a, float b) override
    {
        zone1 = a;
        zone2 = b;
        ++zoneWrites;
    }
    juce::String getPersistedHearingPersonalizationSlots() const override { return slots; }
    void setPersistedHearingPersonalizationSlots (const juce::String& s) override { slots = s; }
    void muteMicForHearingTest (bool m) override { mutes.push_back (m); }
    void pinHeadphoneLevelForHearingTest (bool p) override { pins.push_back (p); }

    juce::String profile, slots;
    float zone1 = 0.0f, zone2 = 0.0f;
    int profileWrites = 0, zoneWrites = 0;
    std::vector<bool> mutes, pins;
};

/** A hearing results file whose compensation is the bands asked for: each band is a threshold
    4 x gain above a median of 0 at its own frequency, which the compensation keeps as a bell of
    that gain (gains above 0 and at most 6 dB, whole-Hz frequencies off the test's table). */
struct ResultsFileBuilder
{
    ResultsFileBuilder& left (int hz, float gainDb) { return add (results.leftThresholds, hz, gainDb); }
    ResultsFileBuilder& right (int hz, float gainDb) { return add (results.rightThresholds, hz, gainDb); }
    ResultsFileBuilder& mono()
    {
        results.monoMode = true;
        return *this;
    }
    ResultsFileBuilder& thresholds (bool isLeft, std::initializer_list<HearingThreshold> t)
    {
        for (const auto& threshold : t)
            (isLeft ? results.leftThresholds : results.rightThresholds).add (threshold);
        return *this;
    }
    /** Every right threshold this much higher: the interaural median delta becomes -dB. */
    ResultsFileBuilder& shiftRight (float dB)
    {
        rightShiftDb = dB;
        return *this;
    }

    /** Saved as Documents/OLVEX/BinauralPersonalization/<folder>/<name>. */
    juce::File save (const juce::String& name, const juce::String& folder = "OLVEX Headset")
    {
        auto r = results;
        for (auto* ear : { &r.leftThresholds, &r.rightThresholds })
        {
            int boosts = 0;
            for (const auto& t : *ear)
                boosts += t.thresholdDb > 0.0f ? 1 : 0;
            for (int i = 0; i <= boosts; ++i)
                ear->add ({ 19000 + i, 0.0f }); // the median stays 0: more plain thresholds than boosts
        }
        for (auto& t : r.rightThresholds)
            t.thresholdDb += rightShiftDb;
        const auto file = HearingAssessmentResults::getDefaultSaveDirectory().getChildFile (folder).getChildFile (name);
        r.saveToFile (file);
        return file;
    }

    ResultsFileBuilder& add (juce::Array<HearingThreshold>& ear, int hz, float gainDb)
    {
        ear.add ({ hz, 4.0f * gainDb });
        return *this;
    }

    HearingAssessmentResults results;
    float rightShiftDb = 0.0f;
};
} // namespace olvex::test
