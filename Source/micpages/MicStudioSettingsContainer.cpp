/*
 * Creates the Studio settings page inside its container and hands it the rename handler.
 */
#include "micpages/MicStudioSettingsContainer.h"

MicStudioSettingsContainer::MicStudioSettingsContainer (CustomLookAndFeel* lookAndFeel,
                                                        std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles,
                                                        IMicAndStudioMixerStateControl* mixerState,
                                                        IStudioVirtualDevicesUpdater& virtualDevices)
    : SettingsPageContainer (pageId, std::make_shared<MicStudioSettingsComponent> (lookAndFeel, std::move (handles), mixerState,
                                                                                   virtualDevices))
{
    setLookAndFeel (lookAndFeel);
}

void MicStudioSettingsContainer::setNameHandlers (const DeviceNameHandlers& handlers)
{
    // The cast shares ownership with the caller's pointer. It gives null when the handler is empty
    // or does not implement the Studio interface, and the page then sends no renames.
    getSettingsComponent().setNameHandler (std::dynamic_pointer_cast<IMicStudioNameChangeActionBroadcaster> (handlers.studio));
}
