/*
 * Runs the Studio's link thread against simulated USB devices on a manual clock and checks what
 * travels over the link in both directions. The first fixture opens one device object and feeds it
 * the other side's bytes through the relay or as a prepared poll reply. The second adds a
 * companion device object on a second bus, joined to the first by the same relay. Time stands
 * still until a test advances it: loop() lets one 500 ms poll pass and then runs the deliveries on
 * the message thread, so polls, payloads and silences can be compared with exact counts.
 */
#include "StudioTestSupport.h"

#include "devices/StudioLinkTracking.h"
#include "support/ComponentImages.h"
#include "support/MessageLoop.h"
#include "usb/DeviceReportLines.h"

#include <gtest/gtest.h>

using namespace olvex;
using olvex::sim::Bytes;
using olvex::test::StudioOnBus;

namespace
{
// One record and the end of its list: length 5, channel 2, the five name bytes, then the 0 that
// ends the list, 8 bytes in all.
const Bytes musicOnLink2 { 5, 2, 'M', 'u', 's', 'i', 'c', 0 };

juce::StringArray trackingLines()
{
    // Flushing comes first, so that lines still waiting to be written are in the file when it is
    // read.
    EXPECT_TRUE (studio::flushLinkTracking());
    juce::StringArray lines;
    lines.addLines (studio::linkTrackingFile().loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

/** A filed Studio that polls its link, with a recorder as the coordinator. */
class StudioLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (rig.open().connectionFailed);
        rig.file();
        rig.device->stopTimer(); // the link alone
        // The listener is set before the thread starts, so the first poll already has somewhere to
        // deliver.
        rig.device->setLinkCoordinationListener (&coordinator);
        rig.device->startLinkCoordinationThread();
        ASSERT_TRUE (rig.settle());
    }

    void TearDown() override
    {
        // Members are destroyed in reverse order, the coordinator before the rig, so the device
        // must let go of its pointer to the coordinator while both still exist.
        rig.device->setLinkCoordinationListener (nullptr);
        // The USB report switch and its items outlive the fixture. The keep-alive test turns the
        // report on, and the next test must start without it.
        outputUsbInfo = false;
        usbInfoOutputItems.take();
    }

    /** One link loop (500 ms) and its deliveries. */
    void loop()
    {
        // advance() settles before and after it moves the clock, so the poll count must rise by
        // exactly one. A failed assertion here returns from loop() alone, and the calling test
        // runs on.
        const int before = rig.studio->linkPolls();
        ASSERT_TRUE (rig.advance (500));
        ASSERT_EQ (rig.studio->linkPolls(), before + 1);
        ASSERT_TRUE (rig.deliver());
    }

    StudioOnBus rig;
    test::LinkRecorder coordinator;
};
} // namespace

TEST_F (StudioLink, WhatTheSecondComputerSentReachesTheCoordinatorPadded)
{
    rig.studio->relay()->fromCompanion (musicOnLink2);
    loop();
    ASSERT_EQ (coordinator.payloads.size(), 1u);
    EXPECT_TRUE (std::equal (musicOnLink2.begin(), musicOnLink2.end(), coordinator.payloads[0].begin()));
    // The recorder copies 508 bytes whatever was sent. Here 8 were sent, so the other 500 must be
    // zero.
    EXPECT_TRUE (std::all_of (coordinator.payloads[0].begin() + 8, coordinator.payloads[0].end(), [] (auto b) { return b == 0; }));

    // A length of 0 in the header means the whole 508 bytes.
    Bytes full (4 + 508, 'A');
    // The reply starts as 512 bytes of 'A' and the header overwrites the first 4, which leaves 508
    // of them as the payload.
    sim::Bytes header = sim::words ({ 0xAC000000u });
    std::copy (header.begin(), header.end(), full.begin());
    rig.studio->answerNextLinkPoll (full);
    loop();
    ASSERT_EQ (coordinator.payloads.size(), 2u);
    EXPECT_EQ (coordinator.payloads[1], std::vector<unsigned char> (508, 'A'));

    // A length the buffer cannot hold, or a word that is no link word, delivers nothing.
    rig.studio->answerNextLinkPoll (sim::words ({ 0xAC0001FDu }, 512));
    loop();
    rig.studio->answerNextLinkPoll (sim::words ({ 0xA4000010u, 1, 2, 3 }));
    loop();
    // Still the two payloads from above: 0xAC0001FD asks for 0x1FD = 509 bytes, one more than can
    // follow the header, and 0xA4000010 has A4 where a link reply has AC.
    EXPECT_EQ (coordinator.payloads.size(), 2u);
    EXPECT_EQ (coordinator.silences, 0) << "nor does it count as silence";
}

TEST_F (StudioLink, SilenceIsReportedOnTheFourthSilentPollThenEveryThird)
{
    std::vector<int> noticedAt;
    for (int poll = 1; poll <= 10; ++poll)
    {
        // Comparing the count before and after each loop ties a notice to the number of its poll.
        const int before = coordinator.silences;
        loop();
        if (coordinator.silences > before)
            noticedAt.push_back (poll);
    }
    EXPECT_EQ (noticedAt, (std::vector<int> { 4, 7, 10 }));

    // A good reply starts the count again.
    rig.studio->relay()->fromCompanion (musicOnLink2);
    loop();
    for (int poll = 0; poll < 3; ++poll)
        loop();
    // The three notices are those of polls 4, 7 and 10. Three silent polls after the good reply
    // stop one short of the fourth; a count that had run on would have given another notice within
    // them.
    EXPECT_EQ (coordinator.silences, 3);
}

TEST_F (StudioLink, TheCoordinatorsPayloadGoesOutAndIsTracked)
{
    rig.device->setNewSecondPCAppAssignment (musicOnLink2.data(), (unsigned) musicOnLink2.size());
    // The clock has not moved: the call itself wakes the thread that writes, so the test waits in
    // real time and needs no loop().
    ASSERT_TRUE (test::eventually ([&] { return rig.studio->relay()->sentByPrimary().size() == 1; }));
    ASSERT_TRUE (rig.settle()); // the write's tracking line is logged after it
    EXPECT_EQ (rig.studio->relay()->sentByPrimary()[0], musicOnLink2);

    // One byte more than the 508 that fit behind the header. The payload is refused and tracked
    // but not sent, so the relay still holds one payload at the end.
    std::vector<unsigned char> tooLong (509, 1);
    rig.device->setNewSecondPCAppAssignment (tooLong.data(), (unsigned) tooLong.size());

    const auto lines = trackingLines();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].endsWith ("  Passthrough USB write OK, payload 8 bytes")) << lines[0];
    EXPECT_TRUE (lines[1].endsWith ("  Passthrough refused, payload 509 bytes")) << lines[1];
    // "5 Mar 2025 9:07:03pm": the test clock starts at noon on the first of January 2026.
    EXPECT_TRUE (lines[0].startsWith ("1 Jan 2026 12:00:")) << lines[0];
    // Noon is pm on the 12-hour clock, and two spaces part the time from the text.
    EXPECT_TRUE (lines[0].contains ("pm  ")) << lines[0];
    EXPECT_EQ (rig.studio->relay()->sentByPrimary().size(), 1u);
}

TEST_F (StudioLink, AKeepAliveFollowsSixLoopsWithoutAGoodWrite)
{
    // The same steps run with the USB report off and then on. The keep-alives must not differ
    // between the rounds, only the tracking.
    for (const bool usbReport : { false, true })
    {
        outputUsbInfo = usbReport;
        const int keepAlivesBefore = rig.studio->relay()->keepAlivesFromPrimary();
        // These loops get no reply. They count towards the six but bring no keep-alive themselves.
        for (int i = 0; i < 5; ++i)
            loop();
        rig.studio->relay()->fromCompanion (musicOnLink2);
        loop(); // the sixth loop: a good reply, then the keep-alive
        EXPECT_EQ (rig.studio->relay()->keepAlivesFromPrimary(), keepAlivesBefore + 1);
        rig.studio->relay()->fromCompanion (musicOnLink2);
        loop();
        EXPECT_EQ (rig.studio->relay()->keepAlivesFromPrimary(), keepAlivesBefore + 1) << "the count starts again";
        // Silent loops send nothing however long they last.
        for (int i = 0; i < 3; ++i)
            loop();
    }
    // One keep-alive for each round. In the second round it comes ten loops after the previous
    // one, four left from the first round and six more, and still only one goes out.
    EXPECT_EQ (rig.studio->relay()->keepAlivesFromPrimary(), 2);

    const auto lines = trackingLines();
    ASSERT_EQ (lines.size(), 1) << "a keep-alive is tracked only while the USB report is on";
    EXPECT_TRUE (lines[0].endsWith ("  Passthrough USB write OK, payload 0 bytes (keep-alive)")) << lines[0];
}

TEST_F (StudioLink, WithoutAListenerPayloadsAreTakenButNotDeliveredAndStoppingEndsThePolls)
{
    rig.device->setLinkCoordinationListener (nullptr);
    rig.studio->relay()->fromCompanion (musicOnLink2);
    loop();
    // The relay has nothing left to take, so the poll fetched the payload although nobody was
    // there to receive it.
    EXPECT_FALSE (rig.studio->relay()->takeForPrimary().has_value());
    EXPECT_TRUE (coordinator.payloads.empty());

    rig.device->stopLinkCoordinationThread();
    const int polls = rig.studio->linkPolls();
    // 1500 ms would hold three polls if the thread were still running.
    ASSERT_TRUE (rig.advance (1500));
    EXPECT_EQ (rig.studio->linkPolls(), polls);
}

//==============================================================================
namespace
{
/** This computer's audio applications and their assignments, as the second computer has them. */
struct SecondComputerAudio : IStudioCompanionAudio
{
    std::vector<juce::String> getActiveOutputAppDisplayNames() override { return playing; }

    // An application without an entry yields an empty list. find() is used so that asking does not
    // add an entry to the map.
    std::vector<std::pair<juce::String, int>> getAssignmentsFor (const juce::String& app) override
    {
        const auto it = assignments.find (app);
        return it == assignments.end() ? std::vector<std::pair<juce::String, int>> {} : it->second;
    }

    // Routes nothing and only notes the call as one string, which the tests compare whole.
    void setApplicationAudioOutputToThisOLVEXDevice (const juce::String& app, const juce::String& channel,
                                                     const juce::String& device, bool) override
    {
        routed.push_back (app + " -> " + channel + " of " + device);
    }

    std::vector<juce::String> playing;
    std::map<juce::String, std::vector<std::pair<juce::String, int>>> assignments;
    std::vector<juce::String> routed;
};

/** The primary computer's Studio and the second computer's companion, each on a bus of its own,
    joined by the Studio's relay. */
class TwoComputers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The third name holds a two-byte UTF-8 character and has no assignment below, so it tests
        // both on the way across.
        audio->playing = { "Music", "Chat", juce::String::fromUTF8 ("M\xc3\xbasica") };
        audio->assignments["Music"] = { { "MixScreen", 13 }, { "studioUSB2", 14 } };
        audio->assignments["Chat"] = { { "studioUSB2", 3 } };

        ASSERT_FALSE (primary.open().connectionFailed);
        primary.file();
        primary.device->stopTimer();
        primary.device->setLinkCoordinationListener (&coordinator);
        primary.device->startLinkCoordinationThread();

        secondComputer.plug (companionPort);
        {
            // The second bus is current for this block alone, while the companion's device object
            // is opened. The Studio was opened on the first bus above.
            sim::SimUsbBus::Current onTheSecondComputer (secondComputer);
            companion = std::make_shared<OlvexStudioCompanionUsbDevice> (juce::String (companionPort->devicePath()), "STU0001", audio);
        }
        ASSERT_FALSE (companion->connectionFailed);
        ASSERT_TRUE (primary.settle());
        // Both device threads wait on the primary's clock. Each must be waiting before time moves,
        // or it could miss the first 500 ms.
        ASSERT_TRUE (primary.clock.awaitWaitingThreads (2));
    }

    void TearDown() override
    {
        primary.device->setLinkCoordinationListener (nullptr);
        // Ends the companion while its port, its bus and the clock are all still there.
        companion.reset();
    }

    /** 500 ms on both computers: each side polls once; the companion's message-thread half runs. */
    void loop() { ASSERT_TRUE (primary.linkLoop (*companionPort, *companion)); }

    std::shared_ptr<SecondComputerAudio> audio = std::make_shared<SecondComputerAudio>();
    StudioOnBus primary;
    sim::SimUsbBus secondComputer { sim::SimUsbBus::Install::later };
    // Takes the relay from primary's Studio, so primary must be declared above it. This shared
    // relay is all that joins the two buses.
    std::shared_ptr<sim::SimStudioCompanion> companionPort = std::make_shared<sim::SimStudioCompanion> (primary.studio->relay());
    std::shared_ptr<OlvexStudioCompanionUsbDevice> companion;
    test::LinkRecorder coordinator;
};
} // namespace

TEST_F (TwoComputers, EachSideReadsWhatTheOtherWrote)
{
    EXPECT_EQ (companion->getFirmwareString(), "1.2.3 BUILD 125");
    EXPECT_EQ (companion->getAppInfoSerial(), "STU0001");
    EXPECT_EQ (companion->getTabIcon().labelText, "System");
    EXPECT_EQ (companion->getTabIcon().getTooltip(), "STU0001");
    const auto tab = test::renderComponent (companion->getTabIcon(), 40, 40, 4.0f);
    test::saveSnapshot (tab, "StudioCompanionTab");
    EXPECT_GT (tab.getPixelAt (80, 50).getAlpha(), 0) << "the icon is drawn";

    // Second computer to primary: its playing applications with their link channels.
    loop();
    // Both threads wake at the same moment and may run in either order, so the primary's poll can
    // come before the companion's first list. The second loop makes sure a list has been fetched.
    loop();
    ASSERT_FALSE (coordinator.payloads.empty());
    const auto list = studio::decodeAppList (coordinator.payloads.back().data(), 508);
    // Music has 14 on studioUSB2 and arrives as channel 2. Chat has 3 there and arrives as 0, as
    // does the application without an assignment.
    EXPECT_EQ (list.records, (std::vector<studio::SessionAssignment> {
                                 { "Music", 2 }, { "Chat", 0 }, { juce::String::fromUTF8 ("M\xc3\xbasica"), 0 } }));
    EXPECT_EQ (companion->getCallbacks().getCommunication().getOutgoingList().size(), 3u);

    // Primary to second computer: the coordinator's assignment is applied there.
    const Bytes assign { 4, 3, 'C', 'h', 'a', 't', 0 };
    primary.device->setNewSecondPCAppAssignment (assign.data(), (unsigned) assign.size());
    // linkLoop() waits until the payload has been written before it moves the clock, so the
    // companion's poll in this very loop finds it.
    loop();
    EXPECT_EQ (audio->routed, std::vector<juce::String> { "Chat -> Link 3 Out of studioUSB2" });
    EXPECT_EQ (companion->getCallbacks().getCommunication().getIncomingList(),
               (std::vector<studio::SessionAssignment> { { "Chat", 3 } }));
}

TEST_F (TwoComputers, KeepAlivesAndMalformedRecordsChangeNoRouting)
{
    // Channel 0 and the primary's keep-alive leave the routing alone; a record with a control
    // character or a channel past 4 is refused, the good one is still applied.
    const Bytes fromPrimary { 4, 0, 'C', 'h', 'a', 't', 3, 1, 'a', '\n', 'b', 2, 9, 'o', 'k', 5, 4, 'M', 'u', 's', 'i', 'c', 0 };
    primary.device->setNewSecondPCAppAssignment (fromPrimary.data(), (unsigned) fromPrimary.size());
    loop();
    EXPECT_EQ (audio->routed, std::vector<juce::String> { "Music -> Link 4 Out of studioUSB2" });
    // Chat with channel 0 is listed but not routed, and the two refused records show up in neither
    // list. Music behind them is still found, because each record's length byte tells where the
    // next one begins.
    EXPECT_EQ (companion->getCallbacks().getCommunication().getIncomingList(),
               (std::vector<studio::SessionAssignment> { { "Chat", 0 }, { "Music", 4 } }));

    // A null pointer with length 0 goes out as a keep-alive and not as an empty list, so the two
    // records received before must stay.
    primary.device->setNewSecondPCAppAssignment (nullptr, 0);
    loop();
    EXPECT_EQ (primary.studio->relay()->keepAlivesFromPrimary(), 1);
    EXPECT_EQ (audio->routed.size(), 1u);
    EXPECT_EQ (companion->getCallbacks().getCommunication().getIncomingList().size(), 2u) << "a keep-alive is no list";
}

TEST_F (TwoComputers, NothingPlayingSendsTheEndByteAlone)
{
    audio->playing.clear();
    loop();
    // The newest payload was sent in this loop, after the list was cleared. An empty list is one 0
    // byte, which sets it apart from a keep-alive with no payload at all.
    EXPECT_EQ (primary.studio->relay()->sentByCompanion().back(), Bytes { 0 });
}
