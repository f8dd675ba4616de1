// Objects, property addresses, classes, selectors and error codes of the audio hardware layer.
// The four-character values are the public ones, so logged codes read the same as elsewhere.
#pragma once
#pragma GCC system_header

#include <CoreAudio/CoreAudioTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

// Sets out the numeric vocabulary in which audio objects are addressed, with no functions of its
// own. A caller picks an object by id and one of its properties by an address of selector, scope
// and element; the selectors below are grouped by the kind of object that answers them. Plug-ins,
// devices, streams, taps and controls share one id type, so an object's class property is what
// tells them apart. The same addresses travel through the driver interface's property calls and
// come back in the host's PropertiesChanged.
typedef UInt32 AudioObjectID;
typedef UInt32 AudioClassID;
typedef UInt32 AudioObjectPropertySelector;
typedef UInt32 AudioObjectPropertyScope;
typedef UInt32 AudioObjectPropertyElement;

// Two addresses name the same property only when all three fields agree: a device's latency under
// 'inpt' and under 'outp' are separate values behind one selector.
typedef struct AudioObjectPropertyAddress
{
    AudioObjectPropertySelector mSelector;
    AudioObjectPropertyScope mScope;
    AudioObjectPropertyElement mElement;
} AudioObjectPropertyAddress;

// Plain aliases, so the compiler accepts a stream id where a device id is meant.
typedef AudioObjectID AudioDeviceID;
typedef AudioObjectID AudioStreamID;

// ---- Errors -------------------------------------------------------------------------------------
enum
{
    // Zero is the one success value. The quoted codes come out positive ('stop' is 0x73746F70),
    // while CoreAudioTypes.h has negative ones, so test against zero and not by sign.
    kAudioHardwareNoError = 0,
    kAudioHardwareNotRunningError = 'stop',
    kAudioHardwareUnspecifiedError = 'what',
    kAudioHardwareUnknownPropertyError = 'who?',
    kAudioHardwareBadPropertySizeError = '!siz',
    kAudioHardwareIllegalOperationError = 'nope',
    kAudioHardwareBadObjectError = '!obj',
    kAudioHardwareBadDeviceError = '!dev',
    kAudioHardwareBadStreamError = '!str',
    kAudioHardwareUnsupportedOperationError = 'unop',
    kAudioHardwareNotReadyError = 'nrdy',
    kAudioDeviceUnsupportedFormatError = '!dat',
    kAudioDevicePermissionsError = '!hog'
};

// ---- Basic constants ----------------------------------------------------------------------------
enum
{
    // Zero names no object, so a zeroed id variable starts out as "none".
    kAudioObjectUnknown = 0
};

enum
{
    kAudioObjectPropertyScopeGlobal = 'glob',
    kAudioObjectPropertyScopeInput = 'inpt',
    kAudioObjectPropertyScopeOutput = 'outp',
    kAudioObjectPropertyScopePlayThrough = 'ptru',
    // Element 0 stands for the whole object; single channels count from 1.
    kAudioObjectPropertyElementMain = 0,
    // Same value under a second name; using both as case labels in one switch does not compile.
    kAudioObjectPropertyElementMaster = kAudioObjectPropertyElementMain
};

enum
{
    kAudioObjectPropertySelectorWildcard = '****',
    kAudioObjectPropertyScopeWildcard = '****',
    // An element is a plain number and 0 already means the main one, so its wildcard is all ones.
    // Wildcards match only where code tests for them; a bare comparison of addresses treats them
    // as ordinary values.
    kAudioObjectPropertyElementWildcard = 0xFFFFFFFF,
    kAudioObjectClassIDWildcard = '****'
};

// ---- Classes ------------------------------------------------------------------------------------
enum
{
    // Classes form a hierarchy: 'vlme' is a kind of 'levl', and 'levl' a kind of 'actl'. Code that
    // does not know an object's class can fall back on its base class.
    kAudioObjectClassID = 'aobj',
    kAudioSystemObjectClassID = 'asys',
    kAudioPlugInClassID = 'aplg',
    kAudioDeviceClassID = 'adev',
    kAudioAggregateDeviceClassID = 'aagg',
    kAudioSubDeviceClassID = 'asub',
    kAudioStreamClassID = 'astr',
    kAudioTapClassID = 'tcls',
    kAudioSubTapClassID = 'stap',
    kAudioControlClassID = 'actl',
    kAudioLevelControlClassID = 'levl',
    kAudioBooleanControlClassID = 'togl',
    kAudioVolumeControlClassID = 'vlme',
    kAudioMuteControlClassID = 'mute'
};

// ---- Properties of every object -----------------------------------------------------------------
enum
{
    kAudioObjectPropertyBaseClass = 'bcls',
    kAudioObjectPropertyClass = 'clas',
    kAudioObjectPropertyOwner = 'stdv',
    kAudioObjectPropertyName = 'lnam',
    kAudioObjectPropertyModelName = 'lmod',
    kAudioObjectPropertyManufacturer = 'lmak',
    kAudioObjectPropertyElementName = 'lchn',
    // The value is an array of ids whose length varies, so ask for the size first: 12 bytes mean
    // three objects.
    kAudioObjectPropertyOwnedObjects = 'ownd',
    kAudioObjectPropertySerialNumber = 'snum',
    kAudioObjectPropertyFirmwareVersion = 'fwvn',
    kAudioObjectPropertyCustomPropertyInfoList = 'cust'
};

// Value types of custom properties, as listed in kAudioObjectPropertyCustomPropertyInfoList.
enum
{
    kAudioServerPlugInCustomPropertyDataTypeNone = 0,
    kAudioServerPlugInCustomPropertyDataTypeCFString = 'cfst',
    kAudioServerPlugInCustomPropertyDataTypeCFPropertyList = 'plst'
};

// Names the type of a custom property's value and, separately, of its qualifier; a property that
// takes no qualifier has 0 for the latter.
typedef struct AudioServerPlugInCustomPropertyInfo
{
    AudioObjectPropertySelector mSelector;
    UInt32 mPropertyDataType;
    UInt32 mQualifierDataType;
} AudioServerPlugInCustomPropertyInfo;

// ---- Devices ------------------------------------------------------------------------------------
enum
{
    kAudioDevicePropertyConfigurationApplication = 'capp',
    // The trailing space counts: 'uid ' is 0x75696420, while 'uid' would be 0x00756964. Store this
    // string to find a device again, since its object id can differ after a restart.
    kAudioDevicePropertyDeviceUID = 'uid ',
    kAudioDevicePropertyModelUID = 'muid',
    kAudioDevicePropertyTransportType = 'tran',
    kAudioDevicePropertyRelatedDevices = 'akin',
    kAudioDevicePropertyClockDomain = 'clkd',
    kAudioDevicePropertyDeviceIsAlive = 'livn',
    kAudioDevicePropertyDeviceIsRunning = 'goin',
    kAudioDevicePropertyDeviceCanBeDefaultDevice = 'dflt',
    kAudioDevicePropertyDeviceCanBeDefaultSystemDevice = 'sflt',
    kAudioDevicePropertyLatency = 'ltnc',
    kAudioDevicePropertyStreams = 'stm#',
    kAudioObjectPropertyControlList = 'ctrl',
    kAudioDevicePropertySafetyOffset = 'saft',
    kAudioDevicePropertyNominalSampleRate = 'nsrt',
    // An array of AudioValueRange, not of plain numbers; a single fixed rate appears as a range
    // with equal ends, such as 48000 to 48000.
    kAudioDevicePropertyAvailableNominalSampleRates = 'nsr#',
    kAudioDevicePropertyIsHidden = 'hidn',
    // Two channel numbers, left then right, counted from 1.
    kAudioDevicePropertyPreferredChannelsForStereo = 'dch2',
    // Frames between successive zero time stamps: with 512, GetZeroTimeStamp reports sample times
    // 0, 512, 1024 and so on.
    kAudioDevicePropertyZeroTimeStampPeriod = 'ring',
    kAudioDevicePropertyClockAlgorithm = 'clok',
    kAudioDevicePropertyClockIsStable = 'cstb',
    kAudioDevicePropertyIcon = 'icon'
};

typedef UInt32 AudioDeviceClockAlgorithmSelector;
enum
{
    kAudioDeviceClockAlgorithmRaw = 'raww',
    kAudioDeviceClockAlgorithmSimpleIIR = 'iirf',
    kAudioDeviceClockAlgorithm12PtMovingWindowAverage = 'mavg'
};

enum
{
    kAudioDeviceTransportTypeUnknown = 0,
    kAudioDeviceTransportTypeBuiltIn = 'bltn',
    kAudioDeviceTransportTypeAggregate = 'grup',
    kAudioDeviceTransportTypeVirtual = 'virt',
    kAudioDeviceTransportTypeUSB = 'usb '
};

// ---- Streams ------------------------------------------------------------------------------------
enum
{
    kAudioStreamPropertyIsActive = 'sact',
    // 1 for an input stream, 0 for an output stream.
    kAudioStreamPropertyDirection = 'sdir',
    kAudioStreamPropertyTerminalType = 'term',
    // The device channel, counted from 1, that the stream's first channel maps to; two stereo
    // streams start at 1 and 3.
    kAudioStreamPropertyStartingChannel = 'schn',
    // Equal to the device selector, so a handler must look at the object before the selector. The
    // two latencies add up: 24 frames on the device and 8 on the stream make 32.
    kAudioStreamPropertyLatency = kAudioDevicePropertyLatency,
    kAudioStreamPropertyVirtualFormat = 'sfmt',
    kAudioStreamPropertyAvailableVirtualFormats = 'sfma',
    kAudioStreamPropertyPhysicalFormat = 'pft ',
    kAudioStreamPropertyAvailablePhysicalFormats = 'pfta'
};

/** A stream format with the range of rates it is offered at. */
typedef struct AudioStreamRangedDescription
{
    AudioStreamBasicDescription mFormat;
    AudioValueRange mSampleRateRange;
} AudioStreamRangedDescription;

// ---- Plug-in objects ----------------------------------------------------------------------------
enum
{
    kAudioPlugInPropertyBundleID = 'piid',
    kAudioPlugInPropertyDeviceList = 'dev#',
    // The UID goes in as the qualifier and the device's object id comes out as the value.
    kAudioPlugInPropertyTranslateUIDToDevice = 'uidd',
    kAudioPlugInPropertyResourceBundle = 'rsrc'
};

// ---- Controls -----------------------------------------------------------------------------------
enum
{
    kAudioControlPropertyScope = 'cscp',
    kAudioControlPropertyElement = 'celm',
    kAudioLevelControlPropertyScalarValue = 'lcsv',
    kAudioLevelControlPropertyDecibelValue = 'lcdv',
    kAudioLevelControlPropertyDecibelRange = 'lcdr',
    // Here and in the reverse conversion, the caller's buffer holds the number to convert and
    // receives the result; the control's own level stays as it is.
    kAudioLevelControlPropertyConvertScalarToDecibels = 'lcsd',
    kAudioLevelControlPropertyConvertDecibelsToScalar = 'lcds',
    kAudioBooleanControlPropertyValue = 'bcvl'
};

#ifdef __cplusplus
}
#endif
