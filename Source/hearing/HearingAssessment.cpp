/*
 * Runs a hearing test that plays tones to one ear at a time and turns taps and misses into a
 * threshold per frequency. Each ear moves through phases: screening, a climb if that failed, a
 * baseline, then staircases. Timers drive the loop: advanceToNextTone() picks the tone, present()
 * hands it over and opens the response window, and a tap or the window's end reaches
 * applyResponse(), which updates the phase and advances again. When both ears are done, complete()
 * saves and reports the results while a last timer closes the audio path.
 */
#include "hearing/HearingAssessment.h"
#include "hearing/HeadphoneVolume.h"

#include <os/log.h>

#include <cmath>
#include <optional>

using olvex::hearing::OutputDeviceManager;

namespace
{
constexpr int maximumLevelDb = 10;
constexpr int minimumLevelDb = -75;
// Lies far outside the range of clampLevel(), so it cannot be mistaken for a level that was
// played.
constexpr int unknownLevelDb = -999;
// The time after an onset during which a tone counts as still sounding; the next tone and the
// teardown wait for it.
constexpr int presentationMs = 640;
constexpr int screeningGapMs = 1000;
constexpr int repinIntervalMs = 250;

int clampLevel (int level)
{
    return juce::jlimit (minimumLevelDb, maximumLevelDb, level);
}

const char* earName (int ear)
{
    return ear == 0 ? "Left" : "Right";
}

bool withinReaction (double ms)
{
    return ms >= 120.0 && ms <= 650.0;
}

/** Releases a warm device still held when the framework shuts down, before its own teardown,
    rather than in a static destructor after it. */
class WarmDeviceRelease final : public juce::DeletedAtShutdown
{
public:
    ~WarmDeviceRelease() override
    {
        HearingAssessment::releaseWarmDevice();
        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (WarmDeviceRelease)
};

JUCE_IMPLEMENT_SINGLETON (WarmDeviceRelease)
} // namespace

std::unique_ptr<OutputDeviceManager> HearingAssessment::s_warmDevice;

void HearingAssessment::storeWarmDevice (std::unique_ptr<OutputDeviceManager> device)
{
    // A device stored earlier is destroyed by the move. Asking for the singleton afterwards
    // creates the object that releases the device at shutdown.
    s_warmDevice = std::move (device);
    WarmDeviceRelease::getInstance();
}

void HearingAssessment::releaseWarmDevice()
{
    s_warmDevice.reset();
}

// The low 32 bits of the clock seed the generator, so the same reading gives the same order of
// tones and gaps.
HearingAssessment::HearingAssessment() : rng ((std::mt19937::result_type) (olvex::Clock::get().now().toMilliseconds() & 0xffffffff))
{
}

HearingAssessment::~HearingAssessment()
{
    stopTest();
}

void HearingAssessment::addListener (Listener* listener)
{
    listeners.add (listener);
}

void HearingAssessment::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

double HearingAssessment::nowMs() const
{
    return (double) olvex::Clock::get().nowMs();
}

float HearingAssessment::uniform()
{
    // Scales 32 random bits to 0..1. The largest draws round up to exactly 1.0 as a float, so the
    // upper end is included.
    return (float) rng() * 0x1p-32f;
}

void HearingAssessment::startTimer (int timerId, int intervalMs)
{
    // Timer ids count from 1, the array from 0.
    timers[timerId - 1].startTimer (intervalMs);
}

void HearingAssessment::stopTimer (int timerId)
{
    timers[timerId - 1].stopTimer();
}

//==============================================================================
void HearingAssessment::startTest()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTest();

    // Everything is reset before the audio path opens, so nothing of an earlier test shows even
    // when opening fails.
    running = finished = false;
    currentEar = 0;
    currentFrequencyHz = 1000;
    currentLevelDb = 0;
    phase = { Screening, Screening };
    screenPassed = { false, false };
    screenMisses = { 0, 0 };
    climbIndex = climbLevelDb = climbMisses = 0;
    staircases = {};
    thresholds = {};
    baseline = {};
    awaitingResponse = pendingPress = false;
    onsetMs = 0.0;
    monoMode = false;
    presentationId = windowId = 0;
    retryUsed = false;
    recentHeard = {};
    results = {};

    // On failure the active manager stays set although running is false, so the next stopTest()
    // still tears the path down.
    if (! openAudioPath())
    {
        listeners.call (&Listener::hearingTestStatusChanged, juce::String (outputUnavailableText));
        return;
    }
    // A hold in force is kept: pinning again would save the pinned value as the volume to give
    // back.
    if (! volumeHold.isHeld())
        pinHeadphoneLevel();
    attachToneSource();

    running = true;
    testStartMs = nowMs();
    currentEar = 0;
    currentFrequencyHz = 1000;
    currentLevelDb = 0;
    advanceToNextTone();
}

void HearingAssessment::stopTest()
{
    JUCE_ASSERT_MESSAGE_THREAD
    running = false;
    // The active manager, not running, tells whether a path is open: after complete() the test no
    // longer runs, yet the path stays until the teardown timer. Stopping in that time closes it
    // early.
    if (activeDeviceManager == nullptr)
        return;
    stopTimer (presentTimer);
    stopTimer (responseTimer);
    stopTimer (teardownTimer);
    awaitingResponse = false;
    tearDownAudioPath();
}

//==============================================================================
bool HearingAssessment::openAudioPath()
{
    // A warm device is used as it stands, without looking for the headphone output again.
    if (s_warmDevice != nullptr)
    {
        activeDeviceManager = s_warmDevice.get();
        return true;
    }
    activeDeviceManager = &deviceManager;
    if (deviceManager.initialise (0, 2).isNotEmpty())
        return false;
    if (const auto name = findTargetHeadphoneOutputName (deviceManager.getOutputDeviceNames()); name.isNotEmpty())
        deviceManager.setOutputDevice (name); // on failure the tones go wherever the manager then plays
    return true;
}

void HearingAssessment::attachToneSource()
{
    // Set before any tone is rendered, since present() renders at this rate. The source also goes
    // to the player before the player goes to the device, so the first cycle already finds it.
    toneSource.setSampleRate (activeDeviceManager->isOpen() && activeDeviceManager->getSampleRate() > 0.0
                                  ? activeDeviceManager->getSampleRate()
                                  : 48000.0);
    player.setSource (&toneSource);
    activeDeviceManager->addAudioCallback (&player);
}

void HearingAssessment::tearDownAudioPath()
{
    // The tones are silenced and detached before the volume is given back, so none is heard at the
    // restored level.
    toneSource.silence();
    activeDeviceManager->removeAudioCallback (&player);
    player.setSource (nullptr);
    restoreHeadphoneLevel();
    // The assessment's own manager is closed but can be opened again, while a warm device is
    // destroyed and so serves one test. The pointer is cleared afterwards because it would
    // otherwise point at the destroyed manager.
    if (activeDeviceManager == &deviceManager)
        deviceManager.closeAudioDevice();
    else if (activeDeviceManager == s_warmDevice.get())
        releaseWarmDevice();
    activeDeviceManager = nullptr;
}

//==============================================================================
juce::String HearingAssessment::findTargetHeadphoneOutputName (const juce::StringArray& names) const
{
    // A name has to contain both parts, in either case. Without a prefix "Headphones (OLVEX
    // Headset)" matches; the first match in the list wins.
    const juce::String target = targetPrefix.isNotEmpty() ? targetPrefix : juce::String ("OLVEX Headset");
    for (const auto& name : names)
        if (name.containsIgnoreCase ("Headphones") && name.containsIgnoreCase (target))
            return name;
    return {};
}

void HearingAssessment::pinHeadphoneLevel()
{
    const auto name = findTargetHeadphoneOutputName (activeDeviceManager->getOutputDeviceNames());
    if (name.isEmpty())
    {
        os_log (OS_LOG_DEFAULT, "HearingAssessment: no headphone output to pin for prefix=%{public}s", targetPrefix.toRawUTF8());
        return;
    }
    const auto outcome = volumeHold.hold (name, targetPrefix.isEmpty() ? 0.5f : 1.0f);
    if (outcome == olvex::hearing::OutputVolumeHold::Outcome::unresolved)
        os_log (OS_LOG_DEFAULT, "HearingAssessment: failed to resolve Core Audio device for %{public}s", name.toRawUTF8());
    // Without a hold the test still runs, at the volume the output has, and no repin timer is
    // started.
    if (outcome != olvex::hearing::OutputVolumeHold::Outcome::held)
        return;
    startTimer (repinTimer, repinIntervalMs);
    os_log (OS_LOG_DEFAULT, "HearingAssessment: pinned %{public}s to %.2f (saved %.2f)", name.toRawUTF8(), (double) volumeHold.getValue(),
            (double) volumeHold.getSavedVolume());
}

void HearingAssessment::repinHeadphoneLevel() { volumeHold.reassert(); }

void HearingAssessment::restoreHeadphoneLevel()
{
    if (! volumeHold.isHeld())
        return;
    stopTimer (repinTimer);
    volumeHold.release();
}

//==============================================================================
void HearingAssessment::timerCallback (int timerId)
{
    switch (timerId)
    {
        case presentTimer: present(); break;
        case responseTimer: endResponseWindow(); break;
        case repinTimer: repinHeadphoneLevel(); break;
        case teardownTimer:
            stopTimer (teardownTimer);
            if (activeDeviceManager != nullptr)
                tearDownAudioPath();
            break;
        default: break;
    }
}

void HearingAssessment::present()
{
    stopTimer (presentTimer);
    if (! running)
        return;
    toneSource.handOff (TonePlaybackSource::renderPresentation (currentEar, currentFrequencyHz, currentLevelDb, toneSource.getSampleRate()));
    // Reaction times count from this hand-off.
    onsetMs = nowMs();
    awaitingResponse = true;
    // Ties the window to this tone: advanceToNextTone() raises presentationId, so a window that
    // ends late is ignored.
    windowId = presentationId;
    // The window lasts 1140 to 1240 ms at random.
    startTimer (responseTimer, 1140 + (int) (rng() % 101));
    // A tap made in the gap before a screening tone is credited to this tone. Its reaction time is
    // close to zero, below the 120 ms minimum, so it does not count towards a fast descent.
    if (pendingPress)
    {
        pendingPress = false;
        userHeardTone();
    }
}

void HearingAssessment::endResponseWindow()
{
    stopTimer (responseTimer);
    if (! running || windowId != presentationId || ! awaitingResponse)
        return;
    awaitingResponse = false;
    if (retryUsed || phase[(size_t) currentEar] == Screening)
    {
        applyResponse (false);
        return;
    }
    // Outside the screening a tone counts as missed only after a silent repeat.
    retryUsed = true;
    stopTimer (presentTimer);
    // Squaring the draw favours short waits: 0.5 gives 1800 + 175 = 1975 ms. The tone is not
    // chosen anew, so present() repeats the same frequency and level.
    const float u = uniform();
    startTimer (presentTimer, 1800 + (int) std::floor (700.0f * u * u));
}

void HearingAssessment::userHeardTone()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (finished || ! running)
        return;
    if (awaitingResponse)
    {
        // Cleared first, so a second tap in the same window is not counted as another answer.
        awaitingResponse = false;
        stopTimer (responseTimer);
        // The pips start 0, 240 and 480 ms after the onset. A tap at 700 ms is too late for the
        // first but 460 ms after the second, so it counts as quick. The fast descent goes before
        // applyResponse(), which moves on to another frequency.
        const double t = nowMs() - onsetMs;
        // Between 120 and 650 ms after the onset of any of the three pips.
        if (withinReaction (t) || withinReaction (t - 240.0) || withinReaction (t - 480.0))
            applyFastDescent();
        applyResponse (true);
    }
    else if (phase[(size_t) currentEar] == Screening)
    {
        // Remembered until the next tone starts. In the other phases a tap outside the window has
        // no effect.
        pendingPress = true;
    }
}

// Lowers an ear's open staircases together when quick taps keep coming across frequencies. It
// needs five recorded taps, the last five covering at least four frequencies: 500, 1000, 2000,
// 1000, 4000 qualifies. An ear gets at most three such descents.
void HearingAssessment::applyFastDescent()
{
    auto& recent = recentHeard[(size_t) currentEar];
    recent.frequencies.add (currentFrequencyHz);
    while (recent.frequencies.size() > 10)
        recent.frequencies.remove (0);
    if (recent.frequencies.size() < 5 || recent.fastDescents > 2)
        return;
    juce::Array<int> lastFive;
    for (int i = recent.frequencies.size() - 5; i < recent.frequencies.size(); ++i)
        lastFive.addIfNotAlreadyThere (recent.frequencies[i]);
    if (lastFive.size() < 4)
        return;
    // The floor of -65 before the step keeps the result at -75 or above; from -25 it goes to -35.
    recent.fastLevelDb = std::max (recent.fastLevelDb, -65) - 10;
    ++recent.fastDescents;
    // Staircases are only ever lowered here, and finished ones keep their threshold.
    for (auto& [frequency, staircase] : staircases[(size_t) currentEar])
        if (! staircase.done && staircase.levelDb > recent.fastLevelDb)
            staircase.levelDb = recent.fastLevelDb;
    // The next descent needs five new quick taps.
    recent.frequencies.clear();
}

//==============================================================================
void HearingAssessment::applyResponse (bool heard)
{
    if (finished || ! running)
        return;
    switch (phase[(size_t) currentEar])
    {
        case Screening: applyScreeningResponse (heard); break;
        case Climb: applyClimbResponse (heard); break;
        case Baseline: applyBaselineResponse (heard); break;
        case Staircase: applyStaircaseResponse (heard); break;
        default: break;
    }
    // The handlers above only change the state; the next tone is chosen from it here.
    advanceToNextTone();
}

void HearingAssessment::applyScreeningResponse (bool heard)
{
    const auto ear = (size_t) currentEar;
    // One tone heard passes the ear, a second miss fails it. Done means no more than screened at
    // this point: once both ears have it, their phases are set anew for the main test.
    if (heard)
    {
        listeners.call (&Listener::hearingScreenPassed, currentEar == 0);
        screenPassed[ear] = true;
        phase[ear] = Done;
    }
    else if (++screenMisses[ear] >= 2)
    {
        screenPassed[ear] = false;
        phase[ear] = Done;
    }

    if (phase[0] != Done || phase[1] != Done)
        return;
    // Both ears screened: the main test, an ear that failed its screening climbing first.
    phase[0] = screenPassed[0] ? Baseline : Climb;
    phase[1] = screenPassed[1] ? Baseline : Climb;
    // The left ear goes first unless it alone passed, so a failed ear is climbed before a passed
    // one is measured.
    const int nextEar = (screenPassed[0] && ! screenPassed[1]) ? 1 : 0;
    if (nextEar != currentEar)
    {
        lastFrequencyHz = -1;
        frequencyQueue.clear();
    }
    currentEar = nextEar;
    if (phase[0] == Climb || phase[1] == Climb)
        climbIndex = climbLevelDb = climbMisses = 0;
}

// Looks for any tone the ear hears. Each frequency is tried at 0, 5 and 10 dB before the next one;
// the first tone heard leads to the baseline. When every frequency is missed, the ear ends without
// thresholds and the result is mono.
void HearingAssessment::applyClimbResponse (bool heard)
{
    const auto ear = (size_t) currentEar;
    if (heard)
    {
        phase[ear] = Baseline;
        return;
    }
    if (climbLevelDb <= 5)
    {
        climbLevelDb += 5;
        return;
    }
    ++climbMisses;
    if (++climbIndex >= (int) std::size (kClimbFreqs))
    {
        monoMode = true;
        phase[ear] = Done;
        return;
    }
    climbLevelDb = 0;
}

// Goes down in steps of 10 dB while tones are heard at -65 or above. A miss, or a tone heard below
// -65, ends the descent, and the last level heard sets where the staircases start.
void HearingAssessment::applyBaselineResponse (bool heard)
{
    auto& base = baseline[(size_t) currentEar];
    if (heard)
    {
        base.lastHeardDb = currentLevelDb;
        if (currentLevelDb >= -65)
        {
            base.levelDb -= 10;
            return;
        }
    }
    phase[(size_t) currentEar] = Staircase;
}

void HearingAssessment::applyStaircaseResponse (bool heard)
{
    auto& ladder = staircases[(size_t) currentEar];
    const auto found = ladder.find (currentFrequencyHz);
    if (found == ladder.end() || found->second.done)
        return;
    auto& s = found->second;
    const int level = currentLevelDb;
    // The level falls by 10 after a tone heard and rises by 5 after a miss. Whatever the answers,
    // the third trial settles the frequency, so none takes more than three.
    ++s.trials;
    if (heard)
    {
        s.lastHeardDb = level;
        s.levelDb = clampLevel (level - 10);
    }
    else
    {
        s.lastMissedDb = level;
        s.levelDb = clampLevel (level + 5);
    }

    std::optional<float> threshold;
    const int h = s.lastHeardDb, m = s.lastMissedDb;
    // At either end of the range there is no further step to take, so the answer there settles it
    // at once.
    if (heard && level <= minimumLevelDb)
        threshold = (float) minimumLevelDb;
    else if (! heard && level >= maximumLevelDb)
        threshold = (float) maximumLevelDb;
    else if (h == unknownLevelDb)
    {
        // Three tones in a row have to be missed, or below all heard, before a frequency ends with
        // one kind of answer: heard at -25, -35 and -45, it ends at -45. Missed at -30, heard at
        // -25 and then at -35, it ends halfway between -35 and -30, at -32.5.
        if (s.trials >= 3)
            threshold = (float) m;
    }
    else if (m == unknownLevelDb)
    {
        if (s.trials >= 3)
            threshold = (float) h;
    }
    else if (h < m)
        threshold = (float) (h + m) / 2.0f;
    else if (h == m)
        threshold = (float) h;
    else if (s.trials >= 3)
        threshold = (float) m;

    if (threshold)
    {
        s.done = true;
        thresholds[(size_t) currentEar][currentFrequencyHz] = *threshold;
    }
}

void HearingAssessment::startStaircases (int ear)
{
    // Starts 10 dB above the last baseline tone heard, so -50 gives -40; with none heard it starts
    // at -25.
    const int start = baseline[(size_t) ear].lastHeardDb != unknownLevelDb ? baseline[(size_t) ear].lastHeardDb + 10 : -25;
    for (size_t i = skipLowestTestFrequency ? 1 : 0; i < std::size (kTestFrequencies); ++i)
    {
        StaircaseState s;
        s.levelDb = start;
        staircases[(size_t) ear][kTestFrequencies[i]] = s;
    }
}

// Takes the next frequency from a shuffled queue that holds each unfinished one once, so a pass
// visits them all before any comes up again. Returns false once every staircase of the ear is
// finished.
bool HearingAssessment::chooseStaircaseFrequency (int ear)
{
    std::map<int, int> pending; // frequency to clamped level, ascending
    for (const auto& [frequency, s] : staircases[(size_t) ear])
        if (! s.done)
            pending[frequency] = clampLevel (s.levelDb);
    if (pending.empty())
        return false;

    frequencyQueue.removeIf ([&pending] (int f) { return pending.count (f) == 0; });
    if (frequencyQueue.isEmpty())
    {
        for (const auto& entry : pending)
            frequencyQueue.add (entry.first);
        const int n = frequencyQueue.size();
        // Swapping each place with a random one at or before it makes every order equally likely.
        if (n >= 2)
            for (int i = n - 1; i >= 1; --i)
                frequencyQueue.swap (i, std::uniform_int_distribution<int> (0, i) (rng));
        // No frequency opens a pass right after it closed the previous one.
        if (n > 1 && frequencyQueue.getFirst() == lastFrequencyHz)
            frequencyQueue.swap (0, n - 1);
    }
    currentFrequencyHz = lastFrequencyHz = frequencyQueue.removeAndReturn (0);
    currentLevelDb = pending[currentFrequencyHz];
    return true;
}

void HearingAssessment::switchEar()
{
    currentEar = 1 - currentEar;
    // The queue and the last frequency belong to the ear being left, and the climb counters are
    // shared by both ears, so they start afresh.
    lastFrequencyHz = -1;
    frequencyQueue.clear();
    if (phase[(size_t) currentEar] == Climb)
        climbIndex = climbLevelDb = climbMisses = 0;
}

//==============================================================================
void HearingAssessment::advanceToNextTone()
{
    stopTimer (presentTimer);
    stopTimer (responseTimer);
    awaitingResponse = pendingPress = false;
    // A response window still open for the previous tone no longer matches after this.
    ++presentationId;
    retryUsed = false;

    // A round that only changes the phase or the ear goes on to another; the loop ends with a tone
    // chosen or the test complete.
    for (bool chosen = false; ! chosen;)
    {
        const auto ear = (size_t) currentEar;
        switch (phase[ear])
        {
            case Screening:
                currentFrequencyHz = 1000;
                currentLevelDb = 0;
                chosen = true;
                break;
            case Climb:
                currentFrequencyHz = kClimbFreqs[climbIndex];
                currentLevelDb = climbLevelDb;
                chosen = true;
                break;
            case Baseline:
                currentFrequencyHz = 1000;
                currentLevelDb = baseline[ear].levelDb;
                chosen = true;
                break;
            case Staircase:
                // Filled on the first visit, when the baseline they start from is known.
                if (staircases[ear].empty())
                    startStaircases (currentEar);
                if (chooseStaircaseFrequency (currentEar))
                    chosen = true;
                else
                    phase[ear] = Done;
                break;
            default:
                if (phase[1 - ear] == Done)
                {
                    complete();
                    return;
                }
                switchEar();
                break;
        }
    }

    const float left = progressOf (0), right = progressOf (1);
    listeners.call (&Listener::hearingTestProgressChanged, left, right, (left + right) * 0.5f);
    listeners.call (&Listener::hearingTestStatusChanged, statusText());

    int gap = screeningGapMs;
    // Outside the screening the gap is random, so tones cannot be foreseen: 850 to 3000 ms,
    // leaning to the short end. A draw of 0.5 gives 850 + 537 = 1387 ms.
    if (phase[(size_t) currentEar] != Screening)
    {
        const float u = uniform();
        gap = 850 + (int) std::floor (2150.0f * u * u);
    }
    startTimer (presentTimer, gap + remainderOfLastToneMs());
}

// What is left of the last tone, so that gaps count from its end: 400 ms after the onset it is
// 240. Before the first tone it is 0.
int HearingAssessment::remainderOfLastToneMs() const
{
    if (onsetMs <= 0.0)
        return 0;
    const auto elapsed = (juce::int64) (nowMs() - onsetMs);
    return elapsed <= presentationMs ? presentationMs - (int) elapsed : 0;
}

float HearingAssessment::progressOf (int ear) const
{
    const auto e = (size_t) ear;
    switch (phase[e])
    {
        case Screening: return 0.0f;
        case Climb: return 0.01f;
        // A level of -40 gives 0.01 + 0.012 * 4 = 0.058; the cap keeps the baseline below the 0.1
        // at which staircases begin.
        case Baseline: return juce::jlimit (0.01f, 0.085f, 0.01f + 0.012f * (float) std::max (0, baseline[e].levelDb / -10));
        case Staircase:
        {
            if (staircases[e].empty())
                return 0.1f;
            int trials = 0;
            for (const auto& entry : staircases[e])
                trials += entry.second.trials;
            const int n = skipLowestTestFrequency ? 10 : 11;
            // Counts trials against four per frequency: 20 trials over 10 frequencies give 0.1 +
            // 0.9 * 20 / 40 = 0.55.
            return juce::jlimit (0.1f, 1.0f, 0.1f + 0.9f * (float) trials / (float) (4 * n));
        }
        default:
        {
            // Done also marks an ear that is merely screened, so it shows as full only when the
            // other ear is past screening and climb.
            const int other = phase[1 - e];
            return (other == Baseline || other == Staircase || other == Done) ? 1.0f : 0.01f;
        }
    }
}

juce::String HearingAssessment::statusText() const
{
    const juce::String ear (earName (currentEar));
    switch (phase[(size_t) currentEar])
    {
        case Screening: return "Checking " + ear + " ear...";
        case Climb: return "Calibrating " + ear + " ear...";
        case Baseline: return "Finding baseline for " + ear + " ear...";
        case Staircase: return "Calibrating " + ear + " ear... tap when you hear tones";
        default: return {};
    }
}

void HearingAssessment::complete()
{
    // From here on taps and late timer calls return without effect.
    running = false;
    finished = true;
    stopTimer (presentTimer);
    stopTimer (responseTimer);
    awaitingResponse = false;
    // The last tone plays to its end before the audio path goes.
    startTimer (teardownTimer, 40 + remainderOfLastToneMs());

    auto mean = [] (const std::map<int, float>& values)
    {
        double sum = 0.0;
        for (const auto& entry : values)
            sum += entry.second;
        return sum / (double) values.size();
    };
    // The empty checks come before the means, which divide by the number of thresholds. Means of
    // -40 and -25 differ by 15 dB, just enough to make the result mono.
    if (! monoMode && ! thresholds[0].empty() && ! thresholds[1].empty() && std::abs (mean (thresholds[0]) - mean (thresholds[1])) >= 15.0)
        monoMode = true;

    results = {};
    results.monoMode = monoMode;
    results.testDate = olvex::Clock::get().now();
    results.testDurationMs = nowMs() - testStartMs;
    for (const auto& [frequency, db] : thresholds[0])
        results.leftThresholds.add ({ frequency, db });
    for (const auto& [frequency, db] : thresholds[1])
        results.rightThresholds.add ({ frequency, db });
    results.takePendingHeadphoneCompensation();
    results.recomputeCompensation();
    // The results still reach the listeners; only the next start lacks them.
    if (! results.saveToFile (HearingAssessmentResults::getDefaultSaveDirectory().getChildFile ("BinauralPersonalization.xml")))
        os_log (OS_LOG_DEFAULT, "HearingAssessment: the latest results were not saved");

    // Told last, after the save was tried and with the test already marked as finished.
    listeners.call (&Listener::hearingTestCompleted, results);
}
