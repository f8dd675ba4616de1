#pragma once

/** Where a Studio (or the Mic that holds it) reports what happened on the device's headphone
    encoder and level. One object of the application implements it; all calls come on the
    message thread. */
class IStudioOutgoingActions
{
public:
    virtual ~IStudioOutgoingActions() = default;

    /** True when a live turn listener took the turn; otherwise the device applies it itself. */
    virtual bool encoderTurnOccurred (float const& steps) = 0;
    virtual void studioHPVolumeChangeFromOutsideApp (float const& level) = 0;
    virtual void studioEncoderQuickPressOccurred (bool const& muted) = 0;
    virtual void studioEncoderLongPressOccurred() = 0;
    virtual void updateListeningDeviceSlider (float const& level) = 0;
};
