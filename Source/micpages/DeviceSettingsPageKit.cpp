/*
 * Small helpers shared by the device settings pages: a visibility test, and factories and
 * placement for the icon and the toggle group. The factories hand ownership to the caller.
 */
#include "micpages/DeviceSettingsPageKit.h"

namespace olvex
{
bool isShownInItsContainer (const juce::Component& page)
{
    auto* container = page.getParentComponent();
    // isVisible() reports a component's own flag, not its parents', so the container is asked
    // separately. A page without a parent is judged by its own flag.
    return page.isVisible() && (container == nullptr || container->isVisible());
}

std::unique_ptr<juce::DrawableButton> makeSettingsDeviceIcon (const juce::String& name, ShellGlyph glyph)
{
    auto icon = std::make_unique<juce::DrawableButton> (name, juce::DrawableButton::ImageFitted);
    auto image = createShellGlyph (glyph);
    // The button copies the drawable, so the local image may be destroyed on return.
    icon->setImages (image.get());
    return icon;
}

std::unique_ptr<SettingsToggleComponentGroup> makeDeviceToggleGroup (CustomLookAndFeel* lookAndFeel,
                                                                     SettingsToggleComponentGroup::Listener* listener,
                                                                     const juce::String& text, SystemToggles id)
{
    auto group = std::make_unique<SettingsToggleComponentGroup> (lookAndFeel, juce::String(), listener, true);
    group->addToggleItem (text, id, false, true);
    group->makeItemsVisible();
    return group;
}

juce::Rectangle<int> deviceToggleGroupBounds (int width, const SettingsToggleComponentGroup& group)
{
    // At least as high as its row (a unit and a half with the empty title line): it still ends
    // inside the device panel.
    const float s = SettingsComponentBase::unitFor (width);
    return { 0, (int) (6.5f * s), width, juce::jmax ((int) (1.1f * s), group.getContentHeight (width)) };
}
} // namespace olvex
