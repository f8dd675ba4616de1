// Audio unit properties: the general ones, the output unit's and the metering mode.
#pragma once
#pragma GCC system_header

#include <AudioToolbox/AUComponent.h>

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    kAudioUnitProperty_StreamFormat = 8,           // AudioStreamBasicDescription, input or output scope, per bus
    kAudioUnitProperty_ElementCount = 11,          // UInt32, buses of a scope
    kAudioUnitProperty_SetRenderCallback = 23,     // AURenderCallbackStruct, an input bus; write only
    kAudioUnitProperty_MeteringMode = 3007         // UInt32, 1 to meter a scope
};

enum
{
    kAudioOutputUnitProperty_CurrentDevice = 2000,    // AudioObjectID, global scope, element 0
    kAudioOutputUnitProperty_ChannelMap = 2002,       // SInt32 array: element 1 for input, element 0 for output
    kAudioOutputUnitProperty_EnableIO = 2003,         // UInt32: input scope element 1, output scope element 0
    kAudioOutputUnitProperty_SetInputCallback = 2005  // AURenderCallbackStruct, global scope, element 0; write only
};

enum
{
    kAudioOutputUnitErr_InvalidDevice = -10851
};

typedef struct AURenderCallbackStruct
{
    AURenderCallback inputProc;
    void* inputProcRefCon;
} AURenderCallbackStruct;

#ifdef __cplusplus
}
#endif
