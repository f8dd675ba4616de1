/*
 * Turns a three-way option list and a brightness slider into parameter writes on the device in the
 * slot. A selection or slider move writes its own row at once, and a drag turns the preview row on
 * at its start and off at its end. The slot is read in each callback, so with no device the
 * controls still move and nothing is written.
 */
#include "micpages/LightingSuspendMode.h"

#include "micpages/LightingKit.h"

using namespace olvex::micpages::lighting;

// Keeps a reference to the caller's slot, not a copy, so the slot must outlive this component.
LightingSuspendMode::LightingSuspendMode (std::shared_ptr<MicParameterInterface>& deviceSlot) : slot (deviceSlot)
{
    options.onSelectionChanged = [this] {
        if (auto* device = slot.get())
            device->setParameterU (P::SuspendMode, (unsigned) options.getSelectedIndex());
    };
    addAndMakeVisible (options);

    brightness.setSliderStyle (juce::Slider::LinearHorizontal);
    brightness.setRange (0.0, 100.0, 1.0);
    brightness.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    brightness.setPopupDisplayEnabled (true, true, this, 2000);
    brightness.setSliderSnapsToMousePosition (false);
    brightness.addListener (this);
    addAndMakeVisible (brightness);
}

LightingSuspendMode::~LightingSuspendMode()
{
    brightness.removeListener (this);
}

void LightingSuspendMode::sliderValueChanged (juce::Slider* slider)
{
    // The range steps by 1.0 from 0 to 100, so the casts lose no fraction and the value is not
    // negative.
    if (auto* device = slot.get(); device != nullptr && slider == &brightness)
        device->setParameterU (P::SuspendBrightness, (unsigned) (int) brightness.getValue());
}

void LightingSuspendMode::sliderDragStarted (juce::Slider*)
{
    if (auto* device = slot.get())
        device->setParameterU (P::SuspendBrightnessPreview, 1);
}

void LightingSuspendMode::sliderDragEnded (juce::Slider*)
{
    // The device may have gone while the drag ran.
    if (auto* device = slot.get())
        device->setParameterU (P::SuspendBrightnessPreview, 0);
}

void LightingSuspendMode::paint (juce::Graphics& g)
{
    g.fillAll (sectionBackground);
    drawTitle (g, getLookAndFeel(), "When USB Is Suspended", titleArea);
}

void LightingSuspendMode::resized()
{
    auto area = layTitleAndOptions (*this, titleArea, options, options.getTotalHeight());
    // Indented 20 px from the list.
    brightness.setBounds (atMost (takeTop (area, 20).withTrimmedLeft (20), 300));
}
