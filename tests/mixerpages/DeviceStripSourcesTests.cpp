// The sources of the Mic, Studio and Headset knob strips over the real software mixer (the plug-in in
// the simulated audio server): input devices routed into an input strip (heard on the listening
// device, the rules of routing, stopping and re-attempting, the underrun check on the manual clock),
// the capture-device poll with its filters and first-load choice, and applications dropped on a
// strip, as a table and through the plug-in's per-application routing.
#include "../platform/coreaudio/HalTestSupport.h"
#include "../systemaudio/MacAppAssignmentsTestAccess.h"
#include "StripFixture.h"
#include "MixerPagesTestSupport.h"
#include "support/MessageLoop.h"

#include "shell/INextApplicationCommandTarget.h"
#include "systemaudio/CorvadineAudioRouter.h"
#include "systemaudio/MacAppDeviceAssignments.h"
#include "systemaudio/MacAudioSessionDiscovery.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

using namespace olvex::test;
using Kind = DeviceMixerKnobUI::PageKind;
using Names = std::vector<juce::String>;
namespace proto = olvex::mixscreen;

namespace
{
// The tables' watchers are armed once per process: on the system clock, before any test's clock.
struct ArmTablesFirst : ::testing::Environment
{
    void SetUp() override { MacMixScreenAppDeviceAssignmentsSingleton::getInstance(); }
};
// The pointer is never read. It exists so that its initialiser runs before main and registers the
// environment, whose SetUp GoogleTest calls once ahead of the first test. GoogleTest takes
// ownership of the object, so nothing here deletes it.
const auto* const kArmTables = ::testing::AddGlobalTestEnvironment (new ArmTablesFirst);

// Stands in for the mixer page that owns the strips. The fixture hands one Page to the strips a
// test builds, so saves and assignments from several strips add up in the same fields. Tests
// therefore compare against a count taken just before, or clear the list first.
struct Page : StudioMixerKnobUI::Listener, faderData::Listener, INextApplicationCommandTarget
{
    int saves = 0;
    std::vector<std::pair<K, juce::String>> assignments;
    void faderDataChanged() override { ++saves; }
    void applicationAssignmentChange (K k, const juce::String& name) override { assignments.emplace_back (k, name); }
    // Null ends the command chain here, so a command a strip does not handle goes no further.
    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget*) override { return nullptr; }
};

/** Which routers were released, kept apart from the routers so a read after a release is seen. */
struct Ledger
{
    // Guards the vector, because a router can be released on whichever thread drops its last
    // reference. vector<bool> packs its flags into shared words, so even writes to different ids
    // would collide without the lock.
    std::mutex lock;
    std::vector<bool> released;
    std::atomic<int> readsOfReleased { 0 };
    // The id is the router's index in the vector. Entries are flagged but not erased, so an id
    // stays valid, and is not reused, for the ledger's whole life.
    int add()
    {
        const std::lock_guard<std::mutex> guard (lock);
        released.push_back (false);
        return (int) released.size() - 1;
    }
    void release (int id)
    {
        const std::lock_guard<std::mutex> guard (lock);
        released[(size_t) id] = true;
    }
    // Counts the entries still false. With three routers made and one released, it returns 2.
    int live()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return (int) std::count (released.begin(), released.end(), false);
    }
    bool isReleased (int id)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return released[(size_t) id];
    }
};

// Registers itself in the ledger when built and marks itself released when destroyed, so a test
// can follow its lifetime without holding a reference that would prolong it. Its start result is
// fixed at construction: a later change of the factory's nextResult affects new routers, not this
// one.
struct FakeRouter : IAudioRouter
{
    FakeRouter (Ledger& l, HardwareType t, int r) : ledger (l), id (l.add()), type (t), result (r) {}
    ~FakeRouter() override { ledger.release (id); }
    int startRoutingAudioForMicDevice (juce::String) override { return routed; }
    int startRoutingInputDeviceToMixerPlaybackDevice (juce::String device, juce::String input) override
    {
        starts.emplace_back (device, input);
        // Counted at the moment of the start, minus this router itself. 0 means each earlier
        // router from the same factory was already destroyed; 1 means a replaced route still
        // overlapped with the new one.
        othersLiveAtLastStart = ledger.live() - 1;
        return result;
    }
    void stopRoutingAudio() override {}
    juce::String startRoutingOutputMixToListeningDevice (mixerRecordingDevice, juce::String) override { return {}; }
    int getRenderSampleUnderruns() override
    {
        if (ledger.isReleased (id))
            ++ledger.readsOfReleased;
        return underruns;
    }

    // A reference, so the ledger must outlive the routers. The ledger belongs to FakeRouters, and
    // the tests declare that before the strip and before their own router pointers, so it is
    // destroyed after them.
    Ledger& ledger;
    const int id;
    const HardwareType type;
    const int result;
    // Atomic because the test sets it on the message thread while a checker's thread may be
    // reading it.
    std::atomic<int> underruns { 0 };
    std::vector<std::pair<juce::String, juce::String>> starts;
    // -1 until the first start, so a router that was never started cannot pass for one that
    // started alone.
    int othersLiveAtLastStart = -1;
};

// Keeps weak pointers, so the factory does not extend a router's life: expired() on an entry shows
// that the strip, its checkers and the test have all let go of it.
struct FakeRouters : IAudioRouterFactory
{
    std::shared_ptr<IAudioRouter> makeRouter (HardwareType type) override
    {
        auto r = std::make_shared<FakeRouter> (ledger, type, nextResult);
        made.push_back (r);
        return r;
    }
    /** The router made last, alive. */
    std::shared_ptr<FakeRouter> last()
    {
        // Gives the caller a strong reference. While a test holds it the router stays alive even
        // if the strip drops it, so a test about release has to reset its copy first. Throwing
        // when there is nothing to lock makes the test fail here instead of dereferencing null
        // later.
        auto r = made.empty() ? nullptr : made.back().lock();
        if (r == nullptr)
            throw std::logic_error ("no live router");
        return r;
    }

    Ledger ledger;
    std::vector<std::weak_ptr<FakeRouter>> made;
    int nextResult = IAudioRouter::routed;
};

// Answers from a list the test edits between polls. Counting the reads tells a poll that ran and
// found no change apart from a poll that did not run.
struct Discovery : IAudioDeviceDiscovery
{
    Names capture;
    int reads = 0;
    Names getListOfRenderDevices() override { return {}; }
    Names getListOfCaptureDevices() override
    {
        ++reads;
        return capture;
    }
    juce::String getDefaultRenderDeviceName() override { return {}; }
};

/** An application row of the assignment list, of this computer or the second one. */
struct AppItem : juce::Component, IMixScreenAppListDragDropItem
{
    // Both a component and a drag item, because a JUCE drag carries its source as a plain
    // juce::Component.
    AppItem (juce::String n, bool second) : name (std::move (n)), secondPC (second) {}
    juce::String name;
    bool secondPC;
    juce::String getItemName() override { return name; }
    bool isThisItemASecondPCApp() override { return secondPC; }
};

/** The assignment table's answers: refuses the empty channel and the devices named. */
struct Table : Assignments
{
    std::set<juce::String> refusedDevices;
    std::vector<std::tuple<juce::String, juce::String, juce::String>> asked;
    bool setApplicationAudioOutputToThisOLVEXDevice (const juce::String& a, const juce::String& c, const juce::String& d, bool f) override
    {
        // Recorded before the answer is worked out, so refused requests show up in asked as well.
        // The && on the next line stops at the first refusal, so the base class is not called and
        // stores no output for that application.
        asked.emplace_back (a, c, d);
        return c.isNotEmpty() && refusedDevices.count (d) == 0 && Assignments::setApplicationAudioOutputToThisOLVEXDevice (a, c, d, f);
    }
};

class DeviceStripSources : public StripsOverTheHub
{
protected:
    DeviceStripSources() : StripsOverTheHub (OlvexDriverEventManager::mic, HardwareType::Mic) {}

    std::unique_ptr<DeviceMixerKnobUI> strip (std::shared_ptr<faderData> f, Kind kind, IAudioRouterFactory& routers = IAudioRouterFactory::platform(),
                                              std::shared_ptr<IAppDeviceAssignments> table = nullptr)
    {
        // With no table given, the fixture's own is used. A test that checks the requests of one
        // strip passes a fresh table so that earlier requests do not mix in.
        return deviceStrip (std::move (f), kind, page, table != nullptr ? table : assignments, routers);
    }

    /** A strip whose poll reads the test's capture devices from its first poll on. */
    std::unique_ptr<DeviceMixerKnobUI> polledStrip (std::shared_ptr<faderData> f, Kind kind, IAudioRouterFactory& routers)
    {
        // The constructor polls once through the platform's discovery; the test's takes over after.
        auto s = strip (f, kind, routers);
        s->getSystemAudio().audioDeviceDiscovery = discovery;
        // Polls directly instead of moving the clock, so the timer started by the constructor
        // keeps its schedule and its next tick is still a full interval away.
        s->timerCallback();
        return s;
    }

    // Names come back in list order, so comparisons against the result check the order as well as
    // the contents.
    static Names checkedRows (DeviceMixerKnobUI& s)
    {
        Names checked;
        for (auto& row : s.getSourceList().getRows())
            if (row->isChecked())
                checked.push_back (row->getInternalName());
        return checked;
    }
    static Names rowNames (DeviceMixerKnobUI& s)
    {
        Names all;
        for (auto& row : s.getSourceList().getRows())
            all.push_back (row->getInternalName());
        return all;
    }

    // A fixture member, so it outlives the strips, which are locals of the test bodies and report
    // to it.
    Page page;
    std::shared_ptr<Table> assignments = std::make_shared<Table>(); // the strips' table: it records and refuses
    std::shared_ptr<Discovery> discovery = std::make_shared<Discovery>();
};
} // namespace

//==============================================================================
// Routing

TEST_F (DeviceStripSources, ALineInTickedOnAMicPagesHardwareStripIsHeardOnTheHeadphonesAtTheStripsGain)
{
    const auto tone = casim::Signal::sine (437.3, 0.5f);
    ASSERT_TRUE (playOnLineIn (tone));
    settle();

    auto f = faderRecord (K::Hardware, "Hardware", 0.5f, 0.5f);
    auto s = strip (f, Kind::mic);
    const auto listed = rowNames (*s);
    EXPECT_NE (std::find (listed.begin(), listed.end(), "Line In"), listed.end()) << "the constructor's poll lists it";
    // The tests that wait for a timed poll move the manual clock by this interval, so it is pinned
    // here.
    EXPECT_EQ (s->getTimerInterval(), DeviceMixerKnobUI::capturePollMs);

    tickHearAndUntickLineIn (*s, *f, tone, faderLaw (0.5f), HardwareType::Mic);
}

TEST_F (DeviceStripSources, RoutingStoppingAndReattemptingFollowTheirRules)
{
    FakeRouters routers;
    auto f = faderRecord (K::Hardware, "Hardware");
    auto s = strip (f, Kind::mic, routers);
    // A baseline taken after the constructor's own poll, so that the next check measures the empty
    // name alone.
    const auto routersAfterConstruction = routers.made.size();

    // The empty name makes no router and changes no list, but the record is saved unless reloading.
    int saves = page.saves;
    EXPECT_TRUE (s->routeDeviceToThisMixerInput (""));
    EXPECT_EQ (routers.made.size(), routersAfterConstruction);
    EXPECT_TRUE (f->routedDevices.isEmpty());
    EXPECT_EQ (page.saves, saves + 1);
    // While reloading, routing still takes effect and only the save is held back: "Desk In" gets
    // its router below, yet the save count does not move.
    s->setStripReloading (true);
    s->routeDeviceToThisMixerInput ("");
    s->routeDeviceToThisMixerInput ("Desk In");
    EXPECT_EQ (page.saves, saves + 1) << "a reload saves nothing";
    s->setStripReloading (false);
    auto first = routers.last();
    // The pair is the capture device and the mixer input it feeds. The Hardware knob stands for
    // "Aux 1".
    EXPECT_EQ (first->starts, (std::vector<std::pair<juce::String, juce::String>> { { "Desk In", "Aux 1" } }));
    EXPECT_EQ (first->type, HardwareType::Mic);

    // Routed again: the old router goes before the new one starts; the name stays once.
    const auto firstIndex = routers.made.size() - 1;
    // Drops the test's own reference. Otherwise the old router would survive the replacement,
    // expired() would be false, and the new router would count 1 other live at its start instead
    // of 0.
    first.reset();
    s->routeDeviceToThisMixerInput ("Desk In");
    EXPECT_TRUE (routers.made[firstIndex].expired()) << "the old route ended";
    EXPECT_EQ (routers.last()->starts.size(), 1u);
    EXPECT_EQ (routers.last()->othersLiveAtLastStart, 0) << "before the new one started";
    EXPECT_EQ (f->routedDevices, juce::StringArray ("Desk In"));
    EXPECT_TRUE (s->hasUnderrunCheckerFor ("Desk In"));

    // Stopping removes the first entry only; the checker stays.
    f->routedDevices.add ("Desk In");
    // Puts the name in the record twice, so one stop should leave one entry. The save count is
    // taken again because the routing above saved too.
    saves = page.saves;
    s->stopRoutingDeviceToThisMixerInput ("Desk In");
    EXPECT_EQ (f->routedDevices, juce::StringArray ("Desk In"));
    EXPECT_FALSE (s->hasRouterFor ("Desk In"));
    EXPECT_TRUE (s->hasUnderrunCheckerFor ("Desk In"));
    EXPECT_EQ (page.saves, saves + 1);

    // Names the strip does not know: nothing is stopped, re-attempted or counted.
    s->stopRoutingDeviceToThisMixerInput ("Desk In");
    s->stopRoutingDeviceToThisMixerInput ("");
    s->reAtttemptRouting ("Never Routed");
    EXPECT_EQ (s->getRoutedDeviceOverruns ("Never Routed"), 0);
    // Still one save after three calls that do nothing. The second stop of "Desk In" is one of
    // them: its name is still in the record, but its router went with the first stop, and it is
    // the router that decides whether there is something to stop.
    EXPECT_EQ (page.saves, saves + 1);

    // A failed start keeps its router and its name, with no checker; a re-attempt starts it again.
    routers.nextResult = IAudioRouter::inputDeviceNotFound;
    // The router made by this call takes the failing result with it. The device is kept in the
    // record despite the failure, so that it can be tried again.
    s->routeDeviceToThisMixerInput ("Missing In");
    EXPECT_TRUE (s->hasRouterFor ("Missing In"));
    EXPECT_FALSE (s->hasUnderrunCheckerFor ("Missing In"));
    EXPECT_TRUE (f->routedDevices.contains ("Missing In"));
    s->reAtttemptRouting ("Missing In");
    // Two starts on the same fake: a re-attempt restarts the existing router and does not ask the
    // factory for a new one.
    EXPECT_EQ (routers.last()->starts.size(), 2u);
    routers.last()->underruns = 4;
    // Read straight from the router, so it works although this device has no checker.
    EXPECT_EQ (s->getRoutedDeviceOverruns ("Missing In"), 4);
}

TEST_F (DeviceStripSources, EachClassMakesItsRoutersForItsHardwareInItsMixerInput)
{
    struct Case
    {
        Kind kind;
        std::optional<HardwareType> mixerType; // none: no mixer control
        K knob;
        HardwareType router;
        const char* input;
    };
    // Studio and Mic pages fix the hardware by their own kind: the Studio page makes a Studio
    // router even over a Mic mixer. The headset page follows the mixer control, so a Dongle mixer
    // gives a Dongle router, and without a control it falls back to Headset. The knob alone picks
    // the input: Mic, Hardware to "Aux 1", Hardware2 to "Aux 2".
    const Case cases[] = {
        { Kind::studio, HardwareType::Mic, K::Mic, HardwareType::Studio, "Mic" },
        { Kind::mic, HardwareType::Mic, K::Hardware2, HardwareType::Mic, "Aux 2" },
        { Kind::headset, HardwareType::Headset, K::Hardware, HardwareType::Headset, "Aux 1" },
        { Kind::headset, HardwareType::Dongle, K::Mic, HardwareType::Dongle, "Mic" },
        { Kind::headset, std::nullopt, K::Hardware, HardwareType::Headset, "Aux 1" },
    };
    for (auto& c : cases)
    {
        // Set before the strip is built, and to null for the case without a mixer control, which
        // also clears the previous case's mixer.
        shared.set (c.mixerType ? std::make_shared<RecordingMixer> (*c.mixerType) : nullptr);
        FakeRouters routers;
        auto s = strip (faderRecord (c.knob, "Input"), c.kind, routers);
        s->routeDeviceToThisMixerInput ("Desk In");
        auto r = routers.last();
        EXPECT_EQ (r->type, c.router) << (int) c.kind;
        EXPECT_EQ (r->starts.at (0).second, c.input) << (int) c.kind;
    }
}

TEST_F (DeviceStripSources, AGrowingUnderrunCountReattemptsOnceTwoAndAHalfSecondsAfterTheStart)
{
    FakeRouters routers;
    auto f = faderRecord (K::Hardware2, "Hardware");
    auto s = strip (f, Kind::studio, routers);
    const auto start = clock.nowMs();
    s->routeDeviceToThisMixerInput ("Desk In");
    auto router = routers.last();
    router->underruns = 3;
    clock.advance (2000);
    // The checker runs on a real thread, so the test must know that its first read, of 3, is over
    // before it raises the count. Without this wait the thread could read 7 both times and see no
    // growth, or begin its 500 ms after the clock had already moved.
    ASSERT_TRUE (clock.awaitWaitingThreads (1)) << "the checker's 500 ms wait after its first read";
    router->underruns = 7;
    clock.advance (500);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return router->starts.size() == 2; })) << "waited for the re-attempt";
    // The manual clock makes this exact: first read at 2000 ms, second at 2500 ms, and 7 > 3
    // starts the route again.
    EXPECT_EQ (clock.nowMs() - start, 2500);
    EXPECT_EQ (router->starts[1], std::make_pair (juce::String ("Desk In"), juce::String ("Aux 2")));
    clock.advance (10000);
    // The advance would fire whatever was still scheduled, and running the loop would deliver it.
    // Without the pump a wrong third start could stay queued and go unnoticed.
    pumpMessageLoop (30);
    EXPECT_EQ (router->starts.size(), 2u) << "one check per start";

    // A count that stays (the platform's routers report none) never re-attempts.
    s->routeDeviceToThisMixerInput ("Quiet In");
    auto quiet = routers.last();
    clock.advance (2000);
    ASSERT_TRUE (clock.awaitWaitingThreads (1));
    clock.advance (500);
    // The count stays 0 across both reads. No event marks "no re-attempt", so the test waits for
    // the checker to leave its wait and then runs the message loop before looking.
    ASSERT_TRUE (waitForOtherThread ([&] { return clock.waitingThreads() == 0; }));
    pumpMessageLoop (30);
    EXPECT_EQ (quiet->starts.size(), 1u);

    // A strip that goes takes a re-attempt already read along.
    s->routeDeviceToThisMixerInput ("Desk In");
    auto again = routers.last();
    again->underruns = 1;
    clock.advance (2000);
    ASSERT_TRUE (clock.awaitWaitingThreads (1));
    // Grows from 1 to 2 between the reads, so a re-attempt is due.
    again->underruns = 2;
    clock.advance (500);
    ASSERT_TRUE (waitForOtherThread ([&] { return clock.waitingThreads() == 0; }));
    // The strip goes before pumpMessageLoop runs, so a re-attempt on its way to the message thread
    // arrives after its strip. The test's own reference keeps the router alive to be examined
    // afterwards.
    s.reset();
    pumpMessageLoop (50);
    EXPECT_EQ (again->starts.size(), 1u) << "no re-attempt after the strip went";
}

TEST_F (DeviceStripSources, ACheckerNeverReadsAReleasedRouterWhileRoutesAreReplacedUnderIt)
{
    FakeRouters routers;
    auto s = strip (faderRecord (K::Mic, "Mic"), Kind::mic, routers);
    // Each round starts a checker's thread, whose first read races the release of its router.
    for (int round = 0; round < 40; ++round)
    {
        s->routeDeviceToThisMixerInput ("Desk In");
        // Unlike the other tests, this one does not wait for the checker here, so that its read
        // can overlap with the release. Even rounds release the router by stopping the route, odd
        // rounds by replacing it at the start of the next round.
        clock.advance (2000);
        if (round % 2 == 0)
            s->stopRoutingDeviceToThisMixerInput ("Desk In");
    }
    // The strip is destroyed before the count is read, so a read during its teardown is counted
    // too. The test keeps no router pointer that could delay a release.
    s.reset();
    EXPECT_EQ (routers.ledger.readsOfReleased.load(), 0);
}

TEST_F (DeviceStripSources, AReplacedCheckerIsStoppedWithoutWaitingAndDestroyedOnceItsThreadEnded)
{
    FakeRouters routers;
    // Built directly, without a strip, to reach the count of checkers that were asked to stop but
    // are not yet destroyed.
    StripInputRouting routing (routers, "Aux 1");
    routing.route ("Desk In", HardwareType::Mic);
    clock.advance (2000);
    ASSERT_TRUE (clock.awaitWaitingThreads (1)) << "the first checker waits between its reads";
    routing.route ("Desk In", HardwareType::Mic);
    EXPECT_EQ (routing.stoppingCheckers(), 1u) << "asked to stop, not joined";
    EXPECT_TRUE (routing.hasUnderrunCheckerFor ("Desk In"));
    // The clock does not move after the replacement, so it is the stop request, not the end of the
    // 500 ms, that wakes the old checker. The new one does not hold the count above 0, since it
    // has no waiting thread during its first 2000 ms.
    ASSERT_TRUE (waitForOtherThread ([&] { return clock.waitingThreads() == 0; })) << "its wait woke";
    pumpMessageLoop (20);
    // The name has no route, so this call changes no routing. It just gives the object an occasion
    // to destroy checkers whose threads have ended.
    routing.stop ("Other");
    EXPECT_EQ (routing.stoppingCheckers(), 0u) << "destroyed by the next call once ended";
}

//==============================================================================
// The capture-device poll

TEST_F (DeviceStripSources, ThePollListsCaptureDevicesByThePageKindsFilters)
{
    const Names capture { "Microphone (OLVEX Studio)", "OLVEX Studio Line", "OLVEX Studio Microphone", "Microphone (OLVEX Mic)",
                          "OLVEX Mic Chat", "Microphone (OLVEX Headset Wireless)", "OLVEX Headset Chat", "OLVEX Mix Screen Chat",
                          "Microphone (OLVEX Mix Screen)", "Line In", "USB Audio" };
    struct Case
    {
        Kind kind;
        K knob;
        Names listed;
    };
    // Of the 11 names, the Mic knob leaves 7 on Mic and headset pages and 6 on the Studio page,
    // which also drops the studio name ending in "Microphone". The Hardware knobs further drop the
    // page kind's own "Microphone (...)" entry: 5 remain on Studio and 6 on the other two. The
    // order of the input is kept.
    const Case cases[] = {
        { Kind::studio, K::Mic, { "Microphone (OLVEX Studio)", "Microphone (OLVEX Mic)", "Microphone (OLVEX Headset Wireless)", "Microphone (OLVEX Mix Screen)", "Line In", "USB Audio" } },
        { Kind::studio, K::Hardware, { "Microphone (OLVEX Mic)", "Microphone (OLVEX Headset Wireless)", "Microphone (OLVEX Mix Screen)", "Line In", "USB Audio" } },
        { Kind::mic, K::Mic, { "Microphone (OLVEX Studio)", "OLVEX Studio Microphone", "Microphone (OLVEX Mic)", "Microphone (OLVEX Headset Wireless)", "Microphone (OLVEX Mix Screen)", "Line In", "USB Audio" } },
        { Kind::mic, K::Hardware2, { "Microphone (OLVEX Studio)", "OLVEX Studio Microphone", "Microphone (OLVEX Headset Wireless)", "Microphone (OLVEX Mix Screen)", "Line In", "USB Audio" } },
        { Kind::headset, K::Mic, { "Microphone (OLVEX Studio)", "OLVEX Studio Microphone", "Microphone (OLVEX Mic)", "Microphone (OLVEX Headset Wireless)", "Microphone (OLVEX Mix Screen)", "Line In", "USB Audio" } },
        { Kind::headset, K::Hardware, { "Microphone (OLVEX Studio)", "OLVEX Studio Microphone", "Microphone (OLVEX Mic)", "Microphone (OLVEX Mix Screen)", "Line In", "USB Audio" } },
    };
    for (auto& c : cases)
        EXPECT_EQ (DeviceMixerKnobUI::listableInputDevices (capture, c.kind, c.knob), c.listed) << (int) c.kind << " knob " << (int) c.knob;
}

TEST_F (DeviceStripSources, InputStripsPollEvery3000MsAndRebuildTheListOnlyOnAChange)
{
    FakeRouters routers;
    discovery->capture = { "Line In", "USB Audio" };
    auto f = faderRecord (K::Hardware, "Hardware");
    auto s = polledStrip (f, Kind::mic, routers);
    // One read, from the explicit poll in polledStrip. The constructor's poll went to the
    // platform's discovery and is not counted here.
    EXPECT_EQ (discovery->reads, 1);
    EXPECT_EQ (rowNames (*s), (Names { "Line In", "USB Audio" }));

    clock.advance (2999);
    EXPECT_EQ (discovery->reads, 1);
    clock.advance (1);
    EXPECT_EQ (discovery->reads, 2);

    // An unchanged poll leaves the list as it is: a tick the user set stays until the next change.
    s->getSourceList().findRow ("USB Audio")->setChecked (true);
    clock.advance (3000);
    // The poll did run, so the surviving tick below comes from finding no change and not from a
    // missed timer.
    EXPECT_EQ (discovery->reads, 3);
    EXPECT_EQ (checkedRows (*s), Names { "USB Audio" });

    // A device of the record (a profile's) that comes later is listed, ticked and routed.
    f->routedDevices.add ("Desk In");
    // "USB Audio" leaves in the same poll, and its hand-set tick goes with its row. Adding a name
    // to the record routes nothing by itself; the rebuild after a changed list does that.
    discovery->capture = { "Line In", "Desk In" };
    clock.advance (3000);
    EXPECT_EQ (rowNames (*s), (Names { "Line In", "Desk In" }));
    EXPECT_EQ (checkedRows (*s), Names { "Desk In" });
    EXPECT_TRUE (s->hasRouterFor ("Desk In"));
    // Routing from the record does not add the name a second time.
    EXPECT_EQ (f->routedDevices, juce::StringArray ("Desk In"));

    // Application and listening-device strips never poll.
    for (auto knob : { K::Music, K::ListeningDevice })
    {
        auto other = strip (faderRecord (knob, "Other"), Kind::mic, routers);
        EXPECT_FALSE (other->isTimerRunning()) << (int) knob;
    }
}

TEST_F (DeviceStripSources, ANewMicrophoneFaderTicksThePageKindsOwnMicrophoneAtItsFirstChangedPoll)
{
    const std::string studioMic = "Microphone (OLVEX Studio)", micMic = "Microphone (OLVEX Mic)", headsetMic = "Microphone (OLVEX Headset)",
                      dongleMic = "Microphone (OLVEX Headset Wireless)";
    struct Case
    {
        Kind kind;
        K knob;
        std::vector<std::string> present;
        Names routed; // empty: nothing ticked
    };
    // Position in the list does not decide. The Studio page takes its microphone although it comes
    // second, and the headset page takes the wireless microphone ahead of the wired one listed
    // before it. With neither present it ticks nothing, even though another microphone is there.
    const Case cases[] = {
        { Kind::studio, K::Mic, { micMic, studioMic }, { studioMic } },
        { Kind::mic, K::Mic, { studioMic, micMic }, { micMic } },
        { Kind::headset, K::Mic, { headsetMic, dongleMic }, { dongleMic } },
        { Kind::headset, K::Mic, { micMic, headsetMic }, { headsetMic } },
        { Kind::headset, K::Mic, { micMic }, {} },
        { Kind::mic, K::Hardware, { micMic }, {} }, // only the microphone strip chooses
    };
    for (auto& c : cases)
    {
        // One UID a name: the display-name map keeps a name with the UID it first saw.
        auto uidOf = [] (const std::string& name) { return "first-load-" + std::to_string (juce::String (name).hashCode64()); };
        for (auto& name : c.present)
        {
            auto input = casim::stereoDevice (name, uidOf (name));
            // Without output streams the simulated device is capture-only.
            input.output.streams = {};
            ASSERT_NE (casim::addDevice (input), 0u);
        }
        settle();
        FakeRouters routers;
        auto f = faderRecord (c.knob, "Input");
        // Set before the strip exists, because the constructor's own poll is the one that makes
        // the choice.
        f->firstTimeFaderLoad = true;
        const int saves = page.saves;
        auto s = strip (f, c.kind, routers);
        EXPECT_EQ (checkedRows (*s), c.routed) << (int) c.kind;
        EXPECT_EQ (f->routedDevices, juce::StringArray (c.routed.data(), (int) c.routed.size())) << (int) c.kind;
        EXPECT_EQ (f->firstTimeFaderLoad, c.knob != K::Mic) << "consumed by the microphone strip's first changed poll";
        // Worked through: a Mic knob that finds its microphone saves twice, once for the route and
        // once for the cleared flag. A Mic knob that finds none saves once, for the flag alone. A
        // Hardware knob saves nothing.
        EXPECT_EQ (page.saves - saves, c.knob == K::Mic ? (c.routed.empty() ? 1 : 2) : 0) << "the routing's save and the flag's";
        s.reset();
        // The devices are removed after the strip has gone, so that the next case starts without
        // this one's microphones.
        for (auto& name : c.present)
            casim::removeDevice (uidOf (name));
        settle();
    }

    // A poll that sees what the last one saw refreshes nothing and leaves the flag for a later change.
    FakeRouters routers;
    auto f = faderRecord (K::Mic, "Mic");
    auto s = strip (f, Kind::mic, routers);
    // An empty list that the next poll takes as its last seen state. The flag is set after that,
    // so the second poll has nothing new to compare and must leave it alone.
    discovery->capture = {};
    s->getSystemAudio().audioDeviceDiscovery = discovery;
    s->timerCallback(); // now seen: nothing
    f->firstTimeFaderLoad = true;
    s->timerCallback();
    EXPECT_TRUE (f->firstTimeFaderLoad) << "no devices and none routed: no change";
    discovery->capture = { juce::String (micMic) };
    // This time the timer does the polling, and the changed list triggers the choice that was held
    // back.
    clock.advance (DeviceMixerKnobUI::capturePollMs);
    EXPECT_EQ (f->routedDevices, juce::StringArray (micMic.c_str()));
    EXPECT_FALSE (f->firstTimeFaderLoad);
}

//==============================================================================
// Applications

TEST_F (DeviceStripSources, DropsByClassStripAndItem)
{
    enum class Item
    {
        app,       // a row of this computer's applications
        secondApp, // a row of the second computer's
        sourceRow, // a row of another strip's source list
        other      // anything else
    };
    // The two ways into a strip. A moved application skips the question of interest, so a strip
    // that would refuse the same item as a drop can still act on it.
    enum class Way
    {
        dropped, // isInterestedInDragSource and itemDropped
        moved    // applicationDroppedHereFromOtherMixer
    };
    using Ask = std::tuple<juce::String, juce::String, juce::String>;
    struct Case
    {
        Kind kind;
        K knob;
        Item item;
        Way way;
        // Checked for dropped cases alone; in a moved case the value has no effect.
        bool interested;
        std::vector<Ask> asked; // of the assignment table, in order
        bool toldAndListed;     // the page told and the name listed
        bool onlyTold = false;  // the page told, nothing else
    };
    // Application, channel and device, in the order in which Table records them.
    const Ask music { "Player", "Music", "Mic" };
    const Case cases[] = {
        { Kind::mic, K::Music, Item::app, Way::dropped, true, { music }, true },
        { Kind::mic, K::Music, Item::secondApp, Way::dropped, true, { music }, true },
        { Kind::mic, K::Music, Item::sourceRow, Way::dropped, true, { music }, true },
        { Kind::mic, K::Music, Item::other, Way::dropped, false, {}, false },
        { Kind::mic, K::Music, Item::secondApp, Way::moved, true, { music }, true },
        { Kind::mic, K::Mic, Item::app, Way::dropped, false, {}, false },
        { Kind::mic, K::Hardware2, Item::app, Way::moved, false, {}, false },
        { Kind::mic, K::OlvexMic, Item::app, Way::dropped, false, {}, false },
        { Kind::mic, K::LinkIn1, Item::app, Way::dropped, true, {}, false }, // no channel: ignored
        { Kind::mic, K::LinkIn1, Item::app, Way::moved, true, {}, false },
        { Kind::studio, K::Chat, Item::app, Way::dropped, true, { { "Player", "Chat", "Studio" } }, true },
        { Kind::studio, K::Chat, Item::secondApp, Way::dropped, false, {}, false },
        { Kind::studio, K::Chat, Item::secondApp, Way::moved, true, {}, false, true },
        { Kind::studio, K::LinkIn2, Item::secondApp, Way::dropped, true, {}, false, true },
        { Kind::studio, K::LinkIn2, Item::app, Way::dropped, true, { { "Player", "", "Studio" } }, true }, // refused, still told
        { Kind::studio, K::ListeningDevice, Item::app, Way::moved, true, { { "Player", "", "Studio" } }, true },
        { Kind::studio, K::Hardware, Item::app, Way::dropped, false, {}, false },
        { Kind::headset, K::Game, Item::app, Way::dropped, true, { { "Player", "Game", "OLVEX Headset Wireless" } }, true },
        { Kind::headset, K::Aux1, Item::secondApp, Way::moved, true, { { "Player", "Aux 1 / Hardware", "OLVEX Headset Wireless" } }, true },
        { Kind::headset, K::ListeningDevice, Item::app, Way::dropped, true, {}, false },
    };
    // Supplies a genuine source-list row for the sourceRow cases. It is declared outside the loop
    // so that the row outlives each strip it is dropped on.
    MixScreenMixerInfoList elsewhere (&look, K::Game, names, nullptr, &host);
    elsewhere.appAssigned ("Player");
    AppItem app ("Player", false), secondApp ("Player", true);
    juce::Component other;
    int index = 0;
    for (auto& c : cases)
    {
        SCOPED_TRACE ("case " + std::to_string (index++));
        auto table = std::make_shared<Table>();
        // The page is shared by the cases, so its list has to start empty for the exact comparison
        // below.
        page.assignments.clear();
        auto s = strip (faderRecord (c.knob, "Strip"), c.kind, IAudioRouterFactory::platform(), table);
        // The casts give the branches one common pointer type, which the conditional operator
        // needs. The plain component in the last branch is not a drag item, so the strip must
        // refuse it.
        juce::Component* source = c.item == Item::app         ? (juce::Component*) &app
                                  : c.item == Item::secondApp ? (juce::Component*) &secondApp
                                  : c.item == Item::sourceRow ? (juce::Component*) elsewhere.findRow ("Player")
                                                              : &other;
        const juce::DragAndDropTarget::SourceDetails details ("app", source, { 5, 5 });
        if (c.way == Way::dropped)
        {
            EXPECT_EQ (s->isInterestedInDragSource (details), c.interested);
            // JUCE delivers a drop just to a target that said it was interested, and the test
            // keeps to that.
            if (c.interested)
                s->itemDropped (details);
        }
        else
            s->applicationDroppedHereFromOtherMixer ("Player", c.item == Item::secondApp);
        EXPECT_EQ (table->asked, c.asked);
        // Demands exactly one notification with this strip's knob, so a repeated one fails as
        // well.
        const bool told = page.assignments == std::vector<std::pair<K, juce::String>> { { c.knob, "Player" } };
        EXPECT_EQ (told, c.toldAndListed || c.onlyTold);
        // In an onlyTold case the page hears of the application, but the strip must not list it.
        EXPECT_EQ (s->getSourceList().findRow ("Player") != nullptr, c.toldAndListed);
    }

    // A drag without a source component is refused.
    auto s = strip (faderRecord (K::Music, "Music"), Kind::mic);
    EXPECT_FALSE (s->isInterestedInDragSource (juce::DragAndDropTarget::SourceDetails ("app", nullptr, { 5, 5 })));
}

TEST_F (DeviceStripSources, TheHeadsetTriesTheWirelessHeadsetThenTheWiredOne)
{
    struct Case
    {
        juce::String channel;
        std::set<juce::String> refused;
        std::vector<juce::String> devicesAsked;
    };
    // The wired headset is asked just when the wireless one refuses. In the first case one request
    // is enough; in the second the refusal leads to a second request, which is accepted. The empty
    // channel is refused by Table whatever the device, so both are asked.
    const Case cases[] = {
        { "Game", {}, { "OLVEX Headset Wireless" } },
        { "Game", { "OLVEX Headset Wireless" }, { "OLVEX Headset Wireless", "OLVEX Headset" } },
        { "", {}, { "OLVEX Headset Wireless", "OLVEX Headset" } }, // a channel the table does not know: both refused
    };
    for (auto& c : cases)
    {
        Table table;
        table.refusedDevices = c.refused;
        HeadsetMixerKnobUI::assignAppToHeadsetOutput (table, "Player", c.channel);
        std::vector<juce::String> devices;
        for (auto& [a, ch, d] : table.asked)
        {
            EXPECT_EQ (a, "Player");
            EXPECT_EQ (ch, c.channel);
            devices.push_back (d);
        }
        EXPECT_EQ (devices, c.devicesAsked) << c.channel;
        // A refused request stores nothing, so the empty channel leaves no output. The other cases
        // leave one, even when two devices were asked.
        EXPECT_EQ (table.outputs.size(), c.channel.isEmpty() ? 0u : 1u);
    }
}

TEST_F (DeviceStripSources, AnApplicationDroppedOnAMicPagesMusicStripIsHeardOnTheMusicInput)
{
    // The assignment state is shared by the whole process, so it is cleared here and again at the
    // end to keep this test apart from the others.
    MacAppAssignmentsTestAccess::reset();
    // Strips and drag items use the display name, while the audio client is known by its bundle
    // ID. This entry links the two, so the drop of "Player" can reach the client created below.
    MacAppBundleIDNameMap::getInstance().add ("com.example.player", "Player");
    const auto tone = casim::Signal::sine (437.3, 0.5f);
    auto player = client ("com.example.player");
    ASSERT_TRUE (player->startIO (proto::kSystemOutUID, { tone }));
    KnobOutputActivityDebounced::getInstance().get(); // the plug-in's first read sizes its table

    // Uses the real assignment table in place of the recording one, so the drop goes through to
    // the plug-in's routing.
    auto s = strip (faderRecord (K::Music, "Music"), Kind::mic, IAudioRouterFactory::platform(), std::make_shared<MacAppDeviceAssignments>());
    AppItem item ("Player", false);
    const juce::DragAndDropTarget::SourceDetails details ("app", &item, { 5, 5 });
    ASSERT_TRUE (s->isInterestedInDragSource (details));
    s->itemDropped (details);
    EXPECT_EQ (page.assignments, (std::vector<std::pair<K, juce::String>> { { K::Music, "Player" } }));

    auto recorder = client ("com.example.recorder");
    ASSERT_TRUE (recorder->startIO (proto::kMixScreenMixerUID, {}, 16 * kServerFrames));
    run (17);
    const auto heard = recorder->recording (proto::kMixScreenMixerUID);
    // Asserted because the checks below index into the channels. Each input takes two, so with
    // counting from 0 the input at position n has channels 2n and 2n + 1: Music, at 2, has 4 and
    // 5; System, at 5, has 10 and 11.
    ASSERT_EQ (heard.channels.size(), 24u);
    // The mixer's input pairs: Mic, Chat, Music, Game, Browser, System.
    for (size_t c : { 4, 5 })
        EXPECT_TRUE (isDelayed (heard.channels[c], heard.startSampleTime, 4 * kServerFrames,
                                [&] (double t) { return tone.sampleAt (t, kPlugInRate); }))
            << "the Music input, channel " << c;
    // The first 4 * kServerFrames samples are skipped, and after them the comparison is with exact
    // zero, so even a faint remainder of the tone on the old input fails the test.
    for (size_t c : { 10, 11 })
        EXPECT_TRUE (std::all_of (heard.channels[c].begin() + 4 * kServerFrames, heard.channels[c].end(), [] (float v) { return v == 0.0f; }))
            << "no longer on System, channel " << c;
    recorder->exit();
    player->exit();
    MacAppAssignmentsTestAccess::reset();
}
