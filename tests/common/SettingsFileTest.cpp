/*
 * Exercises the settings store from both sides: through SettingsFile, and through plain JUCE
 * classes opened on the same path. Static calls stand for one complete access each, while an
 * instance groups several changes until it is saved or destroyed. Later tests cover damaged files,
 * concurrent writers, delayed saving and failed writes, where the result of set or save is what
 * tells the caller.
 */
#include "common/SettingsFile.h"
#include "support/DamageHarness.h"
#include "support/WriteFaultHarness.h"
#include "support/MessageLoop.h"
#include "support/ScratchHome.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
    juce::File settingsPath()
    {
        return staticGetStorageOptions().getDefaultFile();
    }
}

TEST (SettingsFile, LivesInTheUserConfigFolderAsXml)
{
    EXPECT_EQ (settingsPath(), olvex::test::scratchHome().getChildFile (".config/OLVEX/OLVEX App.settings"));

    ASSERT_TRUE (SettingsFile::set ("participateInBeta", true));
    // Parsed directly from disk instead of through SettingsFile, so a value held only in memory
    // would not pass.
    auto xml = juce::parseXML (settingsPath());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    auto* value = xml->getChildByAttribute ("name", "participateInBeta");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getStringAttribute ("val"), "1");
    EXPECT_TRUE (staticGetBetaParticipation());
}

TEST (SettingsFile, KeysIgnoreCase)
{
    SettingsFile::set ("profilesTabPos", 0.25);
    EXPECT_DOUBLE_EQ (SettingsFile::getDouble ("profilestabpos", 0.0), 0.25);

    SettingsFile::set ("PROFILESTABPOS", 0.5);
    EXPECT_DOUBLE_EQ (SettingsFile::getDouble ("profilesTabPos", 0.0), 0.5);
    // The second spelling must replace the first entry; two entries differing in case would make
    // the result depend on which is found first.
    EXPECT_EQ (juce::parseXML (settingsPath())->getNumChildElements(), 1);
}

TEST (SettingsFile, MissingOrMalformedFileReadsAsDefaults)
{
    EXPECT_FALSE (staticGetBetaParticipation());
    EXPECT_EQ (SettingsFile::getString ("lastActiveSN", "none"), "none");

    // Also creates the missing parent folders, which the text written next needs.
    settingsPath().create();
    settingsPath().replaceWithText ("<PROPERTIES><VALUE name=");
    EXPECT_FALSE (SettingsFile::getBool ("participateInBeta", false));
    EXPECT_TRUE (SettingsFile::set ("lastActiveSN", "A1"));
    EXPECT_EQ (SettingsFile::getString ("lastActiveSN"), "A1");
    EXPECT_EQ (settingsPath().getSiblingFile ("OLVEX App (2).settings").loadFileAsString(), "<PROPERTIES><VALUE name=")
        << "the unreadable file is kept aside before the framework writes over it";

    // The framework's parser stops at the root: a root closed early would read as no settings.
    const auto whole = settingsPath().loadFileAsString();
    const auto damaged = whole.replace ("<PROPERTIES>", "<PROPERTIES/>");
    // Proves that the replacement took effect; otherwise the checks below would run on an intact
    // file.
    ASSERT_NE (damaged, whole);
    settingsPath().replaceWithText (damaged);
    EXPECT_EQ (SettingsFile::getString ("lastActiveSN", "none"), "none");
    EXPECT_TRUE (SettingsFile::set ("lastActiveSN", "B2"));
    // The number goes up to 3 because the first rejected file still occupies 2, so an earlier copy
    // is not overwritten.
    EXPECT_EQ (settingsPath().getSiblingFile ("OLVEX App (3).settings").loadFileAsString(), damaged);
}

TEST (SettingsFile, SavesTheBytesTheFrameworkWrites)
{
    // Files of earlier versions stay readable both ways: the same document, byte for byte.
    const std::pair<const char*, juce::var> values[] = {
        { "participateInBeta", true },
        { "profilesTabPos", 0.25 },
        { "WindowPosition", "0 0 800 600" },
        { "deviceName", juce::String::fromUTF8 ("Caf\xc3\xa9 <&> \"quoted\"") },
        { "layout", "<LAYOUT a=\"1\"><PAGE b=\"2\"/></LAYOUT>" },
    };
    {
        SettingsFile settings;
        for (const auto& [key, value] : values)
            settings->setValue (key, value);
        ASSERT_TRUE (settings.save());
    }
    auto options = staticGetStorageOptions();
    // The file name follows the application name, so the framework writes a second file and both
    // can be compared.
    options.applicationName = "Framework";
    {
        juce::PropertiesFile framework (options);
        for (const auto& [key, value] : values)
            framework.setValue (key, value);
        ASSERT_TRUE (framework.save());
    }
    juce::MemoryBlock ours, theirs;
    ASSERT_TRUE (settingsPath().loadFileAsData (ours));
    ASSERT_TRUE (options.getDefaultFile().loadFileAsData (theirs));
    EXPECT_EQ (ours, theirs) << settingsPath().loadFileAsString();
}

OLVEX_DAMAGE_READER (SettingsFile)
{
    olvex::test::damage::Reader r;
    r.writeSample = [] {
        SettingsFile::set ("lastActiveSN", "A1");
        SettingsFile::set ("participateInBeta", true);
        return settingsPath();
    };
    // A read and a change, as the program makes them; refused is moved aside.
    r.read = [] (const juce::File& file) {
        SettingsFile::getString ("lastActiveSN", "none");
        // The result is not checked here; what happened is judged by whether a copy was set aside.
        SettingsFile::set ("profilesTabPos", 0.5);
        return file.getSiblingFile ("OLVEX App (2).settings").exists() ? olvex::test::damage::Verdict::refused
                                                                        : olvex::test::damage::Verdict::read;
    };
    return r;
}

TEST (SettingsFile, EachAccessSeesEveryEarlierChange)
{
    // Plain accesses as callers make them, a fresh ApplicationProperties each, one right after the other.
    {
        // The inner scope matters: the properties file writes pending changes when it is
        // destroyed, so the next block opens a file that already holds this one.
        juce::ApplicationProperties p;
        p.setStorageParameters (staticGetStorageOptions());
        p.getUserSettings()->setValue ("lastActiveSN", "S1");
    }
    {
        juce::ApplicationProperties p;
        p.setStorageParameters (staticGetStorageOptions());
        p.getUserSettings()->setValue ("lastActiveControl", "page");
    }
    EXPECT_EQ (SettingsFile::getString ("lastActiveSN"), "S1");
    EXPECT_EQ (SettingsFile::getString ("lastActiveControl"), "page");
    EXPECT_TRUE (SettingsFile::remove ("lastActiveSN"));
    EXPECT_FALSE (SettingsFile::contains ("lastActiveSN"));
}

TEST (SettingsFile, WritersOnOtherThreadsKeepEachOthersChanges)
{
    constexpr int threads = 4, perThread = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([t] {
            for (int i = 0; i < perThread; ++i)
            {
                // A new instance on each pass makes every change a full read, change and write. If
                // two threads overlapped in that, the later write would erase the other's key, so
                // losing any of the 100 keys fails the test.
                SettingsFile s;
                s->setValue ("key_" + juce::String (t) + "_" + juce::String (i), i);
            }
        });
    for (auto& w : writers)
        w.join();

    SettingsFile s;
    // The fallback of -1 is never a stored value, which separates a lost key from the legitimate 0
    // of the first pass.
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < perThread; ++i)
            ASSERT_EQ (s->getIntValue ("key_" + juce::String (t) + "_" + juce::String (i), -1), i) << t << "/" << i;
}

TEST (SettingsFile, ALongLivedFileSavesHalfASecondAfterAChange)
{
    juce::PropertiesFile file (staticGetStorageOptions());
    file.setValue ("gliderTime", false);
    EXPECT_FALSE (settingsPath().exists());   // not written at once

    // The delayed save is driven by a timer, which fires only while messages are dispatched;
    // sleeping here would wait in vain.
    EXPECT_TRUE (olvex::test::runMessageLoopUntil ([] { return settingsPath().existsAsFile(); }, 5000));
    // The fallback is the opposite of the stored value, so a missing key cannot pass as false.
    EXPECT_FALSE (SettingsFile::getBool ("gliderTime", true));
}

TEST (SettingsFile, AFailedWriteIsReportedAsFailure)
{
    // A file where the settings folder should be: nothing can be written.
    settingsPath().getParentDirectory().getParentDirectory().createDirectory();
    // Only the folder above is created, so a plain file can take the name the settings folder
    // needs.
    settingsPath().getParentDirectory().replaceWithText ("in the way");
    EXPECT_FALSE (SettingsFile::set ("participateInBeta", true));
}

OLVEX_WRITE_FAULT_STORE (SettingsFile)
{
    olvex::test::writeFaults::Store s;
    s.writeSample = [] {
        SettingsFile settings;
        for (int i = 0; i < 60; ++i)
            settings->setValue ("setting" + juce::String (i), "value " + juce::String (i));
        EXPECT_TRUE (settings.save());
        return settingsPath();
    };
    s.save = [] {
        // The change is made on top of the sixty stored values, so a successful save has to write
        // those back along with the new one.
        return SettingsFile::set ("lastActiveSN", "A1") ? olvex::test::writeFaults::Said::saved : olvex::test::writeFaults::Said::failed;
    };
    return s;
}
