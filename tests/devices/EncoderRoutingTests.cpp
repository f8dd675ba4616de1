/*
 * Checks which listener the encoder manager picks for turns, volume changes and presses. Listeners
 * are registered under a hardware family, and an action goes to one of them, chosen by the order
 * of the families and not by the order of registration. The recording listeners below note what
 * reached them, so a test can show both who was called and who was passed over.
 */
#include "devices/StudioOutgoingEncoderActionManager.h"

#include <gtest/gtest.h>

namespace
{
struct TurnListener : StudioOutgoingEncoderActionManager::EncoderTurnListener
{
    // Calls of all three kinds share one list, so their order can be checked too.
    std::vector<juce::String> calls;
    void studioEncoderTurnOccurred (float const& s) override { calls.push_back ("turn " + juce::String (s)); }
    void studioHPVolumeChangeFromOutsideApp (float const& l) override { calls.push_back ("hp " + juce::String (l)); }
    void updateListeningDeviceSlider (float const& l) override { calls.push_back ("slider " + juce::String (l)); }
};

struct PressListener : StudioOutgoingEncoderActionManager::EncoderQuickPressListener,
                       StudioOutgoingEncoderActionManager::EncoderLongPressListener
{
    int quick = 0, longPresses = 0;
    bool lastMuted = false;
    void studioEncoderQuickPressOccurred (bool const& muted) override { ++quick; lastMuted = muted; }
    void studioEncoderLongPressOccurred() override { ++longPresses; }
};
} // namespace

TEST (EncoderRouting, FirstLiveListenerInFamilyOrderGetsEachAction)
{
    StudioOutgoingEncoderActionManager manager;
    TurnListener mix, studio;
    // Mix is registered first and still loses to Studio. Once Studio is removed, the next turn
    // falls to Mix.
    manager.addOutgoingEncoderTurnActionListener (&mix, HardwareType::Mix);
    manager.addOutgoingEncoderTurnActionListener (&studio, HardwareType::Studio);

    EXPECT_TRUE (manager.encoderTurnOccurred (2.0f));
    manager.studioHPVolumeChangeFromOutsideApp (0.5f);
    manager.updateListeningDeviceSlider (0.25f);
    EXPECT_EQ (studio.calls, (std::vector<juce::String> { "turn 2", "hp 0.5", "slider 0.25" }));
    EXPECT_TRUE (mix.calls.empty());

    manager.removeOutgoingEncoderTurnActionListener (HardwareType::Studio);
    manager.encoderTurnOccurred (1.0f);
    EXPECT_EQ (mix.calls, (std::vector<juce::String> { "turn 1" }));

    {
        // Mix Screen comes before Mix, so it takes turn 3 while it lives. It is destroyed at the
        // end of the block while still registered, and turn 4 has to reach Mix without touching
        // the dead listener.
        TurnListener screen;
        manager.addOutgoingEncoderTurnActionListener (&screen, HardwareType::MixScreen);
        manager.encoderTurnOccurred (3.0f);
        EXPECT_EQ (screen.calls.size(), 1u);
    }
    // The Mix Screen's listener died without removing itself: skipped at once.
    manager.encoderTurnOccurred (4.0f);
    EXPECT_EQ (mix.calls.back(), "turn 4");
}

TEST (EncoderRouting, NoLiveListenerMeansTheTurnIsNotTaken)
{
    StudioOutgoingEncoderActionManager manager;
    TurnListener headsetListener;
    manager.addOutgoingEncoderTurnActionListener (&headsetListener, HardwareType::Headset);

    EXPECT_FALSE (manager.encoderTurnOccurred (1.0f));
    manager.studioHPVolumeChangeFromOutsideApp (0.1f);
    EXPECT_TRUE (headsetListener.calls.empty()) << "kept but never chosen";

    // A null listener registered for a family that can be chosen counts as no listener, so the
    // turn is again reported as not taken.
    manager.addOutgoingEncoderTurnActionListener (nullptr, HardwareType::Studio);
    EXPECT_FALSE (manager.encoderTurnOccurred (1.0f));
}

TEST (EncoderRouting, PressesGoToTheirOwnListeners)
{
    StudioOutgoingEncoderActionManager manager;
    PressListener studio, mix;
    // Quick and long presses are looked up separately. Studio takes the quick press ahead of Mix,
    // but it has no long-press listener, so the long press goes on to Mix.
    manager.addOutgoingEncoderQuickPressActionListener (&studio, HardwareType::Studio);
    manager.addOutgoingEncoderQuickPressActionListener (&mix, HardwareType::Mix);
    manager.addOutgoingEncoderLongPressActionListener (&mix, HardwareType::Mix);

    manager.studioEncoderQuickPressOccurred (true);
    manager.studioEncoderLongPressOccurred();
    EXPECT_EQ (studio.quick, 1);
    EXPECT_TRUE (studio.lastMuted);
    EXPECT_EQ (studio.longPresses, 0);
    EXPECT_EQ (mix.quick, 0);
    EXPECT_EQ (mix.longPresses, 1);
}
