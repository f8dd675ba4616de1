/*
 * Lays out the display settings page and passes what happens on it to the right place. Device
 * details set from outside go down to the lighting options and the picker, while a picked theme
 * comes back up through setNewTheme to the current listener. The children exist only after
 * initializeComponents, so the setters and resized() check for them first. Positions and heights
 * are multiples of one unit taken from the page's size.
 */
#include "screen/OSDComponent.h"

#include "mixerpages/MixerScreenDimmer.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
std::shared_ptr<juce::Label> makeTitle (const juce::String& text, CustomLookAndFeel* lookAndFeel)
{
    auto label = std::make_shared<juce::Label> ("mixercomponentTitle", text);
    label->setEditable (false);
    label->setJustificationType (juce::Justification::centredLeft);
    label->setLookAndFeel (lookAndFeel);
    return label;
}
} // namespace

OSDComponent::OSDComponent (CustomLookAndFeel* laf) : lookAndFeel (laf) {}

OSDComponent::~OSDComponent()
{
    // The picker goes before the viewport that shows it.
    viewport.setViewedComponent (nullptr, false);
    picker.reset();
    // The look-and-feel is not owned here, so the labels let go of it before they are destroyed.
    for (auto& label : { titleLabel, sectionLabel })
        if (label != nullptr)
            label->setLookAndFeel (nullptr);
}

void OSDComponent::initializeComponents (std::shared_ptr<MixerScreenDimmer> dimmer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    titleLabel = makeTitle (deviceName + titleSuffix, lookAndFeel);
    addAndMakeVisible (*titleLabel);
    sectionLabel = makeTitle ("Screen Lighting Options", lookAndFeel);
    addAndMakeVisible (*sectionLabel);

    // Captures the page and computes the unit at every call, so the children follow its current
    // size and must not outlive it.
    const auto unit = [this] { return getSizeUnit(); };
    picker = std::make_unique<OSDThemePicker> (this, unit, lookAndFeel);
    viewport.setViewedComponent (picker.get(), false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness ((int) (viewport.getScrollBarThickness() * 1.5f));
    for (auto* bar : { &viewport.getVerticalScrollBar(), &viewport.getHorizontalScrollBar() })
    {
        bar->setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff7b797f));
        bar->setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff1e1d1f));
        bar->setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff1e1d1f));
    }
    addAndMakeVisible (viewport);

    options = std::make_unique<ScreenLightingOptionComponent> (lookAndFeel, std::move (dimmer), unit);
    addAndMakeVisible (*options);
    // Any earlier resized() returned at once for want of children, so the first layout happens
    // here, after the picker and options it uses exist.
    resized();
}

void OSDComponent::setHardwareName (const juce::String& name)
{
    deviceName = name;
    if (titleLabel != nullptr)
        titleLabel->setText (deviceName + titleSuffix, juce::dontSendNotification);
    resized();
}

void OSDComponent::setHardwareType (HardwareType const& type)
{
    hardwareType = type;
    if (options != nullptr)
        options->setHardwareType (type);
    if (picker != nullptr)
    {
        picker->setThumbnailHardwareType (type);
        picker->repaint();
        // JUCE calls resized() by itself only when the size changes, hence the direct call for a
        // new type.
        picker->resized();
    }
}

void OSDComponent::setMixerParameterInterfaceProvider (IWinUsbDeviceInterfaceProvider* lookup)
{
    if (options != nullptr)
        options->setMixerParameterInterfaceProvider (lookup);
}

void OSDComponent::setActiveSerialNumber (const juce::String& serial)
{
    if (options != nullptr)
        options->setActiveSerialNumber (serial);
}

// With no listener set the choice is dropped. The listener is a plain pointer that its owner must
// clear before the renderer goes.
void OSDComponent::setNewTheme (lumavoThemes const& theme)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (listener != nullptr)
        listener->OSDThemeChanged (theme);
}

void OSDComponent::paint (juce::Graphics& g)
{
    // For a 1040 x 780 page the unit is 30.5 and u is 30: the title bars start at 0 and 481, and
    // the second pass paints over the lower part of the first.
    const auto u = (int) getSizeUnit();
    for (const auto y : { 0, 16 * u + 1 })
    {
        g.setColour (juce::Colour (0xff1e1d1f));
        g.fillRect (0, y, getWidth(), u);
        g.setColour (juce::Colour (0xff272629));
        g.fillRect (0, y + u, getWidth(), getHeight() - u);
        g.setColour (juce::Colour (0xff0e0e11));
        g.fillRect (0, y + u, getWidth(), 1);
    }
}

void OSDComponent::resized()
{
    if (titleLabel == nullptr)
        return;
    const auto unit = getSizeUnit();
    const auto u = (int) unit;
    titleLabel->setBounds (0, 0, getWidth(), u);
    sectionLabel->setBounds (0, 16 * u, getWidth(), u);
    if (lookAndFeel != nullptr && lookAndFeel->extraBoldFont != nullptr)
        for (auto& label : { titleLabel, sectionLabel })
            label->setFont (lookAndFeel->extraBoldFont->withHeight (unit / 2.0f));
    const auto position = viewport.getViewPosition();
    viewport.setBounds (0, u, getWidth(), 15 * u);
    // Three rows of thumbnails under their captions.
    const auto k = 10 * u, l = (int) ((float) k / 800.0f * 480.0f), m = k / 8;
    // With u = 30, k is 300, l 180 and m 37, so the height is 3 * 217 + 38 = 689 inside a viewport
    // 450 high, which therefore scrolls.
    picker->setSize (getWidth() - viewport.getScrollBarThickness(), 3 * (l + m) + (int) (unit * 1.25f + 0.5f));
    // Puts back the scroll position read before the viewport and picker were resized.
    viewport.setViewPosition (position);
    options->setBounds (0, 17 * u, getWidth(), getHeight() - 17 * u);
}
