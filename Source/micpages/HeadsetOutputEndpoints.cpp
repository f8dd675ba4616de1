/*
 * Finds the headset's output devices by name and holds a volume control for each. list takes a
 * snapshot of the system, attach turns it into controls, and refresh compares a new snapshot with
 * the attached one and rebuilds on a difference. The control pointers belong to the facade and
 * must not be used after detach.
 */
#include "micpages/HeadsetOutputEndpoints.h"

#include "micpages/OlvexHeadphoneEndpointPicker.h"

HeadsetOutputEndpoints::HeadsetOutputEndpoints() : facade (ISystemAudioOutputControl::make()) {}

HeadsetOutputEndpoints::~HeadsetOutputEndpoints()
{
    detach();
}

HeadsetOutputEndpoints::Listing HeadsetOutputEndpoints::list (HeadsetParameterInterface& device)
{
    JUCE_ASSERT_MESSAGE_THREAD
    Listing e;
    if (facade == nullptr)
        return e;
    // The shorter token is also contained in the longer one, so without a dongle both kinds of
    // name match.
    const juce::String token (device.isDongleDevice() ? "OLVEX Headset Wireless" : "OLVEX Headset");
    const auto all = facade->getListOfRenderDevices();
    for (const auto& name : all)
        if (name.contains (token))
            e.names.add (name);
    if (! e.names.isEmpty())
        e.chosen = OlvexHeadphoneEndpointPicker::pickHeadphoneEndpointName (all, facade->getDefaultRenderDeviceName(), token);
    return e;
}

void HeadsetOutputEndpoints::attach (const Listing& endpoints, IVolumeControl* counterpart)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (facade == nullptr)
        return;
    // Expects nothing attached: controls are appended, and their indices must match the names.
    attached = endpoints;
    for (int i = 0; i < attached.names.size(); ++i)
    {
        const auto& name = attached.names[i];
        // Endpoints sharing a display name share one control: the facade replaces a control made
        // twice under one name, so the first one made stands for all of them.
        const auto earlier = attached.names.indexOf (name);
        // For names A, A, B the second A reuses controls[0], and B gets a new control.
        auto* control = earlier < i ? controls[(size_t) earlier] : facade->initializeAudioOutputDeviceControl (counterpart, name);
        controls.push_back (control);
        if (name == attached.chosen && chosenControl == nullptr)
            chosenControl = control;
    }
}

void HeadsetOutputEndpoints::detach()
{
    if (facade != nullptr)
        for (const auto& name : attached.names)
            facade->removeAudioOutputDeviceControl (name);
    attached = {};
    controls.clear();
    chosenControl = nullptr;
}

bool HeadsetOutputEndpoints::refresh (HeadsetParameterInterface& device, IVolumeControl* counterpart)
{
    const auto now = list (device);
    // The chosen name is compared too, so a changed choice alone causes a re-attach.
    if (now == attached)
        return false;
    detach();
    if (! now.names.isEmpty())
        attach (now, counterpart);
    // Also true when all endpoints vanished, so callers check isAttached as well.
    return true;
}
