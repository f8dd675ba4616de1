#include "common/XmlFiles.h"
#include "support/ScratchHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace olvex;
using xml::Problem;

namespace
{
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

juce::File scratch (const juce::String& name) { return test::scratchHome().getChildFile (name); }
} // namespace

TEST (XmlFiles, MeasureAndParseSortDocumentsByWhatIsWrongWithThem)
{
    struct Case
    {
        const char* text;
        Problem problem;
    };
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
        EXPECT_EQ (result.element != nullptr, c.problem == Problem::none) << c.text;
    }
}

TEST (XmlFiles, LimitsOnDepthSizeAndItemsStopBeforeTheParserRecurses)
{
    xml::Limits limits;
    limits.maxDepth = 32;
    EXPECT_EQ (xml::parseDocument (nested (32), limits).problem, Problem::none);
    EXPECT_EQ (xml::parseDocument (nested (33), limits).problem, Problem::tooDeep);

    // Far deeper than the framework's recursive parser survives.
    EXPECT_EQ (xml::parseDocument (nested (200'000)).problem, Problem::tooDeep);

    limits.maxItems = 10;
    EXPECT_EQ (xml::parseDocument ("<r a=\"1\" b=\"2\"><c/><c/><c/></r>", limits).problem, Problem::none);
    EXPECT_EQ (xml::parseDocument ("<r a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\"><c/><c/><c/><c/></r>", limits).problem,
               Problem::tooLarge);

    limits.maxBytes = 20;
    EXPECT_EQ (xml::parseDocument ("<r a=\"0123456789abcdef\"/>", limits).problem, Problem::tooLarge);
}

TEST (XmlFiles, ReadingFilesChecksSizeBeforeReadingAndTakesOnlyTheOpeningElementWhenAsked)
{
    EXPECT_EQ (xml::readDocument (scratch ("none.xml")).problem, Problem::missing);
    EXPECT_EQ (xml::readDocument (test::scratchHome()).problem, Problem::missing);

    const auto big = scratch ("big.xml");
    {
        juce::FileOutputStream out (big);
        out << "<root snapshotMigrated=\"1\" profileSchemaVersion=\"3\">";
        const juce::String row = "<row a=\"0123456789012345678901234567890123456789\"/>\r\n";
        for (int i = 0; i < 120'000; ++i)
            out << row;
        out << "</root>";
    }
    ASSERT_GT (big.getSize(), 4 * 1024 * 1024);
    EXPECT_EQ (xml::readDocument (big).problem, Problem::tooLarge);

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
    utf16.replaceWithText (juce::String (juce::CharPointer_UTF8 ("<r name=\"Caf\xc3\xa9\"/>")), true, true, nullptr);
    auto read = xml::readDocument (utf16);
    ASSERT_TRUE (read);
    EXPECT_EQ (read.element->getStringAttribute ("name"), juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
}

TEST (XmlFiles, OnlyRegularFilesAreReadAndNoneIsWaitedOn)
{
    const auto fifo = scratch ("fifo.xml");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = scratch ("zero.xml");
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    const auto nul = scratch ("nul.xml");
    const char withNul[] = "<r a=\"1\"/>\0<r b=\"2\"/>";
    nul.replaceWithData (withNul, sizeof (withNul) - 1);
    const auto linked = scratch ("linked.xml");
    scratch ("target.xml").replaceWithText ("<r a=\"1\"/>");
    ASSERT_TRUE (scratch ("target.xml").createSymbolicLink (linked, true));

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
    const auto kept = xml::keepCopyAside (huge, test::scratchHome());
    EXPECT_EQ (kept.getFileName(), "huge (2).names");
    EXPECT_EQ (kept.getSize(), xml::keepAsideCopyLimit + 1);
    EXPECT_FALSE (huge.exists());
}

TEST (XmlFiles, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporaryBehind)
{
    const auto target = scratch ("folder/profile.olvexMic");
    target.getParentDirectory().createDirectory();
    target.replaceWithText ("old content");

    juce::XmlElement root ("DSPData");
    root.setAttribute ("profileSchemaVersion", 3);
    root.createNewChildElement ("micTree")->setAttribute ("a", "a long value that makes the line wrap at sixty columns");
    ASSERT_TRUE (xml::writeAtomically (root, target));

    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_EQ (text, root.toString());   // the framework's default format, CR LF and all
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    EXPECT_FALSE (xml::writeAtomically (root, scratch ("no such folder/x.xml")));
    EXPECT_FALSE (scratch ("no such folder").exists());
}

TEST (XmlFiles, KeepingACopyAsideNeverOverwritesAnEarlierCopy)
{
    const auto damaged = scratch ("Live.olvexMic");
    damaged.replaceWithText ("<DSPData><micTree");
    const auto aside = scratch ("Pre-Update Backup");

    const auto first = xml::keepCopyAside (damaged, aside);
    EXPECT_EQ (first, aside.getChildFile ("Live.olvexMic"));
    damaged.replaceWithText ("<DSPData><mic");
    const auto second = xml::keepCopyAside (damaged, aside);
    EXPECT_EQ (second, aside.getChildFile ("Live (2).olvexMic"));
    EXPECT_EQ (first.loadFileAsString(), "<DSPData><micTree");
    EXPECT_EQ (second.loadFileAsString(), "<DSPData><mic");
    EXPECT_EQ (xml::keepCopyAside (scratch ("missing.olvexMic"), aside), juce::File());
}
