/*
 * Builds the Mic's version of the generic mixer page: the constructor passes its arguments to
 * DeviceMixerComponent with the page kind fixed to mic, and makeStrip supplies the MicMixerKnobUI
 * strips, wired to the page's own mixer control, source names and router factory.
 */
#include "MicMixerComponent.h"

MicMixerComponent::MicMixerComponent (std::shared_ptr<MixerData> data, CustomLookAndFeel* look, const juce::String& serial,
                                      const juce::String& title, std::shared_ptr<SourceNameList> names,
                                      std::shared_ptr<MixerAppAssignmentsManager> assignments,
                                      std::shared_ptr<DefaultDeviceSettingThread> defaultDevices,
                                      std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles, std::shared_ptr<IMixerControl> mixer,
                                      IApplicationCommandRegisterAndRemove* registry, INextApplicationCommandTarget* next, Services services)
    : DeviceMixerComponent (PageKind::mic, std::move (data), look, serial, title, std::move (names), std::move (assignments),
                            std::move (defaultDevices), std::move (handles), std::move (mixer), registry, next, std::move (services))
{
}

std::shared_ptr<DeviceMixerKnobUI> MicMixerComponent::makeStrip (std::shared_ptr<faderData> fader)
{
    // Read before the pointer is given away with std::move, so the knob type never depends on when
    // the moved-from pointer becomes empty.
    const auto type = fader->tolvanKnobType;
    return std::make_shared<MicMixerKnobUI> (std::move (fader), getCustomLookAndFeel(), listeningDeviceUI.get(),
                                             type, mixerControl, sourceNameList, this, this, getServices().appDevices, routerFactory());
}
