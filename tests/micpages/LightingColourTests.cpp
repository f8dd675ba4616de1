// The lighting colour picker and the colour history it shares with every other picker, kept in
// its own 48-byte file.

#include "LightingTestSupport.h"
#include "common/XmlFiles.h"
#include "diagnostics/LogLines.h"
#include "support/DamageHarness.h"
#include "support/WriteFaultHarness.h"
#include "support/ScratchHome.h"
#include "micpages/LightingColourPicker.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace olvex::test;

namespace
{
// Checks the colour history, its file and the pickers that show it. The history is a singleton
// that reads its file when first asked for, so tests begin with a fresh one, put a file in place
// if they need it, and only then call getInstance; a reset makes the next call read the disk
// again. A new colour goes to the front, is saved and is announced to listeners, which is how the
// pickers' recent rows follow. Picker tests click in a real window and run the message loop,
// because the selector opens and closes asynchronously. The last parts hand the same file to the
// shared damage and write-fault harnesses.
const std::vector<juce::uint32> defaults { 0xff5db99d, 0xff6ac87a, 0xff5497d5, 0xff905eb1, 0xffd53964,
                                           0xffe9c545, 0xffd7823b, 0xffd35745, 0xff98a5a6, 0xff667c89 };

/** The defaults after a new colour: it first, the oldest gone. */
std::vector<juce::uint32> defaultsAfter (juce::uint32 newest)
{
    // The loop stops one short of the end, so the list stays at ten: the new colour and the first
    // nine defaults.
    std::vector<juce::uint32> colours { newest };
    for (size_t i = 0; i + 1 < defaults.size(); ++i)
        colours.push_back (defaults[i]);
    return colours;
}

// A missing file or a folder gives an empty block, so two of these can compare equal without a
// file being there; tests that care check for the file or folder separately.
juce::MemoryBlock fileBytes()
{
    juce::MemoryBlock block;
    historyFile().loadFileAsData (block);
    return block;
}

// Reads the bytes as little-endian whatever the machine's own order. It does not check the length,
// so the block must hold at least offset + 4 bytes.
juce::uint32 wordAt (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}

// Counts notifications. The tests remove it before it goes out of scope, because the fresh history
// declared ahead of it is torn down later.
struct HistoryListener : LightingColourHistory::Listener
{
    void colourHistoryChanged() override { ++calls; }
    int calls = 0;
};

/** Pickers in a window on the display, so that clicks take the framework's own path. */
struct PickersOnScreen
{
    PickersOnScreen()
    {
        window.setBounds (100, 100, 700, 200);
        a.setBounds (10, 10, 300, 45);
        b.setBounds (10, 100, 300, 45);
        window.addAndMakeVisible (a);
        window.addAndMakeVisible (b);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        // Counts the callbacks of the first picker alone; the second is there to show what reaches
        // a picker nobody touched.
        a.onColourChanged = [this] { ++changesOfA; };
    }
    // A test that stops halfway can leave a call-out box open. Cancelling it takes effect through
    // the message loop, so the loop runs briefly while the pickers and the history still exist.
    ~PickersOnScreen()
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessageLoop (20);
    }

    // Reads the swatches in index order, which is the order of the row from left to right, and so
    // shows a row that differs from the history.
    std::vector<juce::uint32> rowOf (LightingColourPicker& picker)
    {
        std::vector<juce::uint32> row;
        for (int i = 0; i < picker.getNumRecentSwatches(); ++i)
            row.push_back (LightingColourPicker::swatchColour (picker.getRecentSwatch (i)).getARGB());
        return row;
    }

    struct Backdrop : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff272629)); }
    };

    // Declared first so that it is in place before the pickers are built and goes away after them.
    FreshColourHistory history;
    Backdrop window;
    LightingColourPicker a, b;
    int changesOfA = 0;
};

// Finds the colour selector inside a call-out box that sits on the desktop as a window of its own,
// looking at the box's direct children. Null means no selector is open, which lets tests wait on
// it both ways. The pointer dies with the box, so it must be fetched again after a reopening.
juce::ColourSelector* openSelector()
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            for (auto* child : box->getChildren())
                if (auto* selector = dynamic_cast<juce::ColourSelector*> (child))
                    return selector;
    return nullptr;
}
} // namespace

TEST (LightingColourHistory, ANewColourGoesFirstAndTheFileIsWrittenOnlyThen)
{
    FreshColourHistory fresh;
    auto& history = LightingColourHistory::getInstance();
    EXPECT_EQ (argbOf (history.getColours()), defaults);
    EXPECT_FALSE (historyFile().exists()) << "nothing is written at start";

    HistoryListener listener;
    history.addListener (&listener);
    // Added twice on purpose: the single call counted below shows that a listener is not
    // registered a second time.
    history.addListener (&listener);
    // The newest and the oldest entry, so neither end of the list is moved to the front or saved
    // again.
    for (auto known : { defaults[0], defaults[9] })
        history.addColour (juce::Colour (known));
    EXPECT_EQ (listener.calls, 0);
    EXPECT_FALSE (historyFile().exists()) << "a colour already in the history changes nothing";

    history.addColour (juce::Colour (0xff102030));
    EXPECT_EQ (listener.calls, 1) << "told once";
    const auto expected = defaultsAfter (0xff102030);
    EXPECT_EQ (argbOf (history.getColours()), expected);

    const auto bytes = fileBytes();
    // 4 bytes of version, 4 reserved bytes and ten colours of 4 bytes: 4 + 4 + 40 = 48.
    ASSERT_EQ (bytes.getSize(), 48u);
    EXPECT_EQ (wordAt (bytes, 0), 4u);
    EXPECT_EQ (juce::String::toHexString (static_cast<const char*> (bytes.getData()) + 4, 4), "00 01 00 00");
    // The colour 0xff102030 lies lowest byte first: blue 30, green 20, red 10, alpha ff.
    EXPECT_EQ (juce::String::toHexString (static_cast<const char*> (bytes.getData()) + 8, 4), "30 20 10 ff");
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ (wordAt (bytes, 8 + 4 * i), expected[i]) << i;
    EXPECT_EQ (historyFile().getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
        << "no file left beside it";
    history.removeListener (&listener);
}

TEST (LightingColourHistory, ReadsWhatTheFileHoldsAndKeepsWhatItDoesNotKnow)
{
    struct Case
    {
        const char* what;
        std::function<void()> make;
        std::vector<juce::uint32> colours;
    };
    // Ten colours with odd alpha values and near-black numbers, so that a reader which forced them
    // opaque or replaced them would show.
    const std::vector<juce::uint32> foreign { 0x12345678, 0xff000001, 0x00abcdef, 4, 5, 6, 7, 8, 9, 10 };
    const auto write = [] (const juce::MemoryBlock& block) {
        // The scratch home starts out empty, so the folder has to be made before the file can be
        // written.
        historyFile().getParentDirectory().createDirectory();
        historyFile().replaceWithData (block.getData(), block.getSize());
    };
    const Case cases[] = {
        { "missing", [] {}, defaults },
        { "a folder", [] { historyFile().createDirectory(); }, defaults },
        { "version 3", [&] { write (recordOf (3, { 0, 1, 0, 0 }, foreign)); }, defaults },
        { "foreign alpha and reserved bytes", [&] { write (recordOf (4, { 9, 8, 7, 6 }, foreign)); }, foreign },
        { "version 4, two colours long", [&] { write (recordOf (4, { 0, 1, 0, 0 }, foreign, 16)); }, { 0x12345678, 0xff000001, 0, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A home of its own for each case keeps one case's file or folder out of the next.
        resetScratchHome (juce::String ("history-") + c.what);
        FreshColourHistory fresh;
        // Has to come before getInstance below, which is what reads the file.
        c.make();
        const auto before = fileBytes();
        EXPECT_EQ (argbOf (LightingColourHistory::getInstance().getColours()), c.colours);
        EXPECT_EQ (fileBytes(), before) << "nothing is written at start";
        // The byte comparison cannot tell a folder from a missing file, since both give an empty
        // block, so the folder is checked on its own.
        EXPECT_EQ (historyFile().isDirectory(), juce::String (c.what) == "a folder");
    }

    // What it does not know it writes back as it read it.
    resetScratchHome ("history-written-back");
    FreshColourHistory fresh;
    write (recordOf (4, { 9, 8, 7, 6 }, foreign));
    LightingColourHistory::getInstance().addColour (juce::Colour (0xff00ff00));
    const auto bytes = fileBytes();
    EXPECT_EQ (juce::String::toHexString (static_cast<const char*> (bytes.getData()) + 4, 4), "09 08 07 06");
    EXPECT_EQ (wordAt (bytes, 8), 0xff00ff00u);
    EXPECT_EQ (wordAt (bytes, 12), 0x12345678u);
    // Offset 44 is the last slot, 8 + 4 * 9. The former ninth colour has moved into it.
    EXPECT_EQ (wordAt (bytes, 44), 9u) << "the oldest, 10, dropped";
}

TEST (LightingColourHistory, ADamagedRecordIsKeptAsideWhenTheFirstNewColourReplacesIt)
{
    FreshColourHistory fresh;
    LightingColourHistory::getInstance().addColour (juce::Colour (0xff102030));
    // Forgets the colours in memory, so that the history below comes from the shortened file and
    // not from the earlier call.
    LightingColourHistoryTestAccess::reset();
    const auto whole = fileBytes();
    ASSERT_EQ (whole.getSize(), LightingSettingsFile::recordBytes);

    // Cut short by a full disk: the colours it still has are shown, nothing written at start.
    const juce::MemoryBlock cut (whole.getData(), 20);
    historyFile().replaceWithData (cut.getData(), cut.getSize());
    EXPECT_EQ (LightingColourHistory::getInstance().getColours()[0].getARGB(), 0xff102030u);
    EXPECT_EQ (fileBytes(), cut);
    LightingColourHistory::getInstance().addColour (juce::Colour (0xff405060));
    EXPECT_EQ (fileBytes().getSize(), LightingSettingsFile::recordBytes);
    // The copy takes a numbered name beside the original and must hold the damaged bytes exactly
    // as they were.
    const auto kept = historyFile().getSiblingFile ("OlvexBetaControlAppSettings (2).bin");
    juce::MemoryBlock keptBytes;
    ASSERT_TRUE (kept.loadFileAsData (keptBytes));
    EXPECT_EQ (keptBytes, cut);

    // A FIFO in its place: the defaults, at once.
    LightingColourHistoryTestAccess::reset();
    // mkfifo fails if the name is taken, so the saved record has to go first.
    historyFile().deleteFile();
    ASSERT_EQ (::mkfifo (historyFile().getFullPathName().toRawUTF8(), 0600), 0);
    // Opening a FIFO for reading waits for a writer, and there is none here: a reader that did not
    // check the file's kind first would hang the test.
    EXPECT_EQ (argbOf (LightingColourHistory::getInstance().getColours()), defaults);
}

OLVEX_DAMAGE_READER (LightingColourFile)
{
    damage::Reader r;
    r.writeSample = [] {
        // The reset before makes the history start from the disk, and the one after makes the
        // harness's next read do so too. The colour has to be one the history lacks, or no file
        // would be written.
        LightingColourHistoryTestAccess::reset();
        LightingColourHistory::getInstance().addColour (juce::Colour (0xff102030));
        LightingColourHistoryTestAccess::reset();
        return historyFile();
    };
    // Read at start, then a new colour recorded.
    r.read = [] (const juce::File& file) {
        bool damaged = false;
        LightingSettingsFile::read (file, &damaged);
        // Judged before the new colour is added, because that save replaces the file. Something
        // that is not a regular file counts as refused even if the reader did not call it damaged.
        const bool refused = damaged || ! olvex::xml::isRegularFile (file);
        LightingColourHistoryTestAccess::reset();
        // Runs the program's own path over the damaged file: loading it and then saving over it,
        // using a colour different from the sample's so that a save takes place.
        LightingColourHistory::getInstance().addColour (juce::Colour (0xff405060));
        LightingColourHistoryTestAccess::reset();
        return refused ? damage::Verdict::refused : damage::Verdict::read;
    };
    return r;
}

TEST (LightingColourHistory, TheFileIsReplacedWholeNotWrittenInPlace)
{
    FreshColourHistory fresh;
    auto& history = LightingColourHistory::getInstance();
    history.addColour (juce::Colour (0xff010203));
    // A second name for the old file's contents: a write into that file would show through it.
    const auto old = historyFile().getSiblingFile ("old.bin");
    // A hard link shares the file's contents rather than copying them, and needs both names on one
    // file system, hence a sibling.
    ASSERT_EQ (::link (historyFile().getFullPathName().toRawUTF8(), old.getFullPathName().toRawUTF8()), 0);
    const auto before = fileBytes();

    history.addColour (juce::Colour (0xff040506));
    juce::MemoryBlock kept;
    old.loadFileAsData (kept);
    EXPECT_EQ (kept, before) << "the old file was not touched";
    EXPECT_EQ (wordAt (fileBytes(), 8), 0xff040506u);
}

TEST (LightingColourHistory, AFailedWriteIsLoggedAndTheHistoryKeepsTheColour)
{
    LogSession log;
    FreshColourHistory fresh;
    // A file cannot be renamed over a folder, so the save fails at its last step, after the new
    // contents have been written beside it.
    historyFile().createDirectory(); // in the way of the file
    auto& history = LightingColourHistory::getInstance();
    HistoryListener listener;
    history.addListener (&listener);

    history.addColour (juce::Colour (0xff0a0b0c));
    // The colour enters the list and the listener is told although the save failed; the failure
    // shows in the log alone.
    EXPECT_EQ (history.getColours().front().getARGB(), 0xff0a0b0cu);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_TRUE (historyFile().isDirectory());
    const auto lines = logLines ("lighting");
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].startsWith ("colour history not saved: cannot replace ")) << lines[0];
    // The search takes files and leaves out folders, so the blocking folder is not counted and
    // zero means no leftover.
    EXPECT_EQ (historyFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 0)
        << "the file written beside it is removed";
    history.removeListener (&listener);
}

TEST (LightingColourPicker, LaysOutItsSwatchesByItsHeight)
{
    FreshColourHistory fresh;
    LightingColourPicker picker;
    picker.setSize (300, 45);
    EXPECT_EQ (picker.getBigSwatch().getBounds(), juce::Rectangle<int> (0, 0, 45, 45));
    for (int i = 0; i < 10; ++i)
    {
        // At height 45 the big swatch is a 45 pixel square, followed by a gap of 4: the small ones
        // start at 49, are 20 wide and repeat every 24. The second row starts at 25, a gap of 5
        // below the first.
        EXPECT_EQ (picker.getPresetSwatch (i).getBounds(), juce::Rectangle<int> (49 + 24 * i, 0, 20, 20)) << i;
        EXPECT_EQ (picker.getRecentSwatch (i).getBounds(), juce::Rectangle<int> (49 + 24 * i, 25, 20, 20)) << i;
    }

    // Narrower: swatches past the right edge get no width.
    picker.setSize (150, 45);
    EXPECT_EQ (picker.getPresetSwatch (3).getBounds(), juce::Rectangle<int> (121, 0, 20, 20));
    // This one starts at 49 + 4 * 24 = 145, so 5 pixels remain of a width of 150; the next would
    // start at 169, past the edge.
    EXPECT_EQ (picker.getPresetSwatch (4).getBounds(), juce::Rectangle<int> (145, 0, 5, 20));
    EXPECT_EQ (picker.getPresetSwatch (5).getWidth(), 0);
    EXPECT_EQ (picker.getRecentSwatch (9).getWidth(), 0);

    const auto image = snapshot (picker, 300, 45, "micpages_lighting_colour_picker");
    // The points are 10 pixels into the first swatch of each row, at 49 + 10 = 59, clear of the
    // edges.
    EXPECT_TRUE (pixelIs (image, 59, 10, juce::Colour (0xffff0000))) << "the first preset";
    EXPECT_TRUE (pixelIs (image, 59, 35, juce::Colour (defaults[0]))) << "the newest recent colour";
    EXPECT_TRUE (pixelIs (image, 22, 22, juce::Colour (0x00000000))) << "transparent until a colour is set";
}

TEST (LightingColourPicker, PresetsAndRecentSwatchesSetTheColourAndOnlyThisRowMoves)
{
    PickersOnScreen screen;
    auto& a = screen.a;

    clickOnScreen (a.getPresetSwatch (6), { 10, 10 });
    EXPECT_EQ (a.getCurrentColour().getARGB(), 0xff5000ffu);
    EXPECT_EQ (screen.changesOfA, 1);

    clickOnScreen (a.getRecentSwatch (3), { 10, 10 });
    EXPECT_EQ (a.getCurrentColour().getARGB(), defaults[3]);
    EXPECT_EQ (screen.changesOfA, 2);
    // The clicked colour comes from index 3, so the three before it move one place right and those
    // after it stay put. The preset clicked earlier is not in the row.
    const std::vector<juce::uint32> moved { defaults[3], defaults[0], defaults[1], defaults[2], defaults[4],
                                            defaults[5], defaults[6], defaults[7], defaults[8], defaults[9] };
    EXPECT_EQ (screen.rowOf (a), moved);
    EXPECT_EQ (a.getRecentSwatch (0).getBounds(), juce::Rectangle<int> (49, 25, 20, 20)) << "laid out again";
    EXPECT_EQ (screen.rowOf (screen.b), defaults) << "the other picker";
    EXPECT_EQ (argbOf (LightingColourHistory::getInstance().getColours()), defaults) << "the history";
    EXPECT_FALSE (historyFile().exists());

    // A change of the history shows it in order in every row again.
    a.setCurrentColour (juce::Colour (0xff778899));
    EXPECT_EQ (screen.changesOfA, 2) << "setting a colour does not call back";
    // The notification reloads the rows from the history, which also undoes the local reordering
    // in the first picker.
    LightingColourHistory::getInstance().addColour (juce::Colour (0xff778899));
    const auto expected = defaultsAfter (0xff778899);
    EXPECT_EQ (screen.rowOf (a), expected);
    EXPECT_EQ (screen.rowOf (screen.b), expected);
}

TEST (LightingColourPicker, TheSelectorOpensInACallOutBoxAndItsClosingRecordsTheColour)
{
    PickersOnScreen screen;
    auto& a = screen.a;
    a.setCurrentColour (juce::Colour (0xff336699));

    clickOnScreen (a.getBigSwatch(), { 20, 20 });
    // The box is launched asynchronously, so the click returns before it exists.
    ASSERT_TRUE (runMessageLoopUntil ([] { return openSelector() != nullptr; }, 5000)) << "waited for the call-out box";
    auto* selector = openSelector();
    EXPECT_EQ (selector->getName(), "colourSelector");
    EXPECT_EQ (selector->getBounds().getWidth(), 300);
    EXPECT_EQ (selector->getBounds().getHeight(), 400);
    EXPECT_EQ (selector->getCurrentColour().getARGB(), 0xff336699u);
    EXPECT_EQ (selector->findColour (juce::ColourSelector::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (screen.changesOfA, 0) << "opening changes nothing";
    auto* box = selector->findParentComponentOfClass<juce::CallOutBox>();
    ASSERT_NE (box, nullptr);
    {
        // The picker's window and the box as they lie on the screen.
        const auto windowArea = screen.window.getScreenBounds(), boxArea = box->getScreenBounds();
        const auto area = windowArea.getUnion (boxArea);
        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (image);
        g.drawImageAt (renderComponent (screen.window, windowArea.getWidth(), windowArea.getHeight()),
                       windowArea.getX() - area.getX(), windowArea.getY() - area.getY());
        g.drawImageAt (box->createComponentSnapshot (box->getLocalBounds()), boxArea.getX() - area.getX(),
                       boxArea.getY() - area.getY());
        saveSnapshot (image, "micpages_lighting_colour_selector");
    }

    // A colour from the selector is always opaque.
    selector->setCurrentColour (juce::Colour (0x40a0b0c0));
    // The selector announces changes by a message sent later, so the picker's colour may be looked
    // at only once the callback has been counted.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return screen.changesOfA == 1; }, 5000)) << "waited for the selector's change message";
    EXPECT_EQ (a.getCurrentColour().getARGB(), 0xffa0b0c0u);
    EXPECT_FALSE (historyFile().exists()) << "recorded only when the selector closes";

    // A click beside the box closes it.
    clickOnScreen (screen.window, { 650, 180 });
    ASSERT_TRUE (runMessageLoopUntil ([] { return openSelector() == nullptr; }, 5000)) << "waited for the box to close";
    EXPECT_EQ (LightingColourHistory::getInstance().getColours().front().getARGB(), 0xffa0b0c0u);
    EXPECT_EQ (screen.rowOf (screen.b).front(), 0xffa0b0c0u);
    EXPECT_EQ (wordAt (fileBytes(), 8), 0xffa0b0c0u);

    // Opened and closed untouched: a preset picked before is recorded; a known colour is not.
    const auto openAndClose = [&] {
        clickOnScreen (a.getBigSwatch(), { 20, 20 });
        ASSERT_TRUE (runMessageLoopUntil ([] { return openSelector() != nullptr; }, 5000)) << "waited for the call-out box";
        clickOnScreen (screen.window, { 650, 180 });
        ASSERT_TRUE (runMessageLoopUntil ([] { return openSelector() == nullptr; }, 5000)) << "waited for the box to close";
    };
    // Picking a preset sets the colour but does not record it; the closing of the selector does
    // that, even if nothing was changed in it.
    clickOnScreen (a.getPresetSwatch (0), { 10, 10 });
    openAndClose();
    // Two new colours have come in since the start, so the last two defaults have dropped out.
    EXPECT_EQ (argbOf (LightingColourHistory::getInstance().getColours()),
               (std::vector<juce::uint32> { 0xffff0000, 0xffa0b0c0, defaults[0], defaults[1], defaults[2], defaults[3],
                                            defaults[4], defaults[5], defaults[6], defaults[7] }));
    const auto before = fileBytes();
    ::unlink (historyFile().getFullPathName().toRawUTF8());
    openAndClose();
    EXPECT_FALSE (historyFile().exists()) << "a colour already in the history is not written again";
    EXPECT_EQ (LightingColourHistory::getInstance().getColours().front().getARGB(), 0xffff0000u);
    EXPECT_EQ (before.getSize(), 48u);
}

OLVEX_WRITE_FAULT_STORE (LightingColourFile)
{
    writeFaults::Store s;
    s.writeSample = [] {
        // As in the damage reader, the resets on both sides tie the sample to the disk and leave
        // no colours in memory for the save that follows.
        LightingColourHistoryTestAccess::reset();
        LightingColourHistory::getInstance().addColour (juce::Colour (0xff102030));
        LightingColourHistoryTestAccess::reset();
        return historyFile();
    };
    s.save = [] {
        // A colour not yet in the history, since a known one would return without a save and the
        // fault would not be met.
        LightingColourHistory::getInstance().addColour (juce::Colour (0xff405060));
        LightingColourHistoryTestAccess::reset();
        // The save path hands no outcome back to this caller, so there is nothing said to report,
        // whether or not the write succeeded.
        return writeFaults::Said::nothing;
    };
    return s;
}
