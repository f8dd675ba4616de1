#pragma once

#include <JuceHeader.h>

namespace olvex::hearing
{
/** The hearing test's eleven frequencies in Hz: the test, its compensation and its chart share them. */
inline constexpr int testFrequencies[] = { 250, 500, 750, 1000, 1500, 2000, 3000, 4000, 6000, 8000, 10000 };

/** The range the headphone EQ's bands can take, in Hz: a threshold read from a file outside it
    makes no compensation band. */
inline constexpr int lowestAudibleHz = 20;
inline constexpr int highestAudibleHz = 20000;
} // namespace olvex::hearing

/** One ear's threshold at one test frequency, in dB on the test-level scale (higher: a louder
    tone was needed). */
struct HearingThreshold
{
    int frequencyHz = 0;
    float thresholdDb = 0.0f;

    bool operator== (const HearingThreshold&) const = default;
};

/** One boost band of an ear's compensation EQ. type: 0 peak, 5 low shelf, 6 high shelf (the
    headphone EQ's own filter codes). */
struct HearingCompensationBand
{
    float frequencyHz = 0.0f;
    float gainDb = 0.0f;
    float q = 0.0f;
    int type = 0;

    bool operator== (const HearingCompensationBand&) const = default;
};

/** One hearing-test result: the thresholds of both ears, the headphone curve in force, and the
    compensation derived from them. The compensation and the interaural delta are always a function
    of the thresholds and the curve: only recomputeCompensation() writes them, and loading a file
    recomputes them rather than trusting what it stores.

    Lives on this floor because the headphone EQ page reads saved profiles. Message thread. */
struct HearingAssessmentResults
{
    juce::Array<HearingThreshold> leftThresholds;
    juce::Array<HearingThreshold> rightThresholds;
    juce::Array<HearingCompensationBand> leftCompensation;
    juce::Array<HearingCompensationBand> rightCompensation;
    bool monoMode = false;
    juce::Time testDate;
    double testDurationMs = 0.0;
    juce::String headphoneName;
    juce::Array<float> headphoneCurveFreqHz;
    juce::Array<float> headphoneCurveErrorDb;
    float interauralMedianDeltaDb = 0.0f;

    /** Documents/OLVEX/BinauralPersonalization; not created. */
    static juce::File getDefaultSaveDirectory();

    /** The folder of one device's saved profiles, created with its parents when missing (failures
        ignored); an empty name gives the default folder itself, not created. */
    static juce::File getDeviceSaveDirectory (const juce::String& deviceName);

    juce::ValueTree toValueTree() const;

    /** Writes the file through a temporary beside it; false (the target as it was) on failure. */
    bool saveToFile (const juce::File& file) const;

    /** Reads a results file leniently: anything unusable gives an empty record, and a threshold
        outside the audible range is dropped. When `problem` is given it receives why nothing
        usable came of the file, or what was dropped from it; empty when the file read whole. */
    static HearingAssessmentResults loadFromFile (const juce::File& file, juce::String* problem = nullptr);

    /** Replaces both compensation lists and the interaural delta from the thresholds and curve. */
    void recomputeCompensation();

    /** Replaces the headphone curve that the next completed test takes into its result. */
    static void depositHeadphoneCompensation (const juce::Array<float>& freqHz, const juce::Array<float>& errorDb,
                                              const juce::String& name);

    /** Moves the pending headphone curve into this record's curve fields and leaves none pending. */
    void takePendingHeadphoneCompensation();

    bool operator== (const HearingAssessmentResults&) const = default;
};
