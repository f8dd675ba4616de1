#pragma once

#include "headphonepages/HeadsetHeadphoneEQPreset.h"
#include "headset/HeadsetParameterInterface.h"

#include <JuceHeader.h>
#include <memory>

class CustomLookAndFeel;

/** The built-in headphone EQ presets in a combo box: a choice goes to the listener (the editor
    applies it), and updatePresetsComboBox names the preset the device's bands equal, if any.
    Message thread. */
class HeadsetHeadphonesEQPresetPanel : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetChanged (const HeadsetHeadphoneEQPreset& preset) = 0;
        /** Whether slot 0..8 is held by hearing personalisation (and so is not compared). */
        virtual bool isManagedSlot (int slot) const = 0;
    };

    static constexpr int numSlots = 9;

    /** device is the owner's variable, read at every use (empty: no device). */
    HeadsetHeadphonesEQPresetPanel (std::shared_ptr<HeadsetParameterInterface>& device, CustomLookAndFeel* lookAndFeel,
                                    Listener* listener);
    ~HeadsetHeadphonesEQPresetPanel() override;

    /** Shows the name of the first preset whose bands both ears hold in the free slots (the
        free slots after it disabled on the left), else "Select EQ Preset". */
    void updatePresetsComboBox();

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::OwnedArray<HeadsetHeadphoneEQPreset>& getPresets() const { return presets; }
    juce::ComboBox& getComboBox() { return *comboBox; }
    juce::Label& getCaption() { return *caption; }

    /** The panel paints its own rounded frame; an owner that frames it switches this off. */
    bool drawBackground = true;

private:
    bool matches (HeadsetParameterInterface& d, const HeadsetHeadphoneEQPreset& preset) const;
    void comboBoxChanged();

    std::unique_ptr<juce::Label> caption;
    std::unique_ptr<juce::ComboBox> comboBox;
    juce::OwnedArray<HeadsetHeadphoneEQPreset> presets;
    Listener* listener;
    std::shared_ptr<HeadsetParameterInterface>& device;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetHeadphonesEQPresetPanel)
};
