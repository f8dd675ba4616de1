/*
 * Builds one device kind's mixer page and its assignments panel for a serial, ties them together
 * and takes them down again. enableMixing stores the serial, lets the subclass check it in
 * passGates, then has makePage build the page before the panel, since the panel takes pointers to
 * it. With no page up, hotkeys, profiles and reassignment return at once. nameListChanged leads
 * back to enableMixing when a serial gains its name late. Layout splits the host's height between
 * the two.
 */
#include "mixerpages/DeviceMixerContainerComponent.h"

#include "diagnostics/SoftwareManager.h"
#include "shell/DefaultDeviceUpkeep.h"
#include "shell/IApplicationCommandRegisterAndRemove.h"
#include "ui/CustomLookAndFeel.h"

DeviceMixerContainerComponent::DeviceMixerContainerComponent (const juce::String& pageName, const DeviceMixerHostArguments& arguments)
    : DeviceMixerHost (pageName),
      sourceNames (std::make_shared<SourceNameList>()),
      systemAudio (std::make_shared<SystemAudioControl>()),
      clockSource (*arguments.clockSource),
      driverHandles (arguments.deviceHandles),
      softwareManager (arguments.softwareManager),
      commandRegistrar (arguments.commandRegistry),
      nextCommandTarget (arguments.nextCommandTarget),
      resetThreads (arguments.resetThreads)
{
    jassert (arguments.clockSource != nullptr);
    setLookAndFeel (arguments.lookAndFeel);
}

DeviceMixerContainerComponent::~DeviceMixerContainerComponent()
{
    setLookAndFeel (nullptr);
}

std::shared_ptr<DefaultDeviceSettingThread> DeviceMixerContainerComponent::threadFor (HardwareType type) const
{
    return resetThreads != nullptr ? std::dynamic_pointer_cast<DefaultDeviceSettingThread> (resetThreads->getDefaultDeviceSettingThread (type))
                                   : nullptr;
}

void DeviceMixerContainerComponent::enableMixing (const juce::String& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    activeSerial = serial;
    // The serial is already stored when the gates are asked, so nameListChanged can try the same
    // one again after a refusal.
    const auto build = passGates (serial);
    if (! build)
        return;

    auto* look = dynamic_cast<CustomLookAndFeel*> (&getLookAndFeel());
    auto model = std::make_shared<MixerData> (build->modelType);
    releaseEncoderListeners();
    appAssignments = std::make_shared<MixerAppAssignmentsManager> (build->panelType, sourceNames, systemAudio, softwareManager);

    // The old page goes first: its strips stop before the new page takes the mixer.
    if (page != nullptr)
        removeChildComponent (page.get());
    page.reset();
    page = makePage ({ model, look, serial, build->defaultDeviceThread, clockSource.getActiveMixerControl() });

    if (routingPanel != nullptr)
        removeChildComponent (routingPanel.get());
    routingPanel.reset();
    routingPanel = std::make_shared<MixScreenAssignmentsAndRouting> (look, page.get(), model, build->panelType, this, sourceNames, page.get(),
                                                                     appAssignments, page.get(), systemAudio, page.get(), driverHandles,
                                                                     &clockSource);
    // The page and panel refer to each other, so the page gets its table and list only once the
    // panel exists.
    page->setRoutingTable (routingPanel->getRoutingTable().get());
    page->setAppAssignmentsList (routingPanel->getAssignmentsPage()->getAppAssignmentsPanel().get());

    // Added without being made visible: visibilityChanged hands the host's own visibility down to
    // both and lays them out.
    addChildComponent (*page);
    addChildComponent (*routingPanel);
    appAssignments->initializeManager();
    routingPanel->getAssignmentsPage()->getDefaultDevicePanel()->startTimer (1000);
}

// Encoder listeners go while the page still exists, then both children leave the host before their
// references drop. A second call finds no page and returns.
void DeviceMixerContainerComponent::stopMixing()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (page == nullptr)
        return;
    releaseEncoderListeners();
    removeChildComponent (page.get());
    removeChildComponent (routingPanel.get());
    page.reset();
    routingPanel.reset();
    if (appAssignments != nullptr)
        appAssignments->stopChecking (10);
    appAssignments.reset();
}

void DeviceMixerContainerComponent::nameListChanged (const SerialNumberToNameMap& names)
{
    // A caller may pass serialToName itself to repeat the check; the map is then left as it is.
    if (&names != &serialToName)
        serialToName = names;
    // An existing page is left alone, and without an active mixer control nothing is started.
    if (isNamed (activeSerial) && page == nullptr && clockSource.getActiveMixerControl() != nullptr)
        enableMixing (activeSerial);
}

void DeviceMixerContainerComponent::initializeAssignmentsManager()
{
    if (appAssignments != nullptr)
        appAssignments->initializeManager();
}

void DeviceMixerContainerComponent::reregisterHotkeys()
{
    if (page == nullptr || commandRegistrar == nullptr)
        return;
    commandRegistrar->RemoveAllCommandsForTarget (page.get(), false);
    commandRegistrar->RegisterAllCommandsForTarget (page.get());
}

void DeviceMixerContainerComponent::stopAutoDeviceTimer()
{
    if (page == nullptr || page->getDefaultDeviceThread() == nullptr)
        return;
    page->getDefaultDeviceThread()->stopUpkeepTimer();
    page->getDefaultDeviceThread()->stopUpkeepThread (2000);
}

void DeviceMixerContainerComponent::reapplyAppAssignments()
{
    if (page == nullptr)
        return;
    // Knob types 3 to 9, by the channel names the assignment table knows.
    static const char* const channels[] = { "Chat", "Music", "Game", "Browser", "System", "Aux 1 / Hardware", "Aux 2 / Hardware" };
    for (auto& strip : page->getStrips())
    {
        const auto type = (int) strip->getKnobType();
        if (type < 3 || type > 9)
            continue;
        // Names are copied out first, so that telling the list about an assignment cannot disturb
        // the rows being walked.
        std::vector<juce::String> listed;
        for (auto& row : strip->getSourceList().getRows())
            listed.push_back (row->getInternalName());
        for (const auto& application : listed)
        {
            // Type 3 takes channels[0], Chat, and type 9 takes channels[6], Aux 2 / Hardware.
            strip->assignApplication (application, channels[type - 3]);
            page->applicationAssignmentChange (strip->getKnobType(), application);
            strip->getSourceList().appAssigned (application);
        }
    }
}

void DeviceMixerContainerComponent::setActiveDeviceSerialNumber (juce::String const&)
{
    resized();
}

void DeviceMixerContainerComponent::updateMixerProfileSelection (std::shared_ptr<juce::ValueTree> tree)
{
    if (tree == nullptr || page == nullptr)
        return;
    // The model takes the profile first, because the routing rows then refresh from data. Rows
    // count from 1 up to numRoutingRows inclusive.
    page->getMixerData()->LoadFromTree (tree);
    if (routingPanel != nullptr)
        for (int output = 1; output <= MixerData::numRoutingRows; ++output)
            routingPanel->getRoutingTable()->getRow ((mixerRecordingDevice) output).updateFromData (true);
}

// Gives the page 15/23 of the height plus 8, cut to a whole number. For 690: 690 / 23 = 30, and
// (30 + 0.5) * 15 + 0.5 = 458, which leaves 232 for the panel. An empty host still yields 8, so
// resized floors the panel's height at 0.
int DeviceMixerContainerComponent::pageHeightFor (int h) noexcept
{
    const auto t = (int) (((float) std::max (0, h) / 23.0f + 0.5f) * 15.0f + 0.5f);
    return t;
}

void DeviceMixerContainerComponent::resized()
{
    const int w = getWidth(), h = std::max (0, getHeight());
    const int t = pageHeightFor (h);
    if (page != nullptr)
        page->setBounds (0, 0, w, t);
    if (routingPanel != nullptr)
        routingPanel->setBounds (0, t, w, std::max (0, h - t));
}

void DeviceMixerContainerComponent::visibilityChanged()
{
    for (juce::Component* child : { (juce::Component*) page.get(), (juce::Component*) routingPanel.get() })
        if (child != nullptr)
            child->setVisible (isVisible());
    resized();
}

// A null current asks for the start of the chain, which is the page's. Other calls go on to the
// shell's target, as does a null one while there is no page.
juce::ApplicationCommandTarget* DeviceMixerContainerComponent::getNextApplicationCommandTarget (juce::ApplicationCommandTarget* current)
{
    if (current == nullptr && page != nullptr)
        return page->getNextApplicationCommandTarget (nullptr);
    return nextCommandTarget != nullptr ? nextCommandTarget->getNextApplicationCommandTarget (this) : nullptr;
}
