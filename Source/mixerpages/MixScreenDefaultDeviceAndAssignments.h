#pragma once
// The "ASSIGNMENTS" tab of a mixer's assignments-and-routing panel: the default-device panel, the
// Studio's outgoing link panel (shown only while a Studio mixes) and the application list, side by
// side in columns of at most 250 pixels. The owners reach the panels directly. Message thread.
#include "MixScreenAppAssignmentsUI.h"
#include "MixScreenDefaultDeviceAssignments.h"
#include "StudioOutgoingLinkAssignments.h"
#include "common/HardwareType.h"

#include <JuceHeader.h>

#include <memory>

class CustomLookAndFeel;
class IMixerClockSourceControl;
class SourceNameList;
class SystemAudioControl;
class ThesyconDllAndDeviceHandleManagement;

class MixScreenDefaultDeviceAndAssignments : public juce::Component
{
public:
    MixScreenDefaultDeviceAndAssignments();
    ~MixScreenDefaultDeviceAndAssignments() override;

    /** Builds the three panels. The device handles and the clock source are not needed here. */
    void initializeComponents (CustomLookAndFeel* look, juce::DragAndDropContainer* dragContainer, std::shared_ptr<SourceNameList> sourceNames,
                               IMixScreenColourProvider* colours, std::shared_ptr<MixerAppAssignmentsManager> manager, HardwareType type,
                               MixScreenDefaultDeviceAssignments::Listener* defaultDeviceListener,
                               std::shared_ptr<SystemAudioControl> systemAudio, IVisibleMixerKnobListProvider* knobs,
                               std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles, IMixerClockSourceControl* clockSource);

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int maxColumnWidth = 250;
    static int columnWidth (int pageWidth) noexcept { return (int) std::min ((float) maxColumnWidth, (float) pageWidth / 3.0f); }

    /** The three panels, which the mixing pages drive. */
    const std::shared_ptr<MixScreenDefaultDeviceAssignments>& getDefaultDevicePanel() const noexcept { return defaultDevicePanel; }
    const std::shared_ptr<MixScreenAppAssignmentsUI>& getAppAssignmentsPanel() const noexcept { return appAssignmentsPanel; }
    const std::shared_ptr<StudioOutgoingLinkAssignments>& getLinkPanel() const noexcept { return linkPanel; }

private:
    std::shared_ptr<MixScreenDefaultDeviceAssignments> defaultDevicePanel;
    std::shared_ptr<MixScreenAppAssignmentsUI> appAssignmentsPanel;
    std::shared_ptr<StudioOutgoingLinkAssignments> linkPanel;

    JUCE_DECLARE_NON_COPYABLE (MixScreenDefaultDeviceAndAssignments)
};
