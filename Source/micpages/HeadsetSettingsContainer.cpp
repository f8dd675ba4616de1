/*
 * Hosts the headset page under its page id and passes it the handler for renames.
 */
#include "micpages/HeadsetSettingsContainer.h"

HeadsetSettingsContainer::HeadsetSettingsContainer (CustomLookAndFeel* lookAndFeel,
                                                    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles)
    : SettingsPageContainer (pageId, std::make_shared<HeadsetSettingsComponent> (lookAndFeel, std::move (handles)))
{
    setLookAndFeel (lookAndFeel);
}

void HeadsetSettingsContainer::setNameHandlers (const DeviceNameHandlers& handlers)
{
    // The cast gives null if the handler lacks this interface; the page then sends no renames.
    getSettingsComponent().setNameHandler (std::dynamic_pointer_cast<IHeadsetNameChangeActionBroadcaster> (handlers.headset));
}
