#pragma once
// What the pages hold of the Studio's second-computer link: the sender of assignments to the
// second computer, and the listener the link coordinator tells of the second computer's list.
#include <JuceHeader.h>

#include <map>
#include <vector>

class IStudioSecondPCAppAssigner
{
public:
    virtual ~IStudioSecondPCAppAssigner() = default;
    /** Channel 0 removes the application's assignment. */
    virtual void setSecondPCAppAssignment (const juce::String& application, const int& channel) {}
};

class StudioTwoPCLinkCoordinator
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
};
