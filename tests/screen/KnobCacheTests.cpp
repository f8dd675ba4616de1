// The knob image cache: built once per theme and written as its file, loaded at the next start,
// rebuilt when the file is damaged.
#include "RendererTestSupport.h"
#include "screen/SharedKnobImageCaches.h"
#include "support/ComponentImages.h"
#include "support/DamageHarness.h"
#include "support/WriteFaultHarness.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace olvex;
using namespace olvex::test;

namespace
{
// A whole build takes about a minute of one core (54 s on two cores alone): the limit only
// catches a build that never ends, even on a small machine running other tests beside it.
constexpr int buildLimitMs = 600'000;

/** The file's records: each length as little-endian bytes and its data; exact when they fill
    the file up to the checksum of them all, which holds. */
std::vector<juce::MemoryBlock> recordsOf (const juce::File& file, bool& exact)
{
    juce::MemoryBlock all;
    file.loadFileAsData (all);
    std::vector<juce::MemoryBlock> records;
    exact = false;
    // Without this check the subtraction below would wrap to a huge size for a file shorter than
    // the checksum. The early return leaves exact false.
    if (all.getSize() < KnobImageCache::checksumBytes)
        return records;
    const auto end = all.getSize() - KnobImageCache::checksumBytes;
    size_t at = 0;
    const auto* b = static_cast<const uint8_t*> (all.getData());
    // Goes on only while a whole four-byte length fits before the checksum; stray bytes at the end
    // leave the position short of the end, and exact false.
    while (at + 4 <= end)
    {
        // The lowest byte comes first: 34 12 00 00 in hex gives 0x1234, or 4660. The top byte is
        // widened to unsigned before its shift, since a value of 0x80 or more moved up by 24 bits
        // does not fit a signed int.
        const auto length = (size_t) (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t) b[at + 3] << 24));
        at += 4;
        if (at + length > end)
            break;
        // Copies the bytes, so the records outlive the block the file was read into.
        records.emplace_back (b + at, length);
        at += length;
    }
    KnobImageCache::Checksum sum;
    // The sum covers the lengths as well as the data, everything before the checksum, which is
    // stored as a little-endian 64-bit number.
    exact = at == end && sum.add (b, end) == juce::ByteOrder::littleEndianInt64 (b + end);
    return records;
}

// True says only that building has ended within the limit, not that the images can be used; tests
// that need them check areKnobImagesReady themselves.
bool buildFinished (RendererRig& r)
{
    return runMessageLoopUntil ([&] { return ! r.renderer->isBuildingKnobImages(); }, buildLimitMs);
}
} // namespace

// Follows one theme's cache through its whole life: built by the first renderer while a second one
// waits, written, compared record by record with the look-ups, pushed to the device, and available
// to a new renderer at once. The one real build takes most of the time, which is why so many
// checks share it.
TEST (KnobCache, TheFirstStartWritesTheThemesFileTheNextLoadsItAndPushesSendItsBytes)
{
    RendererRig r;
    r.release();
    const auto file = OnScreenImageFileSaveAndLoad::getImageFile (lumavoThemes::Default);
    EXPECT_TRUE (file.getFullPathName().endsWith ("/.cache/OLVEX/MixImages/default.images")) << file.getFullPathName();
    // The times are only printed; nothing is asserted on them, as they depend on the machine.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    r.renderer->OSDDataLoaded();
    // A Mix's renderer of the same theme meanwhile waits for this build rather than start another.
    LumavoUIComponent mix (&r.lookAndFeel, HardwareType::Mix);
    // Must come after the first renderer's call: it is the build already under way that leaves
    // this one neither building nor ready.
    mix.OSDDataLoaded();
    EXPECT_FALSE (mix.isBuildingKnobImages());
    EXPECT_FALSE (mix.areKnobImagesReady());
    // The images become ready before the file is complete, so the two are awaited separately. The
    // file may only be read once buildFinished has returned true.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return r.renderer->areKnobImagesReady(); }, buildLimitMs));
    const auto readyMs = juce::Time::getMillisecondCounterHiRes() - started;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return mix.areKnobImagesReady(); }, 10'000));
    EXPECT_EQ (mix.getKnobImageCache(), r.renderer->getKnobImageCache()) << "one cache for both renderers";
    EXPECT_EQ (olvex::screen::SharedKnobImageCaches::figures().caches, 1);
    ASSERT_TRUE (buildFinished (r));
    std::cout << "[ cache    ] built and encoded in " << readyMs << " ms, written after "
              << juce::Time::getMillisecondCounterHiRes() - started << " ms: " << file.getSize() << " bytes" << std::endl;

    // The workers draw each state as the renderer itself draws it: the same bytes.
    for (const auto& state : { KnobImageCache::State { 0, 1, 0 }, KnobImageCache::State { 0, 64, 40 }, KnobImageCache::State { 3, 100, 99 },
                               KnobImageCache::State { 5, 37, 12 } })
    {
        // Table 0 is the unmuted one, where the mode passed is just a filler; tables 1 to 5 stand
        // for muteModes[table - 1]. State { 3, 100, 99 } thus looks up muteModes[2] at volume 100
        // and meter 99.
        const auto built = r.renderer->getKnobImageCache()->find (state.table != 0,
                                                                  state.table == 0 ? MuteModes::MuteToAll
                                                                                   : KnobImageCache::muteModes[(size_t) state.table - 1],
                                                                  state.volume, state.meter);
        EXPECT_EQ (built.toMemoryBlock(), LumavoUIComponentTestAccess::encodedLive (*r.renderer, state))
            << state.table << " " << state.volume << " " << state.meter;
    }

    bool exact = false;
    const auto records = recordsOf (file, exact);
    // Each volume from 1 to 100 has the meters from 0 to volume - 1, so one table has 1 + 2 + ...
    // + 100 = 5050 states, and six tables have 30300.
    ASSERT_EQ (records.size(), 30300u);
    EXPECT_TRUE (exact) << "nothing after the last record but their checksum";
    const auto region = r.renderer->getKnob (0).getKnobRegion();
    // The first and last record of the unmuted table, the first of the next table, one from the
    // middle and the last of the file. An image that fails to decode has width 0 and so fails the
    // comparison too.
    for (size_t i : { (size_t) 0, (size_t) 5049, (size_t) 5050, (size_t) 17000, (size_t) 30299 })
    {
        const auto image = juce::ImageFileFormat::loadFrom (records[i].getData(), records[i].getSize());
        EXPECT_EQ (image.getWidth(), region.getWidth()) << i;
        EXPECT_EQ (image.getHeight(), region.getHeight()) << i;
    }
    // Record 0 is (unmuted, volume 1, meter 0); the first muted block starts at 5050 with mode 42.
    const auto* cache = r.renderer->getKnobImageCache();
    const auto first = cache->find (false, MuteModes::MuteToAll, 1, 0);
    EXPECT_EQ (records[0], first.toMemoryBlock());
    const auto muted = cache->find (true, MuteModes::MuteToAll, 1, 0);
    EXPECT_EQ (records[5050], muted.toMemoryBlock());

    // The pushes send the table's bytes; the device shows what the renderer draws.
    r.renderer->setNumberOfKnobs (4);
    r.renderer->getVolumeAndMuteListenerForKnob (0)->setVolumeLevel (0.64f);
    // The volume is a fraction and the meter is already on the scale to 100: 0.64 and 40 lead to
    // the state (64, 40) looked up below.
    r.renderer->getPeakMeterListenerForKnob (0)->updateMeterLevel (40.0f);
    r.renderer->getVolumeAndMuteListenerForKnob (2)->setVolumeLevel (0.3f);
    r.renderer->getVolumeAndMuteListenerForKnob (2)->setMute (true);
    // Raised and then set to 0, so this knob is really changed and ends at the volume for which
    // the file has no record.
    r.renderer->getVolumeAndMuteListenerForKnob (1)->setVolumeLevel (0.2f);
    r.renderer->getVolumeAndMuteListenerForKnob (1)->setVolumeLevel (0.0f);
    // Drops what was sent so far, so that only the push set off by the next clock step is counted.
    r.device->transfers.clear();
    r.clock.advance (LumavoUIComponent::pushPeriodMs);
    // Finds a knob's transfers by their top left corner. The pointers lead into the device's own
    // list, so they must be used before it is cleared or grows.
    const auto sentTo = [&] (int k) {
        const auto at = r.renderer->getKnob (k).getKnobRegion().getPosition();
        std::vector<const RecordingMix::Transfer*> found;
        for (auto& t : r.device->transfers)
            if ((int) t.x == at.x && (int) t.y == at.y)
                found.push_back (&t);
        return found;
    };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (sentTo (k).size(), 1u) << "every ring once after the build: " << k;
    // The expectation above does not stop the test, and front() of an empty vector is undefined,
    // hence this second, asserted check.
    ASSERT_EQ (sentTo (0).size(), 1u);
    const auto& knob1 = *sentTo (0).front();
    const auto expected = cache->find (false, MuteModes::MuteToAll, 64, 40);
    EXPECT_EQ (juce::MemoryBlock (knob1.bytes.data(), knob1.bytes.size()), expected.toMemoryBlock());
    const auto screen = r.deviceScreen();
    saveSnapshot (screen, "renderer_device_knobs_from_cache");
    // One unmuted knob with a meter, one at volume 0 and one muted. The device shows decoded
    // JPEGs, which lose detail, so the pictures are compared by mean and worst difference and not
    // for equality.
    for (int k : { 0, 1, 2 })
    {
        SCOPED_TRACE (k);
        const auto area = r.renderer->getKnob (k).getKnobRegion();
        const auto [mean, worst] = difference (r.renderer->snapshotForDevice (area, false), screen, area.getX(), area.getY());
        EXPECT_LT (mean, 4.0);
        EXPECT_LT (worst, 128);
    }

    // The next start loads the file at once.
    r.renderer.reset();
    r.renderer = std::make_unique<LumavoUIComponent> (&r.lookAndFeel, HardwareType::MixScreen);
    // Taken before the new renderer starts: an unchanged time afterwards shows that this start did
    // not write the file again.
    const auto modified = file.getLastModificationTime();
    const auto loadStart = juce::Time::getMillisecondCounterHiRes();
    r.renderer->OSDDataLoaded();
    std::cout << "[ cache    ] loaded in " << juce::Time::getMillisecondCounterHiRes() - loadStart << " ms" << std::endl;
    // Checked without running the message loop in between, so the images must be ready when
    // OSDDataLoaded returns.
    EXPECT_TRUE (r.renderer->areKnobImagesReady());
    EXPECT_FALSE (r.renderer->isBuildingKnobImages());
    EXPECT_EQ (file.getLastModificationTime(), modified);
    const auto loaded = r.renderer->getKnobImageCache()->find (true, MuteModes::MuteToAll, 1, 0);
    EXPECT_EQ (records[5050], loaded.toMemoryBlock());
    EXPECT_GT (r.renderer->findKnobImage (r.renderer->getKnob (0)).getDataSize(), 0u) << "volume 0 is rendered at every load";
}

// Synthetic files stand in for real builds, which would take about a minute each. One theme's file
// is cut short, and the switch there and back must start a build and then abandon it without
// touching either file.
TEST (KnobCache, AThemeSwitchLoadsByFileAndADamagedFileIsBuiltAgainLeavingTheOthers)
{
    ASSERT_TRUE (writeSyntheticCache (lumavoThemes::Default));
    ASSERT_TRUE (writeSyntheticCache (lumavoThemes::Neumorphic));
    const auto neumorphic = OnScreenImageFileSaveAndLoad::getImageFile (lumavoThemes::Neumorphic);
    // Cut after its first block.
    juce::MemoryBlock cut;
    {
        juce::MemoryBlock all;
        neumorphic.loadFileAsData (all);
        bool exact = false;
        const auto records = recordsOf (neumorphic, exact);
        size_t bytes = 0;
        // Adds up the four length bytes and the data of the first 5050 records, the whole unmuted
        // table. The cut falls between two records, so every record left is whole, and only the
        // muted tables and the checksum are gone.
        for (size_t i = 0; i < 5050; ++i)
            bytes += 4 + records[i].getSize();
        cut = juce::MemoryBlock (all.getData(), bytes);
        ASSERT_TRUE (neumorphic.replaceWithData (cut.getData(), cut.getSize()));
    }
    const auto defaultFile = OnScreenImageFileSaveAndLoad::getImageFile (lumavoThemes::Default);
    const auto defaultBytes = defaultFile.getSize();

    RendererRig r;
    r.renderer->OSDDataLoaded();
    EXPECT_TRUE (r.renderer->areKnobImagesReady()) << "theme 1's file loads";

    r.renderer->OSDThemeChanged (lumavoThemes::Neumorphic);
    EXPECT_TRUE (r.renderer->isBuildingKnobImages()) << "a cut file is built again";
    EXPECT_FALSE (r.renderer->areKnobImagesReady()) << "no knob is pushed from a cache being built";
    // Far shorter than a build, so the build is still running when the theme is switched back.
    pumpMessageLoop (200);
    EXPECT_TRUE (r.renderer->isBuildingKnobImages());

    // Back to theme 1 before the build ends: it loads at once; the interrupted build wrote nothing.
    r.renderer->OSDThemeChanged (lumavoThemes::Default);
    // No message loop has run since the switch, so the intact file was loaded within the call.
    EXPECT_TRUE (r.renderer->areKnobImagesReady());
    EXPECT_FALSE (r.renderer->isBuildingKnobImages());
    // Destroyed before the file is read, so the comparison also covers whatever ending the
    // renderer does to an abandoned build.
    r.renderer.reset();
    juce::MemoryBlock after;
    neumorphic.loadFileAsData (after);
    EXPECT_EQ (after, cut) << "the file is replaced only by a finished build";
    EXPECT_EQ (defaultFile.getSize(), defaultBytes) << "other themes' files stay";
    // Two files, one for each theme written above; a third would be left over from the interrupted
    // build.
    EXPECT_EQ (neumorphic.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 2) << "no temporary file left";
}

// Counts caches and holders while renderers come, change theme and go. Both themes' files are
// written first, so each load completes at once and no count has to wait for a build.
TEST (KnobCache, RenderersOfAThemeShareOneCacheWhichGoesWithTheLastOfThem)
{
    using olvex::screen::SharedKnobImageCaches;
    ASSERT_TRUE (writeSyntheticCache (lumavoThemes::Default));
    ASSERT_TRUE (writeSyntheticCache (lumavoThemes::Neumorphic));
    RendererRig r;
    r.release();
    r.renderer->OSDDataLoaded();
    ASSERT_TRUE (r.renderer->areKnobImagesReady());
    const auto* shared = r.renderer->getKnobImageCache();
    const auto bytes = shared->dataSize();

    std::vector<std::unique_ptr<LumavoUIComponent>> mixes;
    for (int i = 0; i < 2; ++i)
    {
        mixes.push_back (std::make_unique<LumavoUIComponent> (&r.lookAndFeel, HardwareType::Mix));
        mixes.back()->OSDDataLoaded();
        EXPECT_TRUE (mixes.back()->areKnobImagesReady()) << "at once, from memory";
        EXPECT_EQ (mixes.back()->getKnobImageCache(), shared);
    }
    // The figures are a snapshot, so they are fetched again after each change. Here one Mix Screen
    // and two Mixes make three holders of one cache.
    auto f = SharedKnobImageCaches::figures();
    EXPECT_EQ (f.caches, 1);
    EXPECT_EQ (f.holders, 3);
    EXPECT_EQ (f.dataBytes, bytes) << "one cache's data for three renderers";

    // Each renderer has its volume-0 images of its own; the pushes send the shared bytes otherwise.
    for (int k : { 0, 1 })
        r.renderer->getVolumeAndMuteListenerForKnob (k)->setVolumeLevel (k == 0 ? 0.5f : 0.0f);
    // Knob 0 now stands at volume 50 and meter 20, a state found in the shared cache, and knob 1
    // at volume 0, which is not.
    r.renderer->getPeakMeterListenerForKnob (0)->updateMeterLevel (20.0f);
    r.renderer->setNumberOfKnobs (4);
    r.device->transfers.clear();
    r.clock.advance (LumavoUIComponent::pushPeriodMs);
    // Gives the bytes of the first transfer at the knob's corner, or an empty block if none was
    // sent, which then fails the comparison with a real image.
    const auto sent = [&] (int k) -> juce::MemoryBlock {
        const auto at = r.renderer->getKnob (k).getKnobRegion().getPosition();
        for (auto& t : r.device->transfers)
            if ((int) t.x == at.x && (int) t.y == at.y)
                return { t.bytes.data(), t.bytes.size() };
        return {};
    };
    const auto half = shared->find (false, MuteModes::MuteToAll, 50, 20);
    EXPECT_EQ (sent (0), half.toMemoryBlock());
    // Asked of the renderer and not of the shared cache, because the picture for volume 0 belongs
    // to each renderer.
    const auto zero = r.renderer->findKnobImage (r.renderer->getKnob (1));
    EXPECT_GT (zero.getDataSize(), 100u) << "rendered, where the synthetic file has tiny pictures";
    EXPECT_EQ (sent (1), zero.toMemoryBlock());

    // A theme of its own for one Mix: two caches; the last renderer of a theme lets it go.
    mixes[0]->OSDThemeChanged (lumavoThemes::Neumorphic);
    // The Mix gave up its share of the first cache when it took the second: two holders remain on
    // theme 1 and one is on the other theme, still three in all.
    f = SharedKnobImageCaches::figures();
    EXPECT_EQ (f.caches, 2);
    EXPECT_EQ (f.holders, 3);
    // The two remaining holders of theme 1 go together, which leaves one cache with one holder.
    mixes[1].reset();
    r.renderer.reset();
    f = SharedKnobImageCaches::figures();
    EXPECT_EQ (f.caches, 1) << "theme 1's cache went with its last renderer";
    EXPECT_EQ (f.holders, 1);
    mixes.clear();
    EXPECT_EQ (SharedKnobImageCaches::figures().caches, 0);
}

TEST (KnobCache, LookUpsKeepLevelsInRangeWithTheMeterBelowTheVolume)
{
    // Every state holds its own name, so a look-up shows which one it found.
    KnobImageCache cache;
    const auto name = [] (const KnobImageCache::State& s) { return std::to_string (s.table) + " " + std::to_string (s.volume) + " " + std::to_string (s.meter); };
    const auto fill = [&] (const KnobImageCache::State& s) {
        const auto n = name (s);
        cache.assign (s, n.data(), n.size());
    };
    // This walk passes over volume 0, so the loop after it fills that state for each table by
    // hand; otherwise the look-ups that end at volume 0 would have nothing to find.
    KnobImageCache::forEachStoredState (fill);
    for (int t = 0; t < KnobImageCache::tableCount; ++t)
        fill ({ t, 0, 0 });

    // Volume 120 is brought down to 100 and -5 up to 0. A meter of 70 at volume 40 becomes 39, one
    // below the volume, and at volume 0 the meter is 0 as well. When muted, the mode picks the
    // table: MuteToChat is found in table 4 and MuteToVodTracks in table 5.
    const struct
    {
        bool muted;
        MuteModes mode;
        int volume, meter;
        std::string found;
    } cases[] {
        { false, MuteModes::MuteToAll, 120, 0, "0 100 0" }, // a volume of 1.2
        { false, MuteModes::MuteToAll, 40, 70, "0 40 39" },
        { false, MuteModes::MuteToAll, 0, 30, "0 0 0" },
        { false, MuteModes::MuteToAll, -5, 0, "0 0 0" },
        { true, MuteModes::Unlabelled, 50, 10, "" },
        { true, MuteModes::MuteToChat, 50, 10, "4 50 10" },
        { true, MuteModes::MuteToVodTracks, 100, 99, "5 100 99" },
    };
    for (const auto& c : cases)
    {
        const auto found = cache.find (c.muted, c.mode, c.volume, c.meter);
        EXPECT_EQ (found.toMemoryBlock().toString().toStdString(), c.found) << c.volume << " " << c.meter;
    }
    // A theme number outside the known ones gives no name before the extension, so it cannot land
    // on another theme's file.
    EXPECT_EQ (OnScreenImageFileSaveAndLoad::getImageFile ((lumavoThemes) 9).getFileName(), ".images");
}

// Reads the file twice, by the separate parser recordsOf and by the cache's own load, and compares
// the two for every stored state.
TEST (KnobCache, ALoadedCacheShowsEveryRecordAtItsStateAndNothingAtVolumeZero)
{
    ASSERT_TRUE (writeSyntheticCache (lumavoThemes::Default));
    const auto file = OnScreenImageFileSaveAndLoad::getImageFile (lumavoThemes::Default);
    bool exact = false;
    const auto records = recordsOf (file, exact);
    // Asserted, since the walk below takes one record for each state and would run past the end of
    // a shorter list.
    ASSERT_TRUE (exact);
    KnobImageCache cache;
    ASSERT_TRUE (cache.load (file));

    // Turns a state back into the arguments of the look-up: table 0 means unmuted, and any other
    // table means muted with the mode at table - 1.
    const auto find = [&] (const KnobImageCache::State& s) {
        return cache.find (s.table != 0, s.table == 0 ? MuteModes::MuteToAll : KnobImageCache::muteModes[(size_t) s.table - 1], s.volume, s.meter);
    };
    // Mismatches are counted and reported once, with the first one's index; an expectation for
    // each state could print 30300 failures.
    size_t i = 0, wrong = 0, firstWrong = 0, bytes = 0;
    KnobImageCache::forEachStoredState ([&] (const KnobImageCache::State& s) {
        const auto found = find (s);
        // The counter goes up only when the comparison has found a difference, and only the first
        // time was it still 0, so firstWrong keeps the first index.
        if (found.toMemoryBlock() != records[i] && wrong++ == 0)
            firstWrong = i;
        // The index moves on here, after its last use. It matches the file because records are
        // stored in the order in which forEachStoredState visits the states.
        bytes += records[i++].getSize();
    });
    EXPECT_EQ (wrong, 0u) << "the first at record " << firstWrong;
    for (int t = 0; t < KnobImageCache::tableCount; ++t)
        EXPECT_TRUE (find ({ t, 0, 0 }).isEmpty()) << "the file holds no volume 0: " << t;
    // The data size counts the images alone, without the four length bytes of each record or the
    // checksum.
    EXPECT_EQ (cache.dataSize(), bytes);
}

// A loaded cache holds bytes shared between records only once, so a look-up has to give back the
// complete image. Each case writes records that overlap in a different way, loads them into a new
// cache and compares every state in full.
TEST (KnobCache, ALoadedStateIsWholeHoweverMuchOfItsHeadTheOtherRecordsShare)
{
    // Tiny "JPEGs" (start and end markers around a body): whole files of states sharing all of
    // their bytes, only the start marker, or a body that is another's start.
    const std::string start ("\xff\xd8"), end ("\xff\xd9");
    struct Case
    {
        const char* what;
        std::function<std::string (int)> body; // of the i-th record
    };
    // In the last case the bodies are one to seven letters long: record 0 has "x", record 6 has
    // seven of them and record 7 has "x" again, so shorter bodies are the start of longer ones.
    const Case cases[] {
        { "every record the same", [] (int) { return std::string ("same"); } },
        { "only the start marker shared", [] (int i) { return std::to_string (i); } },
        { "bodies that run on from each other", [] (int i) { return std::string ((size_t) (i % 7) + 1, 'x'); } },
    };
    const auto file = OnScreenImageFileSaveAndLoad::getImageFile (lumavoThemes::Analogue);
    for (const auto& c : cases)
    {
        std::vector<std::string> records;
        KnobImageCache written;
        KnobImageCache::forEachStoredState ([&] (const KnobImageCache::State& s) {
            // The list's size before the insertion is the index of the new record, so the bodies
            // are numbered from 0 in stored order.
            records.push_back (start + c.body ((int) records.size()) + end);
            written.assign (s, records.back().data(), records.back().size());
        });
        ASSERT_TRUE (written.save (file)) << c.what;
        // A second cache, so that what is found comes from the file and not from the memory it was
        // written from.
        KnobImageCache cache;
        ASSERT_TRUE (cache.load (file)) << c.what;
        size_t i = 0, wrong = 0;
        KnobImageCache::forEachStoredState ([&] (const KnobImageCache::State& s) {
            const auto mode = s.table == 0 ? MuteModes::MuteToAll : KnobImageCache::muteModes[(size_t) s.table - 1];
            const auto found = cache.find (s.table != 0, mode, s.volume, s.meter).toMemoryBlock();
            // A mismatch adds 1 and a match 0, and the index moves on either way. The string is
            // built with its length, so the whole record is compared.
            wrong += std::string (static_cast<const char*> (found.getData()), found.getSize()) != records[i++];
        });
        EXPECT_EQ (wrong, 0u) << c.what;
        EXPECT_TRUE (cache.find (false, MuteModes::MuteToAll, 0, 0).isEmpty()) << c.what;
    }

    // A theme's real records share their JPEG headers' start: held once, not once a state.
    ASSERT_TRUE (writeSyntheticCache (lumavoThemes::Default));
    KnobImageCache cache;
    ASSERT_TRUE (cache.load (OnScreenImageFileSaveAndLoad::getImageFile (lumavoThemes::Default)));
    // Requires a saving of more than 100 bytes for each record: with 30300 records, over 3,030,000
    // bytes.
    EXPECT_LT (cache.heldSize(), cache.dataSize() - (size_t) KnobImageCache::recordCount * 100);
}

// Each damage starts again from the intact bytes in "whole", so the cases do not add up. The
// undamaged file is loaded first, which shows that the later refusals come from the damage.
TEST (KnobCache, DamagedJpegBytesOrAHugeLengthAreFoundBeforeTheCacheIsUsed)
{
    ASSERT_TRUE (writeSyntheticCache (lumavoThemes::Default));
    const auto file = OnScreenImageFileSaveAndLoad::getImageFile (lumavoThemes::Default);
    juce::MemoryBlock whole;
    ASSERT_TRUE (file.loadFileAsData (whole));
    {
        KnobImageCache cache;
        ASSERT_TRUE (cache.load (file));
    }

    // A byte inside record 100's JPEG data: its length and its markers stay as they were.
    bool exact = false;
    const auto records = recordsOf (file, exact);
    ASSERT_TRUE (exact);
    // Finds the byte by walking the format: the four length bytes and the data of records 0 to 99,
    // then record 100's own length and half of its data.
    size_t at = 0;
    for (size_t i = 0; i < 100; ++i)
        at += 4 + records[i].getSize();
    at += 4 + records[100].getSize() / 2;
    auto damaged = whole;
    // Flipping a bit always changes the byte, where writing a fixed value might happen to match
    // what was there.
    static_cast<uint8_t*> (damaged.getData())[at] ^= 0x10;
    ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));
    {
        KnobImageCache cache;
        EXPECT_FALSE (cache.load (file)) << "the checksum finds it";
    }

    // A first record claiming 256 MiB: refused by what remains, nothing of it read.
    auto huge = whole;
    // Byte 3 is the top byte of the first length, and 0x10 moved up by 24 bits is 268,435,456. The
    // checksum no longer matches either, so the refusal alone does not tell when it came; the time
    // and memory limits below do.
    static_cast<uint8_t*> (huge.getData())[3] = 0x10;
    ASSERT_TRUE (file.replaceWithData (huge.getData(), huge.getSize()));
    struct rusage before {};
    ::getrusage (RUSAGE_SELF, &before);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    {
        KnobImageCache cache;
        EXPECT_FALSE (cache.load (file));
    }
    struct rusage after {};
    ::getrusage (RUSAGE_SELF, &after);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);
    // On Linux ru_maxrss is the peak in KiB, hence the factor 1024. The peak never falls, so the
    // difference is what the load added to it; 64 MiB is a quarter of what the record claims.
    EXPECT_LT ((after.ru_maxrss - before.ru_maxrss) * 1024, 64 * 1024 * 1024);

    // A FIFO in the file's place is no cache and is not waited on.
    file.deleteFile();
    // The regular file had to be deleted first, as mkfifo fails on an existing path. Opening a
    // FIFO for reading normally blocks until a writer comes, so a plain open would hang the test
    // here.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    KnobImageCache cache;
    EXPECT_FALSE (cache.load (file));
}

// Hands the damage harness an intact sample, a way to read a file and a few hostile ones. Every
// read uses a new cache, so nothing loaded for one case can affect the verdict on the next.
OLVEX_DAMAGE_READER (KnobImageCacheFile)
{
    damage::Reader r;
    r.writeSample = [] {
        writeSyntheticCache (lumavoThemes::Neumorphic);
        return OnScreenImageFileSaveAndLoad::getImageFile (lumavoThemes::Neumorphic);
    };
    r.read = [] (const juce::File& file) {
        KnobImageCache cache;
        return cache.load (file) ? damage::Verdict::read : damage::Verdict::refused;
    };
    // A refused cache file costs only time: the renderer draws the images again, as the theme
    // switch test shows.
    r.whenRefused = damage::WhenRefused::rebuilt;
    // Records whose length runs past the end, or claims all but everything.
    for (const juce::uint32 length : { 0xfffffff0u, 0x10000000u, 0u })
    {
        // Each file is a length and 64 bytes of 0xff, 68 bytes in all. With length 0 the first
        // record is empty, and the next four bytes then read as a length of 0xffffffff.
        juce::MemoryOutputStream out;
        out.writeInt ((int) length);
        out.writeRepeatedByte (0xff, 64);
        r.hostile.push_back (out.getMemoryBlock());
    }
    // The file is some megabytes: a few dozen cases keep to seconds.
    r.truncations = 40;
    r.edits = 40;
    return r;
}

// Gives the write fault harness a complete file to start from and a save that replaces it, so that
// writes can be made to fail over existing data.
OLVEX_WRITE_FAULT_STORE (KnobImageCacheFile)
{
    writeFaults::Store s;
    s.writeSample = [] {
        EXPECT_TRUE (writeSyntheticCache (lumavoThemes::Neumorphic));
        return OnScreenImageFileSaveAndLoad::getImageFile (lumavoThemes::Neumorphic);
    };
    // The cache read, one state drawn again, and saved.
    s.save = [] {
        const auto file = OnScreenImageFileSaveAndLoad::getImageFile (lumavoThemes::Neumorphic);
        KnobImageCache cache;
        cache.load (file);   // one that does not load is drawn afresh
        // A picture of two by two pixels is enough, as the cache stores the encoded bytes and this
        // store never shows them.
        juce::Image red (juce::Image::RGB, 2, 2, true);
        red.clear (red.getBounds(), juce::Colours::red);
        juce::MemoryOutputStream out;
        KnobImageCache::encode (red, out);
        bool first = true;
        KnobImageCache::forEachStoredState ([&] (const KnobImageCache::State& state) {
            // The exchange returns the old value and leaves false behind, so only the first state
            // visited, unmuted at volume 1 and meter 0, gets the new picture; the others keep what
            // was loaded.
            if (std::exchange (first, false))
                cache.assign (state, out.getData(), out.getDataSize());
        });
        // Reports just what save returned, so a write that fails must make save return false to be
        // counted as failed.
        return cache.save (file) ? writeFaults::Said::saved : writeFaults::Said::failed;
    };
    // The file is some megabytes: a few dozen cases keep to seconds.
    s.limits = 40;
    return s;
}
