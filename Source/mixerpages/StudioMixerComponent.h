#pragma once
// The mixer page of a Studio that clocks the software mixer. Besides the family's page it sends
// applications dropped on its Link In strips to the second computer, takes the Studio encoder's
// quick press as the microphone strip's mute, and stops its audio before the Studio's link channel
// count changes.
#include "DeviceMixerComponent.h"
#include "StudioMixerKnobUI.h"
#include "StudioTwoPCLinkCoordinator.h"
#include "devices/MicParameterInterface.h"
#include "devices/StudioOutgoingEncoderActionManager.h"

class StudioMixerComponent : public DeviceMixerComponent,
                             public StudioMixerKnobUI::Listener,
                             public StudioOutgoingEncoderActionManager::EncoderQuickPressListener
{
public:
    StudioMixerComponent (std::shared_ptr<MixerData> mixerData, CustomLookAndFeel* look, const juce::String& serialNumber, const juce::String& title,
                          std::shared_ptr<SourceNameList> sourceNameList, std::shared_ptr<MixerAppAssignmentsManager> appAssignmentsManager,
                          std::shared_ptr<DefaultDeviceSettingThread> defaultDeviceThread,
                          std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandleManagement, std::shared_ptr<IMixerControl> mixerControl,
                          IApplicationCommandRegisterAndRemove* commandRegistry, INextApplicationCommandTarget* nextCommandTarget,
                          Services services = {});

    /** The two-computer link coordinator; null: drops on Link In strips are only logged. */
    void setSecondPCAppAssigner (IStudioSecondPCAppAssigner* assigner) noexcept { secondPCAppAssigner = assigner; }
    void setMicParameterInterfaceForStudioHeadphonesPld (std::shared_ptr<MicParameterInterface> studio);
    void muteAllOnSelectedStudioMicOccurred (const bool& muted) override;
    void studioEncoderQuickPressOccurred (bool const& pressed) override { studioEncoderQuickPress (pressed); }
    /** The encoder's quick press on the first microphone strip; false when the page has none. */
    bool studioEncoderQuickPress (bool pressed);
    /** The link channel count is about to change: the page stops its tick and every route. */
    void studioLinkChannelCountChangeIncoming();

protected:
    std::shared_ptr<DeviceMixerKnobUI> makeStrip (std::shared_ptr<faderData> fader) override;
    void rebuildFinished() override;
    bool pageDropHandled (IMixScreenAppListDragDropItem& item) override;
    bool stripAssignmentHandled (olvexMixerKnobTypes type, const juce::String& app) override;

private:
    IStudioSecondPCAppAssigner* secondPCAppAssigner = nullptr;
    std::shared_ptr<MicParameterInterface> studioHeadphonesInterface;
};
