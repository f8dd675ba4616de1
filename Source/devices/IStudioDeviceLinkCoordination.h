#pragma once

/** Hears what the second computer of a Studio sends through the link. Implemented by the Studio
    mixer's link coordinator; called on the message thread only. */
class LinkCoordinationListener
{
public:
    virtual ~LinkCoordinationListener() = default;

    /** The second computer's application-list payload: a 508-byte buffer, zero after the
        records. Valid only during the call. */
    virtual void setLinkCoordinationData (unsigned char* payload) = 0;

    /** The link has gone silent. */
    virtual void olvexLinkNotResponding() = 0;
};

/** A Studio's second-computer link, as the link coordinator drives it. The registry hands it out
    by serial. Message thread. */
class IStudioDeviceLinkCoordination
{
public:
    virtual ~IStudioDeviceLinkCoordination() = default;

    /** Starts polling the link every 500 ms. */
    virtual void startLinkCoordinationThread() = 0;

    /** Stops polling; waits at most 1000 ms for a poll in flight. */
    virtual void stopLinkCoordinationThread() = 0;

    /** Sends a payload of at most 508 bytes to the second computer; longer ones are refused.
        Returns at once: the device's thread writes it. */
    virtual void setNewSecondPCAppAssignment (unsigned char const* data, unsigned length) = 0;

    /** The one listener (null to clear); the caller clears it before the listener dies. */
    virtual void setLinkCoordinationListener (LinkCoordinationListener* listener) = 0;
};
