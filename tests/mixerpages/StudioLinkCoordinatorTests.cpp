/*
 * Checks the link between the Studio's mixer page and a second computer at two levels. The first
 * tests feed the coordinator raw buffers and record the bytes it sends; the last one runs a
 * simulated Studio and companion against each other on one bus. In both, a record is a length
 * byte, a channel byte and the name, and a zero length ends the list. Names carry " (PC2)" on this
 * side and lose it on the wire. The coordinator must have its device link to send and its listener
 * to take anything in.
 */
#include "mixerpages/StudioTwoPCLinkCoordinator.h"

#include "devices/StudioLinkTracking.h"
#include "devices/StudioTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using Bytes = std::vector<unsigned char>;
using SessionAssignment = OlvexStudioCompanionUsbCommunication::SessionAssignment;

namespace olvex::test
{
// Reads the lists the coordinator remembers, which its listener is not shown directly. Both come
// back by value, so a result does not follow later changes.
struct LinkCoordinatorAccess
{
    static std::vector<SessionAssignment> localList (StudioTwoPCLinkCoordinator& c) { return c.communication.getOutgoingList(); }
    static std::vector<SessionAssignment> remoteList (StudioTwoPCLinkCoordinator& c) { return c.communication.getIncomingList(); }
};
} // namespace olvex::test

namespace
{
using olvex::test::LinkCoordinatorAccess;

/** The Studio's link as the coordinator uses it: what it was asked to send. */
struct RecordingLink : IStudioDeviceLinkCoordination
{
    void startLinkCoordinationThread() override {}
    void stopLinkCoordinationThread() override {}
    // Copies the bytes during the call, so an entry stays as sent whatever happens to the sender's
    // buffer.
    void setNewSecondPCAppAssignment (unsigned char const* data, unsigned length) override { sent.emplace_back (data, data + length); }
    // The listener is dropped, so nothing arrives by itself in these tests; receive() hands the
    // data to the coordinator directly.
    void setLinkCoordinationListener (LinkCoordinationListener*) override {}
    std::vector<Bytes> sent;
};

// The map can hold one channel for a name, while the vector keeps repeats and their order.
// Comparing the two as one value checks a whole call at once.
struct Lists
{
    std::map<juce::String, int> assigned;
    std::vector<juce::String> unassigned;
    bool operator== (const Lists&) const = default;
};

// Lets a failed comparison print the lists. The quotes make a leading space visible, as in '
// (PC2)', which an empty name turns into.
std::ostream& operator<< (std::ostream& os, const Lists& l)
{
    os << "{";
    for (auto& [name, channel] : l.assigned)
        os << " '" << name << "': " << channel;
    os << " } [";
    for (auto& name : l.unassigned)
        os << " '" << name << "'";
    return os << " ]";
}

/** The page host on screen. */
struct ListsRecorder : StudioTwoPCLinkCoordinator::StudioAppAssignmentListChangeListener
{
    void setStudioAppAssignmentLists (const std::map<juce::String, int>& a, const std::vector<juce::String>& u) override
    {
        calls.push_back ({ a, u });
    }
    void olvexLinkNotResponding() override { ++silences; }
    std::vector<Lists> calls;
    // Counted apart from the lists because the tests expect it to stay 0: silence has to reach the
    // host as empty lists instead.
    int silences = 0;
};

juce::StringArray trackingLines()
{
    // Flushed before the file is read, since lines still waiting to be written would be missing
    // from the result.
    EXPECT_TRUE (olvex::studio::flushLinkTracking());
    juce::StringArray lines;
    lines.addLines (olvex::studio::linkTrackingFile().loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

// Takes ints so that numbers and characters can stand in one list; each is cut to its low byte.
Bytes bytesOf (std::initializer_list<int> values)
{
    Bytes out;
    for (auto v : values)
        out.push_back ((unsigned char) v);
    return out;
}

Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Adds no end byte. The cases append the zero themselves, which lets them also build payloads that
// have none.
Bytes text (const std::string& s) { return Bytes (s.begin(), s.end()); }

// A plain char pointer given to juce::String is meant for ASCII, so names with other characters go
// through here.
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

class LinkCoordinator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        coordinator.setDeviceLink (&link);
        coordinator.setLinkListener (&lists);
    }

    /** What the Studio hands over: the first 508 bytes, zeros after a shorter payload, then bytes
        the decoder must never reach (they would read as one more record). */
    void receive (const Bytes& payload)
    {
        std::array<unsigned char, 512> buffer {};
        // At most 508 bytes are copied into a zeroed buffer, so a shorter payload is followed by
        // zeros, which read as an end byte.
        std::copy_n (payload.begin(), std::min<size_t> (payload.size(), 508), buffer.begin());
        // A well-formed record at offset 508: length 1, channel 1, name "Z". If the decoder read
        // past the payload, an extra "Z (PC2)" would turn up in the lists.
        const Bytes beyond { 1, 1, 'Z', 0 };
        std::copy (beyond.begin(), beyond.end(), buffer.begin() + 508);
        coordinator.setLinkCoordinationData (buffer.data());
    }

    // Link and recorder are declared before the coordinator, which holds pointers to them, so they
    // are destroyed after it.
    RecordingLink link;
    ListsRecorder lists;
    StudioTwoPCLinkCoordinator coordinator;
};
} // namespace

TEST_F (LinkCoordinator, AnAssignmentGoesOutAsOneRecordAndIsTracked)
{
    // With the two-byte character after it the name has 256 bytes, one more than a length byte can
    // hold. Cutting at 255 would split the character, so 254 are sent.
    const auto a254 = std::string (254, 'a');
    struct Case
    {
        juce::String name;
        int channel;
        Bytes payload;
        juce::String line;
    };
    // A payload is length, channel, name and end byte: "Music" gives 1 + 1 + 5 + 1 = 8. The
    // accented name has six characters but 7 bytes, hence 10, and the shortened one gives 254 + 3
    // = 257. The tracked line shows the name and channel as they were given, so channel 256 is
    // logged in full though 0 is sent.
    const Case cases[] = {
        { "Music", 2, bytesOf ({ 5, 2 }) + text ("Music") + Bytes { 0 }, "'Music' -> channel 2, payload 8 bytes" },
        { "Music (PC2)", 3, bytesOf ({ 5, 3 }) + text ("Music") + Bytes { 0 }, "'Music (PC2)' -> channel 3, payload 8 bytes" },
        { "Music", 0, bytesOf ({ 5, 0 }) + text ("Music") + Bytes { 0 }, "'Music' -> channel 0, payload 8 bytes" },
        // The length counts UTF-8 bytes.
        { utf8 ("M\xc3\xbasica"), 1, bytesOf ({ 7, 1 }) + text ("M\xc3\xbasica") + Bytes { 0 },
          utf8 ("'M\xc3\xbasica' -> channel 1, payload 10 bytes") },
        // Nothing but the mark: an empty record, which the second computer reads as an empty list.
        { " (PC2)", 4, bytesOf ({ 0, 4, 0 }), "' (PC2)' -> channel 4, payload 3 bytes" },
        // The channel's low byte travels, whatever it is.
        { "Music", 256, bytesOf ({ 5, 0 }) + text ("Music") + Bytes { 0 }, "'Music' -> channel 256, payload 8 bytes" },
        { "Music", 5, bytesOf ({ 5, 5 }) + text ("Music") + Bytes { 0 }, "'Music' -> channel 5, payload 8 bytes" },
        // 256 bytes do not fit the length field: cut before the two-byte character, not inside it.
        { utf8 ((a254 + "\xc3\xa9 (PC2)").c_str()), 1, bytesOf ({ 254, 1 }) + text (a254) + Bytes { 0 },
          utf8 (("'" + a254 + "\xc3\xa9 (PC2)' -> channel 1, payload 257 bytes").c_str()) },
    };

    for (const auto& c : cases)
    {
        coordinator.setSecondPCAppAssignment (c.name, c.channel);
        ASSERT_FALSE (link.sent.empty());
        EXPECT_EQ (link.sent.back(), c.payload) << c.name;
        // Each assignment replaces the one before, so the list has one entry. Its name keeps the
        // mark and its full length, but the channel is the low byte: 256 is remembered as 0.
        EXPECT_EQ (LinkCoordinatorAccess::localList (coordinator),
                   (std::vector<SessionAssignment> { { c.name, (uint8_t) (c.channel & 0xff) } }))
            << "the local list holds the last assignment sent, as it was given";
    }
    EXPECT_EQ (link.sent.size(), std::size (cases));

    const auto lines = trackingLines();
    ASSERT_EQ (lines.size(), (int) std::size (cases));
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_TRUE (lines[i].endsWith ("  Link assign encoded: " + cases[i].line)) << lines[i];
}

TEST_F (LinkCoordinator, WithoutADeviceLinkNothingIsSentAndTheLastAssignmentStands)
{
    coordinator.setSecondPCAppAssignment ("Music", 2);
    coordinator.setDeviceLink (nullptr);
    coordinator.setSecondPCAppAssignment ("Chat", 3);

    EXPECT_EQ (link.sent.size(), 1u);
    // An assignment is remembered only when there is a link to send it to, so "Chat" does not
    // replace "Music". It still leaves a line in the tracking file.
    EXPECT_EQ (LinkCoordinatorAccess::localList (coordinator), (std::vector<SessionAssignment> { { "Music", 2 } }));
    const auto lines = trackingLines();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[1].endsWith ("  Link assign NOT sent, no studio device link: 'Chat' -> channel 3")) << lines[1];
}

TEST_F (LinkCoordinator, TheSecondComputersListArrivesAsChannelsAndUnassignedNames)
{
    // Sizes chosen around the 508-byte limit. A 255-byte name makes a record of 257, and a
    // 249-byte one makes 251, together exactly 508. With 248 they end at 507, leaving one byte
    // that can hold a length but no record. Two records of 257 need 514, so the second is dropped
    // whole.
    const auto a255 = text (std::string (255, 'a')), b249 = text (std::string (249, 'b')), b248 = text (std::string (248, 'b'));
    const auto named = [] (const Bytes& b, const char* tail = " (PC2)") { return juce::String (std::string (b.begin(), b.end())) + tail; };
    struct Case
    {
        const char* what;
        Bytes payload;
        Lists expected;
    };
    // Channel 0 puts a name among the unassigned and any other channel puts it in the map. The two
    // are filled independently, so "App" can be in both. A zero length ends the reading, whatever
    // follows it, and a name stops at its first zero byte, though the record still takes up its
    // full length.
    const Case cases[] = {
        { "one on Link 1, one on none", bytesOf ({ 3, 1 }) + text ("App") + bytesOf ({ 3, 0 }) + text ("App") + Bytes { 0 }, { { { "App (PC2)", 1 } }, { "App (PC2)" } } },
        { "an empty payload", bytesOf ({ 0, 5, 'x' }), {} },
        { "channels past 4 arrive as they are", bytesOf ({ 1, 5, 'A', 1, 200, 'B', 0 }), { { { "A (PC2)", 5 }, { "B (PC2)", 200 } }, {} } },
        { "the later channel wins; unassigned repeats are kept",
          bytesOf ({ 1, 1, 'A', 1, 3, 'A', 1, 0, 'B', 1, 0, 'B', 0 }),
          { { { "A (PC2)", 3 } }, { "B (PC2)", "B (PC2)" } } },
        { "a name starting with a zero byte is empty", bytesOf ({ 2, 0, 0, 'x', 0 }), { {}, { " (PC2)" } } },
        { "text is taken as sent", bytesOf ({ 3, 2, 'a', '\n', 'b', 7, 0 }) + text ("M\xc3\xbasica") + Bytes { 0 }, { { { "a\nb (PC2)", 2 } }, { utf8 ("M\xc3\xbasica (PC2)") } } },
        { "records filling all 508 bytes, without an end byte", bytesOf ({ 255, 1 }) + a255 + bytesOf ({ 249, 0 }) + b249, { { { named (a255), 1 } }, { named (b249) } } },
        { "a record running past 508 bytes is not read", bytesOf ({ 255, 1 }) + a255 + bytesOf ({ 255, 2 }) + a255, { { { named (a255), 1 } }, {} } },
        { "a length in the last byte is not read", bytesOf ({ 255, 1 }) + a255 + bytesOf ({ 248, 0 }) + b248 + Bytes { 9 }, { { { named (a255), 1 } }, { named (b248) } } },
    };

    for (const auto& c : cases)
    {
        receive (c.payload);
        ASSERT_FALSE (lists.calls.empty());
        EXPECT_EQ (lists.calls.back(), c.expected) << c.what;
    }
    EXPECT_EQ (lists.calls.size(), std::size (cases)) << "every payload is passed on, an empty one too";
    // The remote list holds the last payload alone, not a sum of them. Unlike the lists shown to
    // the host, it keeps an unassigned name as an entry with channel 0.
    EXPECT_EQ (LinkCoordinatorAccess::remoteList (coordinator),
               (std::vector<SessionAssignment> { { named (a255), 1 }, { named (b248), 0 } }));
    EXPECT_TRUE (trackingLines().isEmpty()) << "receiving is not tracked";
}

TEST_F (LinkCoordinator, WithoutAListenerNothingChangesAndSilenceIsShownAsEmptyLists)
{
    receive (bytesOf ({ 3, 1 }) + text ("App") + Bytes { 0 });
    coordinator.olvexLinkNotResponding();
    // Two calls: the received list, then the empty one that stands for silence.
    EXPECT_EQ (lists.calls, (std::vector<Lists> { { { { "App (PC2)", 1 } }, {} }, {} }));
    EXPECT_EQ (lists.silences, 0) << "the page host's own silence notice is not used";

    // Without a listener a payload is not even stored. The remote list checked below still has
    // "App", so the silence before did not clear it either.
    coordinator.setLinkListener (nullptr);
    receive (bytesOf ({ 1, 2, 'B', 0 }));
    coordinator.olvexLinkNotResponding();
    EXPECT_EQ (lists.calls.size(), 2u);
    EXPECT_EQ (LinkCoordinatorAccess::remoteList (coordinator), (std::vector<SessionAssignment> { { "App (PC2)", 1 } }))
        << "not even the remote list";
}

//==============================================================================
namespace
{
/** The second computer's audio: "Player" plays into Link 2 of the Studio's link device. */
struct SecondComputerAudio : IStudioCompanionAudio
{
    std::vector<juce::String> getActiveOutputAppDisplayNames() override { return { "Player" }; }
    std::vector<std::pair<juce::String, int>> getAssignmentsFor (const juce::String& app) override
    {
        // The first link channel plus 1 is Link 2, which arrives at the coordinator as channel 2.
        if (app == "Player")
            return { { OlvexStudioCompanionUsbCommunication::linkDeviceName, OlvexStudioCompanionUsbCommunication::firstLinkChannelNumber + 1 } };
        return {};
    }
    void setApplicationAudioOutputToThisOLVEXDevice (const juce::String& app, const juce::String& channel, const juce::String& device, bool) override
    {
        // The three names are joined into one string so that a route can be checked in a single
        // comparison. The flag is not recorded.
        routed.push_back (app + " -> " + channel + " of " + device);
    }
    std::vector<juce::String> routed;
};

/** A simulated Studio and its companion function on one bus, the Studio's device object wired to
    the coordinator as the main component wires it, and the companion's device object with the
    second computer's audio. */
class StudioAndCompanion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (rig.open().connectionFailed);
        rig.file();
        rig.device->stopTimer(); // the link alone
        coordinator.setDeviceLink (rig.device.get());
        coordinator.setLinkListener (&lists);
        // The listener is in place before the link thread starts, so the thread finds it from its
        // first poll.
        rig.device->setLinkCoordinationListener (coordinator.getLinkCoordinationListener());
        rig.device->startLinkCoordinationThread();

        rig.bus.plug (port);
        companion = std::make_shared<OlvexStudioCompanionUsbDevice> (juce::String (port->devicePath()), "STU0001", audio);
        ASSERT_FALSE (companion->connectionFailed);
        ASSERT_TRUE (rig.settle());
        // Waits for two threads to be waiting on the rig's clock, so that the first loop() moves
        // time with both sides ready for it.
        ASSERT_TRUE (rig.clock.awaitWaitingThreads (2));
    }

    void TearDown() override
    {
        // The coordinator is destroyed before the rig, so the device has to forget it first;
        // otherwise the link could call a listener that is gone.
        rig.device->setLinkCoordinationListener (nullptr);
        companion.reset();
    }

    /** 500 ms: the Studio and the companion each poll once and the companion sends its list. */
    void loop() { ASSERT_TRUE (rig.linkLoop (*port, *companion)); }

    // Must stay the first member: the port below is built from its Studio's relay, and it is
    // destroyed last.
    olvex::test::StudioOnBus rig;
    std::shared_ptr<olvex::sim::SimStudioCompanion> port = std::make_shared<olvex::sim::SimStudioCompanion> (rig.studio->relay());
    std::shared_ptr<SecondComputerAudio> audio = std::make_shared<SecondComputerAudio>();
    std::shared_ptr<OlvexStudioCompanionUsbDevice> companion;
    ListsRecorder lists;
    StudioTwoPCLinkCoordinator coordinator;
};
} // namespace

TEST_F (StudioAndCompanion, TheCompanionsApplicationsArriveAndAnAssignmentIsRoutedThere)
{
    loop();
    loop();
    ASSERT_FALSE (lists.calls.empty());
    const Lists player { { { "Player (PC2)", 2 } }, {} };
    EXPECT_EQ (lists.calls.back(), player);

    // The page puts the second computer's application on Link In 2: the companion routes it.
    coordinator.setSecondPCAppAssignment ("Player (PC2)", 2);
    loop();
    // The mark is gone on the wire: 6 is the length of "Player". The companion turns channel 2
    // into the output named "Link 2 Out".
    EXPECT_EQ (rig.studio->relay()->sentByPrimary().back(), bytesOf ({ 6, 2 }) + text ("Player") + Bytes { 0 });
    EXPECT_EQ (audio->routed, std::vector<juce::String> { "Player -> Link 2 Out of studioUSB2" });

    // Three polls in a row without an answer: the Studio reports the silent link on the poll
    // after them, and the page host is given empty lists.
    rig.studio->silenceLink (true);
    // Taken after the link goes silent. Three rounds of 500 ms must add no call, and the fourth
    // must add exactly one, with empty lists.
    const auto callsBefore = lists.calls.size();
    for (int poll = 1; poll <= 3; ++poll)
        loop();
    EXPECT_EQ (lists.calls.size(), callsBefore) << "the last lists stand while the Studio waits";
    loop();
    ASSERT_EQ (lists.calls.size(), callsBefore + 1);
    EXPECT_EQ (lists.calls.back(), Lists {});
    EXPECT_EQ (lists.silences, 0);
}
