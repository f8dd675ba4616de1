#pragma once

#include "shell/MainComponentParts.h"

/** What the profiles floor builds for the main component: the five device-name handlers with
    their names files read, the global hotkeys with their binding editor, and the profiles drawer.
    The program adds the floors above (Source/ApplicationParts.h). Message thread. */
class ProfilesMainComponentParts : public IMainComponentParts
{
public:
    DeviceNameHandlers createNameHandlers() override;
    std::unique_ptr<IHotkeyAssignments> createHotkeyAssignmentManager (IHotkeyAssignmentUIListener& listener) override;
    std::unique_ptr<IProfilesDrawer> createProfilesDrawer (CustomLookAndFeel* lookAndFeel,
                                                           IApplicationCommandRegisterAndRemove* commands,
                                                           IProfilePageNavigationListener* navigation) override;
    SystemSettingsViewedComponent::KeyMappingEditorFactory& getKeyMappingEditorFactory() override;
};
