#pragma once

#include "shell/DeviceSettingsContainer.h"
#include "shell/SettingsComponentBase.h"
#include "shell/SettingsToggleComponentGroup.h"
#include "shell/ShellGlyphs.h"
#include "ui/CustomLookAndFeel.h"

#include <memory>

/** What the Mic's, the Studio's and the Headset's settings containers share: the container fills
    itself with its page, passes every visibility change on to it (so the page reloads whenever
    the container is shown or hidden), shows the device the bar selected, and shows a rename only
    of the device the page shows. Message thread. */
template <typename Page>
class SettingsPageContainer : public DeviceSettingsContainer
{
public:
    SettingsPageContainer (const juce::String& pageId, std::shared_ptr<Page> settingsPage)
        : DeviceSettingsContainer (pageId), page (std::move (settingsPage))
    {
        addAndMakeVisible (*page);
    }

    ~SettingsPageContainer() override { removeChildComponent (page.get()); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff272629)); }
    void resized() override { page->setBounds (getLocalBounds()); }
    void visibilityChanged() override { page->visibilityChanged(); }

    void setUsbDeviceAccess (IWinUsbDeviceInterfaceProvider* access) override { page->setUsbDeviceAccess (access); }

    Page& getSettingsComponent() noexcept { return *page; }

protected:
    /** The bar passes (serial, name), whatever its operation's name says. */
    void showDevice (const juce::String& serialNumber, const juce::String& name) { page->setSerialNumberAndName (serialNumber, name); }

    void showRename (const juce::String& serialNumber, const juce::String& newName)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (serialNumber == page->getSerialNumber())
            page->setSerialNumberAndName (serialNumber, newName);
    }

private:
    std::shared_ptr<Page> page;

    JUCE_DECLARE_NON_COPYABLE (SettingsPageContainer)
};

namespace olvex
{
/** Whether a page and the container it sits in are visible. Page switching shows and hides the
    container; whether its window is on screen does not count (the window shows after start-up). */
bool isShownInItsContainer (const juce::Component& page);

/** The device icon of a settings page: the family's drawing fitted into the button. */
std::unique_ptr<juce::DrawableButton> makeSettingsDeviceIcon (const juce::String& name, ShellGlyph glyph);

/** The one-row toggle group of a device settings page (no title, inset rows), made visible. */
std::unique_ptr<SettingsToggleComponentGroup> makeDeviceToggleGroup (CustomLookAndFeel* lookAndFeel,
                                                                     SettingsToggleComponentGroup::Listener* listener,
                                                                     const juce::String& text, SystemToggles id);

/** The group's place below the device rows of a page of that width: y 6.5 units, 1.1 high or
    as high as the group's rows need. */
juce::Rectangle<int> deviceToggleGroupBounds (int width, const SettingsToggleComponentGroup& group);
} // namespace olvex
