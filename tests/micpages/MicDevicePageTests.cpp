// The Mic's and the Studio's device pages: the container switching its device slot, its tick on
// the test clock, the profiles it pushes and the restore it finishes; the audio page's layout,
// what each tick feeds the panels and the noise snapshot run by the tick.

#include "MicDevicePagesTestSupport.h"
#include "MicPagesTestSupport.h"

#include "common/SettingsFile.h"
#include "micpages/AudioProcess.h"
#include "micpages/LightingTab.h"
#include "micpages/MicAudioComponent.h"
#include "micpages/MicDeviceContainer.h"

#include <cmath>

using namespace olvex::test;
using olvex::micpages::MicDeviceContainerServices;

namespace
{
// Device rows hold raw 32-bit words, so a float has to be written to a row, or expected from one,
// as its bit pattern: 4.5f is the word 0x40900000.
unsigned bitsOf (float f) { return std::bit_cast<unsigned> (f); }

// Fixture for the tests that both container kinds must pass. The container is declared last
// because it is given pointers to the look and feel, registry, audio devices and unit above it;
// members are destroyed in reverse order, so it goes first and never outlives them.
template <typename Container>
struct Pages : ::testing::Test
{
    // Picks the registry map and the expected values where the two kinds differ.
    static constexpr bool isMic = std::is_same_v<Container, MicContainerComponent>;

    // Connects a device under a serial, in the map of the container's own family. Calling it again
    // for the same serial replaces the registry's entry with a new object, which is how the sleep
    // test lets a device come back. The caller's pointer keeps the earlier object alive for
    // checks.
    std::shared_ptr<PageDevice> plug (const juce::String& serial)
    {
        auto d = std::make_shared<PageDevice>();
        // A value other than the default 0, so that the output gain slider shows whether a page
        // was loaded from this device.
        d->rows[6] = bitsOf (4.5f);
        (isMic ? registry.mics : registry.studios)[serial] = d;
        return d;
    }

    ManualClock clock;
    SharedLookAndFeel shared;
    PageRegistry registry;
    PageAudioDevices audioDevices;
    RecordingUnit unit;
    Container container { MicDeviceContainerServices { &shared.lnf, &registry, nullptr, &audioDevices, &unit } };
};

using Kinds = ::testing::Types<MicContainerComponent, MicStudioContainerComponent>;
// Each TYPED_TEST below runs once per container kind. The fixture is a template there, so its
// members need this-> and its constants TestFixture::.
TYPED_TEST_SUITE (Pages, Kinds);

} // namespace

// Walks one container through A, B, A's lighting page, hiding and an unknown serial. The steps
// build on each other: the counts checked later include what the earlier steps did.
TYPED_TEST (Pages, ShowingTheAudioPageMovesTheListenerRoutesTheTestAndTicks)
{
    auto a = this->plug ("A"), b = this->plug ("B");
    a->compliant = b->compliant = true; // a Studio never answers true; the container asks only a Mic
    auto& c = this->container;
    c.setSize (1000, 600);
    c.setVisible (true);

    c.showAudioPage ("A");
    EXPECT_EQ (a->listener, &c);
    EXPECT_NE (a->model, nullptr);
    EXPECT_TRUE (c.getAudioPage().isVisible());
    EXPECT_FALSE (c.getLightingPage().isVisible());
    EXPECT_EQ (c.getAudioPage().getMasterOutput().outputGainSlider.getValue(), 4.5) << "reloaded";
    EXPECT_EQ (this->unit.starts.size(), TestFixture::isMic ? 0u : 1u) << "a compliant Mic has no test route";
    EXPECT_EQ (c.getAudioProcess().getActiveSerial(), "A");

    // No clock time passes between showing A and showing B, so A must end the test without a
    // single meter read.
    c.showAudioPage ("B");
    EXPECT_EQ (a->listener, nullptr);
    EXPECT_EQ (a->listenerRemovals, 1);
    EXPECT_EQ (b->listener, &c);
    EXPECT_EQ (c.getShownSerial(), "B");

    // The tick reads the new device at once, every 40 ms of the test clock.
    EXPECT_TRUE (c.isTicking());
    // One millisecond short of the period, so nothing is read yet. The next one completes the
    // first 40 ms, and 400 more hold ten periods: 1 + 10 = 11 reads.
    this->clock.advance (39);
    EXPECT_EQ (b->meterReads, 0);
    this->clock.advance (1);
    EXPECT_EQ (b->meterReads, 1);
    this->clock.advance (400);
    EXPECT_EQ (b->meterReads, 11);
    EXPECT_EQ (a->meterReads, 0);

    // Back to A, but on the page that needs no meters: the listener moves while the tick stops, so
    // the 400 ms below, ten periods long, must read nothing.
    c.showLightingPage ("A");
    EXPECT_FALSE (c.isTicking());
    EXPECT_FALSE (c.getAudioPage().isVisible());
    EXPECT_TRUE (c.getLightingPage().isVisible());
    EXPECT_EQ (a->listener, &c);
    this->clock.advance (400);
    EXPECT_EQ (a->meterReads, 0);

    c.showAudioPage ("A");
    EXPECT_TRUE (c.isTicking());
    c.setVisible (false);
    EXPECT_FALSE (c.isTicking()) << "a hidden container stops its tick";
    EXPECT_FALSE (c.getAudioPage().isVisible());

    c.showAudioPage ("C"); // not connected: the slot stays empty and the tick touches nothing
    EXPECT_FALSE (c.hasDevice());
    // Nothing is expected after this: the step passes if time can run on with an empty slot
    // without a null device being used.
    this->clock.advance (400);
}

TYPED_TEST (Pages, TheDeviceReportingChangesReloadsTheAudioPageOnly)
{
    auto a = this->plug ("A");
    auto& c = this->container;
    c.setSize (1000, 600);
    c.setVisible (true);
    c.showAudioPage ("A");
    // Set in the row directly, as a change made by the device itself. The page learns of it only
    // through the listener call that follows.
    a->rows[6] = bitsOf (9.0f);
    a->listener->updateFromVolatile();
    EXPECT_EQ (c.getAudioPage().getMasterOutput().outputGainSlider.getValue(), 9.0);
}

// Read counts and write lists tell the two effects of a profile apart: writes show that it reached
// a device, further reads of a page's rows show that the page was loaded again.
TYPED_TEST (Pages, ProfilesReachTheirDeviceAndReloadOnlyTheShownOne)
{
    const auto type = TestFixture::isMic ? HardwareType::Mic : HardwareType::Studio;
    const auto other = TestFixture::isMic ? HardwareType::Studio : HardwareType::Mic;
    auto shown = this->plug ("A"), hidden = this->plug ("B");
    auto& c = this->container;
    c.setSize (1000, 600);
    c.setVisible (true);
    c.showAudioPage ("A");
    // Row 6 is read by the audio page and row 247 by the lighting page. The counts only grow, so
    // each check compares with a count taken just before it.
    const auto shownReads = shown->reads[6], ledReads = shown->reads[247];
    // Showing the page may have written rows; cleared so that the checks below see only what the
    // profiles write.
    shown->writes.clear();

    auto tree = std::make_shared<juce::ValueTree> ("Profile");
    c.updateProfileSelection ("B", "p", "p", tree, other);
    EXPECT_TRUE (hidden->writes.empty()) << "the other family's profile is ignored";

    // B is connected but not shown: it gets its rows and its model, while A sees neither a write
    // nor a read.
    c.updateProfileSelection ("B", "p", "p", tree, type);
    EXPECT_FALSE (hidden->writes.empty()) << "pushed into B";
    EXPECT_NE (hidden->model, nullptr);
    EXPECT_TRUE (shown->writes.empty());
    EXPECT_EQ (shown->reads[6], shownReads) << "no page reloaded";

    c.updateProfileSelection ("A", "p", "p", tree, type);
    EXPECT_FALSE (shown->writes.empty());
    EXPECT_GT (shown->reads[6], shownReads) << "the audio page reloaded";
    c.showLightingPage ("A");
    // Opening the lighting page has already raised this count, so a new starting point is taken;
    // the increase after the next call can then come only from the profile.
    const auto lightingReads = shown->reads[247];
    EXPECT_GT (lightingReads, ledReads);
    c.updateProfileSelection ("A", "p", "p", tree, type);
    EXPECT_GT (shown->reads[247], lightingReads) << "the lighting page reloaded";

    // A profile of a serial that is not connected is kept until the serial is shown.
    c.updateProfileSelection ("C", "p", "p", tree, type);
    auto late = this->plug ("C");
    c.showAudioPage ("C");
    EXPECT_NE (late->model, nullptr);
}

// The key is a note left in the settings that a restore is still due. A profile selection is what
// makes the container look at it, here with no tree at all, and it is cleared only when the device
// is connected.
TYPED_TEST (Pages, ASetRestoreKeyIsFinishedOnceItsDeviceIsThere)
{
    const auto type = TestFixture::isMic ? HardwareType::Mic : HardwareType::Studio;
    // The key ends in the serial, and each family has its own kind of restore.
    const juce::String key = TestFixture::isMic ? "micDriverModeRestorePending_A" : "studioPhantomRestorePending_A";
    auto& c = this->container;

    SettingsFile::set (key, true);
    c.updateProfileSelection ("A", "p", "p", nullptr, type);
    // The fallback is the opposite of the value expected, here and in the checks below, so a key
    // that is not there cannot pass for a right answer.
    EXPECT_TRUE (SettingsFile::getBool (key, false)) << "kept while the device is away";

    auto a = this->plug ("A");
    a->compliant = true;
    c.updateProfileSelection ("A", "p", "p", nullptr, type);
    EXPECT_FALSE (SettingsFile::getBool (key, true));
    if (TestFixture::isMic)
    {
        // A Mic is restored through its USB-mode call, exactly once and with mode 2.
        EXPECT_EQ (a->restores, std::vector<unsigned> { 2 });
    }
    else
    {
        EXPECT_EQ (a->writesTo (7), std::vector<std::uint32_t> { 1 }) << "phantom power back on";
    }

    // Not compliant, or phantom power already on: the key is cleared and nothing is sent.
    a->compliant = false;
    // One setup covers both kinds: the compliance flag decides for a Mic, row 7 for a Studio. The
    // row is set directly, so it does not count as a write.
    a->rows[7] = 1;
    a->writes.clear();
    SettingsFile::set (key, true);
    c.updateProfileSelection ("A", "p", "p", nullptr, type);
    EXPECT_FALSE (SettingsFile::getBool (key, true));
    // The restores are not cleared between the two halves, so the 1 is the Mic's earlier restore
    // and shows that no second one followed.
    EXPECT_EQ (a->restores.size(), TestFixture::isMic ? 1u : 0u);
    EXPECT_TRUE (a->writesTo (7).empty());
}

TYPED_TEST (Pages, AResumeRoutesTheShownDeviceAgainAndRestartsTheTick)
{
    auto a = this->plug ("A");
    auto& c = this->container;
    c.setSize (1000, 600);
    c.setVisible (true);
    c.resume();
    EXPECT_FALSE (c.isTicking()) << "no device: no tick";
    c.showLightingPage ("A");
    // Showing the page may already have started the unit, so the resume is measured as one start
    // more than this.
    const auto starts = this->unit.starts.size();
    c.resume();
    // Showing the lighting page alone leaves the tick stopped; a resume starts it on that page
    // too.
    EXPECT_TRUE (c.isTicking()) << "whichever page is shown";
    EXPECT_EQ (this->unit.starts.size(), starts + 1);
    EXPECT_EQ (this->unit.starts.back().uid, "uid-A");
    // Dropping empties the slot, forgets the serial and takes the listener off the device, so the
    // device keeps no pointer to the container.
    c.dropDevice();
    EXPECT_FALSE (c.hasDevice());
    EXPECT_EQ (c.getShownSerial(), "");
    EXPECT_EQ (a->listener, nullptr);
}

// Plays the sleep in its order: suspend, the devices vanish, the slot is dropped, an empty list,
// resume, then lists with the devices back. The container has to remember serial and page across
// the drop.
TYPED_TEST (Pages, ASleepThatTakesTheDeviceAwayIsResumedWithTheDeviceThatComesBack)
{
    auto old = this->plug ("A");
    this->plug ("B");
    auto& c = this->container;
    // A reference to the map itself, so clearing it disconnects the devices for the container as
    // well.
    auto& devices = TestFixture::isMic ? this->registry.mics : this->registry.studios;
    c.setSize (1000, 600);
    c.setVisible (true);
    c.showLightingPage ("A");

    // The sleep's teardown: the list without the device drops it (as the main component does).
    c.suspend();
    EXPECT_FALSE (c.isTicking());
    // Only the registry lets go here; the test's own pointer keeps the old object, whose listener
    // and meter reads are checked later.
    devices.clear();
    c.dropDevice();
    c.devicesListed ({});
    EXPECT_EQ (old->listener, nullptr);

    // The resume step comes before the rescan has listed anything: the container waits.
    c.resume();
    EXPECT_FALSE (c.hasDevice());
    EXPECT_FALSE (c.isTicking());
    auto back = this->plug ("A");
    this->plug ("B");
    // A is in the registry again by now but not in this list, and the container goes by the list.
    c.devicesListed ({ "B" });
    EXPECT_FALSE (c.hasDevice()) << "another device's return changes nothing";
    const auto starts = this->unit.starts.size();
    c.devicesListed ({ "A", "B" });
    EXPECT_EQ (back->listener, &c) << "the new object, not the one the sleep took";
    EXPECT_EQ (c.getShownSerial(), "A");
    EXPECT_TRUE (c.getLightingPage().isVisible()) << "the page shown before the sleep";
    EXPECT_TRUE (c.isTicking());
    EXPECT_EQ (this->unit.starts.size(), starts + 1);
    EXPECT_EQ (this->unit.starts.back().uid, "uid-A");
    // One period: the returned object is read once. The old one stays at 0, as only the lighting
    // page was ever shown on it.
    this->clock.advance (40);
    EXPECT_EQ (back->meterReads, 1);
    EXPECT_EQ (old->meterReads, 0);
    // The same list again must not start the unit a second time, since the wait ended with the
    // first match.
    c.devicesListed ({ "A", "B" });
    EXPECT_EQ (this->unit.starts.size(), starts + 1) << "resumed once";

    // A stale object still in the slot at the wake is replaced by the one listed now.
    c.suspend();
    // Replaces the registry's A while the container still holds the previous object, as no drop
    // came in between. The resume has to look the serial up again instead of keeping its slot.
    auto fresh = this->plug ("A");
    c.resume();
    EXPECT_EQ (fresh->listener, &c);
    EXPECT_EQ (back->listener, nullptr);

    // A page chosen while the device is away is the one the wake takes back.
    c.suspend();
    devices.clear();
    c.dropDevice();
    // B is not connected at this point, so the slot stays empty, but serial and page are noted and
    // the wake waits for B instead of A.
    c.showAudioPage ("B");
    c.resume();
    EXPECT_FALSE (c.hasDevice());
    auto b = this->plug ("B");
    c.devicesListed ({ "B" });
    EXPECT_EQ (b->listener, &c);
    EXPECT_EQ (c.getShownSerial(), "B");
    EXPECT_TRUE (c.isTicking());
}

// ---- The audio page -----------------------------------------------------------------------------

namespace
{
// Fixture for the Mic's audio page alone, reached through a real container so that the page gets
// its device and its tick the usual way.
struct AudioPage : ::testing::Test
{
    // Connects the device but shows no page, which leaves each test free to set rows before the
    // first load.
    AudioPage()
    {
        device->rows[6] = bitsOf (3.0f);
        registry.mics["A"] = device;
        container.setSize (1000, 600);
        container.setVisible (true);
    }

    MicAudioComponent& page() { return container.getAudioPage(); }
    MasterOutputUI& output() { return page().getMasterOutput(); }

    ManualClock clock;
    SharedLookAndFeel shared;
    PageRegistry registry;
    PageAudioDevices audioDevices;
    RecordingUnit unit;
    std::shared_ptr<PageDevice> device = std::make_shared<PageDevice>();
    MicContainerComponent container { MicDeviceContainerServices { &shared.lnf, &registry, nullptr, &audioDevices, &unit } };
};
} // namespace

TEST_F (AudioPage, LaysOutTheEqTheOutputColumnTheTestAndTheTabs)
{
    container.showAudioPage ("A");
    auto& p = page();
    const auto margin = HeadsetEQPlot::getMagnitudeTextMargin();
    // The window is 1000 x 600: the output column takes 150 px on the right, leaving 850, and the
    // tabs take the lower 240, leaving 360 for the EQ.
    EXPECT_EQ (p.getVoiceEQ().getBounds(), juce::Rectangle<int> (0, 0, 850, 600 - 240));
    EXPECT_EQ (output().getBounds(), juce::Rectangle<int> (850, 0, 150, 570));
    EXPECT_TRUE (p.getTransportPanel().isVisible());
    EXPECT_EQ (p.getTransportPanel().getBounds(), juce::Rectangle<int> (850, 570, 150, 30));
    // The left edge is moved in by the plot's text margin plus 5 and the width is cut by the same
    // amount, so the right edge stays at 850, against the output column, whatever the margin is.
    EXPECT_EQ (p.getTabs().getBounds(), juce::Rectangle<int> (margin + 5, 360, 850 - margin - 5, 240));
    EXPECT_EQ (p.getTabs().getNumTabs(), 4);
    EXPECT_EQ (p.getTabs().getTabNames(), juce::StringArray ({ "MIC SETUP", "NOISE SUPPRESSION", "EXPANDER", "COMPRESSOR" }));
    snapshot (container, 1000, 600, "micpages_mic_audio_page");

    // The flag is changed on the device and A shown again, which makes the page lay itself out
    // anew: the strip's 30 px go to the column, 570 + 30 = 600.
    device->compliant = true;
    container.showAudioPage ("A");
    EXPECT_FALSE (p.getTransportPanel().isVisible());
    EXPECT_EQ (output().getBounds(), juce::Rectangle<int> (850, 0, 150, 600)) << "the output column full height";
    snapshot (container, 1000, 600, "micpages_mic_audio_page_compliant");
}

TEST_F (AudioPage, EachTickFeedsThePanelsTheDevicesMeters)
{
    container.showAudioPage ("A");
    auto& m = device->meters;
    // Filled by position. The second entry is an integer 1 kept as bits in a float, not 1.0f. The
    // last, m[9], is the linear output level: 20 * log10 (0.1) = -20 dB, the level and peak
    // expected below.
    m = { 0.5f, std::bit_cast<float> (1u), -30.0f, -36.0f, -12.0f, -18.0f, 0.5f, 0.25f, 0.04f, 0.1f };
    device->input.fill (-20.0f);
    clock.advance (40);
    auto& compressor = page().getCompressorTab().getPanel();
    const auto input = compressor.getInputMeter().smoothed;
    EXPECT_GT (input, -50.0f) << "the compressor was fed";
    EXPECT_NEAR (output().meterLevel, -20.0f, 0.01f);
    EXPECT_NEAR (output().meterPeak, -20.0f, 0.01f);
    // The hold is counted in ticks: 50 of 40 ms are 2 seconds.
    EXPECT_EQ (output().peakHoldTicks, 50);

    m[6] = 0.0f; // no compression figure: the compressor is left alone this tick
    // Changed as well, so that an equal reading after the tick is not simply due to equal meters.
    m[4] = -3.0f;
    clock.advance (40);
    EXPECT_EQ (compressor.getInputMeter().smoothed, input);

    // Output level 0 draws the meter to -70 once, then the meter is left until a level returns.
    m[9] = 0.0f;
    clock.advance (40);
    EXPECT_EQ (output().meterLevel, -70.0f);
    EXPECT_EQ (output().meterPeak, -70.0f);
    output().meterLevel = -33.0f; // would be drawn over by another -70
    // Ten ticks with the level still at 0: the marker value survives only if none of them draws.
    clock.advance (400);
    EXPECT_EQ (output().meterLevel, -33.0f);
    // A linear level of 1 is 0 dB, so the meter must leave the marker on the next tick.
    m[9] = 1.0f;
    clock.advance (40);
    EXPECT_NEAR (output().meterLevel, 0.0f, 0.01f);
    snapshot (container, 1000, 600, "micpages_mic_audio_page_metering");
}

// Runs a whole snapshot tick by tick, then two cases around it: a press with suppression off, and
// another device shown halfway.
TEST_F (AudioPage, TheSnapshotRunsOnTheTickAndOnlyOnTheSerialItStartedOn)
{
    device->rows[16] = 1;
    device->rows[17] = 1;
    // Differs from the 80 that the snapshot writes, so the slider check at the end can tell the
    // two apart.
    device->rows[18] = bitsOf (30.0f);
    container.showAudioPage ("A");
    page().getTabs().setCurrentTabIndex (1);
    auto& tab = page().getNoiseSuppressionTab();
    auto& button = tab.getPanel().takeSnapshotButton;
    device->writes.clear();
    tab.takeSnapshot();
    ASSERT_TRUE (tab.isSnapshotRunning());
    // Order counts here: rows 16 and 17 are set to 0 before the amount and the first value of row
    // 20 go out.
    EXPECT_EQ (device->writes, (decltype (device->writes) { { 16, 0 }, { 17, 0 }, { 18, bitsOf (80.0f) }, { 20, bitsOf (100.0f) } }));
    device->writes.clear();
    tab.takeSnapshot(); // running: nothing more
    EXPECT_TRUE (device->writes.empty());

    std::map<int, juce::String> texts;
    std::map<int, decltype (device->writes)> writes;
    std::map<int, float> progress;
    // 400 ticks are 16 seconds of test clock, 80 more than the last change at tick 320, so a late
    // extra step would show up.
    for (int tick = 1; tick <= 400; ++tick)
    {
        // Only ticks that change something are entered in the maps. Comparing whole maps therefore
        // checks both that each step comes on its tick and that the other ticks do nothing.
        const auto before = button.text;
        device->writes.clear();
        clock.advance (40);
        if (button.text != before)
            texts[tick] = button.text;
        if (! device->writes.empty())
            writes[tick] = device->writes;
        if (tick % 40 == 0)
            progress[tick] = button.progress;
        if (tick == 239 || tick == 240)
        {
            EXPECT_EQ (device->noiseSnapshots, tick == 240 ? 1 : 0) << "stored at tick 240";
        }
    }
    EXPECT_EQ (texts, (std::map<int, juce::String> { { 40, "Be Quiet ... 4" }, { 80, "Be Quiet ... 3" }, { 120, "Be Quiet ... 2" },
                                                     { 160, "Be Quiet ... 1" }, { 200, "Snapshot Complete!" }, { 320, "Take Snapshot" } }));
    // Tick 160 has no entry: the text changes there but nothing is written. At tick 200 row 17
    // becomes 2, not the 1 it held before the start, and row 16 goes back to 1.
    EXPECT_EQ (writes, (std::map<int, decltype (device->writes)> {
                           { 40, { { 20, bitsOf (1000.0f) } } },
                           { 80, { { 20, bitsOf (2000.0f) } } },
                           { 120, { { 20, bitsOf (5000.0f) } } },
                           { 200, { { 17, 2 }, { 16, 1 }, { 20, bitsOf (1000.0f) } } } }));
    EXPECT_EQ (device->noiseSnapshots, 1) << "nothing after tick 240";
    // The bar fills over 200 ticks: 40 / 200 = 0.2. By tick 320, when the button has its first
    // text back, it is at 0.
    EXPECT_EQ (progress[40], 0.2f);
    EXPECT_EQ (progress[200], 1.0f);
    EXPECT_EQ (progress[320], 0.0f);
    EXPECT_EQ (tab.getPanel().amountSlider.getValue(), 80.0) << "the amount it wrote";

    // Pressed with suppression off: nothing.
    device->rows[16] = 0;
    // The row was changed behind the tab's back, so it has to reload before it knows that
    // suppression is off.
    tab.reload();
    device->writes.clear();
    tab.takeSnapshot();
    EXPECT_FALSE (tab.isSnapshotRunning());
    EXPECT_TRUE (device->writes.empty());

    // Another Mic shown meanwhile pauses it: no step reaches that Mic, and it goes on on A.
    device->rows[16] = 1;
    tab.reload();
    tab.takeSnapshot();
    auto other = std::make_shared<PageDevice>();
    registry.mics["B"] = other;
    container.showAudioPage ("B");
    // 100 ticks would have passed the steps at 40 and 80, both of which write row 20, so an empty
    // list on B and a step still at 0 show the pause.
    clock.advance (40 * 100);
    EXPECT_TRUE (other->writesTo (20).empty());
    EXPECT_EQ (tab.getSnapshotStep(), 0);
    container.showAudioPage ("A");
    clock.advance (40 * 40);
    EXPECT_EQ (tab.getSnapshotStep(), 40);
    // The earlier entry for row 20 is the 100 written at the start; the last one is the step at
    // tick 40, counted from the pause on.
    EXPECT_EQ (device->writesTo (20).back(), bitsOf (1000.0f));
}
