/*
 * Checks how profiles get command ids and how those ids last from run to run. The static calls
 * share two pieces of state, a process-wide counter and an XML file. The fixture resets the
 * counter before each test, and a second reset inside a test stands for a new run, so whatever is
 * still known after it must have come from the file.
 */
#include "ProfileTestSupport.h"

#include "support/ScratchHome.h"

using Ids = ProfileCommandIDXmlManagement;

namespace
{
struct ProfileCommandIds : ::testing::Test
{
    // Resets the counter alone; the file is not touched here, and the size check in the first test
    // needs it to start empty.
    ProfileCommandIds() { ProfileCommandIDTestAccess::reset(); }
    juce::File file() const { return Ids::getFileForSavingAndLoadingProfileCommandIDs(); }
};
} // namespace

TEST_F (ProfileCommandIds, IdsStartAt170AndStayTheSameAcrossRuns)
{
    const auto f = file();
    EXPECT_EQ (f, olvex::test::scratchHome().getChildFile ("Documents/OLVEX/keyMappings/profileCommandIds.xml"));
    EXPECT_TRUE (f.existsAsFile());
    EXPECT_EQ (f.getSize(), 0);

    EXPECT_EQ (Ids::getCommandIDForProfile ("1234", "Live"), 170);
    EXPECT_EQ (Ids::getCommandIDForProfile ("5678", "Live"), 171);   // same name, other device
    EXPECT_EQ (Ids::getCommandIDForProfile ("1234", "live"), 172);   // names compare exactly

    // Asking again writes nothing: a hand-formatted file stays as it is.
    const auto text = f.loadFileAsString().replace ("\r\n", "\n");
    // The plain \n line ends differ from the \r\n that JUCE's XML writer uses by default, so a
    // rewrite would show in the comparison.
    f.replaceWithText (text, false, false, "\n");
    EXPECT_EQ (Ids::getCommandIDForProfile ("5678", "Live"), 171);
    EXPECT_EQ (f.loadFileAsString(), text);

    // A new run starts from the file, not from 170.
    ProfileCommandIDTestAccess::reset();
    EXPECT_EQ (Ids::getCommandIDForProfile ("1234", "Live"), 170);
    EXPECT_EQ (Ids::getCommandIDForProfile ("1234", "Stream"), 173);

    auto xml = juce::parseXML (f);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ProfileCommandID");
    // The root stores the next free id, one above the 173 just handed out.
    EXPECT_EQ (xml->getIntAttribute ("CommandIDGlobalHighestValue"), 174);
    ASSERT_EQ (xml->getNumChildElements(), 4);
    EXPECT_EQ (xml->getChildElement (3)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<profileCommandInfo SerialNumber=\"1234\" profileName=\"Stream\" commandID=\"173\"/>");
}

TEST_F (ProfileCommandIds, RenamedProfileKeepsItsIdAndMissingAttributesReadAsTheFileSays)
{
    EXPECT_EQ (Ids::getCommandIDForProfile ("1234", "Live"), 170);
    EXPECT_TRUE (Ids::renameProfile ("1234", "Live", "Stage"));
    EXPECT_FALSE (Ids::renameProfile ("1234", "Nothing", "Other"));
    EXPECT_EQ (Ids::getCommandIDForProfile ("1234", "Stage"), 170);
    // The rename moved id 170 to "Stage", so "Live" is an unknown name again and takes the next
    // id.
    EXPECT_EQ (Ids::getCommandIDForProfile ("1234", "Live"), 171);

    // Two ids were already handed out in this run, yet the numbers below follow the file: a root
    // that parses wins over the counter.
    file().replaceWithText ("<ProfileCommandID><profileCommandInfo SerialNumber=\"9\" profileName=\"A\"/></ProfileCommandID>");
    EXPECT_EQ (Ids::getCommandIDForProfile ("9", "A"), -1);
    EXPECT_EQ (Ids::getCommandIDForProfile ("9", "B"), 0) << "a root without the highest value hands out ids from 0";
    EXPECT_EQ (Ids::getCommandIDForProfile ("9", "C"), 1);
}

TEST_F (ProfileCommandIds, AnUnreadableFileIsKeptAsideAndIdsContinue)
{
    EXPECT_EQ (Ids::getCommandIDForProfile ("1234", "Live"), 170);
    // The text stops inside an element and does not parse. The entry for "Live" is lost with it,
    // so the profile gets 171 instead of its former 170.
    file().replaceWithText ("<ProfileCommandID CommandIDGlobalHighestValue=\"171\"><profileCommandInfo Seri");

    EXPECT_EQ (Ids::getCommandIDForProfile ("1234", "Live"), 171) << "ids go on from the last one handed out";

    const auto kept = file().getSiblingFile ("profileCommandIds (2).xml");
    EXPECT_TRUE (kept.loadFileAsString().endsWith ("<profileCommandInfo Seri"));
    ASSERT_NE (juce::parseXML (file()), nullptr);
    // Found in the newly written file this time, so the id no longer changes.
    EXPECT_EQ (Ids::getCommandIDForProfile ("1234", "Live"), 171);
    EXPECT_FALSE (file().getSiblingFile ("profileCommandIds (3).xml").exists()) << "kept aside once";
}
