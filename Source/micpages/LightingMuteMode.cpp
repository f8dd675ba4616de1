/*
 * Ties a radio list and a colour picker to the device: each callback looks into the slot when it
 * runs and writes one parameter. paint() draws its captions in the rectangles that resized() last
 * computed.
 */
#include "micpages/LightingMuteMode.h"

#include "micpages/LightingKit.h"

using namespace olvex::micpages::lighting;

LightingMuteMode::LightingMuteMode (std::shared_ptr<MicParameterInterface>& deviceSlot) : slot (deviceSlot)
{
    // The list index is itself the word written, so the order of the options matters: the third
    // one writes 2.
    options.onSelectionChanged = [this] {
        if (auto* device = slot.get())
            device->setParameterU (P::MuteMode, (unsigned) options.getSelectedIndex());
    };
    picker.onColourChanged = [this] {
        if (auto* device = slot.get())
            device->setParameterU (P::MuteColour, toDeviceColour (picker.getCurrentColour()));
    };
    addAndMakeVisible (options);
    addAndMakeVisible (picker);
}

LightingMuteMode::~LightingMuteMode() = default;

void LightingMuteMode::paint (juce::Graphics& g)
{
    g.fillAll (sectionBackground);
    drawTitle (g, getLookAndFeel(), "When Muted", titleArea);
    drawTitle (g, getLookAndFeel(), "Colour", colourLabelArea);
}

void LightingMuteMode::resized()
{
    // The list's three 25 px rows take 75 px, which puts the colour caption at y 115.
    auto area = layTitleAndOptions (*this, titleArea, options, options.getTotalHeight());
    colourLabelArea = atMost (takeTop (area, 20), getWidth() - 20);
    picker.setBounds (atMost (takeTop (area, 45), 300));
}
