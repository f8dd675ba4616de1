// What the soak runs check: a known tone received at a delay, compared sample by sample, each slip
// of the delay counted as dropped or repeated samples, silence where the tone was due as late ones,
// samples no delay explains as wrong ones (the tone going on later after as long a gap of either
// came late: nothing of it repeated).
// A path through an audio server that converts formats may round: a tolerance far below the
// difference of neighbouring samples keeps a slip of one sample visible.
#pragma once

#include <CoreAudioSim/Simulation.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace olvex::test::soak
{

struct Findings
{
    uint64_t checked = 0, dropped = 0, repeated = 0, silent = 0, wrong = 0, slips = 0;
    // Since the tone was last heard at its delay: silent and wrong samples (a gap, maybe on from
    // an earlier chunk).
    uint64_t gapSilent = 0, gapWrong = 0;
};

/** Where the tone went on after a slip of its delay, or after a gap at the same delay. */
struct Event
{
    enum class Kind
    {
        slip,
        gap
    };
    Kind kind;
    long at;                                    // the chunk's frame where the tone went on
    uint64_t silentBefore = 0, wrongBefore = 0; // the gap just before it
    long from = 0, to = 0;                      // slip: the delays before and after
    uint64_t dropped = 0, repeated = 0;         // slip
};

class ToneCheck
{
public:
    /** search: how far a slip of the delay is looked for. */
    ToneCheck (casim::Signal signal, double sampleRate, long searchFrames = 4096, float toleranceOfSample = 0.0f)
        : tone (signal), rate (sampleRate), search (searchFrames), tolerance (toleranceOfSample)
    {
    }

    /** The delay of the path (below maxDelay; 0: four times the search), from the first frame of a
        chunk where the tone is heard; that frame in `from`. Samples of channel[i] are at sample time
        start + i. */
    std::optional<long> findDelay (const std::vector<float>& channel, double start, size_t& from, long maxDelay = 0) const
    {
        if (maxDelay <= 0)
            maxDelay = 4 * search;
        for (from = 0; from < channel.size() && channel[from] == 0.0f; ++from)
        {
        }
        for (long delay = 0; delay < maxDelay; ++delay)
            if (matchesFrom (channel, start, from, delay, 256))
                return delay;
        return std::nullopt;
    }

    /** The delay nearest to `around` (within radius) at which the chunk, from its first frame heard
        on, is the tone: a delay found afresh after a jump, not one a period of the tone away. */
    std::optional<long> findDelayNear (const std::vector<float>& channel, double start, size_t& from, long around, long radius) const
    {
        for (from = 0; from < channel.size() && channel[from] == 0.0f; ++from)
        {
        }
        for (long distance = 0; distance <= radius; ++distance)
            for (long delay : { around - distance, around + distance })
                if (delay >= 0 && matchesFrom (channel, start, from, delay, 256))
                    return delay;
        return std::nullopt;
    }

    /** Compares a chunk of both channels with the tone at the expected delay and follows any slip;
        events, when given, get every slip and every gap of at least eventFrames. */
    void check (const std::vector<float>& left, const std::vector<float>& right, double start, long& delay, Findings& findings,
                size_t from = 0, std::vector<Event>* events = nullptr, uint64_t eventFrames = 64) const
    {
        // No slip explained a wrong sample: don't search again until the tone is back, or for a
        // while (a sample between two stretches may fit neither).
        bool lost = false;
        size_t lostAt = 0, wrongRun = 0;
        for (size_t i = from; i < left.size() && i < right.size(); ++i)
        {
            if (lost && i - lostAt >= kSearchAgainAfter)
                lost = false;
            ++findings.checked;
            const float expected = tone.sampleAt (start + (double) i - (double) delay, rate);
            if (near (left[i], expected) && near (right[i], expected))
            {
                if (events != nullptr && findings.gapSilent + findings.gapWrong >= eventFrames)
                    events->push_back ({ Event::Kind::gap, (long) i, findings.gapSilent, findings.gapWrong });
                lost = false;
                findings.gapSilent = findings.gapWrong = wrongRun = 0;
                continue;
            }
            if (left[i] == 0.0f && right[i] == 0.0f)
            {
                ++findings.silent; // a cycle came too late to carry it
                ++findings.gapSilent;
                wrongRun = 0;
                continue;
            }
            // A slip: the tone goes on at another delay (later: repeated samples; earlier: dropped ones).
            std::optional<long> slipped;
            for (long shift = 1; shift <= search && ! slipped && ! lost; ++shift)
                for (long candidate : { delay + shift, delay - shift })
                    if (candidate >= 0 && matchesFrom (left, start, i, candidate, 64))
                    {
                        slipped = candidate;
                        break;
                    }
            if (slipped)
            {
                // After a stretch no slip explained, the tone may have gone on at the new delay
                // well before the search looked again: those samples were right, not wrong.
                size_t began = i;
                while (wrongRun > 0 && matchesFrom (left, start, began - 1, *slipped, 1) && matchesFrom (right, start, began - 1, *slipped, 1))
                    --began, --wrongRun, --findings.gapWrong, --findings.wrong;
                // The tone going on later after as long a gap (silence, or samples no delay
                // explains) was not heard twice: it came late, and its gap is counted already.
                ++findings.slips;
                Event slip { Event::Kind::slip, (long) began, findings.gapSilent, findings.gapWrong, delay, *slipped };
                const auto shift = (uint64_t) std::labs (*slipped - delay);
                if (*slipped > delay)
                    findings.repeated += slip.repeated = shift - std::min (shift, findings.gapSilent + findings.gapWrong);
                else
                    findings.dropped += slip.dropped = shift;
                if (events != nullptr)
                    events->push_back (slip);
                delay = *slipped;
                findings.gapSilent = findings.gapWrong = wrongRun = 0;
            }
            else
            {
                ++findings.wrong;
                ++findings.gapWrong;
                ++wrongRun;
                if (! lost)
                    lostAt = i;
                lost = true;
            }
        }
    }

private:
    static constexpr size_t kSearchAgainAfter = 4096;

    bool matchesFrom (const std::vector<float>& channel, double start, size_t i, long delay, size_t run) const
    {
        for (size_t k = i; k < std::min (channel.size(), i + run); ++k)
            if (! near (channel[k], tone.sampleAt (start + (double) k - (double) delay, rate)))
                return false;
        return true;
    }

    bool near (float a, float b) const { return a == b || std::fabs (a - b) <= tolerance; }

    const casim::Signal tone;
    const double rate;
    const long search;
    const float tolerance;
};

} // namespace olvex::test::soak
