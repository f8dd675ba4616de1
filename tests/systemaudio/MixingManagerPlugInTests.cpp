// The mixing-device manager over its own driver-profile queue and the real plug-in.
#include "DriverModesTestSupport.h"
#include "MixingManagerTestSupport.h"

#include "ui/CustomLookAndFeel.h"

namespace olvex::test
{
namespace
{
class MixingOverThePlugIn : public DriverModesTest
{
protected:
    void SetUp() override
    {
        DriverModesTest::SetUp();
        for (auto key : { "micOrStudioMixingEnabledByUser", "lastActiveHWTypeForMixing", "lastActiveMicOrStudioForMixingSN" })
            SettingsFile::remove (key);
        parent.setLookAndFeel (&lookAndFeel);
        parent.setBounds (0, 0, 1000, 700);
        manager = std::make_unique<MixerAndDriverManagement> (handles, &parent);
        manager->addMixingListener (&listener);
    }
    void TearDown() override
    {
        manager.reset();
        parent.setLookAndFeel (nullptr);
        DriverModesTest::TearDown();
    }

    CustomLookAndFeel lookAndFeel;
    juce::Component parent;
    RecordingMixingListener listener;
    std::unique_ptr<MixerAndDriverManagement> manager;
};
} // namespace

TEST_F (MixingOverThePlugIn, TurningMixingOnWithAMicPutsThePlugInInMicModeAndOffAgain)
{
    manager->setNewConnectedMicrophoneList ({ "M1" });
    manager->firstHardwareCheckComplete();
    EXPECT_EQ (pluginMode(), "off");

    manager->enableMixingForMicOrStudioOrDongleOrHeadset();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return pluginMode() == "mic" && record() == std::pair (HardwareType::Mic, juce::String ("M1")); }))
        << "waited for the plug-in to take the Mic's mode";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return manager->getActiveMixerControl() != nullptr; })) << "waited for the queue to drain";
    EXPECT_EQ (manager->getActiveMixerControl()->getHardwareType(), HardwareType::Mic);
    EXPECT_TRUE (manager->isMixingForMicOrStudioOrHeadsetEnabled());

    manager->disableMixingForMicAndStudioAndHeadsetAndDongle();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return pluginMode() == "off" && record().first == HardwareType::None; }))
        << "waited for the plug-in to switch off";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return manager->getActiveMixerControl() == nullptr; })) << "the mixer is dropped";
}

} // namespace olvex::test
