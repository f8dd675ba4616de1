// What the knob-strip tests of every mixer page share: the real software mixer with a log of the
// strip's calls, the crosspoint gains the running plug-in shows, a personal listening-device panel,
// the running applications, a drag container and fader records.
#pragma once

#include "../systemaudio/DeviceHubTestSupport.h"

#include "common/IAppDeviceAssignments.h"
#include "mixer/MixerRecords.h"
#include "mixerpages/IListeningDeviceUI.h"
#include "systemaudio/CorvadineMixer.h"
#include "systemaudio/MixerProxy.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>
#include <vector>

namespace olvex::test
{
using K = olvexMixerKnobTypes;
using Out = mixerRecordingDevice;

/** The real mixer, with a log of what the strip asked of it. */
struct RecordingMixer : CorvadineMixer
{
    explicit RecordingMixer (HardwareType type = HardwareType::MixScreen) : CorvadineMixer ("Recording", type) {}
    // One logged request. Equality is member by member and exact, also for the level, so a test
    // must expect the very float the strip passed on.
    struct Call
    {
        Out output;
        // A mute gets -1 because 0 is a real fader position and has to stay distinguishable from
        // it.
        float level; // -1: muted
        volumeSources tag;
        bool operator== (const Call&) const = default;
    };
    std::vector<Call> calls;
    // Logs first and then forwards, so a test can check both what was asked and the gain the
    // running mixer ended up with.
    void setInputVolume (const K& knob, const float& v, Out o, const volumeSources& tag) override
    {
        calls.push_back ({ o, v, tag });
        CorvadineMixer::setInputVolume (knob, v, o, tag);
    }
    void setInputMute (const K& knob, Out o, const volumeSources& tag) override
    {
        calls.push_back ({ o, -1.0f, tag });
        CorvadineMixer::setInputMute (knob, o, tag);
    }
    // The outputs that got a level or a mute, without order or repeats. The log also holds the
    // calls made while the strip was built, so tests clear it before the action they measure.
    std::set<Out> touched() const
    {
        std::set<Out> outs;
        for (auto& c : calls)
            outs.insert (c.output);
        return outs;
    }
};

/** The personal listening-device panel with two devices. */
struct Panel : IListeningDeviceUI
{
    // Device A is the top one and device B the bottom one. Writes are logged and also kept, so the
    // strip reads back what it set.
    bool top = true, assignedA = true, assignedB = true;
    float volumeA = 0.3f, volumeB = 0.6f;
    std::vector<std::pair<bool, float>> volumes;
    std::vector<bool> mutes, selections;
    void setCurrentPersonalListeningDeviceVolume (const float&, bool) override {}
    void setCurrentPersonalListeningDeviceMute (bool m) override { mutes.push_back (m); }
    std::shared_ptr<IPeakMeter> getIPeakMeterForListeningDevice() override { return nullptr; }
    juce::String getTopListeningDeviceName() override { return "Studio Headphones"; }
    juce::String getBottomListeningDeviceName() override { return "Speakers"; }
    bool isTopListeningDeviceSelected() override { return top; }
    void setMonitorDeviceVolume (bool isTop, const float& v) override
    {
        volumes.emplace_back (isTop, v);
        (isTop ? volumeA : volumeB) = v;
    }
    float getMonitorDeviceVolume (bool isTop) override { return isTop ? volumeA : volumeB; }
    void selectMonitorDevice (bool isTop) override
    {
        selections.push_back (isTop);
        top = isTop;
    }
    bool isMonitorDeviceAssigned (bool isTop) override { return isTop ? assignedA : assignedB; }
};

// Logs each assignment and reports success, without touching a real application.
struct Assignments : IAppDeviceAssignments
{
    std::vector<std::tuple<juce::String, juce::String, juce::String>> outputs;
    std::vector<std::pair<juce::String, juce::String>> toDevice;
    std::vector<juce::String> running;
    bool setApplicationAudioOutputToThisOLVEXDevice (const juce::String& a, const juce::String& c, const juce::String& d, bool) override
    {
        outputs.emplace_back (a, c, d);
        return true;
    }
    void olvexAppSetToDefaultDevices (bool) override {}
    void setApplicationAudioOutputToThisDevice (const juce::String& a, const juce::String& d, bool) override { toDevice.emplace_back (a, d); }
    std::vector<juce::String> getApplicationDisplayNames() override { return running; }
};

// The strips are its children because JUCE looks for the drag container among a component's
// parents.
struct Host : juce::Component, juce::DragAndDropContainer
{
    juce::Component* dragSource = nullptr;
    // Keeps a raw pointer for comparison only; it must not be followed after the dragged component
    // has gone.
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& d) override { dragSource = d.sourceComponent.get(); }
};

// A plain record: nothing muted by this function, faders unlinked, and the first-load flag off,
// because with the flag on a new microphone strip ticks the maker's microphone by itself. Tests
// change the fields before building a strip.
inline std::shared_ptr<faderData> faderRecord (K type, const juce::String& name, float personal = 0.5f, float audience = 0.5f)
{
    auto f = std::make_shared<faderData>();
    f->mixerName = name;
    f->tolvanKnobType = type;
    f->mixerHPLevel = personal;
    f->mixerBroadcastLevel = audience;
    f->mixerFadersLinked = false;
    f->faderColourBarColour = 0xff3366ccu;
    f->firstTimeFaderLoad = false;
    return f;
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {})
{
    // The press position and time equal the current ones, with one click and no drag, so this
    // serves for moves and exits but not for starting a drag.
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false };
}

/** Mouse moves and presses through a window's peer, as a user's reach the components: (position,
    buttons held, time in ms). */
inline std::function<void (juce::Point<float>, juce::ModifierKeys, juce::int64)> peerMouse (juce::ComponentPeer& peer)
{
    // The peer is captured by reference, so the returned function must not be called after the
    // window has left the desktop.
    return [&peer] (juce::Point<float> at, juce::ModifierKeys buttons, juce::int64 time) {
        // JUCE keeps the modifiers in this global as well, so it is set to match the event before
        // the event is handled.
        juce::ModifierKeys::currentModifiers = buttons;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, time);
    };
}

/** The gain of a knob's crosspoint on a mix in the running Mix Screen family's mixer. */
inline float crosspointGain (OlvexDeviceHub& hub, K knob, Out output)
{
    // Reads the running mixer unit itself, not the strip's log. Inputs and outputs are numbered by
    // channel, two for each knob and each mix, hence the doubling; the first channel of each pair
    // is the one read.
    auto* relay = OlvexDeviceHubTestAccess::mixScreenMixer (hub);
    // No gain is negative, so a read that fails cannot pass for the 0 of a muted crosspoint.
    AudioUnitParameterValue value = -1;
    EXPECT_EQ (AudioUnitGetParameter (relay->getMixerUnit(), kMatrixMixerParam_Volume, kAudioUnitScope_Global,
                                      MixerProxy::crosspointElement (2 * MixerProxy::mixScreenInputForKnob (knob),
                                                                     2 * MixerProxy::outputForRecordingDevice (output)),
                                      &value),
               noErr);
    return value;
}

/** The crosspoint gain of a fader level. */
inline float faderLaw (float level)
{
    // The fourth power: 0.5 gives 0.0625, 0.6 gives 0.1296, and 0 and 1 stay as they are.
    return level * level * level * level;
}

} // namespace olvex::test
