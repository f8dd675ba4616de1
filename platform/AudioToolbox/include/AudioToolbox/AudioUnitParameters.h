// Parameters of the matrix mixer.
#pragma once
#pragma GCC system_header

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    // Global scope: element 0xFFFFFFFF is the master volume, (input channel << 16) | output channel a
    // crosspoint. Input scope: the input channel's volume. Output scope: the output channel's volume.
    kMatrixMixerParam_Volume = 0,

    // Read only, while metering is on for the scope: the mean square of the last rendered buffer of
    // an input channel (before any gain) or of an output channel (after every gain).
    kMatrixMixerParam_PreAveragePowerLinear = 5000,
    kMatrixMixerParam_PostAveragePowerLinear = 7000
};

#ifdef __cplusplus
}
#endif
