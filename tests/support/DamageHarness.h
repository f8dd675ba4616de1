#pragma once

#include "common/XmlFiles.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

/** Damages a file the program wrote in the ways a crash, a full disk, a sync tool or a careless
    edit do, and hands each damaged version to the program's reader of that file:

    - truncation at every offset (spread over the file when it is longer than the budget);
    - seeded random edits (bytes changed, dropped, doubled, runs copied from elsewhere);
    - hostile files: a FIFO in the file's place, a link to /dev/zero, a sparse file of 2 GiB that
      starts with the sample, the reader's own (huge length fields and the like) and, for XML,
      text after the root element (the root closed early, a stray element or closing tag).

    For every case it checks that the read ends within a time limit (a read that hangs aborts the
    run, naming the case), that the process's peak memory grows by no more than a limit, that a
    hostile file is refused, and that a refused file is not lost: its bytes stay, byte for byte,
    in the file itself or in a copy under the watched folder, as the reader's policy says.

    Each reader is registered once, in its own suite, with a valid sample it writes itself:

        OLVEX_DAMAGE_READER (AssignmentsFile)
        {
            damage::Reader r;
            r.writeSample = [] { ...write with the program's writer...; return file; };
            r.read = [] (const juce::File& f) { ...read as the program does...; return verdict; };
            return r;
        }

    The budget is small by default (a few seconds per reader); OLVEX_DAMAGE_SCALE multiplies
    the number of cases and OLVEX_DAMAGE_SEED changes the edits, for a longer soak. */
namespace olvex::test::damage
{

enum class Verdict
{
    read,      // the reader took the file's content
    refused    // the reader found it unreadable and went on without it
};

/** What must become of a file the reader refused. */
enum class WhenRefused
{
    keptAside,     // its bytes stay in the file or in a copy under the watched folder
    leftInPlace,   // the file stays as it was
    rebuilt        // a cache: nothing of it need be kept
};

struct Reader
{
    /** Writes a valid file with the program's own writer, in the test's scratch home, and
        returns it. Called once, before the cases. */
    std::function<juce::File()> writeSample;

    /** Reads the file as the program does, with the program's handling of an unreadable one. */
    std::function<Verdict (const juce::File&)> read;

    WhenRefused whenRefused = WhenRefused::keptAside;

    /** Where copies may be kept and what each case restores first; the file's folder when empty. */
    juce::File watchedFolder;

    /** The reader's own hostile files, each of which it must refuse. */
    std::vector<juce::MemoryBlock> hostile;

    int truncations = 200;
    int edits = 160;
    int timeLimitMs = 10'000;
    juce::int64 memoryLimitBytes = 192 * 1024 * 1024;
};

/** What the shared reading helper makes of an XML file, asked before the reader runs (which may
    move or rewrite it): read when whole, empty or missing (no data), refused otherwise. */
Verdict xmlVerdict (const juce::File& file, const olvex::xml::Limits& limits = {});

/** Offsets into n bytes to try, at most about budget of them: every one of a short file, else the
    first and last bytes (where headers and closing tags are) and an even spread between. */
std::vector<int> spreadOffsets (int n, int budget);

/** Runs every case over the reader; failures are reported as test failures naming the case. */
void check (const Reader& reader);

} // namespace olvex::test::damage

/** Registers a reader: defines the test DamagedFiles.<Name>, which runs the harness over the
    Reader that the body following the macro returns. */
#define OLVEX_DAMAGE_READER(Name)                                                   \
    static ::olvex::test::damage::Reader olvexDamageReader_##Name();                \
    TEST (DamagedFiles, Name) { ::olvex::test::damage::check (olvexDamageReader_##Name()); } \
    static ::olvex::test::damage::Reader olvexDamageReader_##Name()
