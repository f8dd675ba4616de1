// The Mix fader's strip over the device hub in the audio simulation: what the strip base gives every
// strip (name tooltip, label font, layout, screen hooks), and the Mix strip's sources: drops from the
// source panel and from another fader, the system volume controls following the fader and its mute
// on the simulated devices, encoder steps, the knob's name, connectivity and a picture.
#include "../platform/coreaudio/HalTestSupport.h"
#include "HubFixture.h"
#include "support/MessageLoop.h"

#include "mixerpages/AudioSourceComponent.h"
#include "mixerpages/MixDeviceUIInterfaces.h"
#include "mixerpages/MixMixerKnobAppUI.h"

#include <thread>

using namespace olvex::test;
using Names = std::vector<juce::String>;

struct MixMixerKnobAppUITestAccess
{
    static AudioSourceVolumeHandler& volumes (MixMixerKnobAppUI& s) { return s.volumeHandler; }
};

namespace
{
// Records what a strip tells the listening device panel. The flag beside the level says whether
// the panel's fader is to move: a dropped source passes false, an encoder step true.
struct Panel : IListeningDeviceUI
{
    std::vector<std::pair<float, bool>> volumes;
    std::vector<bool> mutes;
    void setCurrentPersonalListeningDeviceVolume (const float& level, bool moveFader) override { volumes.emplace_back (level, moveFader); }
    void setCurrentPersonalListeningDeviceMute (bool muted) override { mutes.push_back (muted); }
    std::shared_ptr<IPeakMeter> getIPeakMeterForListeningDevice() override { return nullptr; }
};

struct Pane : ITitleSourceColourPaneChangeListener
{
    std::vector<Names> lists;
    Names names;
    std::vector<juce::Colour> highlights;
    void setListOfSources (std::vector<juce::String> sources) override { lists.push_back (sources); }
    void setNewKnobName (const juce::String& name) override { names.push_back (name); }
    void setMainColourHighlight (juce::Colour colour) override { highlights.push_back (colour); }
};

struct Knob : IVolumeAndMuteListener
{
    std::vector<float> levels;
    std::vector<bool> mutes;
    void setVolumeLevel (float level) override { levels.push_back (level); }
    void setMute (bool muted) override { mutes.push_back (muted); }
};

// Plays the mixing page for a strip in four roles at once. It records and passes nothing on, so a
// test in which one strip must hear of another's new source has to make that call itself.
struct Page : IAudioSourceAssignmentNotification, IAudioSourceDisplayNameChangeListener, MixMixerKnobAppUI::Listener, faderData::Listener
{
    // Source, fader index and bar colour in call order. An index of -1 says that the source is on
    // no fader now.
    std::vector<std::tuple<juce::String, int, juce::uint32>> assignments;
    int clears = 0, saves = 0;
    Names disconnectedMoves;
    void updateSourceFaderAssignment (const juce::String& name, int index, const juce::Colour& colour) override
    {
        assignments.emplace_back (name, index, colour.getARGB());
    }
    void clearSourceFaderAssignments() override { ++clears; }
    void disconnectedSourceChangedToMixer (MixMixerKnobAppUI*, const juce::String& name) override { disconnectedMoves.push_back (name); }
    void faderDataChanged() override { ++saves; }
};

// JUCE looks for the drag container among a component's parents, so the strips become children of
// something that is both a component and a container.
struct Host : juce::Component, juce::DragAndDropContainer
{
};

// The default level of 0.5 is what a newly dropped device is set to when a test gives no other.
// The colour is opaque ARGB, the form in which it comes back in the page's assignments.
std::shared_ptr<faderData> faderRecord (int place, const juce::String& name, int type, float level = 0.5f)
{
    auto f = std::make_shared<faderData>();
    f->mixerPlaceInOrder = place;
    f->mixerName = name;
    f->tolvanKnobType = (olvexMixerKnobTypes) type;
    f->mixerHPLevel = level;
    f->faderColourBarColour = 0xff3366ccu;
    return f;
}

// Joins name and stored place, as in Player@2, so one comparison checks the order and the
// renumbering together.
Names sourceNames (const faderData& f)
{
    Names names;
    for (auto& s : f.sources)
        names.push_back (s->sourceName + "@" + juce::String (s->sourcePlaceInOrder));
    return names;
}

class MixStrip : public PagesOverTheHub
{
protected:
    void SetUp() override
    {
        PagesOverTheHub::SetUp();
        mode (OlvexDriverEventManager::mix);
    }

    // The strips of a test share names and coordinator, as the faders of one page would; through
    // the coordinator one strip knows that another holds a playback device. A strip points to the
    // host and the listeners, so it must go before them, which a local in the test body ensures.
    std::unique_ptr<MixMixerKnobAppUI> strip (std::shared_ptr<faderData> f, Pane* titlePane = nullptr)
    {
        // Set before the strip exists, so a change the strip makes to the record while it is built
        // can reach the page too.
        f->listener = &page;
        auto s = std::make_unique<MixMixerKnobAppUI> (f, &look, titlePane, &panel, &host, &page, names, &page, coordinator);
        s->setListener (&page);
        s->setBounds (0, 0, 170, 400); // u = 20.5
        host.addAndMakeVisible (*s);
        return s;
    }

    // A row as the source panel would offer it, but placed in no panel: it serves as the component
    // being dragged.
    std::unique_ptr<AudioSourceComponent> panelRow (const juce::String& name, AudioSourceType kind)
    {
        auto item = std::make_shared<AudioSourceListItem>();
        item->name = name;
        item->sourceType = kind;
        return std::make_unique<AudioSourceComponent> (item, &look, &page, names, &page);
    }

    static void drop (MixMixerKnobAppUI& s, juce::Component& what)
    {
        // Interest does not mean acceptance: a playback device that another fader holds passes
        // this check too and is then turned down in itemDropped.
        ASSERT_TRUE (s.isInterestedInDragSource ({ "x", &what, { 5, 5 } }));
        s.itemDropped ({ "x", &what, { 5, 5 } });
    }

    static float speakersVolume()
    {
        // Read from the simulated device and not from the strip, so it shows what reached the
        // audio system. The start value -1, like the 7 for the mute below, is no real answer, so a
        // failed read can't pass for one.
        Float32 v = -1.0f;
        EXPECT_EQ (hal_test::get (casim::deviceForUID (kSpeakers), hal_test::address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput), v), noErr);
        return v;
    }
    static UInt32 speakersMute()
    {
        UInt32 m = 7;
        EXPECT_EQ (hal_test::get (casim::deviceForUID (kSpeakers), hal_test::address (kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput), m), noErr);
        return m;
    }

    Host host;
    Panel panel;
    Page page;
    std::shared_ptr<SourceNameList> names = std::make_shared<SourceNameList>();
    std::shared_ptr<MixOutputDeviceAssignmentCoordinator> coordinator = std::make_shared<MixOutputDeviceAssignmentCoordinator>();
};
} // namespace

TEST_F (MixStrip, TheBaseGivesTheNameTooltipTheLabelFontTheLayoutAndTheScreenHooks)
{
    // A type's own name is its default: type 4 has no tooltip as Music and shows Music once it is
    // called Tunes. The listening device has a longer tooltip under its own name. This local table
    // hides the fixture's names, which strip() still uses.
    const struct
    {
        int type;
        const char* name;
        const char* tooltip;
    } names[] { { 2, "Listening Device", "Listening Device Output Level" },
                { 2, "Phones", "Listening Device" },
                { 4, "Music", "" },
                { 4, "Tunes", "Music" },
                { 11, "Desk", "Hardware" },
                { 17, "Other", "" } };
    for (auto& n : names)
    {
        auto s = strip (faderRecord (0, n.name, n.type));
        EXPECT_EQ (s->getNameLabel().getTooltip(), n.tooltip) << n.name;
    }

    Pane pane;
    auto s = strip (faderRecord (1, "Chat", 3, 0.25f), &pane);
    // 170 / 8.5 + 0.5 gives 20.5. The name label would be 8.5 * 20.5 = 174.25 wide and is held to
    // 170; its font is 1.2 * 20.5 = 24.6 high.
    const float u = 170.0f / 8.5f + 0.5f;
    EXPECT_EQ (s->getNameLabel().getBounds(), juce::Rectangle<int> (0, 10, 170, 20)) << "8.5 u, but inside the strip";
    EXPECT_EQ (s->getColourBar().getBounds(), juce::Rectangle<int> (1, 34, 168, 6));
    EXPECT_EQ (s->getMainSlider().getBounds(), juce::Rectangle<int> (66, 51, 41, 230));
    EXPECT_FLOAT_EQ (s->getNameLabel().getFont().getHeight(), 1.2f * u);
    EXPECT_EQ (s->getNameLabel().getFont().getTypefaceName(), look.boldFont->getTypefaceName());
    EXPECT_TRUE (s->getMainSlider().isActive());
    EXPECT_FLOAT_EQ (s->getMainSlider().getValue(), 0.25f);

    Knob knob;
    s->setScreenKnob (&knob);
    // Written straight into the record, so updateScreen has to read it there for the knob to hear
    // of the mute. The single mute entry also shows that setting the knob alone sent none.
    s->getFader()->mixerHPMute = true;
    s->updateScreen();
    EXPECT_EQ (knob.levels, std::vector<float> { 0.25f });
    EXPECT_EQ (knob.mutes, std::vector<bool> { true });
    ASSERT_FALSE (pane.highlights.empty());
    EXPECT_EQ (pane.highlights.back(), juce::Colour (0xff3366cc));
}

TEST_F (MixStrip, DroppedSourcesGetControlsThatFollowTheFaderAndItsMuteOnTheSimulatedDevices)
{
    Pane pane;
    auto one = strip (faderRecord (0, "Music", 4, 0.8f), &pane);
    auto two = strip (faderRecord (1, "Game", 5));
    auto speakers = panelRow ("Speakers", AudioSourceType::OutputDevice);
    auto player = panelRow ("Player", AudioSourceType::Application);

    drop (*one, *speakers);
    drop (*one, *player);
    EXPECT_EQ (sourceNames (*one->getFader()), (Names { "Speakers@1", "Player@2" }));
    EXPECT_EQ (one->getFader()->mixerSourceCount, 2);
    // The index is the fader's place in the mixer, 0 for Music, and it travels with the colour of
    // the fader's bar.
    EXPECT_EQ (page.assignments, (std::vector<std::tuple<juce::String, int, juce::uint32>> { { "Speakers", 0, 0xff3366ccu }, { "Player", 0, 0xff3366ccu } }));
    // Speakers is a playback device and is reported to the coordinator; Player is an application
    // and is not.
    EXPECT_EQ (coordinator->getAssignedDeviceNames(), juce::StringArray ("Speakers"));
    EXPECT_EQ (pane.lists.back(), (Names { "Speakers", "Player" }));
    EXPECT_EQ (MixMixerKnobAppUITestAccess::volumes (*one).size(), 2u);
    EXPECT_FLOAT_EQ (speakersVolume(), 0.8f) << "a new control takes the fader's level";

    // The coordinator shared by both strips already lists Speakers, so the drop leaves Game empty.
    drop (*two, *speakers);
    EXPECT_TRUE (two->getFader()->sources.empty()) << "a playback device in use on a fader";
    drop (*one, *player);
    EXPECT_EQ (one->getFader()->sources.size(), 2u) << "a source the fader has";

    one->getMainSlider().mixerSliderValueChanged (0.3f);
    EXPECT_FLOAT_EQ (speakersVolume(), 0.3f);
    EXPECT_FLOAT_EQ (one->getFader()->mixerHPLevel, 0.3f);
    one->personalMuteStateChange (true);
    EXPECT_EQ (speakersMute(), 1u);
    EXPECT_TRUE (one->getFader()->mixerHPMute);
    one->personalMuteStateChange (false);

    // "Remove Source" gives the device back for the mixer outputs and the other faders.
    one->getSourceList().removeThisSource (one->getSourceList().findItem ("Speakers"), true);
    EXPECT_EQ (std::get<1> (page.assignments.back()), -1);
    // Player moves up from place 2 to 1 once Speakers has left, so the places stay without a gap.
    EXPECT_EQ (sourceNames (*one->getFader()), Names { "Player@1" });
    EXPECT_TRUE (coordinator->getAssignedDeviceNames().isEmpty());
    // Given back, the device can join the second fader and takes its level, 0.5, in place of the
    // 0.3 at which the first fader left it.
    drop (*two, *speakers);
    EXPECT_EQ (sourceNames (*two->getFader()), Names { "Speakers@1" });
    EXPECT_FLOAT_EQ (speakersVolume(), 0.5f);
}

TEST_F (MixStrip, ASourceMovesBetweenFadersAndEndsWithOnlyItsNewFadersAssignment)
{
    auto one = strip (faderRecord (0, "Music", 4));
    auto two = strip (faderRecord (1, "Game", 5));
    auto player = panelRow ("Player", AudioSourceType::Application);
    auto speakers = panelRow ("Speakers", AudioSourceType::OutputDevice);
    auto listening = panelRow ("Listening Device", AudioSourceType::Other);
    drop (*one, *player);
    drop (*one, *speakers);
    drop (*one, *listening);
    // On joining, the listening device's panel is handed the fader's 0.5 at once, with false for
    // moving the panel's own fader.
    EXPECT_EQ (panel.volumes.back(), (std::pair<float, bool> { 0.5f, false }));
    // Names Player alone, so Speakers counts as absent from here on; its move further down is
    // reported as a disconnected one because of that.
    one->getSourceList().setConnectivity ({ "Player" }, true);
    page.assignments.clear();

    // The dragged component is a row of the first strip, which makes this a move: that strip gives
    // the source up and renumbers, and a single assignment goes out, for the new fader 1. A -1
    // from the old strip would say that the source is on no fader.
    drop (*two, *one->getSourceList().findItem ("Player"));
    EXPECT_EQ (sourceNames (*one->getFader()), (Names { "Speakers@1", "Listening Device@2" }));
    EXPECT_EQ (sourceNames (*two->getFader()), Names { "Player@1" });
    EXPECT_EQ (page.assignments, (std::vector<std::tuple<juce::String, int, juce::uint32>> { { "Player", 1, 0xff3366ccu } }));

    // The coordinator holds Speakers for the first fader, yet a drag from that fader's own row is
    // accepted, and the name stays listed once.
    drop (*two, *one->getSourceList().findItem ("Speakers")); // not present in the list's last check
    EXPECT_EQ (page.disconnectedMoves, Names { "Speakers" });
    EXPECT_EQ (coordinator->getAssignedDeviceNames(), juce::StringArray ("Speakers"));

    // The page passes every announcement to every strip; the one that had the source lets it go quietly.
    auto three = strip (faderRecord (2, "Chat", 3));
    // Dragged from a source panel row and not from Game's list, so Game still holds Player until
    // it is told.
    drop (*three, *panelRow ("Player", AudioSourceType::Application));
    // Index 2 is the new fader. Game, at 1, drops the source without reporting anything; Chat, at
    // 2, finds its own index and keeps it.
    two->sourceAssignmentUpdate ("Player", 2);
    three->sourceAssignmentUpdate ("Player", 2);
    EXPECT_EQ (sourceNames (*two->getFader()), Names { "Speakers@1" });
    EXPECT_EQ (sourceNames (*three->getFader()), Names { "Player@1" });
    for (auto& [name, index, colour] : page.assignments)
        EXPECT_NE (index, -1) << name;
}

TEST_F (MixStrip, EncoderStepsAreOnePercentClampedAndTheListeningDevicePanelFollows)
{
    Knob knob;
    auto s = strip (faderRecord (0, "Music", 4, 0.99f));
    s->setScreenKnob (&knob);
    // 0.99 + 3 * 0.01 would be 1.02 and stops at 1; the 250 steps down after it would reach -1.5
    // and stop at 0.
    s->applyDeltaToActiveMixer (3);
    EXPECT_EQ (s->getMainSlider().getValue(), 1.0f);
    EXPECT_EQ (s->getFader()->mixerHPLevel, 1.0f);
    EXPECT_EQ (knob.levels.back(), 1.0f);
    s->applyDeltaToActiveMixer (-250);
    EXPECT_EQ (s->getFader()->mixerHPLevel, 0.0f);
    EXPECT_TRUE (panel.volumes.empty()) << "no listening device on the fader";

    drop (*s, *panelRow ("Listening Device", AudioSourceType::Other));
    // Twenty steps up from 0 give 0.2. An encoder turn passes true, so the panel's fader moves
    // along, unlike when the source is dropped.
    s->applyDeltaToActiveMixer (20);
    EXPECT_EQ (panel.volumes.back(), (std::pair<float, bool> { 0.2f, true }));
    s->toggleMuteActiveSliderSource (MuteButtonType::KnobPress);
    EXPECT_EQ (panel.mutes, std::vector<bool> { true });
    EXPECT_TRUE (s->getMainSlider().getMuteToggleState());
    EXPECT_EQ (knob.mutes.back(), true);
    // The other direction: a level coming in for the listening device moves the strip's slider.
    s->setCurrentListeningDeviceVolume (0.6f);
    EXPECT_FLOAT_EQ (s->getMainSlider().getValue(), 0.6f);
}

TEST_F (MixStrip, AnApplicationMutingItselfFromAnotherThreadMutesTheWholeFader)
{
    auto s = strip (faderRecord (0, "Music", 4));
    drop (*s, *panelRow ("Speakers", AudioSourceType::OutputDevice));
    // Taken after the drop, which may save the record as well, so the difference below comes from
    // the two reports alone.
    const int saves = page.saves;
    std::atomic<bool> done { false };
    std::thread system ([&] {
        s->setMute (true);
        s->setVolume (0.4f);
        done = true;
    });
    // This thread keeps the message loop running until the other one is done, so whatever the
    // strip hands to the message thread can be handled. Joining straight away would hold up the
    // loop that the reports may depend on.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return done.load(); })) << "waited for the system thread's two reports";
    system.join();
    EXPECT_TRUE (s->getFader()->mixerHPMute);
    EXPECT_TRUE (s->getMainSlider().getMuteToggleState());
    EXPECT_EQ (speakersMute(), 1u);
    EXPECT_FLOAT_EQ (s->getMainSlider().getValue(), 0.4f);
    EXPECT_FLOAT_EQ (speakersVolume(), 0.4f);
    EXPECT_EQ (page.saves, saves + 1) << "the mute is saved; the system's volume is not";
    s->setMute (true);
    EXPECT_EQ (page.saves, saves + 1) << "an unchanged mute changes nothing";
}

TEST_F (MixStrip, TheKnobNameTakesUpTo64AllowedCharactersAndReachesTheScreen)
{
    Pane pane;
    auto s = strip (faderRecord (0, "Music", 4), &pane);
    s->editKnobName();
    auto* editor = s->getNameLabel().getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ({}, false);
    // insertTextAtCaret runs the editor's input filter, which setText does not, so the limit is
    // met as in typing or pasting. 22 times three characters are 66, so the cut at 64 leaves 21
    // whole groups and one letter a; the rest lies beyond the cut.
    editor->insertTextAtCaret (juce::String::repeatedString ("ab ", 22) + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")) + "~");
    EXPECT_EQ (editor->getText().length(), 64);
    s->getNameLabel().hideEditor (false);
    EXPECT_EQ (s->getFader()->mixerName, juce::String::repeatedString ("ab ", 22).substring (0, 64));
    EXPECT_EQ (pane.names.back(), s->getFader()->mixerName);
    // The name now differs from the type's default, so the tooltip shows the default.
    EXPECT_EQ (s->getNameLabel().getTooltip(), "Music");

    s->editKnobName();
    s->getNameLabel().getCurrentTextEditor()->setText ("Tunes & [Games]", false);
    s->getNameLabel().hideEditor (false);
    EXPECT_EQ (s->getFader()->mixerName, "Tunes & [Games]");
}

TEST_F (MixStrip, ConnectivityMarksAbsentSourcesAndThePicture)
{
    Pane pane;
    auto s = strip (faderRecord (0, "Music", 4), &pane);
    for (auto [name, kind] : std::initializer_list<std::pair<const char*, AudioSourceType>> {
             { "Gone Player", AudioSourceType::Application }, { "Speakers", AudioSourceType::OutputDevice }, { "Listening Device", AudioSourceType::Other } })
        drop (*s, *panelRow (name, kind));
    // Speakers is named; Gone Player is not, and it moves to the end and has no entry in the
    // volume map. Listening Device counts as present because the list is not empty.
    s->updateSourceConnectivity ({ "Speakers" });
    Names rows;
    for (auto& item : s->getSourceList().getItems())
        rows.push_back (item->getInternalName() + (item->isConnected() ? "" : " (absent)"));
    EXPECT_EQ (rows, (Names { "Speakers", "Listening Device", "Gone Player (absent)" }));
    EXPECT_EQ (pane.lists.back(), (Names { "Speakers", "Listening Device" }));
    EXPECT_FALSE (MixMixerKnobAppUITestAccess::volumes (*s).contains ("Gone Player"));

    // Half as large again as the fixture's 170 by 400, in the same proportions.
    s->setBounds (0, 0, 255, 600);
    // The poll thread is stopped first, as it could otherwise overwrite the two peaks set by hand
    // before the picture is taken.
    s->getMainSlider().getPeakMeterPollThread().stopThread (1000);
    s->getMainSlider().getPeakMeterPollThread().leftPeak = 70.0f;
    s->getMainSlider().getPeakMeterPollThread().rightPeak = 55.0f;
    // No page drives the strip here, so the ticks a page would give are made by hand before the
    // picture.
    for (int i = 0; i < 6; ++i)
        s->mixerCentralTimingTick();
    saveSnapshot (renderComponent (*s, 255, 600), "mix_strip");

    // An empty list means no sources at all, and then the listening device is absent too.
    s->updateSourceConnectivity ({});
    for (auto& item : s->getSourceList().getItems())
        EXPECT_FALSE (item->isConnected()) << item->getInternalName();
}
