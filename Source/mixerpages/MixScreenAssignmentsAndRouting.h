#pragma once
// The panel a mixer page shows beside its knobs: the "ASSIGNMENTS" tab with the default-device,
// outgoing-link and application panels, and the "ROUTING TABLE" tab with the routing table in a
// sideways-scrolling view. It passes the Studio link's channel-mode changes and the second
// computer's applications on to the assignments tab. Message thread.
#include "AddMixerComponent.h"
#include "MixScreenDefaultDeviceAndAssignments.h"
#include "MixScreenRoutingTable.h"

#include <JuceHeader.h>

#include <map>
#include <memory>
#include <vector>

class MixScreenAssignmentsAndRouting : public juce::Component, public AssignmentAndRoutingTabComponent::Listener
{
public:
    MixScreenAssignmentsAndRouting (CustomLookAndFeel* look, MixScreenRoutingTable::Listener* routingListener,
                                    std::shared_ptr<MixerData> model, HardwareType type, juce::DragAndDropContainer* dragContainer,
                                    std::shared_ptr<SourceNameList> sourceNames, IMixScreenColourProvider* colours,
                                    std::shared_ptr<MixerAppAssignmentsManager> manager,
                                    MixScreenDefaultDeviceAssignments::Listener* defaultDeviceListener,
                                    std::shared_ptr<SystemAudioControl> systemAudio, IVisibleMixerKnobListProvider* knobs,
                                    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles, IMixerClockSourceControl* clockSource);
    ~MixScreenAssignmentsAndRouting() override;

    void tabChanged (int index) override;
    /** The Studio's link channel count changed: link outputs 2 to 4 follow the channel mode. */
    void driverProfileChanged();
    /** The second computer's applications: by link channel (1 to 4), and without one. Both empty
        when the link stopped answering. */
    void setLinkAppAssignmentInfo (std::map<juce::String, int> channels, std::vector<juce::String> names);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The tab bar's depth for a panel of height h. */
    static int tabDepthFor (int h) noexcept { return (int) (((float) h / 6.0f + 0.5f) * 0.8f); }
    /** The routing table's width: the visible width or, when wider, what its cells need. */
    static int routingTableWidth (int visibleWidth, int tableHeight, int columnCount) noexcept;

    juce::TabbedComponent& getTabs() noexcept { return *tabs; }
    juce::Viewport& getRoutingViewport() noexcept { return routingViewport; }

    /** The "ASSIGNMENTS" tab's page and the routing table, which the mixing pages drive. */
    const std::shared_ptr<MixScreenDefaultDeviceAndAssignments>& getAssignmentsPage() const noexcept { return assignmentsPage; }
    const std::shared_ptr<MixScreenRoutingTable>& getRoutingTable() const noexcept { return routingTable; }

private:
    std::shared_ptr<MixScreenDefaultDeviceAndAssignments> assignmentsPage;
    std::shared_ptr<MixScreenRoutingTable> routingTable;
    juce::Viewport routingViewport { {} };
    std::unique_ptr<AssignmentAndRoutingTabComponent> tabs;
    std::shared_ptr<MixerData> mixerData;

    JUCE_DECLARE_NON_COPYABLE (MixScreenAssignmentsAndRouting)
};
