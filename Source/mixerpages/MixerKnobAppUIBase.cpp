/*
 * Builds one mixer strip, with a name label, a fader and a colour bar, around a shared faderData
 * record. The constructor only stores its arguments; initializeComponents creates the children and
 * has to run before renaming or updateScreen. The record is the common state: the children start
 * from it, renames write back to it, and the screen updates copy its mute and level to the device
 * knob when there is one. Font, timing and layout calls tolerate children that do not exist yet.
 */
#include "MixerKnobAppUIBase.h"

#include "MixDeviceUIInterfaces.h"
#include "ui/CustomLookAndFeel.h"

#include <array>

namespace
{
/** By knob type; types beyond the table have none. */
constexpr std::array<const char*, 17> defaultNames {
    "", "Mic", "Listening Device", "Chat", "Music", "Game", "Browser", "System", "Aux 1", "Aux 2",
    "Hardware", "Hardware", "OLVEX Mic", "Link In", "Link 2 In", "Link 3 In", "Link 4 In"
};

/** Knob types whose fader meters the input whatever the personal mute: Mic, the two Hardware
    inputs and the OLVEX Mic. */
bool meterIgnoresMuteFor (olvexMixerKnobTypes type)
{
    // These numbers are positions in defaultNames, so reordering that table means changing them
    // too.
    const int t = (int) type;
    return t == 1 || t == 10 || t == 11 || t == 12;
}
} // namespace

// The record must not be null. Members initialise in declaration order, so knobName has to be
// declared before fader, or the name would be read from a record already moved away.
MixerKnobAppUIBase::MixerKnobAppUIBase (std::shared_ptr<faderData> record, CustomLookAndFeel* look, HardwareType type,
                                        ITitleSourceColourPaneChangeListener* pane, IListeningDeviceUI* listening)
    : hardwareType (type), knobName (record->mixerName), fader (std::move (record)), lookAndFeel (look), titlePane (pane),
      listeningDeviceUI (listening)
{
    setLookAndFeel (lookAndFeel);
}

MixerKnobAppUIBase::~MixerKnobAppUIBase()
{
    // JUCE expects no component to still use a look-and-feel when that object is destroyed, so the
    // strip detaches first.
    setLookAndFeel (nullptr);
}

juce::String MixerKnobAppUIBase::defaultKnobName (olvexMixerKnobTypes type)
{
    // A negative type becomes a huge size_t and fails the range check just as 17 does; type 8
    // gives "Aux 1".
    const auto t = (size_t) (int) type;
    return t < defaultNames.size() ? juce::String (defaultNames[t]) : juce::String();
}

void MixerKnobAppUIBase::initializeComponents()
{
    nameLabel = std::make_unique<juce::Label> (knobName, knobName);
    nameLabel->setTitle (knobName);
    // Editing starts on a double click, not a single one, and losing focus keeps the typed text.
    nameLabel->setEditable (false, true, false);
    nameLabel->setLookAndFeel (lookAndFeel);
    nameLabel->setJustificationType (juce::Justification::centred);
    // A scale of 1 stops JUCE squeezing long names; they are cut with an ellipsis instead.
    nameLabel->setMinimumHorizontalScale (1.0f);
    const juce::Colour text { 0xffe4e0eb };
    nameLabel->setColour (juce::Label::textColourId, text);
    nameLabel->setColour (juce::Label::textWhenEditingColourId, text);
    nameLabel->setColour (juce::CaretComponent::caretColourId, text);
    nameLabel->setColour (juce::TextEditor::highlightedTextColourId, text);
    nameLabel->setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff2e2d31));
    addAndMakeVisible (*nameLabel);
    updateOriginalNameTooltip();

    mainSlider = std::make_unique<MixerSlider> (mixerRecordingDevice::PersonalMix, lookAndFeel, this, knobName, hardwareType);
    mainSlider->setValue (fader->mixerHPLevel);
    mainSlider->setMuteToggleState (fader->mixerHPMute);
    mainSlider->setMeterIgnoresMute (meterIgnoresMuteFor (fader->tolvanKnobType));
    mainSlider->setActiveFader (true);
    addAndMakeVisible (*mainSlider);

    colourBar = std::make_shared<MixerColourBarComponent> (titlePane, this, fader);
    addAndMakeVisible (*colourBar);
}

void MixerKnobAppUIBase::updateOriginalNameTooltip()
{
    const auto original = defaultKnobName (fader->tolvanKnobType);
    // A type 1 strip renamed "Voice" shows "Mic" as its tooltip. The last branch clears the
    // tooltip, so an old one does not survive a return to the default name.
    if (original.isNotEmpty() && original != fader->mixerName)
        nameLabel->setTooltip (original);
    else if (fader->tolvanKnobType == (olvexMixerKnobTypes) 2)
        nameLabel->setTooltip (TRANS ("Listening Device Output Level"));
    else
        nameLabel->setTooltip ({});
}

bool MixerKnobAppUIBase::renameFromLabel (const juce::String& text)
{
    auto name = text.trim();
    // Blank text restores the default, such as "Game" for type 5. Type 0 has no default, so the
    // label goes back to the recorded name and the result is false.
    if (name.isEmpty())
        name = defaultKnobName (fader->tolvanKnobType);
    if (name.isEmpty())
    {
        nameLabel->setText (fader->mixerName, juce::dontSendNotification);
        return false;
    }
    fader->mixerName = name;
    nameLabel->setText (name, juce::dontSendNotification);
    updateOriginalNameTooltip();
    return true;
}

void MixerKnobAppUIBase::setLabelFontSizes()
{
    if (nameLabel == nullptr)
        return;
    const float height = 1.2f * unit();
    const auto font = lookAndFeel != nullptr && lookAndFeel->boldFont != nullptr ? lookAndFeel->boldFont->withHeight (height)
                                                                                 : juce::Font (height, juce::Font::bold);
    if (nameLabel->getFont() != font)
        nameLabel->setFont (font);
}

void MixerKnobAppUIBase::mixerCentralTimingTick()
{
    if (mainSlider != nullptr)
        mainSlider->updatePeak();
}

void MixerKnobAppUIBase::updateScreenMute()
{
    if (screenKnob != nullptr)
        screenKnob->setMute (fader->mixerHPMute);
}

void MixerKnobAppUIBase::updateScreenVolume()
{
    // The level follows whichever fader is active, while the mute always comes from the personal
    // mix. mainSlider must exist once a screenKnob is attached.
    if (screenKnob != nullptr)
        screenKnob->setVolumeLevel (mainSlider->isActive() ? fader->mixerHPLevel : fader->mixerBroadcastLevel);
}

void MixerKnobAppUIBase::updateScreen()
{
    updateScreenMute();
    updateScreenVolume();
    if (auto* pane = colourBar->getTitleSourceColourPaneListener())
        pane->setMainColourHighlight (colourBar->getColour());
}

void MixerKnobAppUIBase::paint (juce::Graphics& g)
{
    const float u = unit();
    g.fillAll (juce::Colour (0xff2e2d31));
    g.setColour (juce::Colour (0xff272629));
    // Adding 0.5 rounds to the nearest pixel: a unit of 10.4 gives 21.3, so the strip is 21 high.
    g.fillRect (0, 0, getWidth(), (int) (2.0f * u + 0.5f));
    g.setColour (juce::Colour (0xff0e0e11));
    g.drawRect (getLocalBounds(), 1);
}

void MixerKnobAppUIBase::resized()
{
    const float u = unit();
    if (nameLabel != nullptr)
        nameLabel->setBounds (0, (int) (0.5f * u), std::min (getWidth(), (int) (8.5f * u)), (int) u); // u is rounded up: stay in the strip
    // Fills the lowest sixth of the title strip: with a unit of 12 the strip is 24 high and the
    // bar runs from 20 to 24. The one-pixel inset keeps the side borders from paint visible.
    if (colourBar != nullptr)
        colourBar->setBounds (1, (int) (2.0f * u / 6.0f * 5.0f), getWidth() - 2, (int) (2.0f * u / 6.0f));
}
