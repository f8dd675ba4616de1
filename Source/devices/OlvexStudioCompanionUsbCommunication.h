#pragma once

#include "devices/IStudioCompanionAudio.h"
#include "devices/StudioAppListRecords.h"

#include <JuceHeader.h>

#include <memory>
#include <vector>

/** The application lists of the second-computer link on the second computer's side: which of
    this computer's applications play into which link channel (sent to the primary computer), and
    the routing the primary computer decided (received from it). The Studio mixer's link
    coordinator on the primary computer keeps one too, for its own two lists. Message thread;
    each list has its own lock for readers elsewhere. */
class OlvexStudioCompanionUsbCommunication
{
public:
    using SessionAssignment = olvex::studio::SessionAssignment;

    /** Without an audio layer nothing plays and nothing is routed. */
    explicit OlvexStudioCompanionUsbCommunication (std::shared_ptr<IStudioCompanionAudio> audio = {});

    /** Encodes this computer's playing applications with the link channel each one is assigned
        to into `buffer` (at least 508 bytes); returns the payload length, end byte included. The
        outgoing list then holds every playing application, sent or not. */
    unsigned encodeToPrimaryPassthough (unsigned char* buffer);

    /** Takes a payload from the primary computer: the incoming list becomes its acceptable
        records, and each application on channel 1-4 is sent to that link output. Records the
        codec refuses change nothing. Returns the number of refused records. */
    int applyFromPrimary (const unsigned char* payload, int length);

    std::vector<SessionAssignment> getOutgoingList() const;
    std::vector<SessionAssignment> getIncomingList() const;
    void setOutgoingList (std::vector<SessionAssignment> list);
    void setIncomingList (std::vector<SessionAssignment> list);

    /** The link device and its four channels in the assignment table. */
    static constexpr const char* linkDeviceName = "studioUSB2";
    static constexpr int firstLinkChannelNumber = 13;
    static juce::String linkChannelName (int channel); // 1-4 -> "Link Out" .. "Link 4 Out"

private:
    uint8_t linkChannelOf (const juce::String& application);

    std::shared_ptr<IStudioCompanionAudio> audio;
    mutable juce::CriticalSection outgoingLock, incomingLock;
    std::vector<SessionAssignment> outgoing, incoming;

    JUCE_DECLARE_NON_COPYABLE (OlvexStudioCompanionUsbCommunication)
};
