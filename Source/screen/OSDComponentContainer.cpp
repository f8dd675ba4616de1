/*
 * Owns the display settings page and the renderers behind it: one for the Mix Screen and one for
 * each Mix, keyed by serial number. The list of Mixes creates and drops renderers, and the active
 * serial decides which one is the page's listener. A profile change selects the device first and
 * then tells that listener to load, and a theme picked on the page reaches the same renderer. A
 * Mix has to be in the map before its serial is selected, or the Mix Screen's renderer is chosen
 * instead.
 */
#include "screen/OSDComponentContainer.h"

#include "mixerpages/MixerScreenDimmer.h"

OSDComponentContainer::OSDComponentContainer (CustomLookAndFeel* laf, std::shared_ptr<MixerScreenDimmer> dimmer, const juce::String& componentName)
    : MIXComponentBase (componentName), lookAndFeel (laf)
{
    mixScreenRenderer = std::make_shared<LumavoUIComponent> (lookAndFeel, HardwareType::MixScreen);
    page = std::make_shared<OSDComponent> (lookAndFeel);
    page->initializeComponents (std::move (dimmer));
    addAndMakeVisible (*page);
}

OSDComponentContainer::~OSDComponentContainer()
{
    // The page holds its listener as a plain pointer, so it is cleared before the renderers are
    // released.
    page->setListener (nullptr);
}

void OSDComponentContainer::setUsbDeviceAccess (IWinUsbDeviceInterfaceProvider* lookup)
{
    deviceLookup = lookup;
}

LumavoUIComponent* OSDComponentContainer::getMixRenderer (const juce::String& serial) const
{
    const auto it = mixRenderers.find (serial);
    return it != mixRenderers.end() ? it->second.get() : nullptr;
}

// Every serial without a Mix renderer falls back to the Mix Screen's, so the listener is not null
// after this call.
void OSDComponentContainer::setActiveDeviceSerialNumber (juce::String const& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    activeSerial = serial;
    if (auto* mix = getMixRenderer (serial))
        page->setListener (mix);
    else
        page->setListener (mixScreenRenderer.get());
}

// Makes the map match the given serials. A Mix already known keeps its renderer and its state,
// even under a new name; the names themselves are not used here.
void OSDComponentContainer::setNewMixSerialNumberToNameMap (const SerialNumberToNameMap& serialToName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (const auto& [serial, name] : serialToName)
        if (mixRenderers.count (serial) == 0)
            mixRenderers[serial] = std::make_shared<LumavoUIComponent> (lookAndFeel, HardwareType::Mix);

    std::vector<std::shared_ptr<LumavoUIComponent>> dropped;
    for (auto it = mixRenderers.begin(); it != mixRenderers.end();)
    {
        if (serialToName.count (it->first) != 0)
        {
            ++it;
            continue;
        }
        // The page must not keep a pointer to a renderer about to go, so this is compared while
        // the entry still owns it.
        if (page->getListener() == it->second.get())
            page->setListener (nullptr);
        if (it->first == activeSerial)
        {
            page->setListener (nullptr);
            activeSerial.clear();
        }
        // Ownership moves out before the erase, so removing the entry does not destroy the
        // renderer yet.
        dropped.push_back (std::move (it->second));
        it = mixRenderers.erase (it);
    }
    // The mixer page hears of the change after this listener and still holds the renderer's
    // parts until then: the renderers go once the change has reached every listener.
    if (! dropped.empty())
        juce::MessageManager::callAsync ([dropped = std::move (dropped)]() mutable { dropped.clear(); });
}

// Records the device and updates the page, but leaves the listener alone;
// setActiveDeviceSerialNumber is what changes that.
void OSDComponentContainer::showDevice (const juce::String& serial, const juce::String& name, HardwareType type)
{
    activeSerial = serial;
    activeDeviceName = name;
    page->setHardwareName (name);
    page->setHardwareType (type);
    page->setMixerParameterInterfaceProvider (deviceLookup);
    page->setActiveSerialNumber (serial);
}

void OSDComponentContainer::setActiveMixUINameAndSerialNumber (const juce::String& serial, const juce::String& name)
{
    showDevice (serial, name, HardwareType::Mix);
}

void OSDComponentContainer::setActiveMixScreenUINameAndSerialNumber (const juce::String& serial, const juce::String& name)
{
    showDevice (serial, name, HardwareType::MixScreen);
}

void OSDComponentContainer::MixNameChangedActionCallback (const juce::String& serial, const juce::String& newName)
{
    if (serial != activeSerial)
        return;
    activeDeviceName = newName;
    page->setHardwareName (newName);
}

void OSDComponentContainer::MixScreenNameChangedActionCallback (const juce::String& serial, const juce::String& newName)
{
    MixNameChangedActionCallback (serial, newName);
}

// Loads once per change of device or profile. For serial A, profile P loads, P again returns early
// and Q loads; going to serial B loads even if its profile is also called P.
void OSDComponentContainer::updateProfileSelection (juce::String const& serial, juce::String const& profileName, juce::String const& displayName,
                                                    std::shared_ptr<juce::ValueTree>, HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (type == HardwareType::Mic || type == HardwareType::Studio || type == HardwareType::Headset)
        return;
    if (serial != activeSerial)
    {
        setActiveDeviceSerialNumber (serial);
        lastProfileName = profileName;
        activeDeviceName = displayName;
        page->setDeviceName (displayName);
    }
    else
    {
        if (profileName == lastProfileName)
            return;
        lastProfileName = profileName;
        // For the same device the name already recorded is kept and displayName is ignored.
        page->setDeviceName (activeDeviceName);
    }
    // Read after the selection above, so a change of device notifies the new renderer and not the
    // previous one.
    if (auto* listener = page->getListener())
        listener->OSDDataLoaded();
    page->setHardwareType (type);
}

// Clears the active serial, so the next updateProfileSelection with a non-empty serial counts as a
// change of device and loads whatever its profile name.
void OSDComponentContainer::updateMixerProfileSelection (std::shared_ptr<juce::ValueTree>)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setActiveDeviceSerialNumber ({});
    page->setDeviceName (activeDeviceName);
    if (auto* listener = page->getListener())
        listener->OSDDataLoaded();
    page->setHardwareType (HardwareType::None);
}

// Null for an unknown serial. The container keeps ownership, so the pointer must be given up when
// the serial leaves the map.
IMixDeviceUIInterfaceProvider* OSDComponentContainer::getMixDeviceUIInterfaceProviderForSN (const juce::String& serial)
{
    return getMixRenderer (serial);
}

IMixDeviceUIInterfaceProvider* OSDComponentContainer::getMixScreenDeviceUIInterface()
{
    return mixScreenRenderer.get();
}

void OSDComponentContainer::startUpComplete()
{
    LumavoUIComponent::markAppStartupComplete();
}

// Restarts every renderer, not just the one the page is showing, since each Mix has its own.
void OSDComponentContainer::restartRenderers()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& [serial, renderer] : mixRenderers)
    {
        renderer->startInternalTimer();
        renderer->resumeDrawing();
    }
    mixScreenRenderer->startInternalTimer();
    mixScreenRenderer->resumeDrawing();
}

void OSDComponentContainer::resized()
{
    page->setBounds (getLocalBounds());
}
