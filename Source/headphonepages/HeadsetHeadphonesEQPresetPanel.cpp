/*
 * Fills a combo box with the built-in presets and connects it with the device in both directions.
 * A pick goes through comboBoxChanged to the listener, and nothing is written to the device here;
 * updatePresetsComboBox reads the device's bands and shows the first preset that equals them. That
 * second path sends no notification, so showing a preset does not apply it again.
 */
#include "headphonepages/HeadsetHeadphonesEQPresetPanel.h"

#include "headphonepages/HeadphonePanelKit.h"

#include <vector>

using namespace olvex::headphonepages;

HeadsetHeadphonesEQPresetPanel::HeadsetHeadphonesEQPresetPanel (std::shared_ptr<HeadsetParameterInterface>& d,
                                                                CustomLookAndFeel* lookAndFeel, Listener* l)
    : listener (l), device (d)
{
    caption = makeCentredCaption ("presetsLabel", "Presets", lookAndFeel, 18.0f);
    addAndMakeVisible (*caption);

    addBuiltInHeadphoneEQPresets (presets, device.get());

    comboBox = std::make_unique<juce::ComboBox> ("presetsComboBox");
    // Ids start at 1 because JUCE keeps 0 for no selection: presets[0] has id 1, and
    // comboBoxChanged takes the 1 off again.
    for (int i = 0; i < presets.size(); ++i)
        comboBox->addItem (presets[i]->name, i + 1);
    comboBox->setColour (juce::ComboBox::backgroundColourId, colours::frame);
    comboBox->setColour (juce::ComboBox::textColourId, colours::caption);
    comboBox->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    comboBox->onChange = [this] { comboBoxChanged(); };
    comboBox->setLookAndFeel (lookAndFeel);
    addAndMakeVisible (*comboBox);
}

HeadsetHeadphonesEQPresetPanel::~HeadsetHeadphonesEQPresetPanel()
{
    comboBox->setLookAndFeel (nullptr);
    caption->setLookAndFeel (nullptr);
}

void HeadsetHeadphonesEQPresetPanel::comboBoxChanged()
{
    comboBox->setTooltip (comboBox->getText());
    const auto id = comboBox->getSelectedId();
    if (id >= 1 && id <= presets.size() && listener != nullptr)
        listener->presetChanged (*presets[id - 1]);
}

// Looks for the preset's bands in the free slots, in order. With slots 0 and 1 managed, a
// three-band preset is looked for in 2, 3 and 4, and 5 to 8 must be off. The listener is used
// unchecked, so the caller makes sure it is not null.
bool HeadsetHeadphonesEQPresetPanel::matches (HeadsetParameterInterface& d, const HeadsetHeadphoneEQPreset& preset) const
{
    std::vector<int> freeSlots;
    for (int slot = 0; slot < numSlots; ++slot)
        if (! listener->isManagedSlot (slot))
            freeSlots.push_back (slot);

    const auto id = [] (int side, int slot, HeadsetEqField field) { return headphoneEqId (side, slot, field); };
    const auto holds = [&] (int side, int slot, const HeadsetHeadphoneEQPresetBand& b) {
        // Values are compared exactly, with no tolerance; a disabled band fails at once.
        return d.getParameterU (id (side, slot, HeadsetEqField::Enable)) == 1
               && d.getParameterU (id (side, slot, HeadsetEqField::Type)) == (unsigned) b.type
               && d.getParameterF (id (side, slot, HeadsetEqField::Frequency)) == b.frequency
               && d.getParameterF (id (side, slot, HeadsetEqField::Gain)) == b.gain
               && d.getParameterF (id (side, slot, HeadsetEqField::Q)) == b.Q;
    };

    size_t k = 0;
    for (; k < (size_t) preset.bands.size(); ++k)
    {
        if (k >= freeSlots.size())
            return false;
        const auto& band = *preset.bands[(int) k];
        if (! holds (0, freeSlots[k], band) || ! holds (1, freeSlots[k], band))
            return false;
    }

    // The rest of the free slots must be off; only the left ear is looked at.
    for (; k < freeSlots.size(); ++k)
        if (d.getParameterU (id (0, freeSlots[k], HeadsetEqField::Enable)) != 0)
            return false;
    return true;
}

void HeadsetHeadphonesEQPresetPanel::updatePresetsComboBox()
{
    juce::String shown ("Select EQ Preset");
    // The copied shared_ptr keeps the device alive while it is read.
    if (const auto d = device; d != nullptr && listener != nullptr)
        for (auto* preset : presets)
            if (matches (*d, *preset))
            {
                shown = preset->name;
                break;
            }
    // setText also selects the item with that text. The fallback text is no item and leaves id 0,
    // so any pick then counts as a change.
    comboBox->setText (shown, juce::dontSendNotification);
    // The panel is narrower than most names: the whole name is in the tooltip.
    comboBox->setTooltip (shown);
}

void HeadsetHeadphonesEQPresetPanel::paint (juce::Graphics& g)
{
    if (drawBackground)
        paintPanelFrame (g, getLocalBounds());
}

void HeadsetHeadphonesEQPresetPanel::resized()
{
    // At 200 by 100 the caption covers y 3 to 18, 82 remain, and the box sits at y 49, 175 wide
    // and 20 high.
    const auto w = getWidth(), h = getHeight();
    const auto t = juce::jmin (h, 3);
    const auto c = juce::jmin (h - t, 15);
    caption->setBounds (0, t, w, c);
    const auto r = h - t - c;
    const auto o = juce::jmin (r, (r - 20) / 2);
    comboBox->setBounds (10, t + c + o, juce::jmax (w - juce::jmin (w, 15) - 10, 0), juce::jmin (r - o, 20));
}
