/*
 * Puts a file reader through damaged versions of a sample it wrote. check() keeps the rest of the
 * watched folder in memory and then, for each case, restores that folder, puts the damaged file in
 * place, reads it under a Watchdog and judges the verdict, the memory used and the bytes left
 * behind. Hostile cases come first, then cuts, then random edits. The folder is wiped before each
 * case, so what one read leaves there cannot help or upset the next.
 */
#include "DamageHarness.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace olvex::test::damage
{

namespace
{
enum class Kind
{
    bytes,      // the damaged bytes as a regular file
    fifo,       // a FIFO in the file's place
    deviceLink, // a symbolic link to /dev/zero
    sparse      // the sample followed by a hole up to 2 GiB
};

struct Case
{
    juce::String label;
    Kind kind = Kind::bytes;
    juce::MemoryBlock bytes;
    // False for cuts and edits, since these can still leave a file the reader may take.
    bool mustRefuse = false;
};

int scaleFromEnvironment()
{
    const auto* text = std::getenv ("OLVEX_DAMAGE_SCALE");
    // A value that is not a number reads as 0, which jmax raises to 1.
    return text != nullptr ? juce::jmax (1, juce::String (text).getIntValue()) : 1;
}

// With no variable set the seed is fixed, so the same sample gets the same edits on each run.
juce::int64 seedFromEnvironment()
{
    const auto* text = std::getenv ("OLVEX_DAMAGE_SEED");
    return text != nullptr ? juce::String (text).getLargeIntValue() : 0x5eed0f11e5LL;
}

// The sanitizers keep freed memory aside (quarantine, shadow), so under them the process's peak
// grows with all it ever allocated, not with what a read holds: the limit is checked only without.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool memoryIsMeasured = false;
#else
constexpr bool memoryIsMeasured = true;
#endif

juce::int64 peakMemoryBytes()
{
    struct rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB. It is a high-water mark of the whole process and does not fall
    // when memory is freed, so a difference from the start covers the cases run so far, not one
    // alone.
    return (juce::int64) usage.ru_maxrss * 1024;
}

bool looksLikeXml (const juce::MemoryBlock& sample)
{
    const auto text = sample.toString().trimStart();
    return text.startsWithChar ('<');
}

/** Offset of the '>' ending the root's opening tag, or -1. */
int rootOpeningEnd (const juce::String& text)
{
    for (int at = text.indexOfChar ('<'); at >= 0; at = text.indexOfChar (at + 1, '<'))
    {
        // If a 21-character XML declaration comes first, its '<' at 0 is followed by '?' and
        // passed over, and the search goes on to the root's '<' at 21.
        const auto next = text[at + 1];
        if (next == '?' || next == '!')
            continue;
        return text.indexOfChar (at, '>');
    }
    return -1;
}

juce::MemoryBlock fromString (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::vector<Case> xmlCases (const juce::MemoryBlock& sample)
{
    std::vector<Case> cases;
    const auto text = sample.toString();
    const auto end = rootOpeningEnd (text);
    // A slash before the '>' makes the opening tag an empty element, so the old content now
    // follows the root. A root already closed this way is left out, as is a text without a root
    // (-1).
    if (end > 0 && text[end - 1] != '/')
        cases.push_back ({ "the root closed at once, the rest following it", Kind::bytes,
                           fromString (text.substring (0, end) + "/" + text.substring (end)), true });
    cases.push_back ({ "an element after the root", Kind::bytes, fromString (text.trimEnd() + "\r\n<stray a=\"1\"/>\r\n"), true });
    cases.push_back ({ "a closing tag after the root", Kind::bytes, fromString (text.trimEnd() + "</stray>"), true });
    cases.push_back ({ "text after the root", Kind::bytes, fromString (text.trimEnd() + " and more"), true });
    return cases;
}

juce::MemoryBlock edited (const juce::MemoryBlock& sample, juce::Random& random, juce::String& label)
{
    std::vector<juce::uint8> b (static_cast<const juce::uint8*> (sample.getData()),
                                static_cast<const juce::uint8*> (sample.getData()) + sample.getSize());
    // One to three edits. Later offsets count in the bytes as the earlier edits left them, so a
    // label reads from left to right.
    const int count = 1 + random.nextInt (3);
    // Drops can empty a very short sample, and nextInt needs a range of at least 1.
    for (int e = 0; e < count && ! b.empty(); ++e)
    {
        const auto at = (size_t) random.nextInt ((int) b.size());
        switch (random.nextInt (5))
        {
            case 0:
                b[at] = (juce::uint8) random.nextInt (256);
                label << " set " << (int) at;
                break;
            case 1:
                b[at] ^= (juce::uint8) (1 << random.nextInt (8));
                label << " flip " << (int) at;
                break;
            case 2:
                b.erase (b.begin() + (std::ptrdiff_t) at);
                label << " drop " << (int) at;
                break;
            case 3:
                b.insert (b.begin() + (std::ptrdiff_t) at, b[at]);
                label << " double " << (int) at;
                break;
            default:
            {
                // A run copied from elsewhere in the file, as a sync tool mixing two versions does.
                const auto from = (size_t) random.nextInt ((int) b.size());
                // The run must end inside the buffer at both places: with 100 bytes, from 10, at
                // 90 and a drawn length of 30, it is cut to 10. Both offsets are below the size,
                // so at least one byte is copied.
                const auto length = juce::jmin ((size_t) 1 + (size_t) random.nextInt (64), b.size() - juce::jmax (at, from));
                std::copy (b.begin() + (std::ptrdiff_t) from, b.begin() + (std::ptrdiff_t) (from + length), b.begin() + (std::ptrdiff_t) at);
                label << " copy " << (int) from << ">" << (int) at << "+" << (int) length;
                break;
            }
        }
    }
    return juce::MemoryBlock (b.data(), b.size());
}

/** Every regular file below the folder, by path relative to it. */
std::map<juce::String, juce::MemoryBlock> snapshot (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        const auto& file = entry.getFile();
        struct stat info {};
        // lstat looks at a link itself, so links and FIFOs are passed over instead of opened,
        // which could block. What is left out here is not put back by restore().
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > 64 * 1024 * 1024)
            continue;
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        files[file.getRelativePathFrom (folder)] = std::move (bytes);
    }
    return files;
}

void restore (const juce::File& folder, const std::map<juce::String, juce::MemoryBlock>& files)
{
    // Deletes everything below the folder, so it must be a scratch folder. This also removes
    // copies set aside in an earlier case, which keptSomewhere() could otherwise find.
    folder.deleteRecursively();
    folder.createDirectory();
    for (const auto& [path, bytes] : files)
    {
        const auto file = folder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }
}

void place (const juce::File& file, const Case& c)
{
    const auto path = file.getFullPathName().toRawUTF8();
    ::unlink (path);
    file.getParentDirectory().createDirectory();
    switch (c.kind)
    {
        case Kind::bytes:
            // JUCE deletes the file when given no bytes, so the cut at byte 0 leaves no file at
            // all.
            file.replaceWithData (c.bytes.getData(), c.bytes.getSize());
            break;
        case Kind::fifo:
            ::mkfifo (path, 0600);
            break;
        case Kind::deviceLink:
            ::symlink ("/dev/zero", path);
            break;
        case Kind::sparse:
        {
            file.replaceWithData (c.bytes.getData(), c.bytes.getSize());
            // Opened without O_TRUNC, so the sample stays at the start. ftruncate then extends the
            // file with a hole to 2147483648 bytes, one more than a signed 32-bit size can hold,
            // using hardly any disk.
            const int fd = ::open (path, O_WRONLY);
            if (fd >= 0)
            {
                (void) ::ftruncate (fd, (off_t) 2 * 1024 * 1024 * 1024);
                ::close (fd);
            }
            break;
        }
    }
}

bool holdsBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    struct stat info {};
    // Type and size are settled before the file is opened: reading a FIFO could block, and a file
    // of another size cannot match.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) || (size_t) info.st_size != bytes.getSize())
        return false;
    juce::MemoryBlock now;
    return file.loadFileAsData (now) && now == bytes;
}

bool keptSomewhere (const juce::File& folder, const juce::MemoryBlock& bytes)
{
    // Compares contents, not names, so the reader may name its copy as it likes. Hidden files are
    // searched too, and the file itself counts if it is unchanged.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        if (holdsBytes (entry.getFile(), bytes))
            return true;
    return false;
}

/** Aborts the run when a read does not end in time: a hang would otherwise stall the suite
    until its own time-out, without saying which case. */
class Watchdog
{
public:
    Watchdog (int limitMs, juce::String what)
        : thread ([this, limitMs, what] {
              std::unique_lock<std::mutex> lock (mutex);
              // The predicate is tested before the first wait, so a read that ends before this
              // thread gets going is noticed as well.
              if (! ended.wait_for (lock, std::chrono::milliseconds (limitMs), [this] { return done; }))
              {
                  std::fprintf (stderr, "DamagedFiles: the read did not end within %d ms: %s\n", limitMs, what.toRawUTF8());
                  std::fflush (stderr);
                  // A stuck read cannot be stopped from another thread, so the whole process ends
                  // here.
                  std::abort();
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            // Set under the lock, so the change cannot fall between the waiter's test and its
            // sleep and leave it waiting for the full limit.
            done = true;
        }
        ended.notify_all();
        // The thread uses this object's members, so it must end before they are destroyed.
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // Declared last: members are built in order, and the thread uses the three above as soon as it
    // starts.
    std::thread thread;
};
} // namespace

std::vector<int> spreadOffsets (int n, int budget)
{
    std::vector<int> offsets;
    if (n <= budget)
    {
        for (int i = 0; i < n; ++i)
            offsets.push_back (i);
    }
    else
    {
        // The first and last bytes, where headers and closing tags are, and an even spread between.
        const int ends = juce::jmin (32, budget / 4);
        for (int i = 0; i < ends; ++i)
        {
            offsets.push_back (i);
            offsets.push_back (n - 1 - i);
        }
        // For n 1000 and budget 200, ends is 32 and takes 64 offsets, leaving 136. These start at
        // 32 and step by 936/136, up to 961, just short of the last 32. As n exceeds the budget
        // the step is above 1, so no offset comes twice.
        const int spread = budget - 2 * ends;
        for (int i = 0; i < spread; ++i)
            offsets.push_back (ends + (int) ((juce::int64) (n - 2 * ends) * i / juce::jmax (1, spread)));
    }
    return offsets;
}

Verdict xmlVerdict (const juce::File& file, const olvex::xml::Limits& limits)
{
    using olvex::xml::Problem;
    const auto problem = olvex::xml::readDocument (file, limits).problem;
    return problem == Problem::none || problem == Problem::empty || problem == Problem::missing ? Verdict::read : Verdict::refused;
}

void check (const Reader& reader)
{
    // A failed ASSERT returns from check(), so without a usable sample no case runs.
    ASSERT_TRUE (reader.writeSample != nullptr && reader.read != nullptr);
    const auto file = reader.writeSample();
    juce::MemoryBlock sample;
    ASSERT_TRUE (file.existsAsFile() && file.loadFileAsData (sample) && sample.getSize() > 0) << file.getFullPathName();
    const auto folder = reader.watchedFolder == juce::File() ? file.getParentDirectory() : reader.watchedFolder;
    ASSERT_TRUE (file.isAChildOf (folder)) << "the watched folder holds the file";
    auto baseline = snapshot (folder);
    // The sample itself is left out, so after a restore only place() decides what stands at its
    // path.
    baseline.erase (file.getRelativePathFrom (folder));

    {
        Watchdog watchdog (reader.timeLimitMs, "the undamaged sample");
        // A reader that refuses whatever it gets would pass the hostile cases, so it must first
        // take a good file.
        ASSERT_EQ (reader.read (file), Verdict::read) << "the reader takes the sample it wrote";
    }

    const int scale = scaleFromEnvironment();
    std::vector<Case> hostile;
    if (looksLikeXml (sample))
        for (auto& c : xmlCases (sample))
            hostile.push_back (std::move (c));
    hostile.push_back ({ "a FIFO in its place", Kind::fifo, {}, true });
    hostile.push_back ({ "a link to /dev/zero in its place", Kind::deviceLink, {}, true });
    hostile.push_back ({ "the sample and a hole up to 2 GiB", Kind::sparse, sample, true });
    for (size_t i = 0; i < reader.hostile.size(); ++i)
        hostile.push_back ({ "the reader's hostile file " + juce::String ((int) i), Kind::bytes, reader.hostile[i], true });

    // Taken after the sample has been read and the hostile files built, so their memory is not
    // charged to the cases.
    const auto memoryAtStart = peakMemoryBytes();
    int cases = 0, refused = 0, failures = 0;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto run = [&] (const Case& c) {
        if (failures >= 10)
            return;   // enough to see what is wrong
        ++cases;
        restore (folder, baseline);
        place (file, c);

        Verdict verdict;
        {
            // The inner scope ends the watchdog with the read, so the checks below are not timed.
            Watchdog watchdog (reader.timeLimitMs, c.label);
            verdict = reader.read (file);
        }
        const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        // EXPECT returns nothing to test, but a failed one adds a part to the result. Comparing
        // the counts at the end tells whether this case failed, however many checks it broke.
        const auto partsBefore = result->total_part_count();

        if (memoryIsMeasured)
        {
            EXPECT_LE (peakMemoryBytes() - memoryAtStart, reader.memoryLimitBytes) << "memory grew past the limit: " << c.label;
        }
        if (c.mustRefuse)
        {
            EXPECT_EQ (verdict, Verdict::refused) << "a hostile file is refused: " << c.label;
        }

        if (verdict == Verdict::refused)
        {
            ++refused;
            // A FIFO, a link and the sparse file have no bytes compared, and an empty file has
            // none to lose. Under the rebuilt policy neither branch below applies.
            if (c.kind == Kind::bytes && c.bytes.getSize() > 0)
            {
                if (reader.whenRefused == WhenRefused::keptAside)
                {
                    EXPECT_TRUE (keptSomewhere (folder, c.bytes)) << "a refused file is kept byte for byte: " << c.label;
                }
                else if (reader.whenRefused == WhenRefused::leftInPlace)
                {
                    EXPECT_TRUE (holdsBytes (file, c.bytes)) << "a refused file stays as it was: " << c.label;
                }
            }
        }
        if (result->total_part_count() != partsBefore)
            ++failures;
    };

    // Made one at a time: a cache of some megabytes must not be held in hundreds of copies.
    for (const auto& c : hostile)
        run (c);
    for (const auto at : spreadOffsets ((int) sample.getSize(), reader.truncations * scale))
        run ({ "cut at byte " + juce::String (at) + " of " + juce::String ((int) sample.getSize()), Kind::bytes,
               juce::MemoryBlock (sample.getData(), (size_t) at), false });
    // One generator serves all the edits, so edit 7 can only be made again by making edits 0 to 6
    // first, from the same seed and sample.
    juce::Random random (seedFromEnvironment());
    for (int i = 0; i < reader.edits * scale; ++i)
    {
        juce::String label ("edit " + juce::String (i) + ":");
        // Must come before run(): edited() appends what it did to the label, which the case then
        // takes.
        auto bytes = edited (sample, random, label);
        run ({ label, Kind::bytes, std::move (bytes), false });
    }

    // Leave the scratch home as the sample left it, without a FIFO or a huge file behind.
    restore (folder, baseline);
    std::cout << "[ damage   ] " << file.getFileName() << ": " << cases << " cases, " << refused << " refused, in "
              << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - started) << " ms; peak memory +"
              << (peakMemoryBytes() - memoryAtStart) / 1024 << " KiB" << std::endl;
}

} // namespace olvex::test::damage
