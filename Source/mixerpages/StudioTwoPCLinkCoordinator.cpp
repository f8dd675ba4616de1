#include "mixerpages/StudioTwoPCLinkCoordinator.h"

#include "devices/StudioAppListRecords.h"
#include "devices/StudioLinkTracking.h"

#include <cstring>
#include <string>

namespace
{
using SessionAssignment = OlvexStudioCompanionUsbCommunication::SessionAssignment;
using Coordinator = StudioTwoPCLinkCoordinator;

/** Writes the records and the end byte; returns the payload length, end byte included. Unlike
    the companion's own list, an empty name is written too (the second computer reads it as the
    end of the list) and any channel byte travels as it is. */
int encodePayload (const std::vector<SessionAssignment>& list, unsigned char* buffer)
{
    int position = 0;
    int budget = Coordinator::recordBudgetBytes;
    for (const auto& entry : list)
    {
        auto name = entry.name;
        if (name.contains (Coordinator::secondComputerMark))
            name = name.dropLastCharacters (Coordinator::secondComputerMark.length());
        // The length field holds 255 at most; a longer name is cut where a character begins.
        const auto bytes = olvex::studio::cutAtCharacterBoundary (name.toStdString(), olvex::studio::maxRecordNameBytes);
        const int length = (int) bytes.size();
        if (length + 2 > budget)
            break;
        buffer[position] = (unsigned char) length;
        buffer[position + 1] = entry.channel;
        std::memcpy (buffer + position + 2, bytes.data(), bytes.size());
        position += length + 2;
        budget -= length + 2;
    }
    buffer[position] = 0;
    return position + 1;
}

/** Reads records until a length of 0, the end of what the Studio hands over, or a record that
    would run past it. Names are the second computer's text, marked as its own. */
std::vector<SessionAssignment> decodePayload (const unsigned char* payload)
{
    std::vector<SessionAssignment> list;
    int position = 0;
    while (position + 1 < Coordinator::receivedPayloadBytes && payload[position] != 0)
    {
        const int length = payload[position];
        const int nameStart = position + 2;
        if (nameStart + length > Coordinator::receivedPayloadBytes)
            break;
        // The copy ends in a zero, so a character cut off at the end is never read past; bytes
        // that are not UTF-8 still give some text rather than none.
        const std::string bytes (reinterpret_cast<const char*> (payload + nameStart), (size_t) length);
        const auto name = bytes[0] == 0 ? juce::String()
                                        : juce::String (juce::CharPointer_UTF8 (bytes.c_str()), juce::CharPointer_UTF8 (bytes.c_str() + length));
        list.push_back ({ name + Coordinator::secondComputerMark, payload[position + 1] });
        position = nameStart + length;
    }
    return list;
}
} // namespace

void StudioTwoPCLinkCoordinator::setSecondPCAppAssignment (const juce::String& appName, const int& channel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (deviceLink == nullptr)
    {
        olvexLinkTrackingLog ("Link assign NOT sent, no studio device link: '" + appName + "' -> channel " + juce::String (channel));
        return;
    }

    communication.setOutgoingList ({ { appName, (uint8_t) (channel & 0xff) } });
    const int length = encodePayload (communication.getOutgoingList(), payloadBuffer.data());
    olvexLinkTrackingLog ("Link assign encoded: '" + appName + "' -> channel " + juce::String (channel) + ", payload "
                          + juce::String (length) + " bytes");
    deviceLink->setNewSecondPCAppAssignment (payloadBuffer.data(), (unsigned) length);
}

void StudioTwoPCLinkCoordinator::setLinkCoordinationData (unsigned char* payload)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (linkListener == nullptr || payload == nullptr)
        return;

    communication.setIncomingList (decodePayload (payload));
    std::map<juce::String, int> assigned;
    std::vector<juce::String> unassigned;
    for (const auto& [name, channel] : communication.getIncomingList())
    {
        if (channel != 0)
            assigned[name] = channel; // a later record of the same name wins
        else
            unassigned.push_back (name);
    }
    linkListener->setStudioAppAssignmentLists (assigned, unassigned);
}

void StudioTwoPCLinkCoordinator::olvexLinkNotResponding()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (linkListener != nullptr)
        linkListener->setStudioAppAssignmentLists ({}, {});
}

void StudioTwoPCLinkCoordinator::setDeviceLink (IStudioDeviceLinkCoordination* link)
{
    JUCE_ASSERT_MESSAGE_THREAD
    deviceLink = link;
}

void StudioTwoPCLinkCoordinator::setLinkListener (StudioAppAssignmentListChangeListener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    linkListener = listener;
}
