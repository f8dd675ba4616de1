// The audio-server plug-in interface: what a plug-in bundle's factory hands the audio server (the
// driver interface, a COM-style table of entry points) and what the server hands back (the host
// interface). On this platform the server is simulated (<CoreAudioSim/PlugInServer.h>); a plug-in
// module includes only this header and needs none of the simulation.
#pragma once
#pragma GCC system_header

#include <CoreAudio/AudioHardwareBase.h>
#include <CoreAudio/CoreAudioTypes.h>
#include <CoreFoundation/CFPlugInCOM.h>
#include <CoreFoundation/CoreFoundation.h>

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The plug-in type a factory is asked for: 443ABAB8-E7B3-491A-B985-BEB9187030DB. */
#define kAudioServerPlugInTypeUUID \
    CFUUIDGetConstantUUIDWithBytes (NULL, 0x44, 0x3A, 0xBA, 0xB8, 0xE7, 0xB3, 0x49, 0x1A, 0xB9, 0x85, 0xBE, 0xB9, 0x18, 0x70, 0x30, 0xDB)

/** The interface a driver answers QueryInterface for: EEA5773D-CC43-49F1-8E00-8F96E7D23B17. */
#define kAudioServerPlugInDriverInterfaceUUID \
    CFUUIDGetConstantUUIDWithBytes (NULL, 0xEE, 0xA5, 0x77, 0x3D, 0xCC, 0x43, 0x49, 0xF1, 0x8E, 0x00, 0x8F, 0x96, 0xE7, 0xD2, 0x3B, 0x17)

/** The plug-in object of every driver. */
enum
{
    kAudioObjectPlugInObject = 1
};

/** The client id the server uses for work of its own. */
enum
{
    kAudioServerPlugInHostClientID = 0
};

/** Who is doing IO: one entry per client process of a device. */
typedef struct AudioServerPlugInClientInfo
{
    UInt32 mClientID;
    pid_t mProcessID;
    Boolean mIsNativeEndian;
    CFStringRef mBundleID;
} AudioServerPlugInClientInfo;

/** The times of one IO cycle: "now", the start of the input it reads and of the output it writes. */
typedef struct AudioServerPlugInIOCycleInfo
{
    UInt64 mIOCycleCounter;
    UInt32 mNominalIOBufferFrameSize;
    AudioTimeStamp mCurrentTime;
    AudioTimeStamp mInputTime;
    AudioTimeStamp mOutputTime;
    Float64 mMainHostTicksPerFrame;
    Float64 mDeviceHostTicksPerFrame;
} AudioServerPlugInIOCycleInfo;

/** The steps of an IO cycle, in the order the server runs them. */
enum
{
    kAudioServerPlugInIOOperationThread = 'thrd',
    kAudioServerPlugInIOOperationCycle = 'cycl',
    kAudioServerPlugInIOOperationReadInput = 'read',
    kAudioServerPlugInIOOperationConvertInput = 'cinp',
    kAudioServerPlugInIOOperationProcessInput = 'pinp',
    kAudioServerPlugInIOOperationProcessOutput = 'pout',
    kAudioServerPlugInIOOperationMixOutput = 'mixo',
    kAudioServerPlugInIOOperationProcessMix = 'pmix',
    kAudioServerPlugInIOOperationConvertMix = 'cmix',
    kAudioServerPlugInIOOperationWriteMix = 'rite'
};

typedef struct AudioServerPlugInHostInterface AudioServerPlugInHostInterface;
typedef const AudioServerPlugInHostInterface* AudioServerPlugInHostRef;

/** What the server offers a plug-in. Every call is for control threads, never for IO threads. */
struct AudioServerPlugInHostInterface
{
    /** Properties of an object changed; the server re-reads them and tells its clients. */
    OSStatus (*PropertiesChanged) (AudioServerPlugInHostRef inHost, AudioObjectID inObjectID, UInt32 inNumberAddresses,
                                   const AudioObjectPropertyAddress* inAddresses);
    /** A copy of the value stored under the key (the caller releases it); NULL when none. */
    OSStatus (*CopyFromStorage) (AudioServerPlugInHostRef inHost, CFStringRef inKey, CFPropertyListRef* outData);
    OSStatus (*WriteToStorage) (AudioServerPlugInHostRef inHost, CFStringRef inKey, CFPropertyListRef inData);
    OSStatus (*DeleteFromStorage) (AudioServerPlugInHostRef inHost, CFStringRef inKey);
    /** Asks for PerformDeviceConfigurationChange at a moment when the device does no IO. */
    OSStatus (*RequestDeviceConfigurationChange) (AudioServerPlugInHostRef inHost, AudioObjectID inDeviceObjectID, UInt64 inChangeAction,
                                                  void* inChangeInfo);
};

typedef struct AudioServerPlugInDriverInterface AudioServerPlugInDriverInterface;
typedef AudioServerPlugInDriverInterface** AudioServerPlugInDriverRef;

/** What a plug-in offers the server, by object id. The IO entries (GetZeroTimeStamp,
    WillDoIOOperation, BeginIOOperation, DoIOOperation, EndIOOperation) run on IO threads. */
struct AudioServerPlugInDriverInterface
{
    IUNKNOWN_C_GUTS;

    OSStatus (*Initialize) (AudioServerPlugInDriverRef inDriver, AudioServerPlugInHostRef inHost);
    OSStatus (*CreateDevice) (AudioServerPlugInDriverRef inDriver, CFDictionaryRef inDescription,
                              const AudioServerPlugInClientInfo* inClientInfo, AudioObjectID* outDeviceObjectID);
    OSStatus (*DestroyDevice) (AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID);
    OSStatus (*AddDeviceClient) (AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                                 const AudioServerPlugInClientInfo* inClientInfo);
    OSStatus (*RemoveDeviceClient) (AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                                    const AudioServerPlugInClientInfo* inClientInfo);
    OSStatus (*PerformDeviceConfigurationChange) (AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                                                  UInt64 inChangeAction, void* inChangeInfo);
    OSStatus (*AbortDeviceConfigurationChange) (AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID, UInt64 inChangeAction,
                                                void* inChangeInfo);

    Boolean (*HasProperty) (AudioServerPlugInDriverRef inDriver, AudioObjectID inObjectID, pid_t inClientProcessID,
                            const AudioObjectPropertyAddress* inAddress);
    OSStatus (*IsPropertySettable) (AudioServerPlugInDriverRef inDriver, AudioObjectID inObjectID, pid_t inClientProcessID,
                                    const AudioObjectPropertyAddress* inAddress, Boolean* outIsSettable);
    OSStatus (*GetPropertyDataSize) (AudioServerPlugInDriverRef inDriver, AudioObjectID inObjectID, pid_t inClientProcessID,
                                     const AudioObjectPropertyAddress* inAddress, UInt32 inQualifierDataSize, const void* inQualifierData,
                                     UInt32* outDataSize);
    OSStatus (*GetPropertyData) (AudioServerPlugInDriverRef inDriver, AudioObjectID inObjectID, pid_t inClientProcessID,
                                 const AudioObjectPropertyAddress* inAddress, UInt32 inQualifierDataSize, const void* inQualifierData,
                                 UInt32 inDataSize, UInt32* outDataSize, void* outData);
    OSStatus (*SetPropertyData) (AudioServerPlugInDriverRef inDriver, AudioObjectID inObjectID, pid_t inClientProcessID,
                                 const AudioObjectPropertyAddress* inAddress, UInt32 inQualifierDataSize, const void* inQualifierData,
                                 UInt32 inDataSize, const void* inData);

    OSStatus (*StartIO) (AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID, UInt32 inClientID);
    OSStatus (*StopIO) (AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID, UInt32 inClientID);
    OSStatus (*GetZeroTimeStamp) (AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID, UInt32 inClientID,
                                  Float64* outSampleTime, UInt64* outHostTime, UInt64* outSeed);
    OSStatus (*WillDoIOOperation) (AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID, UInt32 inClientID,
                                   UInt32 inOperationID, Boolean* outWillDo, Boolean* outWillDoInPlace);
    OSStatus (*BeginIOOperation) (AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID, UInt32 inClientID,
                                  UInt32 inOperationID, UInt32 inIOBufferFrameSize, const AudioServerPlugInIOCycleInfo* inIOCycleInfo);
    OSStatus (*DoIOOperation) (AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID, AudioObjectID inStreamObjectID,
                               UInt32 inClientID, UInt32 inOperationID, UInt32 inIOBufferFrameSize,
                               const AudioServerPlugInIOCycleInfo* inIOCycleInfo, void* ioMainBuffer, void* ioSecondaryBuffer);
    OSStatus (*EndIOOperation) (AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID, UInt32 inClientID,
                                UInt32 inOperationID, UInt32 inIOBufferFrameSize, const AudioServerPlugInIOCycleInfo* inIOCycleInfo);
};

#ifdef __cplusplus
}
#endif
