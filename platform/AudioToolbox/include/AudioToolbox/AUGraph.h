// Audio unit graphs: nodes naming units, connections from one unit's output bus to another's input
// bus, and the open / initialise / start life cycle. The graph's output unit drives rendering.
#pragma once
#pragma GCC system_header

#include <AudioToolbox/AUComponent.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OpaqueAUGraph* AUGraph;
typedef SInt32 AUNode;

enum
{
    kAUGraphErr_NodeNotFound = -10860,
    kAUGraphErr_InvalidConnection = -10861,
    kAUGraphErr_OutputNodeErr = -10862,
    kAUGraphErr_CannotDoInCurrentContext = -10863,
    kAUGraphErr_InvalidAudioUnit = -10864
};

OSStatus NewAUGraph (AUGraph* outGraph);
OSStatus DisposeAUGraph (AUGraph inGraph);

OSStatus AUGraphAddNode (AUGraph inGraph, const AudioComponentDescription* inDescription, AUNode* outNode);
OSStatus AUGraphNodeInfo (AUGraph inGraph, AUNode inNode, AudioComponentDescription* outDescription, AudioUnit* outAudioUnit);
OSStatus AUGraphConnectNodeInput (AUGraph inGraph, AUNode inSourceNode, UInt32 inSourceOutputNumber, AUNode inDestNode,
                                  UInt32 inDestInputNumber);

OSStatus AUGraphOpen (AUGraph inGraph);
OSStatus AUGraphClose (AUGraph inGraph);
OSStatus AUGraphInitialize (AUGraph inGraph);
OSStatus AUGraphUninitialize (AUGraph inGraph);
OSStatus AUGraphStart (AUGraph inGraph);
OSStatus AUGraphStop (AUGraph inGraph);

#ifdef __cplusplus
}
#endif
