// Audio units: types, scopes, render flags, error codes and the property, parameter and render
// calls, with the public values. The units behind them are simulated (platform/AudioToolbox/README.md).
#pragma once
#pragma GCC system_header

#include <AudioToolbox/AudioComponent.h>
#include <CoreAudioTypes/CoreAudioTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef AudioComponentInstance AudioUnit;

enum
{
    kAudioUnitType_Output = 'auou',
    kAudioUnitType_Mixer = 'aumx'
};

enum
{
    kAudioUnitSubType_HALOutput = 'ahal',
    kAudioUnitSubType_MatrixMixer = 'mxmx'
};

enum
{
    kAudioUnitManufacturer_Apple = 'appl'
};

typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitParameterID;
typedef Float32 AudioUnitParameterValue;

enum
{
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
    kAudioUnitScope_Group = 3,
    kAudioUnitScope_Part = 4,
    kAudioUnitScope_Note = 5,
    kAudioUnitScope_Layer = 6,
    kAudioUnitScope_LayerItem = 7
};

typedef UInt32 AudioUnitRenderActionFlags;

enum
{
    kAudioUnitRenderAction_PreRender = (1U << 2),
    kAudioUnitRenderAction_PostRender = (1U << 3),
    kAudioUnitRenderAction_OutputIsSilence = (1U << 4),
    kAudioOfflineUnitRenderAction_Preflight = (1U << 5),
    kAudioOfflineUnitRenderAction_Render = (1U << 6),
    kAudioOfflineUnitRenderAction_Complete = (1U << 7),
    kAudioUnitRenderAction_PostRenderError = (1U << 8),
    kAudioUnitRenderAction_DoNotCheckRenderArgs = (1U << 9)
};

enum
{
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidElement = -10877,
    kAudioUnitErr_NoConnection = -10876,
    kAudioUnitErr_FailedInitialization = -10875,
    kAudioUnitErr_TooManyFramesToProcess = -10874,
    kAudioUnitErr_FormatNotSupported = -10868,
    kAudioUnitErr_Uninitialized = -10867,
    kAudioUnitErr_InvalidScope = -10866,
    kAudioUnitErr_PropertyNotWritable = -10865,
    kAudioUnitErr_CannotDoInCurrentContext = -10863,
    kAudioUnitErr_InvalidPropertyValue = -10851,
    kAudioUnitErr_PropertyNotInUse = -10850,
    kAudioUnitErr_Initialized = -10849
};

/** Called by a unit for the audio of one of its inputs (or, for an output unit's input callback,
    to say that captured input is ready). Runs on the rendering thread. */
typedef OSStatus (*AURenderCallback) (void* inRefCon,
                                      AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp,
                                      UInt32 inBusNumber,
                                      UInt32 inNumberFrames,
                                      AudioBufferList* ioData);

OSStatus AudioUnitGetProperty (AudioUnit inUnit,
                               AudioUnitPropertyID inID,
                               AudioUnitScope inScope,
                               AudioUnitElement inElement,
                               void* outData,
                               UInt32* ioDataSize);

OSStatus AudioUnitSetProperty (AudioUnit inUnit,
                               AudioUnitPropertyID inID,
                               AudioUnitScope inScope,
                               AudioUnitElement inElement,
                               const void* inData,
                               UInt32 inDataSize);

OSStatus AudioUnitGetParameter (AudioUnit inUnit,
                                AudioUnitParameterID inID,
                                AudioUnitScope inScope,
                                AudioUnitElement inElement,
                                AudioUnitParameterValue* outValue);

OSStatus AudioUnitSetParameter (AudioUnit inUnit,
                                AudioUnitParameterID inID,
                                AudioUnitScope inScope,
                                AudioUnitElement inElement,
                                AudioUnitParameterValue inValue,
                                UInt32 inBufferOffsetInFrames);

/** Renders inNumberFrames of output bus inOutputBusNumber into ioData. Buffers whose mData is NULL
    are pointed at the unit's own memory (valid until the unit's next render). */
OSStatus AudioUnitRender (AudioUnit inUnit,
                          AudioUnitRenderActionFlags* ioActionFlags,
                          const AudioTimeStamp* inTimeStamp,
                          UInt32 inOutputBusNumber,
                          UInt32 inNumberFrames,
                          AudioBufferList* ioData);

#ifdef __cplusplus
}
#endif
