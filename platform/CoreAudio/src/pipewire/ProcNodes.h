// The HAL's IO procs on PipeWire devices as nodes of the graph: one filter per running plan (a
// device's procs, or an aggregate's), its input ports linked from the nodes it reads (a source's
// captures, a sink's monitor for taps), its output ports to the sinks it plays into. PipeWire runs
// a node after the nodes that feed it and before those it feeds, so the procs run inside the graph's
// cycle for exactly the frames it gives: input read and output written in the same cycle, one
// clock, no ring and no margin.
#pragma once

#include "../IOEngine.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct spa_io_position;

namespace casim::detail::pw
{

struct Connection;

/** A node's ports as global ids in port order, for links. */
struct NodePorts
{
    uint32_t node = 0xffffffffu;    // its global id; none: not there
    std::vector<uint32_t> playback; // what the node plays (a sink's inputs)
    std::vector<uint32_t> capture;  // what it captures (a source's outputs, a duplex node's that are no monitor)
    std::vector<uint32_t> monitor;  // what a sink played, for taps
};

/** Where the registry's ports are. Loop lock held. */
class PortDirectory
{
public:
    virtual ~PortDirectory() = default;
    /** The ports of the device node with this node.name; empty when it is not there. */
    virtual NodePorts portsOf (const std::string& nodeName) const = 0;
    /** The input or output ports of the node with this global id, in port order. */
    virtual std::vector<uint32_t> portsOfNode (uint32_t nodeId, bool output) const = 0;
};

class ProcNodes final : public GraphRunner
{
public:
    ProcNodes (std::shared_ptr<Connection> connection, const PortDirectory& directory);
    ~ProcNodes() override;

    /** Control threads: a node for every running plan, none for the others. */
    void plansChanged (const std::vector<GraphPlan>& plans) override;
    /** Loop lock held: the registry changed; links follow the ports that are there. */
    void graphChangedLocked();
    /** Loop lock held: the daemon answered the core sync with this sequence number. */
    void coreDoneLocked (int seq);
    /** Every node goes (the backend stops). */
    void closeAll();

    struct Node;

private:
    std::shared_ptr<Connection> connection;
    const PortDirectory& directory;
    std::map<AudioObjectID, std::unique_ptr<Node>> nodes; // under the loop lock
    static constexpr size_t kLinksPerRound = 8;
    int linkRound = 0; // the core sync the last links wait on; 0: none. Under the loop lock
};

} // namespace casim::detail::pw
