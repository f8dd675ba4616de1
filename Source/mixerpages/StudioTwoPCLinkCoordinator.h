#pragma once
// The first computer's end of the Studio's second-computer link: application-to-link-channel
// assignments go out to the second computer, and the second computer's list of applications comes
// back to the page host on screen.
#include <JuceHeader.h>

#include "devices/IStudioDeviceLinkCoordination.h"
#include "devices/OlvexStudioCompanionUsbCommunication.h"
#include "shell/MainComponentParts.h"

#include <array>
#include <map>
#include <vector>

namespace olvex::test
{
struct LinkCoordinatorAccess;
}

class IStudioSecondPCAppAssigner
{
public:
    virtual ~IStudioSecondPCAppAssigner() = default;
    /** Channel 0 removes the application's assignment. */
    virtual void setSecondPCAppAssignment (const juce::String& application, const int& channel) {}
};

/** Made once by the main component and wired by it to the Studio that clocks the mixer; the
    mixer pages send assignments through it, and it tells the page host what the second computer
    plays. The payload, in both directions: records of {name length L, channel, L bytes of UTF-8
    name}, ended by a length of 0. Message thread; each list has its own lock. */
class StudioTwoPCLinkCoordinator : public IStudioSecondPCAppAssigner,
                                   public LinkCoordinationListener,
                                   public IStudioLinkCoordinatorWiring
{
public:
    /** The mixer pages: the second computer's applications with their link channels, or silence. */
    class StudioAppAssignmentListChangeListener
    {
    public:
        virtual ~StudioAppAssignmentListChangeListener() = default;
        virtual void setStudioAppAssignmentLists (const std::map<juce::String, int>& channels, const std::vector<juce::String>& applications) {}
        virtual void olvexLinkNotResponding() {}
    };

    StudioTwoPCLinkCoordinator() = default;
    ~StudioTwoPCLinkCoordinator() override = default;

    /** Sends "play this application into that link channel" (0: none) to the second computer.
        The mark " (PC2)" is taken off the name; a name longer than a record holds is cut at a
        character boundary. Without a device link only the link-tracking report hears of it. */
    void setSecondPCAppAssignment (const juce::String& appName, const int& channel) override;

    /** The second computer's list, as the Studio received it (at most 508 bytes are read). */
    void setLinkCoordinationData (unsigned char* payload) override;

    /** The link fell silent: the listener is given empty lists. */
    void olvexLinkNotResponding() override;

    // IStudioLinkCoordinatorWiring
    void setDeviceLink (IStudioDeviceLinkCoordination* link) override;
    IStudioDeviceLinkCoordination* getDeviceLink() const override { return deviceLink; }
    LinkCoordinationListener* getLinkCoordinationListener() override { return this; }

    /** The page host on screen (null: received lists are dropped); not owned. */
    void setLinkListener (StudioAppAssignmentListChangeListener* listener);
    StudioAppAssignmentListChangeListener* getLinkListener() const { return linkListener; }

    /** The mark of names from the second computer. */
    static inline const juce::String secondComputerMark { " (PC2)" };
    /** The payload buffer and the bytes its records may take (the rest is the end byte's and
        spare). */
    static constexpr int payloadBufferBytes = 512;
    static constexpr int recordBudgetBytes = 507;
    /** What the Studio hands over from the second computer, at most. */
    static constexpr int receivedPayloadBytes = 508;

private:
    friend struct olvex::test::LinkCoordinatorAccess;

    StudioAppAssignmentListChangeListener* linkListener = nullptr;
    IStudioDeviceLinkCoordination* deviceLink = nullptr;
    // The local list (the last assignment sent) and the remote list (the last payload received).
    OlvexStudioCompanionUsbCommunication communication;
    std::array<unsigned char, payloadBufferBytes> payloadBuffer {};

    JUCE_DECLARE_NON_COPYABLE (StudioTwoPCLinkCoordinator)
};
