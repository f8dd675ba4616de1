/*
 * Shows a percentage knob under a caption and passes its changes to the listener on a tenfold
 * smaller scale. The panel registers with the knob on construction and unregisters before the knob
 * is destroyed.
 */
#include "headphonepages/SubwooferPanel.h"

#include "headphonepages/HeadphonePanelKit.h"

using namespace olvex::headphonepages;

SubwooferPanel::SubwooferPanel (CustomLookAndFeel* lookAndFeel, Listener* l) : listener (l)
{
    knob = std::make_unique<OlvexPot> (0.0, 100.0, 10.0);
    knob->setTextFormat ("%.0f%%");
    knob->getValueLabel().setFont (boldFont (lookAndFeel, 18.0f));
    knob->getValueLabel().setColour (juce::Label::textColourId, colours::accent);
    knob->addListener (this);
    addAndMakeVisible (*knob);

    caption = makeCentredCaption ("SubwooferLabel", "Subwoofer", lookAndFeel, 18.0f);
    addAndMakeVisible (*caption);
}

SubwooferPanel::~SubwooferPanel()
{
    knob->removeListener (this);
    caption->setLookAndFeel (nullptr);
}

void SubwooferPanel::olvexPotValueChanged (OlvexPot* changed)
{
    // The knob shows percent while the listener expects 0 to 10, so 30 % is reported as 3.
    if (listener != nullptr && changed == knob.get())
        listener->subWooferAmountChanged ((float) changed->getValue() / 10.0f);
}

void SubwooferPanel::paint (juce::Graphics& g)
{
    paintPanelFrame (g, getLocalBounds());
}

void SubwooferPanel::resized()
{
    // A height of 100 gives a 3 pixel top strip, a 15 pixel caption and the knob at y = 34,
    // centred in the rest.
    const auto w = getWidth(), h = getHeight();
    const auto t = juce::jmin (h, 3);
    const auto c = juce::jmin (h - t, 15);
    caption->setBounds (0, t, w, c);
    knob->setBounds ((w - 50) / 2, t + c + (h - t - c - 50) / 2, 50, 50);
}
