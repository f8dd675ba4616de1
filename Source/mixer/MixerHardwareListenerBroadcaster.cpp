/*
 * Turns a device's input notifications into encoder deltas and button states for one page. The
 * constructor registers with the device and the destructor unregisters, both accepting a null
 * device. On each status change the encoders are read and reported first, then the buttons,
 * through one vector sized at construction and reused for every report.
 */
#include "mixer/MixerHardwareListenerBroadcaster.h"

#include <cstdint>

namespace
{
/** Buttons of the device kind: 4 on the Mix, 11 on the Mix Screen, none on any other. */
size_t buttonCountFor (HardwareType type) noexcept
{
    switch (type)
    {
        case HardwareType::Mix:       return 4;
        case HardwareType::MixScreen: return 11;
        default:                      return 0;
    }
}
} // namespace

MixerHardwareListenerBroadcaster::MixerHardwareListenerBroadcaster (std::shared_ptr<MixParameterInterface> mixDevice,
                                                                    HardwareType type, Listener* pageListener)
    : device (std::move (mixDevice)), hardwareType (type), buttonStates (buttonCountFor (type), false), listener (pageListener)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (device != nullptr)
        device->addListener (this);
}

MixerHardwareListenerBroadcaster::~MixerHardwareListenerBroadcaster()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (device != nullptr)
        device->removeListener (this);
}

void MixerHardwareListenerBroadcaster::mixerDeviceStatusChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (device == nullptr)
        return;

    // Each encoder reports a signed byte.
    const auto delta = [this] (unsigned knob) { return (int) static_cast<std::int8_t> (device->getEncoderValue (knob) & 0xFF); };
    // Named variables, since the page takes the deltas by non-const reference. A raw 0xFF arrives
    // here as -1.
    int deltas[4] = { delta (0), delta (1), delta (2), delta (3) };

    if (listener != nullptr)
        listener->updateFaderValuesFromEncoderDelta (deltas[0], deltas[1], deltas[2], deltas[3]);

    // For a kind without buttons the vector is empty: no button is read and the page gets an empty
    // list.
    for (size_t button = 0; button < buttonStates.size(); ++button)
        buttonStates[button] = device->getButtonState ((int) button) != 0;

    if (listener != nullptr)
        listener->handleButtonStateChange (buttonStates);
}

void MixerHardwareListenerBroadcaster::mixerDeviceParameterChanged() {}
