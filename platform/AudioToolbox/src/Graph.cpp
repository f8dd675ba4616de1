// Audio unit graphs over the units of this platform, and their text dump.
#include "HALOutputUnit.h"
#include "MatrixMixerUnit.h"

#include <algorithm>
#include <functional>
#include <set>

namespace atsim
{

// Builds and runs audio graphs behind a C interface: nodes name a kind of unit, connections join
// an output bus to an input bus, and the output unit's start and stop set the graph going and halt
// it. Callers add nodes and connections, then open, which creates the units, then initialize,
// which checks and wires the connections, then start. Tearing down goes the other way, each stage
// first undoing the later ones. Nodes and connections outlast a close, so a graph can be opened
// again with fresh units. The text dump works in every state.
std::unique_ptr<Unit> makeUnit (const AudioComponentDescription& d)
{
    if (d.componentManufacturer != kAudioUnitManufacturer_Apple)
        return nullptr;
    if (d.componentType == kAudioUnitType_Output && d.componentSubType == kAudioUnitSubType_HALOutput)
        return std::make_unique<HALOutputUnit> (d);
    if (d.componentType == kAudioUnitType_Mixer && d.componentSubType == kAudioUnitSubType_MatrixMixer)
        return std::make_unique<MatrixMixerUnit> (d);
    return nullptr;
}

} // namespace atsim

using namespace atsim;

// The three flags nest: running implies initialized, and initialized implies open. Nodes and
// connections can be added only while initialized is false, so the wiring that was checked stays
// the wiring in use.
struct OpaqueAUGraph
{
    static constexpr uint32_t kAlive = 0x41554752; // tells a graph from other objects handed to CAShowFile

    struct Node
    {
        AUNode id = 0;
        AudioComponentDescription description {};
        // Owned by the node; null while the graph is closed, set for every node while it is open.
        std::unique_ptr<Unit> unit;
    };
    struct Connection
    {
        AUNode source = 0;
        UInt32 sourceBus = 0;
        AUNode dest = 0;
        UInt32 destBus = 0;
    };

    // Null when no node has the id. The pointer goes into the vector, so adding a node can
    // invalidate it.
    Node* find (AUNode id)
    {
        auto it = std::find_if (nodes.begin(), nodes.end(), [id] (const Node& n) { return n.id == id; });
        return it == nodes.end() ? nullptr : &*it;
    }
    // Looks at the description, not the unit, so it also works on a closed graph. AUGraphAddNode
    // admits one such node at most, so the first match is the only one.
    Node* outputNode()
    {
        auto it = std::find_if (nodes.begin(), nodes.end(), [] (const Node& n) { return n.description.componentType == kAudioUnitType_Output; });
        return it == nodes.end() ? nullptr : &*it;
    }
    /** The unit that drives the graph, once open. */
    HALOutputUnit* outputUnit()
    {
        auto* node = outputNode();
        // The cast holds because makeUnit builds nothing but a HALOutputUnit for the output type,
        // and AUGraphAddNode refuses kinds makeUnit cannot build.
        return node == nullptr ? nullptr : static_cast<HALOutputUnit*> (node->unit.get());
    }
    OSStatus checkConnections();
    void stop();
    void uninitialize();
    void close();

    uint32_t alive = kAlive;
    std::vector<Node> nodes;
    std::vector<Connection> connections;
    // Ids count up from 1 and are not reused, so 0 never names a node.
    AUNode nextNode = 1;
    bool open = false, initialized = false, running = false;
};

// Needs an open graph, since it dereferences the unit at both ends of each connection. The ends
// themselves exist: AUGraphConnectNodeInput looked them up, and nodes are never removed.
OSStatus OpaqueAUGraph::checkConnections()
{
    for (const auto& c : connections)
    {
        auto* source = find (c.source)->unit.get();
        auto* dest = find (c.dest)->unit.get();
        // The bus numbers are range-checked first, so the units are asked only about buses they
        // have.
        if (c.sourceBus >= source->busCount (kAudioUnitScope_Output) || ! source->rendersOutput (c.sourceBus)
            || c.destBus >= dest->busCount (kAudioUnitScope_Input) || ! dest->acceptsInput (c.destBus))
            return kAUGraphErr_InvalidConnection;
        if (! sameLayout (source->format (kAudioUnitScope_Output, c.sourceBus), dest->format (kAudioUnitScope_Input, c.destBus)))
            return kAudioUnitErr_FormatNotSupported;
    }
    // A loop would render forever, unless it passes through captured input, which pulls nothing.
    std::set<AUNode> done, onPath;
    // Walks upstream from a node, depth first. With 1 -> 2 and 2 -> 1, loops (1) visits 2, which
    // leads back to 1 while 1 is still on the path: a loop.
    std::function<bool (AUNode)> loops = [&] (AUNode node)
    {
        // Must come before the test of done: a node on the path is also in done, and would
        // otherwise pass as already cleared.
        if (onPath.count (node) != 0)
            return true;
        if (! done.insert (node).second)
            return false;
        onPath.insert (node);
        for (const auto& c : connections)
            if (c.dest == node && ! find (c.source)->unit->outputIsSource (c.sourceBus) && loops (c.source))
                return true;
        // Off the path but still in done: a node reached by two separate branches is no loop and
        // is not walked twice.
        onPath.erase (node);
        return false;
    };
    for (const auto& n : nodes)
        if (loops (n.id))
            return kAUGraphErr_InvalidConnection;
    return noErr;
}

void OpaqueAUGraph::stop()
{
    if (auto* output = outputUnit(); output != nullptr && running)
        output->stop();
    running = false;
}

// Also cleans up after a failed AUGraphInitialize, when initialized is still false and some units
// may not have been initialized. Rendering stops before any unit is taken down.
void OpaqueAUGraph::uninitialize()
{
    stop();
    for (auto& n : nodes)
        if (n.unit != nullptr)
        {
            n.unit->uninitialize();
            n.unit->disconnectInputs();
        }
    initialized = false;
}

void OpaqueAUGraph::close()
{
    // Units are wired to each other by raw pointer, so the inputs are disconnected before any unit
    // is destroyed.
    uninitialize();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        it->unit.reset();
    open = false;
}

namespace
{
bool isGraph (AUGraph graph)
{
    return graph != nullptr && graph->alive == OpaqueAUGraph::kAlive;
}
} // namespace

extern "C" {

OSStatus NewAUGraph (AUGraph* outGraph)
{
    if (outGraph == nullptr)
        return kAudio_ParamError;
    *outGraph = new OpaqueAUGraph();
    return noErr;
}

OSStatus DisposeAUGraph (AUGraph graph)
{
    if (! isGraph (graph))
        return kAudio_ParamError;
    graph->close();
    graph->alive = 0;
    delete graph;
    return noErr;
}

OSStatus AUGraphAddNode (AUGraph graph, const AudioComponentDescription* description, AUNode* outNode)
{
    if (! isGraph (graph) || description == nullptr || outNode == nullptr)
        return kAudio_ParamError;
    if (graph->initialized)
        return kAUGraphErr_CannotDoInCurrentContext;
    // Builds a unit only to learn whether the kind is supported, and drops it at once.
    if (makeUnit (*description) == nullptr)
        return kAUGraphErr_InvalidAudioUnit;
    if (description->componentType == kAudioUnitType_Output && graph->outputNode() != nullptr)
        return kAUGraphErr_OutputNodeErr; // one output unit drives a graph
    OpaqueAUGraph::Node node;
    node.id = graph->nextNode++;
    node.description = *description;
    // An open graph must have a unit in every node, so a late node gets its own here; otherwise
    // AUGraphOpen creates it.
    if (graph->open)
        node.unit = makeUnit (*description);
    graph->nodes.push_back (std::move (node));
    *outNode = graph->nodes.back().id;
    return noErr;
}

OSStatus AUGraphNodeInfo (AUGraph graph, AUNode node, AudioComponentDescription* outDescription, AudioUnit* outAudioUnit)
{
    if (! isGraph (graph))
        return kAudio_ParamError;
    auto* n = graph->find (node);
    if (n == nullptr)
        return kAUGraphErr_NodeNotFound;
    if (outDescription != nullptr)
        *outDescription = n->description;
    if (outAudioUnit != nullptr)
        *outAudioUnit = n->unit.get(); // null until the graph is open
    return noErr;
}

OSStatus AUGraphConnectNodeInput (AUGraph graph, AUNode source, UInt32 sourceBus, AUNode dest, UInt32 destBus)
{
    if (! isGraph (graph))
        return kAudio_ParamError;
    if (graph->find (source) == nullptr || graph->find (dest) == nullptr)
        return kAUGraphErr_NodeNotFound;
    if (graph->initialized)
        return kAUGraphErr_CannotDoInCurrentContext;
    // One output bus may feed several inputs, but not the reverse: after 1:0 -> 2:0, 3:0 -> 2:0 is
    // refused and 1:0 -> 2:1 accepted. Bus numbers, formats and loops wait for AUGraphInitialize,
    // as the units may not exist yet.
    for (const auto& c : graph->connections)
        if (c.dest == dest && c.destBus == destBus)
            return kAUGraphErr_InvalidConnection; // an input bus has one source
    graph->connections.push_back ({ source, sourceBus, dest, destBus });
    return noErr;
}

OSStatus AUGraphOpen (AUGraph graph)
{
    if (! isGraph (graph))
        return kAudio_ParamError;
    // Opening again must not rebuild the units, which would destroy those already handed out by
    // AUGraphNodeInfo.
    if (graph->open)
        return noErr;
    for (auto& n : graph->nodes)
        n.unit = makeUnit (n.description);
    graph->open = true;
    return noErr;
}

OSStatus AUGraphClose (AUGraph graph)
{
    if (! isGraph (graph))
        return kAudio_ParamError;
    graph->close();
    return noErr;
}

OSStatus AUGraphInitialize (AUGraph graph)
{
    if (! isGraph (graph))
        return kAudio_ParamError;
    if (graph->initialized)
        return noErr;
    if (! graph->open)
        return kAUGraphErr_CannotDoInCurrentContext;
    if (auto status = graph->checkConnections(); status != noErr)
        return status;
    // Wires only after every connection has passed the check, and before the first unit is
    // initialized.
    for (const auto& c : graph->connections)
        graph->find (c.dest)->unit->connectInput (c.destBus, graph->find (c.source)->unit.get(), c.sourceBus);
    for (auto& n : graph->nodes)
        if (auto status = n.unit->initialize(); status != noErr)
        {
            // Undoes the units already initialized and all the wiring; the graph stays open, so
            // the caller can correct a setting and try again.
            graph->uninitialize();
            return status;
        }
    graph->initialized = true;
    return noErr;
}

OSStatus AUGraphUninitialize (AUGraph graph)
{
    if (! isGraph (graph))
        return kAudio_ParamError;
    graph->uninitialize();
    return noErr;
}

OSStatus AUGraphStart (AUGraph graph)
{
    if (! isGraph (graph))
        return kAudio_ParamError;
    if (! graph->initialized)
        return kAUGraphErr_CannotDoInCurrentContext;
    auto* output = graph->outputUnit();
    // A graph without an output node can be initialized but has nothing to drive it.
    if (output == nullptr)
        return kAUGraphErr_OutputNodeErr;
    if (auto status = output->start(); status != noErr)
        return status;
    graph->running = true;
    return noErr;
}

OSStatus AUGraphStop (AUGraph graph)
{
    if (! isGraph (graph))
        return kAudio_ParamError;
    graph->stop();
    return noErr;
}

OSStatus CAShowFile (void* object, FILE* file)
{
    auto graph = static_cast<AUGraph> (object);
    if (file == nullptr || ! isGraph (graph))
        return kAudio_ParamError;
    std::string text = "AUGraph: " + std::to_string (graph->nodes.size()) + " nodes, " + std::to_string (graph->connections.size())
                     + " connections; " + (graph->open ? "open" : "closed") + ", "
                     + (graph->initialized ? "initialized" : "uninitialized") + ", " + (graph->running ? "running" : "stopped") + "\n";
    for (const auto& n : graph->nodes)
    {
        text += "  node " + std::to_string (n.id) + ": " + fourCC (n.description.componentType) + " "
              + fourCC (n.description.componentSubType) + " " + fourCC (n.description.componentManufacturer);
        text += n.unit != nullptr ? ", " + n.unit->describe() + "\n" : ", not open\n";
    }
    for (const auto& c : graph->connections)
    {
        text += "  node " + std::to_string (c.source) + " bus " + std::to_string (c.sourceBus) + " -> node " + std::to_string (c.dest)
              + " bus " + std::to_string (c.destBus);
        // The source has no unit while the graph is closed, and its bus number may not have been
        // checked yet, so the format is added only when both exist.
        if (auto* source = graph->find (c.source)->unit.get(); source != nullptr && c.sourceBus < source->busCount (kAudioUnitScope_Output))
            text += " [" + describeFormat (source->format (kAudioUnitScope_Output, c.sourceBus)) + "]";
        text += "\n";
    }
    std::fputs (text.c_str(), file);
    std::fflush (file);
    return noErr;
}

} // extern "C"
