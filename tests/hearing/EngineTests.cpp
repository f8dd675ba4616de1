// The test engine driven by a scripted listener on the manual clock.
#include "HearingTestSupport.h"

#include <algorithm>
#include <set>

using namespace hearing_test;
using Engine = HearingAssessment;

namespace
{
std::vector<int> levelsOf (const std::vector<Presentation>& seen, int ear, int phase)
{
    std::vector<int> levels;
    for (const auto& p : seen)
        if (p.ear == ear && p.phase == phase)
            levels.push_back (p.level);
    return levels;
}

std::map<int, float> thresholdsOf (const juce::Array<HearingThreshold>& list)
{
    std::map<int, float> m;
    for (const auto& t : list)
        m[t.frequencyHz] = t.thresholdDb;
    return m;
}

class HearingEngine : public HearingTest
{
};
} // namespace

TEST_F (HearingEngine, AListenerWhoTapsAtEveryToneRunsTheWholeTest)
{
    auto engine = makeEngine ("OLVEX Headset");
    RecordingListener listener;
    engine->addListener (&listener);
    engine->addListener (&listener); // once only
    const auto start = clock.nowMs();
    engine->startTest();
    ASSERT_TRUE (engine->isRunning());

    clock.advance (999);
    EXPECT_FALSE (Access::awaiting (*engine)) << "the first tone comes 1000 ms after the start";
    clock.advance (1);
    EXPECT_TRUE (Access::awaiting (*engine));
    EXPECT_EQ (clock.nowMs() - start, 1000);
    clock.advance (300);
    engine->userHeardTone(); // the left ear's screening tone; the listener takes the rest

    const auto seen = runListener (*engine, clock, [] (const Presentation&) { return Answer { true, 300 }; });
    ASSERT_TRUE (engine->isFinished());
    ASSERT_FALSE (seen.empty());
    EXPECT_EQ (levelsOf (seen, 0, Engine::Baseline), (std::vector<int> { 0, -10, -20, -30, -40, -50, -60, -70 }));
    EXPECT_EQ (levelsOf (seen, 1, Engine::Baseline), (std::vector<int> { 0, -10, -20, -30, -40, -50, -60, -70 }));
    EXPECT_EQ (listener.screensPassed, (std::vector<bool> { true, false }));

    // Both screenings first, one tone each; then the left ear to its end, then the right.
    EXPECT_EQ (1 + seen.size(), 2u + 2 * (8 + 11 * 3)) << "every staircase from -60: heard at -60, -70 and -75";
    EXPECT_EQ (seen[0].ear, 1);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ (seen[i].ear, i < 1 + 41 ? 0 : 1) << i;
    std::map<int, std::vector<int>> leftLadders;
    for (const auto& p : seen)
        if (p.ear == 0 && p.phase == Engine::Staircase)
            leftLadders[p.frequency].push_back (p.level);
    ASSERT_EQ (leftLadders.size(), 11u);
    for (const auto& [frequency, levels] : leftLadders)
        EXPECT_EQ (levels, (std::vector<int> { -60, -70, -75 })) << frequency;

    // Statuses and progress along the way.
    EXPECT_EQ (listener.statuses[0], "Checking Left ear...");
    EXPECT_EQ (listener.statuses[1], "Checking Right ear...");
    EXPECT_EQ (listener.statuses[2], "Finding baseline for Left ear...");
    EXPECT_TRUE (listener.statuses.contains ("Calibrating Left ear... tap when you hear tones"));
    EXPECT_EQ (listener.statuses[listener.statuses.size() - 1], "Calibrating Right ear... tap when you hear tones");
    ASSERT_EQ (listener.progress.size(), 1 + seen.size());
    EXPECT_EQ (listener.progress[0].left, 0.0f);
    EXPECT_FLOAT_EQ (listener.progress[3].left, 0.01f + 0.012f) << "baseline at -10";
    EXPECT_FLOAT_EQ (listener.progress[3].right, 0.01f) << "the right ear's baseline at 0";
    const auto& last = listener.progress.back();
    EXPECT_EQ (last.left, 1.0f);
    EXPECT_FLOAT_EQ (last.right, 0.1f + 0.9f * 32.0f / 44.0f);
    EXPECT_FLOAT_EQ (last.overall, (last.left + last.right) * 0.5f);

    // The result, reported once and written as the last result.
    ASSERT_EQ (listener.completed.size(), 1u);
    const auto& result = listener.completed[0];
    EXPECT_EQ (result.leftThresholds.size(), 11);
    EXPECT_EQ (result.rightThresholds.size(), 11);
    for (const auto& t : result.leftThresholds)
        EXPECT_EQ (t.thresholdDb, -75.0f) << "heard at -75 records -75";
    EXPECT_FALSE (result.monoMode);
    EXPECT_EQ (result.testDate, clock.now());
    EXPECT_EQ (result.testDurationMs, (double) (clock.nowMs() - start));
    const auto file = HearingAssessmentResults::getDefaultSaveDirectory().getChildFile ("BinauralPersonalization.xml");
    EXPECT_EQ (HearingAssessmentResults::loadFromFile (file), result);
    EXPECT_EQ (engine->getResults(), result);

    // The last tone plays out before the audio path goes.
    EXPECT_NE (Access::active (*engine), nullptr);
    clock.advance (700);
    EXPECT_EQ (Access::active (*engine), nullptr);
    EXPECT_EQ (casim::ioProcCount (speakersId), 0u);
}

TEST_F (HearingEngine, TapsCountInsideTheWindowAndInTheScreeningGap)
{
    auto engine = makeEngine ("OLVEX Mic");
    RecordingListener listener;
    engine->addListener (&listener);
    engine->startTest();

    // A tap in the gap before a screening tone counts for it.
    clock.advance (500);
    engine->userHeardTone();
    clock.advance (500);
    EXPECT_EQ (listener.screensPassed, (std::vector<bool> { true }));
    EXPECT_FALSE (Access::awaiting (*engine)) << "the right ear's screening tone is next";

    // Right ear heard; then the left baseline: a tap in its gap is ignored, so its tone, unanswered,
    // comes again (the silent repeat) and ends the baseline.
    auto seen = runListener (*engine, clock, [] (const Presentation&) { return Answer { true, 300 }; }, 1);
    ASSERT_EQ (seen.size(), 1u);
    ASSERT_EQ (Access::phase (*engine, 0), Engine::Baseline);
    engine->userHeardTone();
    seen = runListener (*engine, clock, [] (const Presentation&) { return Answer { false }; }, 2);
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[0].level, 0);
    EXPECT_EQ (seen[1].id, seen[0].id) << "the gap's tap did not count";

    // Taps 100 ms after the onset are heard but not timely: the staircases move, the recent list
    // (and so the fast descent) does not.
    seen = runListener (*engine, clock, [] (const Presentation&) { return Answer { true, 100 }; }, 29);
    std::map<int, std::vector<int>> ladders;
    for (const auto& p : seen)
        if (p.phase == Engine::Staircase && p.ear == 0)
            ladders[p.frequency].push_back (p.level);
    ASSERT_EQ (ladders.size(), 10u) << "250 Hz is left out for a Mic";
    const std::vector<int> ladder { -25, -35, -45 };
    for (const auto& [frequency, levels] : ladders)
        EXPECT_EQ (levels, std::vector<int> (ladder.begin(), ladder.begin() + (long) levels.size())) << frequency;
    EXPECT_FLOAT_EQ (listener.progress.back().left, 0.1f + 0.9f * 29.0f / 40.0f) << "trials over 4 x 10 staircases";
}

TEST_F (HearingEngine, TimelyTapsAtManyFrequenciesDescendFast)
{
    auto engine = makeEngine ("OLVEX Headset");
    engine->startTest();
    // Screening heard, baseline missed: every staircase starts at -25. Timely taps at the first
    // pass's tones lower the staircases not yet presented, 10 dB per five recent frequencies.
    const auto seen = runListener (*engine, clock, [] (const Presentation& p) { return Answer { p.phase != Engine::Baseline, 300 }; }, 30);
    std::vector<int> firstPass;
    for (const auto& p : seen)
        if (p.phase == Engine::Staircase && p.ear == 0 && firstPass.size() < 11)
            firstPass.push_back (p.level);
    ASSERT_EQ (firstPass.size(), 11u);
    const auto at25 = std::count (firstPass.begin(), firstPass.end(), -25);
    EXPECT_TRUE (at25 == 4 || at25 == 5) << "the screening's tap is the first recent frequency";
    EXPECT_TRUE (std::is_sorted (firstPass.rbegin(), firstPass.rend()));
    EXPECT_EQ (std::count (firstPass.begin(), firstPass.end(), -35), 5);
    EXPECT_EQ (firstPass.back(), -45);
}

TEST_F (HearingEngine, StaircasesEndByTheirRulesAndLimits)
{
    // Left ear: baseline missed at 0, so staircases start at -25; 1000 Hz hears -25, misses -35,
    // hears -30 (threshold -35); 2000 Hz misses -25, hears -20 and -30 (threshold -27.5). Right ear:
    // baseline heard at 0 and missed at -10, so staircases start at +10; 1000 Hz is missed there.
    std::map<int, std::vector<bool>> leftScript { { 1000, { true, false, true } }, { 2000, { false, true, true } } };
    std::map<int, int> asked;
    auto engine = makeEngine ("OLVEX Headset");
    engine->startTest();
    const auto seen = runListener (*engine, clock,
                                   [&] (const Presentation& p)
                                   {
                                       if (p.phase == Engine::Screening)
                                           return Answer { true, 300 };
                                       if (p.phase == Engine::Baseline)
                                           return Answer { p.ear == 1 && p.level == 0, 300 };
                                       if (p.ear == 0 && leftScript.count (p.frequency))
                                           return Answer { leftScript[p.frequency][(size_t) asked[p.frequency]++], 100 };
                                       return Answer { ! (p.ear == 1 && p.frequency == 1000), 100 };
                                   });
    ASSERT_TRUE (engine->isFinished());
    const auto left = thresholdsOf (engine->getResults().leftThresholds);
    const auto right = thresholdsOf (engine->getResults().rightThresholds);
    EXPECT_EQ (left.at (1000), -35.0f);
    EXPECT_EQ (left.at (2000), -27.5f);
    EXPECT_EQ (left.at (4000), -45.0f) << "heard at -25 and -35 and -45";
    EXPECT_EQ (right.at (1000), 10.0f) << "missed at +10 records +10 at once";
    EXPECT_EQ (right.at (250), -10.0f) << "heard +10, 0, -10";

    // A missed tone outside the screening is presented twice, 1800 to 2500 ms apart.
    int repeats = 0;
    for (size_t i = 1; i < seen.size(); ++i)
        if (seen[i].id == seen[i - 1].id)
        {
            ++repeats;
            EXPECT_GE (seen[i].atMs - seen[i - 1].atMs, 1140 + 1800);
            EXPECT_LE (seen[i].atMs - seen[i - 1].atMs, 1240 + 2500);
        }
    EXPECT_EQ (repeats, 5) << "the baselines' last tones, left 1000 Hz at -35 and 2000 Hz at -25, right 1000 Hz at +10";
}

TEST_F (HearingEngine, AnEarThatFailsItsScreeningClimbsFirst)
{
    auto engine = makeEngine ("OLVEX Mic");
    RecordingListener listener;
    engine->addListener (&listener);
    engine->startTest();
    const auto seen = runListener (*engine, clock, [] (const Presentation& p) { return Answer { p.ear == 0, 300 }; });
    ASSERT_TRUE (engine->isFinished());

    // Left screening, right screening twice (no repeat there), then the right ear's climb: each
    // climb tone twice (the silent repeat), 1000, 500 and 2000 Hz at 0, +5, +10.
    ASSERT_GT (seen.size(), 3u + 18u);
    EXPECT_EQ (seen[0].ear, 0);
    EXPECT_EQ (seen[1].ear, 1);
    EXPECT_EQ (seen[2].ear, 1);
    EXPECT_NE (seen[1].id, seen[2].id);
    std::vector<std::pair<int, int>> climb;
    for (size_t i = 3; i < 21; i += 2)
    {
        EXPECT_EQ (seen[i].phase, Engine::Climb);
        EXPECT_EQ (seen[i].ear, 1);
        EXPECT_EQ (seen[i + 1].id, seen[i].id);
        climb.emplace_back (seen[i].frequency, seen[i].level);
    }
    EXPECT_EQ (climb, (std::vector<std::pair<int, int>> { { 1000, 0 }, { 1000, 5 }, { 1000, 10 }, { 500, 0 }, { 500, 5 }, { 500, 10 },
                                                           { 2000, 0 }, { 2000, 5 }, { 2000, 10 } }));
    EXPECT_EQ (listener.statuses[3], "Calibrating Right ear...");
    EXPECT_EQ (listener.progress[3].right, 0.01f);
    for (size_t i = 21; i < seen.size(); ++i)
        EXPECT_EQ (seen[i].ear, 0) << "then the left ear's baseline and staircases";
    EXPECT_TRUE (engine->getResults().monoMode);
    EXPECT_TRUE (engine->getResults().rightThresholds.isEmpty());
    EXPECT_EQ (engine->getResults().leftThresholds.size(), 10);
}

TEST_F (HearingEngine, UnequalEarsGiveMonoFromFifteenDecibels)
{
    struct Case
    {
        float rightLevel;
        bool mono;
    };
    for (const auto c : { Case { -45.0f, true }, Case { -44.9f, false }, Case { -15.0f, true }, Case { -15.1f, false } })
    {
        auto engine = makeEngine ("OLVEX Headset");
        engine->startTest();
        Access::completeWith (*engine, { { 1000, -20.0f }, { 2000, -40.0f } }, { { 1000, c.rightLevel + 10.0f }, { 4000, c.rightLevel - 10.0f } });
        EXPECT_EQ (engine->getResults().monoMode, c.mono) << c.rightLevel;
        engine->stopTest();
    }
}

TEST_F (HearingEngine, ARestartReportsNoCompletionAndAStopProducesNothing)
{
    auto engine = makeEngine ("OLVEX Headset");
    RecordingListener listener;
    engine->addListener (&listener);
    engine->startTest();
    runListener (*engine, clock, [] (const Presentation&) { return Answer { true, 300 }; }, 20);
    ASSERT_EQ (Access::phase (*engine, 0), Engine::Staircase);

    engine->startTest();
    EXPECT_EQ (Access::phase (*engine, 0), Engine::Screening);
    EXPECT_EQ (listener.statuses[listener.statuses.size() - 1], "Checking Left ear...");
    const auto seen = runListener (*engine, clock, [] (const Presentation&) { return Answer { true, 300 }; }, 3);
    ASSERT_FALSE (seen.empty());
    EXPECT_EQ (seen[0].atMs, 1000) << "the first tone of the new test";
    EXPECT_TRUE (listener.completed.empty());

    engine->stopTest();
    EXPECT_FALSE (engine->isRunning());
    EXPECT_EQ (Access::active (*engine), nullptr);
    clock.advance (60'000);
    EXPECT_TRUE (listener.completed.empty());
    EXPECT_FALSE (HearingAssessmentResults::getDefaultSaveDirectory().getChildFile ("BinauralPersonalization.xml").exists());
    engine->userHeardTone(); // ignored
    engine->removeListener (&listener);
}

TEST_F (HearingEngine, AnOutputThatCannotOpenSaysSo)
{
    casim::removeDevice ("speakers-uid");
    casim::removeDevice (makersDevice ("OLVEX Mic", ProductId::mic).uid);
    auto engine = makeEngine ("OLVEX Mic");
    RecordingListener listener;
    engine->addListener (&listener);
    engine->startTest();
    EXPECT_FALSE (engine->isRunning());
    EXPECT_EQ (listener.statuses, juce::StringArray (HearingAssessment::outputUnavailableText));
    EXPECT_TRUE (listener.progress.empty());
    clock.advance (5000);
    EXPECT_FALSE (Access::awaiting (*engine));
    engine->stopTest();
    EXPECT_EQ (Access::active (*engine), nullptr);
}
