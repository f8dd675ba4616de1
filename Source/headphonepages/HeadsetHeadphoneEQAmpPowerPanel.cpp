/*
 * Shows a device value as one of four radio buttons and writes the value back when the user picks
 * another. The display order differs from the value order, so two tables that are each other's
 * inverse translate between them and must be changed together. Clicks go through choiceClicked()
 * to the device; syncFromDevice() goes the other way without notifying, so loading a value never
 * causes a write.
 */
#include "headphonepages/HeadsetHeadphoneEQAmpPowerPanel.h"

#include "headphonepages/HeadphonePanelKit.h"

using namespace olvex::headphonepages;

namespace
{
const char* const choiceTexts[] = { "In-Ear Monitors", "Line Level", "Normal Power", "High Impedance" };
const juce::Colour ring (0xff89878d);
} // namespace

void AmpPowerRadioButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Centres the 11 px ring: a height of 24 gives y 6.5. The 5 px dot is inset by 3 on both axes,
    // so the two share a centre.
    const auto y = (float) (getHeight() - 11) * 0.5f;
    g.setColour (ring);
    g.drawEllipse (2.0f, y, 11.0f, 11.0f, 1.2f);

    if (getToggleState())
    {
        g.setColour (colours::accent);
        g.fillEllipse (5.0f, y + 3.0f, 5.0f, 5.0f);
    }

    g.setColour (colours::caption);
    g.setFont (font);
    g.drawFittedText (getButtonText(), 20, 0, juce::jmax (getWidth() - 22, 0), getHeight(),
                      juce::Justification::centredLeft, 1, 0.0f);
}

HeadsetHeadphoneEQAmpPowerPanel::HeadsetHeadphoneEQAmpPowerPanel (std::shared_ptr<HeadsetParameterInterface>& d,
                                                                  CustomLookAndFeel* lookAndFeel)
    : device (d)
{
    caption = makeCentredCaption ("ampPowerLabel", "Amp Power", lookAndFeel, 18.0f);
    addAndMakeVisible (*caption);

    for (int i = 0; i < numChoices; ++i)
    {
        auto button = std::make_unique<AmpPowerRadioButton> (choiceTexts[i]);
        button->font = boldFont (lookAndFeel, 13.0f);
        button->setRadioGroupId (radioGroup);
        button->setClickingTogglesState (true);
        button->setTooltip (choiceTexts[i]); // whole where a narrow panel shortens it
        // The index is captured by value, since the loop variable is gone by the time of a click.
        button->onClick = [this, i] { choiceClicked (i); };
        addAndMakeVisible (*button);
        choices[(size_t) i] = std::move (button);
    }
}

HeadsetHeadphoneEQAmpPowerPanel::~HeadsetHeadphoneEQAmpPowerPanel()
{
    for (auto& c : choices)
        c->setLookAndFeel (nullptr);
    caption->setLookAndFeel (nullptr);
}

void HeadsetHeadphoneEQAmpPowerPanel::choiceClicked (int index)
{
    // Switching the group also clicks the choice it turned off: that one writes nothing.
    if (const auto d = device; d != nullptr && choices[(size_t) index]->getToggleState())
        d->setParameterU (HeadsetAudioParameters::HeadphoneAmpPower, valueOfChoice[(size_t) index]);
}

void HeadsetHeadphoneEQAmpPowerPanel::syncFromDevice()
{
    // The copy holds the headset for the length of the call, even if the slot is changed
    // meanwhile.
    const auto d = device;
    if (d == nullptr)
        return;
    // The cap keeps the table index in range: a device value of 7 becomes 3 and selects choice 0,
    // and clicking choice 0 writes 3 again.
    const auto value = juce::jmin (d->getParameterU (HeadsetAudioParameters::HeadphoneAmpPower), 3u);
    choices[(size_t) choiceOfValue[value]]->setToggleState (true, juce::dontSendNotification);
}

void HeadsetHeadphoneEQAmpPowerPanel::paint (juce::Graphics& g)
{
    paintPanelFrame (g, getLocalBounds());
}

void HeadsetHeadphoneEQAmpPowerPanel::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (3);
    caption->setBounds (area.removeFromTop (15).withX (0));
    area.removeFromTop (4);
    area.removeFromBottom (2);
    // Whole pixels only: a height of 110 leaves 86 for the rows, 21 each, with 2 px spare at the
    // bottom.
    const auto rowHeight = area.getHeight() / numChoices;
    for (auto& c : choices)
        c->setBounds (area.removeFromTop (rowHeight).withX (6).withWidth (juce::jmax (getWidth() - 6, 0)));
}
