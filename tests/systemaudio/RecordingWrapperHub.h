// A device hub's wrapper and link side that records each call as one line.
#pragma once

#include "systemaudio/CFSupport.h"
#include "systemaudio/CoreAudioUtilities.h"
#include "systemaudio/IWrapperRelayHub.h"

#include <string>
#include <vector>

namespace olvex::test
{

// Each line is built as text during the call, in the order the calls arrive, so the list keeps no
// reference to the caller's CF objects. A state that is enabled and whose "in" dictionary has uid
// m1 and name Desk gives "micEnable m1 'Desk' on relay=r1 source=s1".
struct RecordingWrapperHub : IWrapperRelayHub
{
    /** "micEnable <in uid> '<in name>' relay=<uid> source=<uid>", "micDisable <in uid> '' relay=<uid>",
        "linkEnable <links> '<first link name>' USB1 relay=<uid> studio=<uid>", "linkDisable ..." */
    std::vector<std::string> calls;

    void OlvexMicWrapperEnable (CFDictionaryRef state, CFStringRef relayUID, CFStringRef sourceUID) override
    {
        calls.push_back ("micEnable " + wrapper (state) + " relay=" + str (relayUID) + " source=" + str (sourceUID));
    }
    void OlvexMicWrapperDisable (CFDictionaryRef state, CFStringRef relayUID) override
    {
        calls.push_back ("micDisable " + wrapper (state) + " relay=" + str (relayUID));
    }
    void OlvexStudioLinkRelayWrapperEnable (CFDictionaryRef state, LinkType type, CFStringRef studioUID, CFStringRef relayUID) override
    {
        calls.push_back ("linkEnable " + links (state, type) + " relay=" + str (relayUID) + " studio=" + str (studioUID));
    }
    void OlvexStudioLinkRelayWrapperDisable (CFDictionaryRef state, LinkType type, CFStringRef relayUID) override
    {
        calls.push_back ("linkDisable " + links (state, type) + " relay=" + str (relayUID));
    }

    // A null string is written as (null), which keeps a missing UID apart from an empty one.
    static std::string str (CFStringRef s) { return s != nullptr ? CFStringToCPPString (s) : std::string ("(null)"); }

private:
    // The device comes from the nested "in" dictionary, the flag from the state itself. A state
    // without "enabled" reads as off, like one where it is false.
    static std::string wrapper (CFDictionaryRef state)
    {
        auto in = olvex::cf::dictionaryOf (state, "in");
        auto enabled = (CFBooleanRef) olvex::cf::valueOf (state, "enabled", CFBooleanGetTypeID());
        return str (olvex::cf::stringOf (in, "uid")) + " '" + str (olvex::cf::stringOf (in, "name")) + "'"
               + (enabled != nullptr && CFBooleanGetValue (enabled) ? " on" : " off");
    }
    static std::string links (CFDictionaryRef state, LinkType type)
    {
        // Stays -1 when the state has no count, so the line differs from one that counts 0 links.
        SInt32 n = -1;
        if (auto count = (CFNumberRef) olvex::cf::valueOf (state, "numEnabledLinks", CFNumberGetTypeID()))
            CFNumberGetValue (count, kCFNumberSInt32Type, &n);
        // Stays empty when the list is missing or empty; a first link without a name gives (null)
        // instead.
        std::string first;
        if (auto list = olvex::cf::arrayOf (state, "links"); list != nullptr && CFArrayGetCount (list) > 0)
            first = str (olvex::cf::stringOf ((CFDictionaryRef) CFArrayGetValueAtIndex (list, 0), "name"));
        return std::to_string (n) + " '" + first + "' " + (type == MacAudioDeviceDiscovery::USB2 ? "USB2" : "USB1");
    }
};

} // namespace olvex::test
