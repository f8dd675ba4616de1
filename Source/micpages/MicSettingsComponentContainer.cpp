/*
 * Builds the settings page inside its host and hands it the Mic name handler.
 */
#include "micpages/MicSettingsComponentContainer.h"

MicSettingsComponentContainer::MicSettingsComponentContainer (CustomLookAndFeel* lookAndFeel,
                                                              std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles)
    : SettingsPageContainer (pageId, std::make_shared<MicSettingsComponent> (lookAndFeel, std::move (handles)))
{
    setLookAndFeel (lookAndFeel);
}

void MicSettingsComponentContainer::setNameHandlers (const DeviceNameHandlers& handlers)
{
    // A handler of another type casts to null, and the page then sends no renames.
    getSettingsComponent().setNameHandler (std::dynamic_pointer_cast<IMicNameChangeActionBroadcaster> (handlers.mic));
}
