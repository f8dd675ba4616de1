/*
 * Exercises the XML helpers from both ends: reading text and files under limits, and writing,
 * copying or moving files so that they end up whole or untouched. Reading cases compare the
 * Problem that comes back, and Problem::none goes with a parsed element. Files are created under
 * the shared scratch home. Failing writes are provoked with ByteLimit and observed with
 * ReportedFailures, two guards that change state the whole writer shares, so each is kept to the
 * scope that needs it.
 */
#include "common/XmlFiles.h"
#include "support/ScratchHome.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace olvex;
using xml::Problem;

namespace
{
// Each level costs three bytes to open and four to close, hence the 7 in the reserve; nested (2)
// gives <a><a></a></a>. At 200'000 levels the text is 1.4 million bytes, small enough that the
// reader still refuses it for its depth and not for its size.
juce::String nested (int depth)
{
    std::string s;
    s.reserve ((size_t) depth * 7);
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return juce::String (s);
}

// Only builds the path. A test that wants a file in a subfolder has to create that folder first.
juce::File scratch (const juce::String& name) { return test::scratchHome().getChildFile (name); }
} // namespace

TEST (XmlFiles, MeasureAndParseSortDocumentsByWhatIsWrongWithThem)
{
    struct Case
    {
        const char* text;
        Problem problem;
    };
    // The malformed rows with a second root, a stray closing tag or trailing words all begin with
    // a complete root element, so a check that stopped at its end would accept them.
    const Case cases[] = {
        { "<?xml version=\"1.0\"?>\r\n<DSPData a=\"1\"><micTree b=\"x&gt;y\"/></DSPData>", Problem::none },
        { "<r a='>' b=\"/>\"><c/></r>", Problem::none },                              // quotes hide > and />
        { "<r><!-- <x> <y> --><![CDATA[<z><z>]]></r>", Problem::none },               // neither counts as an element
        { "   \r\n ", Problem::empty },
        { "", Problem::empty },
        { "<DSPData><micTree a=\"1\"", Problem::malformed },                          // cut short in a tag
        { "<DSPData><micTree a=\"1\"/>", Problem::malformed },                        // cut short after one
        { "just text", Problem::malformed },
        { "<!DOCTYPE r [<!ENTITY a \"&a;&a;\">]><r v=\"&a;\"/>", Problem::documentType },
        { "<?xml version=\"1.0\"?><!ENTITY x \"y\"><r/>", Problem::documentType },
        // After the root only space, comments and processing instructions: the parser would stop
        // at the root's end and hand back a document without what follows.
        { "<?xml version=\"1.0\"?>\r\n\r\n<r a=\"1\"/>\r\n<!-- c -->\r\n<?p x?>\r\n", Problem::none },
        { "<assignments/>\r\n  <entry App=\"Chat\" Assignment=\"Game\"/>\r\n</assignments>\r\n", Problem::malformed },
        { "<r><c/></r><c/>", Problem::malformed },
        { "<r><c/></r></x>", Problem::malformed },
        { "<r/>trailing words", Problem::malformed },
        { "words<r/>", Problem::malformed },
        { "<r><c/>", Problem::malformed },                                           // never closed
    };

    for (const auto& c : cases)
    {
        auto result = xml::parseDocument (c.text);
        EXPECT_EQ (result.problem, c.problem) << c.text;
        // The element and the problem must agree, so that a caller may test either one: no element
        // comes with a problem, and no success comes without an element.
        EXPECT_EQ (result.element != nullptr, c.problem == Problem::none) << c.text;
    }
}

TEST (XmlFiles, LimitsOnDepthSizeAndItemsStopBeforeTheParserRecurses)
{
    xml::Limits limits;
    // The limit is inclusive: 32 nested elements pass and the 33rd is refused.
    limits.maxDepth = 32;
    EXPECT_EQ (xml::parseDocument (nested (32), limits).problem, Problem::none);
    EXPECT_EQ (xml::parseDocument (nested (33), limits).problem, Problem::tooDeep);

    // Far deeper than the framework's recursive parser survives.
    EXPECT_EQ (xml::parseDocument (nested (200'000)).problem, Problem::tooDeep);

    // Elements and attributes share one count. The first text has four elements and two
    // attributes, 6 in all. The second has five elements and six attributes, 11 in all, so it
    // passes the limit of 10 although neither kind does so alone.
    limits.maxItems = 10;
    EXPECT_EQ (xml::parseDocument ("<r a=\"1\" b=\"2\"><c/><c/><c/></r>", limits).problem, Problem::none);
    EXPECT_EQ (xml::parseDocument ("<r a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\"><c/><c/><c/><c/></r>", limits).problem,
               Problem::tooLarge);

    // The text is 25 bytes long with one element and one attribute, so only the byte limit can
    // refuse it.
    limits.maxBytes = 20;
    EXPECT_EQ (xml::parseDocument ("<r a=\"0123456789abcdef\"/>", limits).problem, Problem::tooLarge);
}

TEST (XmlFiles, ReadingFilesChecksSizeBeforeReadingAndTakesOnlyTheOpeningElementWhenAsked)
{
    EXPECT_EQ (xml::readDocument (scratch ("none.xml")).problem, Problem::missing);
    // A folder is reported like a file that does not exist.
    EXPECT_EQ (xml::readDocument (test::scratchHome()).problem, Problem::missing);

    const auto big = scratch ("big.xml");
    {
        // The block ends the stream's life, which flushes it, so the size taken below is the full
        // one.
        juce::FileOutputStream out (big);
        out << "<root snapshotMigrated=\"1\" profileSchemaVersion=\"3\">";
        // A row is 53 bytes with its line end, so 120'000 of them make about 6.4 million bytes,
        // above the 4 MiB (4'194'304 bytes) asserted below.
        const juce::String row = "<row a=\"0123456789012345678901234567890123456789\"/>\r\n";
        for (int i = 0; i < 120'000; ++i)
            out << row;
        out << "</root>";
    }
    ASSERT_GT (big.getSize(), 4 * 1024 * 1024);
    EXPECT_EQ (xml::readDocument (big).problem, Problem::tooLarge);

    // The file just refused as too large still yields its root's name and attributes. The rows are
    // left out, hence no child elements.
    auto opening = xml::readOpeningElement (big);
    ASSERT_NE (opening, nullptr);
    EXPECT_EQ (opening->getTagName(), "root");
    EXPECT_EQ (opening->getIntAttribute ("profileSchemaVersion"), 3);
    EXPECT_EQ (opening->getNumChildElements(), 0);

    const auto deep = scratch ("deep.xml");
    deep.replaceWithText (nested (200'000));
    EXPECT_EQ (xml::readDocument (deep).problem, Problem::tooDeep);
    EXPECT_EQ (xml::readOpeningElement (deep), nullptr);

    const auto utf16 = scratch ("utf16.xml");
    // The two true arguments make JUCE write UTF-16 with a byte order mark, so the reader has to
    // recognise the encoding before it can parse.
    utf16.replaceWithText (juce::String (juce::CharPointer_UTF8 ("<r name=\"Caf\xc3\xa9\"/>")), true, true, nullptr);
    auto read = xml::readDocument (utf16);
    ASSERT_TRUE (read);
    EXPECT_EQ (read.element->getStringAttribute ("name"), juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
}

TEST (XmlFiles, OnlyRegularFilesAreReadAndNoneIsWaitedOn)
{
    // Nothing ever opens the other end of this FIFO, so a plain blocking open for reading would
    // wait for good.
    const auto fifo = scratch ("fifo.xml");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // The link leads to a device that never reaches an end of file, so the refusal has to rest on
    // what the link points to.
    const auto zero = scratch ("zero.xml");
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    const auto nul = scratch ("nul.xml");
    // Subtracting one from sizeof drops the literal's own terminator but keeps the NUL in the
    // middle: 10 + 1 + 10 = 21 bytes are written. A string length would have stopped at 10 and
    // hidden the second element.
    const char withNul[] = "<r a=\"1\"/>\0<r b=\"2\"/>";
    nul.replaceWithData (withNul, sizeof (withNul) - 1);
    const auto linked = scratch ("linked.xml");
    scratch ("target.xml").replaceWithText ("<r a=\"1\"/>");
    ASSERT_TRUE (scratch ("target.xml").createSymbolicLink (linked, true));

    // The one-second bound covers the four refusals below and fails if any of them falls back on a
    // retry or a timeout.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (xml::readDocument (fifo).problem, Problem::unreadable);
    EXPECT_EQ (xml::readOpeningElement (fifo), nullptr);
    EXPECT_EQ (xml::readDocument (zero).problem, Problem::unreadable);
    EXPECT_EQ (xml::readRegularFile (zero, 16, true).problem, Problem::unreadable);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << "nothing waited";
    EXPECT_EQ (xml::readDocument (nul).problem, Problem::malformed) << "a NUL would hide what follows it";
    EXPECT_TRUE (xml::readDocument (linked)) << "a link to a regular file is read";

    // Neither a FIFO nor a device is copied: a copy would wait, or never end.
    EXPECT_EQ (xml::keepCopyAside (fifo, scratch ("aside")), juce::File());
    EXPECT_EQ (xml::keepCopyAside (zero, scratch ("aside")), juce::File());

    // A sparse file far beyond any reader's limit is moved aside, not copied byte by byte.
    const auto huge = scratch ("huge.names");
    huge.replaceWithText ("<r/>");
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), xml::keepAsideCopyLimit + 1), 0);
    // The folder asked for is the one the file is already in, so its plain name is taken by the
    // file itself and the move goes to the next number, (2).
    const auto kept = xml::keepCopyAside (huge, test::scratchHome());
    EXPECT_EQ (kept.getFileName(), "huge (2).names");
    EXPECT_EQ (kept.getSize(), xml::keepAsideCopyLimit + 1);
    EXPECT_FALSE (huge.exists());
}

TEST (XmlFiles, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporaryBehind)
{
    const auto target = scratch ("folder/profile.olvexMic");
    // The writer does not create folders, as the end of this test shows, so the parent must exist
    // before the save.
    target.getParentDirectory().createDirectory();
    target.replaceWithText ("old content");

    juce::XmlElement root ("DSPData");
    root.setAttribute ("profileSchemaVersion", 3);
    root.createNewChildElement ("micTree")->setAttribute ("a", "a long value that makes the line wrap at sixty columns");
    ASSERT_TRUE (xml::writeAtomically (root, target));

    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_EQ (text, root.toString());   // the framework's default format, CR LF and all
    // The count takes in hidden names as well, so a temporary with a leading dot would make it 2.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A missing parent folder makes the save fail, and the attempt must not create the folder
    // either.
    EXPECT_FALSE (xml::writeAtomically (root, scratch ("no such folder/x.xml")));
    EXPECT_FALSE (scratch ("no such folder").exists());
}

TEST (XmlFiles, KeepingACopyAsideNeverOverwritesAnEarlierCopy)
{
    const auto damaged = scratch ("Live.olvexMic");
    damaged.replaceWithText ("<DSPData><micTree");
    const auto aside = scratch ("Pre-Update Backup");

    // The folder for copies does not exist yet; keeping the first copy has to create it.
    const auto first = xml::keepCopyAside (damaged, aside);
    EXPECT_EQ (first, aside.getChildFile ("Live.olvexMic"));
    // Different contents for the second copy let the checks below tell an untouched first copy
    // from one that was overwritten.
    damaged.replaceWithText ("<DSPData><mic");
    const auto second = xml::keepCopyAside (damaged, aside);
    EXPECT_EQ (second, aside.getChildFile ("Live (2).olvexMic"));
    EXPECT_EQ (first.loadFileAsString(), "<DSPData><micTree");
    EXPECT_EQ (second.loadFileAsString(), "<DSPData><mic");
    // With no source there is nothing to keep, which is reported as an empty File.
    EXPECT_EQ (xml::keepCopyAside (scratch ("missing.olvexMic"), aside), juce::File());
}

namespace
{
/** Every failed save the writer reports, while it lives. */
struct ReportedFailures final : xml::WriteFailureReport
{
    // There is one report slot. The destructor sets it to null and does not bring back an earlier
    // report, so two of these must not overlap.
    ReportedFailures() { xml::setWriteFailureReport (this); }
    ~ReportedFailures() override { xml::setWriteFailureReport (nullptr); }
    void saveFailed (const juce::File& target, const juce::String& reason) override { lines.add (target.getFileName() + ": " + reason); }
    juce::StringArray lines;
};

/** Every name in the folder, hidden ones too. */
juce::StringArray entriesOf (const juce::File& folder)
{
    // Goes into subfolders and gives paths relative to the folder, sorted because a directory is
    // listed in no fixed order. Two results can then be compared directly to show that nothing was
    // added or lost.
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

// Makes saves fail as on a full disk once they pass the given number of bytes, for as long as the
// guard lives. Passing -1 lifts the limit.
struct ByteLimit
{
    explicit ByteLimit (juce::int64 bytes) { xml::WriteFaultsForTesting::limitBytesPerSave (bytes); }
    ~ByteLimit() { xml::WriteFaultsForTesting::limitBytesPerSave (-1); }
};
} // namespace

TEST (XmlFiles, OnlyStrictUtf8IsText)
{
    struct Case
    {
        const char* what;
        const char* bytes;
        bool valid;
    };
    // The rows sit on both sides of each boundary: ED 9F BF is U+D7FF and ED A0 80 would be
    // U+D800, F4 8F BF BF is U+10FFFF and F4 90 80 80 would be U+110000. C0 AF and its longer
    // forms would all decode to a slash, which has to be written as the single byte 2F. The last
    // literal is split because the letter a would otherwise be read as part of the hex escape.
    const Case cases[] = {
        { "ASCII", "Desk", true },
        { "two bytes", "Caf\xc3\xa9", true },
        { "three bytes", "\xe9\x9f\xb3\xe6\xa5\xbd", true },
        { "four bytes", "\xf0\x9f\x8e\xa7", true },
        { "the highest code point", "\xf4\x8f\xbf\xbf", true },
        { "the last before the surrogates", "\xed\x9f\xbf", true },
        { "Windows-1252", "Caf\xe9", false },
        { "a stray continuation byte", "a\x80z", false },
        { "an overlong two-byte form", "\xc0\xaf", false },
        { "an overlong C1 lead", "\xc1\xbf", false },
        { "an overlong three-byte form", "\xe0\x80\xaf", false },
        { "an overlong four-byte form", "\xf0\x80\x80\xaf", false },
        { "a surrogate", "\xed\xa0\x80", false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false },
        { "a lead byte past F4", "\xf5\x80\x80\x80", false },
        { "FF", "\xff", false },
        { "cut after its lead byte", "Caf\xc3", false },
        { "cut in three bytes", "\xe9\x9f", false },
        { "a lead byte before ASCII", "\xe9" "a" "\xbd", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (xml::isValidUtf8 (c.bytes, std::strlen (c.bytes)), c.valid);

        // In a file: a valid name reads back as it was; any invalid byte makes the file malformed.
        const auto file = scratch ("names.xml");
        // The bytes are written raw, so an invalid one reaches the reader unchanged. A sequence
        // cut short is followed here by the closing quote, an ASCII byte that cannot continue it.
        juce::MemoryOutputStream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<names a=\"";
        out.write (c.bytes, std::strlen (c.bytes));
        out << "\"/>\r\n";
        ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
        const auto read = xml::readDocument (file);
        if (c.valid)
        {
            ASSERT_TRUE (read);
            EXPECT_EQ (read.element->getStringAttribute ("a"), juce::String::fromUTF8 (c.bytes));
        }
        else
        {
            EXPECT_EQ (read.problem, Problem::malformed);
            EXPECT_EQ (read.detail, "text that is not UTF-8");
        }
    }

    // A byte order mark opens UTF-8 text.
    const auto bom = scratch ("bom.xml");
    // The first three bytes are the mark. It must be skipped and not be taken for text in front of
    // the root, which would be malformed.
    const char withMark[] = "\xef\xbb\xbf<r a=\"Caf\xc3\xa9\"/>";
    bom.replaceWithData (withMark, sizeof (withMark) - 1);
    ASSERT_TRUE (xml::readDocument (bom));
    EXPECT_EQ (xml::readDocument (bom).element->getStringAttribute ("a"), juce::String::fromUTF8 ("Caf\xc3\xa9"));
}

TEST (XmlFiles, AFailedWriteLeavesTheOldFileNoTemporaryAndSaysWhy)
{
    const auto folder = scratch ("store");
    const auto target = folder.getChildFile ("names.xml");
    juce::XmlElement root ("names");
    for (int i = 0; i < 200; ++i)
        root.createNewChildElement ("name")->setAttribute ("n", i);
    // The serialised size is what the byte limits below are derived from.
    juce::MemoryOutputStream whole;
    root.writeTo (whole);

    struct Case
    {
        const char* what;
        std::function<void()> fault;
        const char* reason;
    };
    // The first three faults do nothing themselves; their failure comes from the entry with the
    // same index in limits. The last puts a folder with something in it where the file should go.
    const Case cases[] = {
        { "no space from the first byte", [] {}, "No space left on device" },
        { "no space halfway", [] {}, "No space left on device" },
        { "no space before the last byte", [] {}, "No space left on device" },
        { "a folder in the file's place", [&] { target.deleteFile(); target.getChildFile ("inside").createDirectory(); }, "a folder is in its place" },
    };
    // Kept in the order of cases: fail at once, halfway, or with only the final byte missing, and
    // then -1, no limit, so that the folder alone causes the last failure.
    const juce::int64 limits[] = { 0, (juce::int64) whole.getDataSize() / 2, (juce::int64) whole.getDataSize() - 1, -1 };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);
        folder.deleteRecursively();
        folder.createDirectory();
        target.replaceWithText ("old");
        // The fault runs after the old file is written and before the listing is taken, so the
        // listing already shows the folder put in the file's place.
        c.fault();
        const auto before = entriesOf (folder);
        ReportedFailures reported;
        {
            // The inner block lifts the limit as soon as the save has returned.
            ByteLimit limit (limits[i]);
            EXPECT_FALSE (xml::writeAtomically (root, target));
        }
        EXPECT_EQ (entriesOf (folder), before) << "nothing left beside it";
        // In the folder case there is no old text to compare; the equal listings already show that
        // the folder and its contents survived.
        if (target.existsAsFile())
        {
            EXPECT_EQ (target.loadFileAsString(), "old");
        }
        ASSERT_EQ (reported.lines.size(), 1);
        EXPECT_EQ (reported.lines[0], "names.xml: " + juce::String (c.reason));
    }

    if (::geteuid() != 0)   // root writes into a read-only folder
    {
        // With mode 0555 no entry can be added to the folder, so the save fails although the
        // target itself exists. The mode is put back straight afterwards, because the folder could
        // not be emptied later without it.
        folder.deleteRecursively();
        folder.createDirectory();
        target.replaceWithText ("old");
        ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
        ReportedFailures reported;
        EXPECT_FALSE (xml::writeAtomically (root, target));
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        EXPECT_EQ (target.loadFileAsString(), "old");
        EXPECT_EQ (reported.lines.joinIntoString ("|"), "names.xml: Permission denied");
    }

    // A file of many parts: every part counted, the whole renamed in place at the end.
    folder.deleteRecursively();
    folder.createDirectory();
    const auto parts = folder.getChildFile ("cache.images");
    {
        // Each append takes the first 1001 bytes of the serialised names, which are longer than
        // that: 200 elements of at least 13 bytes each. A thousand appends must give exactly
        // 1'001'000 bytes.
        xml::AtomicWriter writer (parts);
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE (writer.append (whole.getData(), 1001));
        EXPECT_FALSE (parts.exists()) << "nothing in place before the commit";
        ASSERT_TRUE (writer.commit());
    }
    EXPECT_EQ (parts.getSize(), 1001 * 1000);
    {
        // A million bytes are offered against a limit of 300'000. The failure may show in an
        // append or only in the commit, so the check accepts either, and commit() is not called
        // once an append has failed.
        ByteLimit limit (300'000);
        ReportedFailures reported;
        xml::AtomicWriter writer (parts);
        bool appended = true;
        for (int i = 0; i < 1000 && appended; ++i)
            appended = writer.append (whole.getData(), 1000);
        EXPECT_FALSE (appended && writer.commit());
        EXPECT_EQ (reported.lines.size(), 1) << "reported once";
    }
    // The failed save must leave the file committed before it at its full size.
    EXPECT_EQ (parts.getSize(), 1001 * 1000);
    {
        // Going out of scope without commit() cancels the save. The listing below also shows that
        // the failed writer above cleaned up after itself.
        xml::AtomicWriter cancelled (parts);
        cancelled.append ("x", 1);
    }
    EXPECT_EQ (entriesOf (folder), juce::StringArray ({ "cache.images" })) << "a cancelled save leaves nothing";
}

TEST (XmlFiles, OnAFullDiskADamagedFileIsRenamedAsideNotCopiedInPart)
{
    const auto damaged = scratch ("lists/profileCommandIds.xml");
    damaged.getParentDirectory().createDirectory();
    juce::String text ("<ProfileCommandID>");
    for (int i = 0; i < 300; ++i)
        text << "<profileCommandInfo commandID=\"" << i << "\"/>";
    damaged.replaceWithText (text);   // not closed: damaged
    const auto aside = scratch ("aside");

    // The damaged file is about 11'000 bytes, so a copy fails under this limit. A rename writes no
    // content and still succeeds. The guard lives to the end of the test, so copyWhole() below
    // meets the same limit.
    ByteLimit limit (4096);
    const auto kept = xml::keepCopyAside (damaged, aside);
    // The number is needed because the plain name in that folder still belongs to the damaged file
    // at the moment of the rename.
    EXPECT_EQ (kept, damaged.getSiblingFile ("profileCommandIds (2).xml")) << "renamed in its own folder";
    EXPECT_EQ (kept.loadFileAsString(), text) << "whole";
    EXPECT_FALSE (damaged.exists());
    EXPECT_TRUE (entriesOf (aside).isEmpty()) << "no copy cut short";

    // A backup is whole or not there at all.
    EXPECT_FALSE (xml::copyWhole (kept, aside.getChildFile ("backup.xml")));
    EXPECT_TRUE (entriesOf (aside).isEmpty());
}

TEST (XmlFiles, TheStartUpSweepRemovesOnlyTheWritersOwnOldTemporaries)
{
    const auto folder = scratch ("OLVEX");
    const auto started = juce::Time::getCurrentTime();
    struct Case
    {
        const char* path;
        bool removed;
    };
    // The removed names end in hexadecimal digits after their marker. In the rows that stay, zz is
    // not hexadecimal and a bare .tmp- has no digits at all.
    const Case cases[] = {
        { ".names.xml.tmp-1f2e3d4c5b6a7988", true },
        { "Profiles/.Live.olvexMic.tmp-ab", true },
        { "OLVEX App_temp1a2b3c4d.settings", true },
        { "SourceNameMap_tempffee.xml", true },
        { "OLVEX App.settings", false },
        { "names.xml.tmp-1f2e", false },            // not hidden: no name the writer makes
        { ".names.xml.tmp-zz", false },
        { ".names.xml.tmp-", false },
        { "My_temp1.olvexMic", false },             // a profile the user named so
        { "Profiles/Live_tempab.xml", false },      // the framework's names only at the top
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.path);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
        // Ten seconds before the start here, and ten after it for the file below, are far enough
        // apart that coarse file times cannot blur which side a file is on.
        file.setLastModificationTime (started - juce::RelativeTime::seconds (10));
    }
    // Newer than the start: a save of this run.
    const auto fresh = folder.getChildFile (".running.xml.tmp-12");
    fresh.replaceWithText ("x");
    fresh.setLastModificationTime (started + juce::RelativeTime::seconds (10));
    // A folder named like one is no temporary.
    folder.getChildFile (".folder.tmp-12").createDirectory();

    // The two sweeps are added up: two hidden names of the writer and two of the framework make
    // four. A file removed by the first sweep is gone and cannot be counted by the second.
    EXPECT_EQ (xml::removeLeftoverTemporaries (folder, started, false, { ".settings", ".xml" })
                   + xml::removeLeftoverTemporaries (folder, started, true),
               4);
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.path).exists(), ! c.removed) << c.path;
    EXPECT_TRUE (fresh.exists());
    EXPECT_TRUE (folder.getChildFile (".folder.tmp-12").isDirectory());
}
