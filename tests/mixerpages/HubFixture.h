// The device hub over the real plug-in in the simulated audio server, as the pages' controls reach
// it, with the application's look and feel.
#pragma once

#include "../systemaudio/DeviceHubTestSupport.h"
#include "support/ComponentImages.h"
#include "support/MessageLoop.h"

#include "mixer/MixerRecords.h"
#include "systemaudio/CorvadineAudioRouter.h"
#include "systemaudio/MacAudioDeviceDiscovery.h"
#include "ui/CustomLookAndFeel.h"

namespace olvex::test
{

class PagesOverTheHub : public DeviceHubTest
{
protected:
    void SetUp() override
    {
        DeviceHubTest::SetUp();
        look.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme());
        ASSERT_TRUE (initializeHub());
        OlvexDeviceHub::useForControls (hub.get());
    }
    void TearDown() override
    {
        OlvexDeviceHub::useForControls (nullptr);
        DeviceHubTest::TearDown();
    }

    void mode (OlvexDriverEventManager::VirtualDeviceMode m)
    {
        ASSERT_EQ (hub->setVirtualDeviceMode (m), 0);
        settle();
        // The pages list the devices, which names them.
        MacAudioDeviceDiscovery discovery;
        discovery.getListOfCaptureDevices();
        discovery.getListOfRenderDevices();
    }

    /** With the personal mix relayed to the headphones: whether both their channels play the signal
        at that gain, sample for sample after the relays' start. */
    ::testing::AssertionResult headphonesPlay (const casim::Signal& signal, float gain, HardwareType routerType)
    {
        CorvadineAudioRouter listening (routerType);
        if (listening.startRoutingOutputMixToListeningDevice (mixerRecordingDevice::PersonalMix, "Studio Headphones") != "Studio Headphones")
            return ::testing::AssertionFailure() << "the personal mix was not relayed to the headphones";
        run (8);
        const auto heard = record (kHeadphones, 16);
        if (heard.channels.size() < 2)
            return ::testing::AssertionFailure() << "the headphones recorded " << heard.channels.size() << " channels";
        for (size_t c = 0; c < 2; ++c)
            if (auto played = isDelayed (heard.channels[c], heard.startSampleTime, 4 * kServerFrames,
                                         [&] (double t) { return gain * signal.sampleAt (t, kPlugInRate); });
                ! played)
                return ::testing::AssertionFailure() << "channel " << c << ": " << played.message();
        return ::testing::AssertionSuccess();
    }

    /** Ticks the line input in a knob strip's list: routed with its check, heard on the headphones at
        the gain; unticked: the route ends, the record forgets it, the headphones fall silent. */
    template <typename Strip>
    void tickHearAndUntickLineIn (Strip& s, const faderData& f, const casim::Signal& tone, float gain, HardwareType routerType)
    {
        auto* row = s.getSourceList().findRow ("Line In");
        ASSERT_NE (row, nullptr);
        s.getSourceList().mixScreenInfoListItemClicked ("Line In");
        EXPECT_TRUE (row->isChecked());
        EXPECT_EQ (f.routedDevices, juce::StringArray ("Line In"));
        EXPECT_TRUE (s.hasRouterFor ("Line In") && s.hasUnderrunCheckerFor ("Line In"));
        EXPECT_TRUE (headphonesPlay (tone, gain, routerType));

        s.getSourceList().mixScreenInfoListItemClicked ("Line In");
        EXPECT_FALSE (s.hasRouterFor ("Line In"));
        EXPECT_TRUE (f.routedDevices.isEmpty());
        run (8);
        EXPECT_TRUE (isSilent (record (kHeadphones, 16)));
    }

    CustomLookAndFeel look;
};

} // namespace olvex::test
