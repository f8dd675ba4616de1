#pragma once

#include "devices/MixParameterInterface.h"
#include "usb/UsbDeviceIdentity.h"

#include <memory>
#include <vector>

/** The Mix or Mix Screen's hardware listener for a mixer page: on each input change it reads the
    four encoder deltas and the button states from the device and hands them to the page as plain
    values, so the page never talks to the device interface itself. Message thread only. */
class MixerHardwareListenerBroadcaster : public MixParameterInterface::Listener
{
public:
    /** Implemented by the Mix and Mix Screen page. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Changes of encoders 0 to 3 since the previous report. */
        virtual void updateFaderValuesFromEncoderDelta (int& encoder0, int& encoder1, int& encoder2, int& encoder3) {}

        /** Every button's state on every report (true = pressed); the page compares with what it
            saw before. */
        virtual void handleButtonStateChange (std::vector<bool>& buttonStates) {}
    };

    /** Takes the device's single listener slot, replacing any earlier listener. */
    MixerHardwareListenerBroadcaster (std::shared_ptr<MixParameterInterface> device, HardwareType type, Listener* listener);

    /** Gives the slot back unless another listener has taken it since. */
    ~MixerHardwareListenerBroadcaster() override;

    MixerHardwareListenerBroadcaster (const MixerHardwareListenerBroadcaster&) = delete;
    MixerHardwareListenerBroadcaster& operator= (const MixerHardwareListenerBroadcaster&) = delete;

    void mixerDeviceStatusChanged() override;
    void mixerDeviceParameterChanged() override;

private:
    std::shared_ptr<MixParameterInterface> device;
    const HardwareType hardwareType;
    std::vector<bool> buttonStates;
    Listener* const listener;
};
