// What a mixer page asks of its collaborators, recorded: the routing table, the hotkey registry, the
// application list's colours, the second computer's assigner and the shell's next command target.
#pragma once

#include "KnobStripFixture.h"

#include "mixerpages/IRoutingTable.h"
#include "mixerpages/MixScreenAppAssignmentsUI.h"
#include "mixerpages/StudioTwoPCLinkCoordinator.h"
#include "shell/IApplicationCommandRegisterAndRemove.h"
#include "shell/INextApplicationCommandTarget.h"

#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace olvex::test
{
/** The routing table as the page drives it. */
struct ColumnLog : IRoutingTable
{
    std::vector<juce::String> calls;
    // Kept apart from calls, so a test can't tell from this log whether a state came before or
    // after a column was added.
    std::vector<std::tuple<K, Out, bool>> states;
    // Keyed input first, the reverse of the argument order of canUnmuteThisItem.
    std::set<std::pair<K, Out>> held; // unmutes the table refuses
    void reorderColumns (const std::vector<K>& order) override
    {
        // Enumerators are written as numbers, so an empty order leaves the bare word "order".
        juce::String s ("order");
        for (auto k : order)
            s << " " << (int) k;
        calls.push_back (s);
    }
    void addColumn (const K& k) override { calls.push_back ("add " + juce::String ((int) k)); }
    void removeColumn (const K& k) override { calls.push_back ("remove " + juce::String ((int) k)); }
    void setState (const K& k, const Out& o, bool muted) override { states.emplace_back (k, o, muted); }
    void resetRoutingTable() override { calls.push_back ("reset"); }
    // Allows every unmute until a test puts a pair into held.
    bool canUnmuteThisItem (const Out& o, const K& k) override { return held.count ({ k, o }) == 0; }
};

struct CommandLog : IApplicationCommandRegisterAndRemove
{
    // A multiset, so a target registered twice shows up as two entries instead of hiding the
    // duplicate.
    std::multiset<juce::ApplicationCommandTarget*> registered;
    void RegisterAllCommandsForTarget (juce::ApplicationCommandTarget* t) override { registered.insert (t); }
    // Erasing by value takes out all entries of the target at once, so one removal clears a double
    // registration. Removing an unknown target does nothing.
    void RemoveAllCommandsForTarget (juce::ApplicationCommandTarget* t, bool) override { registered.erase (t); }
};

struct ColourLog : IMixScreenAppAssignmentListItemNotification
{
    std::vector<K> updates;
    void updateKnobColour (K k) override { updates.push_back (k); }
};

struct SecondComputer : IStudioSecondPCAppAssigner
{
    std::vector<std::pair<juce::String, int>> sent;
    void setSecondPCAppAssignment (const juce::String& app, const int& channel) override { sent.emplace_back (app, channel); }
};

struct ShellNext : INextApplicationCommandTarget
{
    // Holds the latest asker; a second query overwrites the first.
    juce::ApplicationCommandTarget* asked = nullptr;
    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) override
    {
        asked = current;
        // Null ends the command chain here, so a command the page doesn't handle goes no further.
        return nullptr;
    }
};
} // namespace olvex::test
