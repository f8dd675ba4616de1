// The audio hardware layer: property access on audio objects, listeners, IO procedures and
// aggregate devices. On this platform every object is simulated (see platform/CoreAudio/README.md).
#pragma once
#pragma GCC system_header

#include <CoreAudio/AudioHardwareBase.h>

#ifdef __cplusplus
#include <functional>
#include <memory>
#endif

#if __has_include(<dispatch/dispatch.h>)
#include <dispatch/dispatch.h>
// Gives C and C++ callers the selectors, dictionary keys and calls for finding audio devices,
// reading and changing their properties and running IO on them. A caller starts at the system
// object, reads the device list and then addresses each device by its ID together with a property
// address. Data of variable length is read in two steps, first the size and then the contents. IO
// follows a fixed order: create a procedure ID, start it, stop it, destroy it. C++ callers can
// also register listeners as callable objects, which are matched by identity on removal.
#define OLVEX_COREAUDIO_HAS_DISPATCH 1
#else
// Stands in where the dispatch header is absent. The struct stays incomplete, so a queue can be
// passed around or given as NULL but not looked into.
typedef struct dispatch_queue_s* dispatch_queue_t;
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---- The system object --------------------------------------------------------------------------
enum
{
    // A fixed ID, so it needs no lookup and serves as the way in to all other objects.
    kAudioObjectSystemObject = 1
};

enum
{
    // Selectors are four characters packed into 32 bits, with the first in the top byte under GCC
    // and Clang, so 'dev#' is 0x64657623.
    kAudioHardwarePropertyDevices = 'dev#',
    // The trailing space is part of the code; without it the value would be a different number.
    kAudioHardwarePropertyDefaultInputDevice = 'dIn ',
    kAudioHardwarePropertyDefaultOutputDevice = 'dOut',
    kAudioHardwarePropertyDefaultSystemOutputDevice = 'sOut',
    kAudioHardwarePropertyTranslateUIDToDevice = 'uidd',
    kAudioHardwarePropertyMixStereoToMono = 'stmo',
    kAudioHardwarePropertyPlugInList = 'plg#',
    kAudioHardwarePropertyTranslateBundleIDToPlugIn = 'bidp',
    kAudioHardwarePropertyTapList = 'tps#',
    kAudioHardwarePropertyTranslateUIDToTap = 'uidt',
    kAudioHardwarePropertyIsInitingOrExiting = 'inot',
    kAudioHardwarePropertyServiceRestarted = 'srst',
    kAudioHardwarePropertyProcessIsMain = 'main',
    kAudioHardwarePropertySleepingIsAllowed = 'slep',
    kAudioHardwarePropertyUnloadingIsAllowed = 'unld',
    kAudioHardwarePropertyHogModeIsAllowed = 'hogr',
    kAudioHardwarePropertyPowerHint = 'powh'
};

// ---- Devices (continued) ------------------------------------------------------------------------
enum
{
    // The same values as the object scopes, so either name works in a property address.
    kAudioDevicePropertyScopeInput = kAudioObjectPropertyScopeInput,
    kAudioDevicePropertyScopeOutput = kAudioObjectPropertyScopeOutput,
    kAudioDevicePropertyScopePlayThrough = kAudioObjectPropertyScopePlayThrough
};

enum
{
    kAudioDevicePropertyDeviceIsRunningSomewhere = 'gone',
    kAudioDeviceProcessorOverload = 'over',
    kAudioDevicePropertyIOStoppedAbnormally = 'stpd',
    kAudioDevicePropertyHogMode = 'oink',
    kAudioDevicePropertyBufferFrameSize = 'fsiz',
    kAudioDevicePropertyBufferFrameSizeRange = 'fsz#',
    kAudioDevicePropertyUsesVariableBufferFrameSizes = 'vfsz',
    kAudioDevicePropertyIOCycleUsage = 'ncyc',
    kAudioDevicePropertyStreamConfiguration = 'slay',
    kAudioDevicePropertyIOProcStreamUsage = 'suse',
    kAudioDevicePropertyActualSampleRate = 'asrt',
    // Shares its code with kAudioAggregateDevicePropertyClockDevice, so one switch cannot have a
    // case for both.
    kAudioDevicePropertyClockDevice = 'apcd',
    kAudioDevicePropertyVolumeScalar = 'volm',
    kAudioDevicePropertyVolumeDecibels = 'vold',
    kAudioDevicePropertyMute = 'mute',
    kAudioDevicePropertyStreamFormat = 'sfmt',
    kAudioDevicePropertyDeviceName = 'name',
    // Not interchangeable with kAudioDevicePropertyDeviceName: this one yields a CFString
    // reference, the other a plain C string, so the buffers differ.
    kAudioDevicePropertyDeviceNameCFString = kAudioObjectPropertyName,
    kAudioDevicePropertyDeviceManufacturerCFString = kAudioObjectPropertyManufacturer
};

// ---- Aggregate devices --------------------------------------------------------------------------
#define kAudioAggregateDeviceUIDKey "uid"
// The keys are string literals rather than CFString constants, so they go through CFSTR() before
// use in a CFDictionary.
#define kAudioAggregateDeviceNameKey "name"
#define kAudioAggregateDeviceSubDeviceListKey "subdevices"
// The text stays "master" although the macro says Main. Dictionaries built with either macro name
// therefore carry the same key.
#define kAudioAggregateDeviceMainSubDeviceKey "master"
#define kAudioAggregateDeviceMasterSubDeviceKey kAudioAggregateDeviceMainSubDeviceKey
#define kAudioAggregateDeviceClockDeviceKey "clock"
#define kAudioAggregateDeviceIsPrivateKey "private"
#define kAudioAggregateDeviceIsStackedKey "stacked"
#define kAudioAggregateDeviceTapListKey "taps"
#define kAudioAggregateDeviceTapAutoStartKey "tapautostart"

// The same text as the aggregate's own UID key. They do not clash, because each sub-device is
// described in a dictionary of its own inside the sub-device list.
#define kAudioSubDeviceUIDKey "uid"
#define kAudioSubDeviceNameKey "name"
#define kAudioSubDeviceDriftCompensationKey "drift"
#define kAudioSubTapUIDKey "uid"
#define kAudioSubTapDriftCompensationKey "drift"

enum
{
    // The full list is an array of UID strings and the active list an array of object IDs, so the
    // two need different handling.
    kAudioAggregateDevicePropertyFullSubDeviceList = 'grup',
    kAudioAggregateDevicePropertyActiveSubDeviceList = 'agrp',
    kAudioAggregateDevicePropertyComposition = 'acom',
    kAudioAggregateDevicePropertyMainSubDevice = 'amst',
    // An alias with the same value, so both names reach one property.
    kAudioAggregateDevicePropertyMasterSubDevice = kAudioAggregateDevicePropertyMainSubDevice,
    kAudioAggregateDevicePropertyClockDevice = 'apcd',
    kAudioAggregateDevicePropertyTapList = 'tap#',
    kAudioAggregateDevicePropertySubTapList = 'atap'
};

enum
{
    kAudioSubDevicePropertyDriftCompensation = 'drft'
};

// ---- Property access ----------------------------------------------------------------------------
typedef OSStatus (*AudioObjectPropertyListenerProc) (AudioObjectID inObjectID,
                                                     UInt32 inNumberAddresses,
                                                     const AudioObjectPropertyAddress* inAddresses,
                                                     void* inClientData);

Boolean AudioObjectHasProperty (AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress);

OSStatus AudioObjectIsPropertySettable (AudioObjectID inObjectID,
                                        const AudioObjectPropertyAddress* inAddress,
                                        Boolean* outIsSettable);

// Counts bytes, not elements: 12 bytes of a device list mean three 4-byte IDs. The list can change
// before it is read, so take the final count from the size the read returns.
OSStatus AudioObjectGetPropertyDataSize (AudioObjectID inObjectID,
                                         const AudioObjectPropertyAddress* inAddress,
                                         UInt32 inQualifierDataSize,
                                         const void* inQualifierData,
                                         UInt32* outDataSize);

// On entry ioDataSize gives the room in outData, on return the bytes written. The qualifier
// carries extra input for selectors that need it, such as the UID for
// kAudioHardwarePropertyTranslateUIDToDevice.
OSStatus AudioObjectGetPropertyData (AudioObjectID inObjectID,
                                     const AudioObjectPropertyAddress* inAddress,
                                     UInt32 inQualifierDataSize,
                                     const void* inQualifierData,
                                     UInt32* ioDataSize,
                                     void* outData);

OSStatus AudioObjectSetPropertyData (AudioObjectID inObjectID,
                                     const AudioObjectPropertyAddress* inAddress,
                                     UInt32 inQualifierDataSize,
                                     const void* inQualifierData,
                                     UInt32 inDataSize,
                                     const void* inData);

// The client data comes back to the listener untouched, so what it points to must stay alive until
// the listener is removed.
OSStatus AudioObjectAddPropertyListener (AudioObjectID inObjectID,
                                         const AudioObjectPropertyAddress* inAddress,
                                         AudioObjectPropertyListenerProc inListener,
                                         void* inClientData);

// Must be given the same object, address, function and client data as the add call, since together
// they identify the registration.
OSStatus AudioObjectRemovePropertyListener (AudioObjectID inObjectID,
                                            const AudioObjectPropertyAddress* inAddress,
                                            AudioObjectPropertyListenerProc inListener,
                                            void* inClientData);

// ---- Aggregate devices --------------------------------------------------------------------------
OSStatus AudioHardwareCreateAggregateDevice (CFDictionaryRef inDescription, AudioObjectID* outDeviceID);
OSStatus AudioHardwareDestroyAggregateDevice (AudioObjectID inDeviceID);

// ---- IO procedures ------------------------------------------------------------------------------
typedef OSStatus (*AudioDeviceIOProc) (AudioObjectID inDevice,
                                       const AudioTimeStamp* inNow,
                                       const AudioBufferList* inInputData,
                                       const AudioTimeStamp* inInputTime,
                                       AudioBufferList* outOutputData,
                                       const AudioTimeStamp* inOutputTime,
                                       void* inClientData);

// The ID has the procedure's own pointer type, so the compiler cannot catch a procedure passed
// where the ID from the create call was meant.
typedef AudioDeviceIOProc AudioDeviceIOProcID;

// The procedure does not run until AudioDeviceStart() is called with the ID returned here.
OSStatus AudioDeviceCreateIOProcID (AudioObjectID inDevice,
                                    AudioDeviceIOProc inProc,
                                    void* inClientData,
                                    AudioDeviceIOProcID* outIOProcID);

OSStatus AudioDeviceDestroyIOProcID (AudioObjectID inDevice, AudioDeviceIOProcID inIOProcID);

/** Starts one IO procedure, or only the hardware when inProcID is NULL. */
OSStatus AudioDeviceStart (AudioObjectID inDevice, AudioDeviceIOProcID inProcID);

OSStatus AudioDeviceStop (AudioObjectID inDevice, AudioDeviceIOProcID inProcID);

/** The device's current time: sample time and host time of "now" on its timeline. */
OSStatus AudioDeviceGetCurrentTime (AudioObjectID inDevice, AudioTimeStamp* outTime);

#ifdef __cplusplus
} // extern "C"

// ---- Block-form listeners -----------------------------------------------------------------------
// Without compiler blocks a listener block is a callable with identity: the same block object (or a
// copy of it) passed to the remove call removes the registration, as with a block variable.
class AudioObjectPropertyListenerBlock
{
public:
    using Function = std::function<void (UInt32 inNumberAddresses, const AudioObjectPropertyAddress* inAddresses)>;

    AudioObjectPropertyListenerBlock() = default;
    // Left implicit so that a plain nullptr can be passed where a block is expected, giving the
    // same empty state as the default constructor.
    AudioObjectPropertyListenerBlock (std::nullptr_t) {}

    // The second condition keeps this template from taking another block. Without it, copying a
    // non-const block would choose this constructor, wrap the block in a new Function and lose the
    // identity that removal depends on.
    template <typename Callable,
              typename = std::enable_if_t<std::is_invocable_v<Callable&, UInt32, const AudioObjectPropertyAddress*>
                                          && ! std::is_same_v<std::decay_t<Callable>, AudioObjectPropertyListenerBlock>>>
    AudioObjectPropertyListenerBlock (Callable&& fn)
        : function (std::make_shared<Function> (std::forward<Callable> (fn)))
    {
    }

    // Calls through the pointer without a check, so an empty block must be ruled out first with
    // the bool conversion.
    void operator() (UInt32 count, const AudioObjectPropertyAddress* addresses) const { (*function) (count, addresses); }
    explicit operator bool() const { return function != nullptr; }
    // Compares which Function is held, not what it does: two blocks built from one lambda differ,
    // while two empty blocks are equal.
    bool operator== (const AudioObjectPropertyListenerBlock& other) const { return function == other.function; }

private:
    // Shared by all copies, so captured state is common to them and lives until the last copy is
    // gone.
    std::shared_ptr<Function> function;
};

/** The block runs on inDispatchQueue, or on the notification thread when the queue is NULL. */
OSStatus AudioObjectAddPropertyListenerBlock (AudioObjectID inObjectID,
                                             const AudioObjectPropertyAddress* inAddress,
                                             dispatch_queue_t inDispatchQueue,
                                             AudioObjectPropertyListenerBlock inListener);

// Writing the same lambda in the add and remove calls builds two unequal blocks, so keep the added
// block in a variable and pass that.
OSStatus AudioObjectRemovePropertyListenerBlock (AudioObjectID inObjectID,
                                                const AudioObjectPropertyAddress* inAddress,
                                                dispatch_queue_t inDispatchQueue,
                                                AudioObjectPropertyListenerBlock inListener);
#endif
