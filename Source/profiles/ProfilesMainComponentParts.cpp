/*
 * Builds the concrete profile objects and hands them to the main component behind interfaces. Two
 * private adapters do the joining: one owns the hotkey manager and passes its change notice on,
 * the other owns the profiles container and sends each drawer call to the container or to the
 * profile list inside it. Callers get ownership of the adapters, while the listeners passed in
 * stay theirs and must outlive what was built with them.
 */
#include "profiles/ProfilesMainComponentParts.h"

#include "profiles/DeviceProfileComponent.h"
#include "profiles/HeadsetNameHandler.h"
#include "profiles/HotkeyAssignmentManager.h"
#include "profiles/MicStudioNameHandler.h"
#include "profiles/MicrophoneNameHandler.h"
#include "profiles/MixNameHandler.h"
#include "profiles/MixScreenNameHandler.h"
#include "profiles/MixerProfileComponent.h"
#include "profiles/MultiDeviceProfileContainer.h"
#include "profiles/MultiDeviceProfileManagement.h"
#include "profiles/MultiDeviceProfilesComponent.h"
#include "profiles/OlvexKeyMappingEditorComponent.h"

namespace
{
// Hands out a handler only after its names file was read, so no caller sees one that has not tried
// to load its names.
template <typename Handler>
std::shared_ptr<Handler> loaded()
{
    auto handler = std::make_shared<Handler>();
    handler->loadNamesFile();
    return handler;
}

// Owns the manager and stands between it and the user interface. The manager's listener base is
// private, so outside code cannot use this object as that listener.
class Hotkeys final : public IHotkeyAssignments, private HotkeyAssignmentManager::Listener
{
public:
    explicit Hotkeys (IHotkeyAssignmentUIListener& l) : listener (l) { manager.setListener (this); }
    // The manager is a member and is destroyed after this body, so it is first detached from an
    // object that is already going away.
    ~Hotkeys() override { manager.setListener (nullptr); }

    std::shared_ptr<juce::ApplicationCommandManager> getCommandManager() override { return manager.getCommandManager(); }
    // The pointer leads to the member below and is valid only as long as this object lives.
    IApplicationCommandRegisterAndRemove* getCommandRegistration() override { return &manager; }

private:
    void UpdateHotkeyAssignmentUI() override { listener.UpdateHotkeyAssignmentUI(); }

    // Held by reference, not owned: the listener has to outlive this object.
    IHotkeyAssignmentUIListener& listener;
    HotkeyAssignmentManager manager;
};

// Makes the container look like the drawer interface. Panel and command calls go to the container
// itself, while profile, USB and name calls go to the list it contains.
class Drawer final : public IProfilesDrawer
{
public:
    Drawer (CustomLookAndFeel* lookAndFeel, IApplicationCommandRegisterAndRemove* commands, IProfilePageNavigationListener* navigation)
        : container (lookAndFeel, commands)
    {
        // The main component opens a device's page when one of its profiles is clicked.
        auto& profiles = list();
        // One navigation listener is set in three places: the list, each device panel and the
        // mixer panel. Only panels that exist at this moment are reached; one added later would
        // need its own call.
        profiles.setPageNavigationListener (navigation);
        for (auto& panel : profiles.getDevicePanels())
            panel->setPageNavigationListener (navigation);
        profiles.getMixerPanel().setPageNavigationListener (navigation);
    }

    OlvexSidePanel& getPanel() override { return container; }
    void firstHardwareCheckComplete() override { container.firstHardwareCheckComplete(); }
    void resetFirstHardwareCheck() override { container.resetFirstHardwareCheck(); }
    juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current) override
    {
        return container.getNextApplicationCommandTarget (current);
    }
    void saveCurrentlyLoadedProfileList() override { list().saveCurrentlyLoadedProfileList(); }
    void savePendingProfileChanges() override { list().savePendingProfileChanges(); }
    juce::Component* getProfilesComponent() override { return &list(); }
    void addDeviceProfileSelectionUpdateListener (IProfileSelectionUpdateListener* l) override { list().addDeviceProfileSelectionUpdateListener (l); }
    void addMixerProfileSelectionUpdateListener (IProfileSelectionUpdateListener* l) override { list().addMixerProfileSelectionUpdateListener (l); }
    void setUsbAccess (IMicrophoneUSBAccess* mic, IStudioIntParameterAccess* studio, IHeadsetIntParameterAccess* headset) override
    {
        // Each family has its own access object, and all three are replaced together in one call.
        list().setMicAccess (mic);
        list().setStudioAccess (studio);
        list().setHeadsetAccess (headset);
    }
    void setNameHandlers (const DeviceNameHandlers& h) override
    {
        // The handlers arrive as general types and the list wants the concrete ones. A handler of
        // another class, or none, becomes a null pointer here. The Mix Screen handler is not
        // passed on.
        list().setNameHandlers (std::dynamic_pointer_cast<MicrophoneNameHandler> (h.mic),
                                std::dynamic_pointer_cast<MicStudioNameHandler> (h.studio),
                                std::dynamic_pointer_cast<HeadsetNameHandler> (h.headset),
                                std::dynamic_pointer_cast<MixNameHandler> (h.mix));
    }
    void setMixerProfileListVisible (bool visible) override { list().setMixerPanelVisible (visible); }
    std::shared_ptr<juce::ValueTree> getLoadedMixerProfile() override { return list().getLoadedMixerProfile(); }

private:
    // Fetched through the container on each call, so no separate pointer to the list has to be
    // kept valid.
    MultiDeviceProfilesComponent& list() { return container.getManagement().getProfilesComponent(); }

    MultiDeviceProfileContainer container;
};

// Has no state, so one instance can serve every request; the editor it makes belongs to the
// caller.
struct KeyEditors final : SystemSettingsViewedComponent::KeyMappingEditorFactory
{
    std::unique_ptr<juce::KeyMappingEditorComponent> createKeyMappingEditor (juce::KeyPressMappingSet& mappings) override
    {
        return std::make_unique<OlvexKeyMappingEditorComponent> (mappings);
    }
};
} // namespace

DeviceNameHandlers ProfilesMainComponentParts::createNameHandlers()
{
    // In this order: Mic, Mix, Mix Screen, Studio, Headset.
    DeviceNameHandlers handlers;
    // Each call makes new handlers and reads the names files again; two results share no handler.
    handlers.mic = loaded<MicrophoneNameHandler>();
    handlers.mix = loaded<MixNameHandler>();
    handlers.mixScreen = loaded<MixScreenNameHandler>();
    handlers.studio = loaded<MicStudioNameHandler>();
    handlers.headset = loaded<HeadsetNameHandler>();
    return handlers;
}

std::unique_ptr<IHotkeyAssignments> ProfilesMainComponentParts::createHotkeyAssignmentManager (IHotkeyAssignmentUIListener& listener)
{
    return std::make_unique<Hotkeys> (listener);
}

std::unique_ptr<IProfilesDrawer> ProfilesMainComponentParts::createProfilesDrawer (CustomLookAndFeel* lookAndFeel,
                                                                                   IApplicationCommandRegisterAndRemove* commands,
                                                                                   IProfilePageNavigationListener* navigation)
{
    // The container receives the look and feel and the command registration as plain pointers, so
    // ownership of them does not pass to the drawer.
    return std::make_unique<Drawer> (lookAndFeel, commands, navigation);
}

SystemSettingsViewedComponent::KeyMappingEditorFactory& ProfilesMainComponentParts::getKeyMappingEditorFactory()
{
    // Created on the first call and kept until the program ends, which makes it sound to return a
    // reference.
    static KeyEditors editors;
    return editors;
}
