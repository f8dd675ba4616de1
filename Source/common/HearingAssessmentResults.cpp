/*
 * Turns hearing-test records into XML and back, and passes a headphone curve from one place to the
 * next completed test. Saving goes from the record through a value tree to an atomic file write.
 * Loading checks the document and its root element, copies the thresholds and curve with unusable
 * numbers replaced by 0, then derives the compensation again. The pending curve sits in file-level
 * variables shared by the whole process, with no lock, so deposit and take belong on the same
 * thread.
 */
#include "common/HearingAssessmentResults.h"
#include "common/XmlFiles.h"

#include <cmath>

namespace
{
// The headphone curve the setup wizard hands to the next completed test.
juce::Array<float> s_pendingCompFreqHz;
// The frequencies, errors and name belong together: a deposit replaces all three and a take clears
// all three.
juce::Array<float> s_pendingCompErrorDb;
juce::String s_pendingCompName;

// These names are the file format. Writer and reader share them, so renaming one makes the
// matching values in files already saved read as missing.
const juce::Identifier rootTag ("HearingAssessmentResults");
const juce::Identifier curveTag ("HeadphoneCurve");
const juce::Identifier pointTag ("Point");
const juce::Identifier leftThresholdsTag ("LeftThresholds");
const juce::Identifier rightThresholdsTag ("RightThresholds");
const juce::Identifier thresholdTag ("Threshold");
const juce::Identifier leftCompensationTag ("LeftCompensation");
const juce::Identifier rightCompensationTag ("RightCompensation");
const juce::Identifier bandTag ("Band");

const juce::Identifier monoModeKey ("monoMode");
const juce::Identifier testDateKey ("testDate");
const juce::Identifier testDurationKey ("testDurationMs");
const juce::Identifier deltaKey ("interauralMedianDeltaDb");
const juce::Identifier headphoneNameKey ("headphoneName");
const juce::Identifier frequencyKey ("frequencyHz");
const juce::Identifier errorKey ("errorDb");
const juce::Identifier thresholdKey ("thresholdDb");
const juce::Identifier gainKey ("gainDb");
const juce::Identifier qKey ("q");
const juce::Identifier typeKey ("type");

/** A number read from a file's text; text that is no finite number counts as missing (0), so no
    NaN or infinity reaches a band or a device. */
double finiteNumber (const juce::ValueTree& tree, const juce::Identifier& key)
{
    if (! tree.hasProperty (key))
        return 0.0;
    const double value = tree[key];
    return std::isfinite (value) ? value : 0.0;
}

float finiteFloat (const juce::ValueTree& tree, const juce::Identifier& key)
{
    // A finite double can still be too large for a float: 1e300 passes the first check, becomes
    // infinity here and is turned into 0 by the second.
    const auto value = (float) finiteNumber (tree, key);
    return std::isfinite (value) ? value : 0.0f;
}

juce::ValueTree thresholdsTree (const juce::Identifier& tag, const juce::Array<HearingThreshold>& thresholds)
{
    juce::ValueTree tree (tag);
    for (const auto& t : thresholds)
        tree.appendChild (juce::ValueTree (thresholdTag, { { frequencyKey, t.frequencyHz }, { thresholdKey, t.thresholdDb } }), nullptr);
    return tree;
}

juce::ValueTree bandsTree (const juce::Identifier& tag, const juce::Array<HearingCompensationBand>& bands)
{
    juce::ValueTree tree (tag);
    for (const auto& b : bands)
        tree.appendChild (juce::ValueTree (bandTag, { { frequencyKey, b.frequencyHz }, { gainKey, b.gainDb }, { qKey, b.q }, { typeKey, b.type } }),
                          nullptr);
    return tree;
}

/** Returns how many entries were dropped for a frequency outside the audible range. */
int readThresholds (const juce::ValueTree& list, juce::Array<HearingThreshold>& into)
{
    int dropped = 0;
    for (const auto& child : list) // any element name counts
    {
        // An entry without a usable frequency reads as 0 Hz and so counts as dropped. The range is
        // checked on the double, before the cast to int, so a huge number never reaches the cast;
        // 250.7 is kept as 250.
        const auto frequency = finiteNumber (child, frequencyKey);
        if (frequency < olvex::hearing::lowestAudibleHz || frequency > olvex::hearing::highestAudibleHz)
            ++dropped;
        else
            into.add ({ (int) frequency, finiteFloat (child, thresholdKey) });
    }
    return dropped;
}
} // namespace

juce::File HearingAssessmentResults::getDefaultSaveDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("OLVEX").getChildFile ("BinauralPersonalization");
}

juce::File HearingAssessmentResults::getDeviceSaveDirectory (const juce::String& deviceName)
{
    const auto base = getDefaultSaveDirectory();
    // Leaves before the folder is created, so an empty name has no effect on the disk.
    if (deviceName.isEmpty())
        return base;
    const auto folder = base.getChildFile (deviceName);
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder;
}

// The compensation bands and the interaural delta are written as well, although loadFromFile()
// reads neither and works them out afresh.
juce::ValueTree HearingAssessmentResults::toValueTree() const
{
    juce::ValueTree root (rootTag,
                          { { monoModeKey, monoMode },
                            { testDateKey, testDate.toISO8601 (true) },
                            { testDurationKey, testDurationMs },
                            { deltaKey, interauralMedianDeltaDb },
                            { headphoneNameKey, headphoneName } });

    juce::ValueTree curve (curveTag);
    // Only complete pairs are written: three frequencies with two errors give two points.
    const int points = juce::jmin (headphoneCurveFreqHz.size(), headphoneCurveErrorDb.size());
    for (int i = 0; i < points; ++i)
        curve.appendChild (juce::ValueTree (pointTag, { { frequencyKey, headphoneCurveFreqHz[i] }, { errorKey, headphoneCurveErrorDb[i] } }),
                           nullptr);
    root.appendChild (curve, nullptr);
    root.appendChild (thresholdsTree (leftThresholdsTag, leftThresholds), nullptr);
    root.appendChild (thresholdsTree (rightThresholdsTag, rightThresholds), nullptr);
    root.appendChild (bandsTree (leftCompensationTag, leftCompensation), nullptr);
    root.appendChild (bandsTree (rightCompensationTag, rightCompensation), nullptr);
    return root;
}

bool HearingAssessmentResults::saveToFile (const juce::File& file) const
{
    // An unset file is refused before any folder is created.
    if (file == juce::File())
        return false;
    file.getParentDirectory().createDirectory();
    const auto xml = toValueTree().createXml();
    // The result of creating the folder is not looked at; if the folder could not be made, the
    // write is what decides the return value.
    return xml != nullptr && olvex::xml::writeAtomically (*xml, file);
}

HearingAssessmentResults HearingAssessmentResults::loadFromFile (const juce::File& file, juce::String* problem)
{
    HearingAssessmentResults results;
    const auto report = [problem] (const juce::String& why) {
        if (problem != nullptr)
            *problem = why;
    };
    // Clears the caller's text first, so a message left from an earlier load cannot be taken for
    // this one. Later reports replace it.
    report ({});
    if (file == juce::File())
        return results;
    const auto document = olvex::xml::readDocument (file);
    if (! document)
    {
        report (olvex::xml::describe (document.problem) + (document.detail.isNotEmpty() ? " (" + document.detail + ")" : juce::String()));
        return results;
    }

    // A well-formed document with another root element is reported and yields an empty record;
    // none of its values are copied.
    const auto root = juce::ValueTree::fromXml (*document.element);
    if (! root.hasType (rootTag))
        report ("no hearing results: its root element is <" + root.getType().toString() + ">");
    else
    {
        results.monoMode = root[monoModeKey];
        results.testDurationMs = finiteNumber (root, testDurationKey);
        results.headphoneName = root[headphoneNameKey].toString();
        // Without a date in the file the record keeps its default Time.
        if (const auto date = root[testDateKey].toString(); date.isNotEmpty())
            results.testDate = juce::Time::fromISO8601 (date);

        // A missing curve element gives an invalid tree with no children, so the loop does not run
        // and the curve stays empty.
        for (const auto& point : root.getChildWithName (curveTag))
        {
            // Both arrays grow by one for each point, even when a number is unusable and reads as
            // 0, so the same index keeps naming the same point in both.
            results.headphoneCurveFreqHz.add (finiteFloat (point, frequencyKey));
            results.headphoneCurveErrorDb.add (finiteFloat (point, errorKey));
        }
        // The count covers both ears together. A missing list adds no thresholds and no drops.
        const auto dropped = readThresholds (root.getChildWithName (leftThresholdsTag), results.leftThresholds)
                             + readThresholds (root.getChildWithName (rightThresholdsTag), results.rightThresholds);
        // The message tells an empty file from one whose entries were all out of range: "holds no
        // thresholds" against "holds no thresholds within 20..20000 Hz". If some survive, the
        // other branch reports, for example, "2 thresholds outside 20..20000 Hz dropped".
        if (results.leftThresholds.isEmpty() && results.rightThresholds.isEmpty())
            report ("holds no thresholds" + (dropped > 0 ? " within " + juce::String (olvex::hearing::lowestAudibleHz) + ".."
                                                               + juce::String (olvex::hearing::highestAudibleHz) + " Hz"
                                                         : juce::String()));
        else if (dropped > 0)
            report (juce::String (dropped) + (dropped == 1 ? " threshold" : " thresholds") + " outside "
                    + juce::String (olvex::hearing::lowestAudibleHz) + ".."
                    + juce::String (olvex::hearing::highestAudibleHz) + " Hz dropped");
    }
    // Has to come after the thresholds and curve are filled in, because both lists and the delta
    // are computed from them.
    results.recomputeCompensation();
    return results;
}

// A second deposit before the next take overwrites the first; curves do not queue up.
void HearingAssessmentResults::depositHeadphoneCompensation (const juce::Array<float>& freqHz, const juce::Array<float>& errorDb,
                                                             const juce::String& name)
{
    s_pendingCompFreqHz = freqHz;
    s_pendingCompErrorDb = errorDb;
    s_pendingCompName = name;
}

// With nothing pending, this empties the record's own curve and name. It does not touch the
// compensation, which matches the new curve only after the next recomputeCompensation().
void HearingAssessmentResults::takePendingHeadphoneCompensation()
{
    headphoneCurveFreqHz = s_pendingCompFreqHz;
    headphoneCurveErrorDb = s_pendingCompErrorDb;
    headphoneName = s_pendingCompName;
    s_pendingCompFreqHz.clear();
    s_pendingCompErrorDb.clear();
    s_pendingCompName.clear();
}
