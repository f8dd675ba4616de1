// AudioToolbox on this platform: graphs, the HAL output unit and the matrix mixer, over the
// simulated audio hardware layer (see platform/AudioToolbox/README.md).
#pragma once
#pragma GCC system_header

#include <AudioToolbox/AudioUnit.h>
#include <AudioToolbox/AUGraph.h>

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Writes a text description of an object (a graph) to a file. */
OSStatus CAShowFile (void* inObject, FILE* inFile);

#ifdef __cplusplus
}
#endif
