/*
 * Translates between the audio layer's assignment table and the records exchanged with the primary
 * computer. On the way out, the playing applications are looked up, stored as the outgoing list
 * and encoded from it; on the way in, a payload is decoded, stored and then turned into routing
 * calls. The two directions share only the audio layer, and neither list's lock is held while that
 * layer is called.
 */
#include "devices/OlvexStudioCompanionUsbCommunication.h"

#include <cstdio>

using olvex::studio::SessionAssignment;

OlvexStudioCompanionUsbCommunication::OlvexStudioCompanionUsbCommunication (std::shared_ptr<IStudioCompanionAudio> a)
    : audio (a != nullptr ? std::move (a) : std::make_shared<IStudioCompanionAudio>())
{
}

juce::String OlvexStudioCompanionUsbCommunication::linkChannelName (int channel)
{
    return channel == 1 ? juce::String ("Link Out") : "Link " + juce::String (channel) + " Out";
}

// Table numbers 13 to 16 become channels 1 to 4, so 15 gives 3, while 12 or 17 gives 0. An
// application with no entry on the link device also gives 0.
uint8_t OlvexStudioCompanionUsbCommunication::linkChannelOf (const juce::String& application)
{
    // The first entry on the link device decides; a channel number outside the four links is none.
    for (const auto& [device, number] : audio->getAssignmentsFor (application))
        if (device == linkDeviceName)
            return number >= firstLinkChannelNumber && number < firstLinkChannelNumber + olvex::studio::maxLinkChannel
                       ? (uint8_t) (number - firstLinkChannelNumber + 1)
                       : (uint8_t) 0;
    return 0;
}

unsigned OlvexStudioCompanionUsbCommunication::encodeToPrimaryPassthough (unsigned char* buffer)
{
    std::vector<SessionAssignment> list;
    for (const auto& name : audio->getActiveOutputAppDisplayNames())
        list.push_back ({ name, linkChannelOf (name) });

    const juce::ScopedLock g (outgoingLock);
    outgoing = list;
    return (unsigned) olvex::studio::encodeAppList (outgoing, buffer);
}

int OlvexStudioCompanionUsbCommunication::applyFromPrimary (const unsigned char* payload, int length)
{
    const auto decoded = olvex::studio::decodeAppList (payload, length);
    {
        // The lock ends with this block, so a reader of the list never waits for the routing calls
        // below. Records on channel 0 are stored too, although the loop skips them.
        const juce::ScopedLock g (incomingLock);
        incoming = decoded.records;
    }
    for (const auto& record : decoded.records)
    {
        if (record.channel < 1 || record.channel > olvex::studio::maxLinkChannel || record.name.isEmpty())
            continue; // channel 0 leaves the application where it is
        // The name is checked text, written as data (never as a format).
        const auto line = "map " + record.name + " to studio link " + juce::String ((int) record.channel) + "\n";
        std::fputs (line.toRawUTF8(), stdout);
        audio->setApplicationAudioOutputToThisOLVEXDevice (record.name, linkChannelName (record.channel), linkDeviceName, true);
    }
    return decoded.refused;
}

std::vector<SessionAssignment> OlvexStudioCompanionUsbCommunication::getOutgoingList() const
{
    const juce::ScopedLock g (outgoingLock);
    return outgoing;
}

std::vector<SessionAssignment> OlvexStudioCompanionUsbCommunication::getIncomingList() const
{
    const juce::ScopedLock g (incomingLock);
    return incoming;
}

// Replaces the whole list; nothing is encoded or sent by this call.
void OlvexStudioCompanionUsbCommunication::setOutgoingList (std::vector<SessionAssignment> list)
{
    const juce::ScopedLock g (outgoingLock);
    outgoing = std::move (list);
}

void OlvexStudioCompanionUsbCommunication::setIncomingList (std::vector<SessionAssignment> list)
{
    const juce::ScopedLock g (incomingLock);
    incoming = std::move (list);
}
