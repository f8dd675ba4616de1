#pragma once

#include "EditorTestSupport.h"

#include "common/HearingAssessmentResults.h"

#include <JuceHeader.h>
#include <initializer_list>
#include <vector>

namespace olvex::test
{
/** A persisting headset that also records the hearing test's hooks. */
struct HearingTestHeadset : PersistingHeadset
{
    using PersistingHeadset::PersistingHeadset;

    void muteMicForHearingTest (bool m) override { mutes.push_back (m); }
    void pinHeadphoneLevelForHearingTest (bool p) override { pins.push_back (p); }

    /** How many persisted writes of that kind ("profile", "zones", "slots") were made. */
    int writesOf (const juce::String& kind) const
    {
        int n = 0;
        for (const auto& entry : persisted)
            n += entry.upToFirstOccurrenceOf (" ", false, false) == kind ? 1 : 0;
        return n;
    }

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
