/*
 * Drives a MixerHardwareListenerBroadcaster between a fake controller and a recording page. On
 * each status change from the device the broadcaster reads four encoders and the buttons its
 * HardwareType has, then hands the page the encoder deltas first and the button states second. It
 * takes the device's one listener slot when it is built and gives it back when it is destroyed, so
 * the order in which broadcasters come and go matters as much as the values.
 */
#include "mixer/MixerHardwareListenerBroadcaster.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
/** A controller's input state and its single listener slot, as the device keeps them. */
class FakeMixController : public MixParameterInterface
{
public:
    void addListener (Listener* l) override { listener = l; }
    // Clears the slot only for the listener that still holds it; otherwise an older broadcaster
    // destroyed late would cut off the newer one.
    void removeListener (Listener* l) override
    {
        if (listener == l)
            listener = nullptr;
    }

    // at() throws for a knob outside 0 to 3, so a wrong index fails the test instead of reading
    // past the array.
    int getEncoderValue (unsigned knob) override { return encoders.at (knob); }
    int getButtonState (int button) override
    {
        // Recorded before the lookup, and in a set, so repeated polls of one button count once.
        buttonsAsked.insert (button);
        return buttons.at ((size_t) button);
    }

    /** What the device's asynchronous update does after a poll saw a change. */
    void reportInputChange()
    {
        if (listener != nullptr)
            listener->mixerDeviceStatusChanged();
    }

    // From here on the overrides are inert or return zero, false or empty, as the delivery of
    // inputs tested here does not depend on parameters, screen or firmware.
    unsigned getParameter (unsigned const&) override { return 0; }
    void setParameter (unsigned const&, unsigned const&) override {}
    unsigned getParameter (OlvexMixParameters) override { return 0; }
    void setParameter (OlvexMixParameters, unsigned) override {}
    void transferJpegFileToDevice (unsigned char*, unsigned, unsigned, unsigned) override {}
    void shutDownScreen() override {}
    void deSuspendScreen() override {}
    void powerUpScreen (int) override {}
    unsigned getScreenBrightness() override { return 0; }
    void setScreenBrightness (int const&) override {}
    bool updateSplashAnimation (juce::InputStream*, std::atomic<double>&) override { return false; }
    bool updateFirmware() override { return false; }
    juce::String getFirmwareString() override { return {}; }
    std::uint16_t getFirmwareBuild() override { return 0; }
    std::uint16_t getSplashAnimationVersion() override { return 0; }

    Listener* listener = nullptr;
    std::array<int, 4> encoders {};
    std::array<int, 11> buttons {};
    std::set<int> buttonsAsked;
};

struct PageInputs : MixerHardwareListenerBroadcaster::Listener
{
    void updateFaderValuesFromEncoderDelta (int& e0, int& e1, int& e2, int& e3) override
    {
        deltas.push_back ({ e0, e1, e2, e3 });
        order += "e";
    }
    void handleButtonStateChange (std::vector<bool>& states) override
    {
        buttonStates.push_back (states);
        order += "b";
    }

    std::vector<std::array<int, 4>> deltas;
    std::vector<std::vector<bool>> buttonStates;
    juce::String order;
};
} // namespace

TEST (MixerHardwareListenerBroadcaster, EncoderBytesReachThePageAsSignedDeltas)
{
    auto device = std::make_shared<FakeMixController>();
    PageInputs page;
    MixerHardwareListenerBroadcaster broadcaster (device, HardwareType::MixScreen, &page);

    device->encoders = { 0xFF, 0x7F, 0x80, -1 }; // raw bytes, or already sign-extended
    device->reportInputChange();
    device->encoders = { 1, 0, -2, 0 };
    device->reportInputChange();

    ASSERT_EQ (page.deltas.size(), 2u);
    // Each input is read as a signed 8-bit value: 0xFF is 255 - 256 = -1 and 0x80 is 128 - 256 =
    // -128, while an input of -1 stays -1.
    EXPECT_EQ (page.deltas[0], (std::array<int, 4> { -1, 127, -128, -1 }));
    EXPECT_EQ (page.deltas[1], (std::array<int, 4> { 1, 0, -2, 0 }));
    EXPECT_EQ (page.order, "ebeb");
}

TEST (MixerHardwareListenerBroadcaster, EachKindDeliversItsOwnButtons)
{
    struct Case { HardwareType type; size_t buttons; };
    for (const auto& [type, count] : { Case { HardwareType::Mix, 4 }, Case { HardwareType::MixScreen, 11 }, Case { HardwareType::Studio, 0 } })
    {
        SCOPED_TRACE ((int) type);
        auto device = std::make_shared<FakeMixController>();
        device->buttons = { 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1 };
        PageInputs page;
        MixerHardwareListenerBroadcaster broadcaster (device, type, &page);

        device->reportInputChange();
        device->buttons.fill (0);
        device->reportInputChange(); // no history: every state is sent on every report

        // A Studio has no buttons but the page is still called, with an empty vector, so two
        // reports give two entries for it as well.
        ASSERT_EQ (page.buttonStates.size(), 2u);
        const std::vector<bool> pressed { true, false, false, true, true, false, false, false, false, false, true };
        EXPECT_EQ (page.buttonStates[0], std::vector<bool> (pressed.begin(), pressed.begin() + (std::ptrdiff_t) count));
        EXPECT_EQ (page.buttonStates[1], std::vector<bool> (count, false));
        // With count distinct indexes and count - 1 as the highest, the buttons asked for are
        // exactly 0 to count - 1.
        EXPECT_EQ (device->buttonsAsked.size(), count);
        if (count > 0)
        {
            EXPECT_EQ (*device->buttonsAsked.rbegin(), (int) count - 1);
        }
    }
}

TEST (MixerHardwareListenerBroadcaster, TheNewestBroadcasterHoldsTheDevicesSingleSlot)
{
    auto device = std::make_shared<FakeMixController>();
    PageInputs firstPage, secondPage;

    auto first = std::make_unique<MixerHardwareListenerBroadcaster> (device, HardwareType::Mix, &firstPage);
    EXPECT_EQ (device->listener, first.get());

    auto second = std::make_unique<MixerHardwareListenerBroadcaster> (device, HardwareType::Mix, &secondPage);
    EXPECT_EQ (device->listener, second.get());

    first.reset();
    EXPECT_EQ (device->listener, second.get());
    device->reportInputChange();
    EXPECT_TRUE (firstPage.deltas.empty());
    EXPECT_EQ (secondPage.deltas.size(), 1u);

    second.reset();
    EXPECT_EQ (device->listener, nullptr);
    // A count of 1 shows that neither broadcaster left a reference to the device behind.
    EXPECT_EQ (device.use_count(), 1);
}

TEST (MixerHardwareListenerBroadcaster, WithoutADeviceNothingHappens)
{
    PageInputs page;
    MixerHardwareListenerBroadcaster broadcaster (nullptr, HardwareType::MixScreen, &page);
    // Called by hand because there is no device to raise it; the page must get neither call, not
    // even with zero deltas.
    broadcaster.mixerDeviceStatusChanged();
    EXPECT_TRUE (page.order.isEmpty());
}
