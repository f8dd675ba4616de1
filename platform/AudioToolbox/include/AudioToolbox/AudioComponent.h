// Audio components: how a kind of audio unit is named. On this platform components are only
// instantiated through graphs (AUGraphAddNode), so only the description and the instance type exist.
#pragma once
#pragma GCC system_header

#include <MacTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AudioComponentDescription
{
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
} AudioComponentDescription;

typedef struct ComponentInstanceRecord* AudioComponentInstance;

#ifdef __cplusplus
}
#endif
