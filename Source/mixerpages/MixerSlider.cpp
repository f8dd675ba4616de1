/*
 * Runs one fader strip: a drag handle, a mute toggle or an A/B device selector, and a two-channel
 * level meter. A drag comes in through mixerSliderValueChanged(), which limits the value, passes
 * it to the polling thread and tells the listener. For the meter, the thread supplies peaks,
 * updatePeak() smooths them on the message thread, and meterStateFor() turns them into segment
 * numbers that decide whether a repaint is needed. paintMeters() derives the same numbers again
 * when drawing. Mute state and fader value feed the meter through getPostFaderGain().
 */
#include "MixerSlider.h"

#include "MixerPageIcons.h"
#include "MixerSliderScale.h"
#include "ui/CustomLookAndFeel.h"

#include "FaderMeterScale.h"
#include "MixDeviceUIInterfaces.h"

namespace
{
const juce::Colour outlineColour { 0xff0e0e11 };
const juce::Colour mutedRed { 0xffdb363d };
const juce::Colour greyIcon { 0xff7b797f };
const juce::Colour toggleFill { 0xff1e1d1f };

/** One of the six toggle images, recoloured from the black artwork. */
std::unique_ptr<juce::Drawable> recoloured (std::unique_ptr<juce::Drawable> icon, juce::Colour colour)
{
    // Only colours exactly equal to black are replaced, so the icon passed in has to be drawn in
    // black.
    icon->replaceColour (juce::Colours::black, colour);
    return icon;
}

std::unique_ptr<juce::DrawableButton> makeMuteToggle (const juce::String& name, std::unique_ptr<juce::Drawable> (*icon) (bool),
                                                      const juce::String& tooltip, CustomLookAndFeel* look, juce::Button::Listener* listener)
{
    auto button = std::make_unique<juce::DrawableButton> (name, juce::DrawableButton::ImageOnButtonBackground);
    // The icon function is called once per image because recolouring changes the drawable itself.
    // The three can be locals, since setImages() makes its own copies.
    const auto normal = recoloured (icon (false), greyIcon);
    const auto hover = recoloured (icon (false), juce::Colour (0xff3a383d));
    const auto on = recoloured (icon (true), mutedRed);
    button->setImages (normal.get(), hover.get(), nullptr, nullptr, on.get());
    button->setTooltip (TRANS (tooltip));
    // Both backgrounds are the same, so the muted state shows only in the icon.
    button->setColour (juce::DrawableButton::backgroundColourId, toggleFill);
    button->setColour (juce::DrawableButton::backgroundOnColourId, toggleFill);
    button->setLookAndFeel (look);
    button->setToggleState (false, juce::dontSendNotification);
    // The button flips its own state before the click is reported, so buttonClicked() reads the
    // new state.
    button->setClickingTogglesState (true);
    button->addListener (listener);
    return button;
}
} // namespace

MixerSlider::MixerSlider (mixerRecordingDevice output, CustomLookAndFeel* look, Listener* l, const juce::String& name, HardwareType type)
    : listener (l), mixerOutput (output), peakMeterPollThread (name), hardwareType (type)
{
    setName (name);
    dragControl.addListener (this);
    addAndMakeVisible (dragControl);

    // Both toggles are built whatever the output is, so other methods can use them without a null
    // check. At most one is shown; an output that is neither personal nor audience mix shows none.
    audienceMuteButton = makeMuteToggle ("broadcastMixToggleButton", &olvex::icons::audienceMix, "Toggle audience mix mute state", look, this);
    personalMuteButton = makeMuteToggle ("headphonesMixToggleButton", &olvex::icons::personalMix, "Toggle personal mix mute state", look, this);
    addChildComponent (*audienceMuteButton);
    addChildComponent (*personalMuteButton);
    personalMuteButton->setVisible (output == mixerRecordingDevice::PersonalMix);
    audienceMuteButton->setVisible (output == mixerRecordingDevice::AudienceMix);

    monitorDeviceSelectButton.setName ("monitorDeviceSelectButton");
    // Children are painted over their parent, so the button is made transparent to let the
    // selector drawn by paintSelector() show through.
    for (int id : { (int) juce::TextButton::buttonColourId, (int) juce::TextButton::buttonOnColourId, (int) juce::ComboBox::outlineColourId })
        monitorDeviceSelectButton.setColour (id, juce::Colours::transparentBlack);
    monitorDeviceSelectButton.setClickingTogglesState (false);
    monitorDeviceSelectButton.addListener (this);
    addChildComponent (monitorDeviceSelectButton);

    peakMeterPollThread.startThread (juce::Thread::Priority::normal);
}

MixerSlider::~MixerSlider()
{
    // Polling is stopped first, with up to a second to finish, so the thread is not left running
    // while the members are destroyed.
    peakMeterPollThread.stopThread (1000);
    audienceMuteButton->setLookAndFeel (nullptr);
    personalMuteButton->setLookAndFeel (nullptr);
}

//==============================================================================
void MixerSlider::setValue (float value)
{
    // Unlike mixerSliderValueChanged(), this applies no limit and makes no listener call of its
    // own. The thread's copy of the value has to be kept in step with the handle.
    dragControl.setValue (value);
    peakMeterPollThread.volumeScale = value;
    placeHandle();
}

void MixerSlider::placeHandle()
{
    // Uses the handle's current height, so resized() must give it a size before calling this.
    dragControl.setBounds (olvex::fader::handleBounds (getWidth(), getHeight(), dragControl.getValue(), dragControl.getHeight()));
}

void MixerSlider::setMuteToggleState (bool muted)
{
    // No notification is sent, so a state set from code does not come back through
    // buttonClicked(). An output without a toggle ignores the call.
    if (auto* toggle = visibleMuteToggle())
        toggle->setToggleState (muted, juce::dontSendNotification);
}

bool MixerSlider::getMuteToggleState() const
{
    if (mixerOutput == mixerRecordingDevice::PersonalMix)
        return personalMuteButton->getToggleState();
    if (mixerOutput == mixerRecordingDevice::AudienceMix)
        return audienceMuteButton->getToggleState();
    return false;
}

// Chooses by output and not by actual visibility: in selector mode it can still return a hidden
// toggle. Callers that care test monitorSelectorMode first, as paint() does.
juce::DrawableButton* MixerSlider::visibleMuteToggle() const
{
    if (mixerOutput == mixerRecordingDevice::PersonalMix)
        return personalMuteButton.get();
    if (mixerOutput == mixerRecordingDevice::AudienceMix)
        return audienceMuteButton.get();
    return nullptr;
}

void MixerSlider::setMeterIgnoresMute (bool ignores)
{
    if (ignores == meterIgnoresMute)
        return;
    meterIgnoresMute = ignores;
    repaint();
}

void MixerSlider::setActiveFader (bool active)
{
    if (active == isActiveFader)
        return;
    isActiveFader = active;
    repaint();
}

void MixerSlider::setMeterColours (juce::Colour meter, juce::Colour top, juce::Colour monitor)
{
    meterColour = meter;
    meterTopColour = top;
    monitorColour = monitor;
    repaint();
}

void MixerSlider::setMonitorDeviceState (bool selected, bool assigned, bool muted)
{
    monitorDeviceSelected = selected;
    monitorDeviceAssigned = assigned;
    monitorDeviceMuted = muted;
    repaint();
}

void MixerSlider::setMonitorDeviceMuted (bool muted)
{
    if (muted == monitorDeviceMuted)
        return;
    monitorDeviceMuted = muted;
    repaint();
}

void MixerSlider::setMonitorSelectorMode (bool isDeviceA)
{
    monitorSelectorMode = true;
    isMonitorDeviceA = isDeviceA;
    // The text stays empty because paintSelector() draws the letter. The toggles are hidden below
    // because resized() gives them the same square as this button.
    monitorDeviceSelectButton.setButtonText ({});
    monitorDeviceSelectButton.setTooltip (TRANS (isDeviceA ? "Switch to Listening Device A" : "Switch to Listening Device B"));
    personalMuteButton->setVisible (false);
    audienceMuteButton->setVisible (false);
    monitorDeviceSelectButton.setVisible (true);
    resized();
    repaint();
}

//==============================================================================
float MixerSlider::getPostFaderGain() const
{
    if (! meterIgnoresMute)
    {
        // In selector mode the listening device's mute counts, otherwise the strip's own toggle.
        // Either one gives a gain of 0 unless the meter is set to ignore mute.
        if (monitorSelectorMode ? monitorDeviceMuted : getMuteToggleState())
            return 0.0f;
    }
    const float v = dragControl.getValue();
    // Without a gain function the fader value itself is the gain, so 0.5 gives 0.5.
    return postFaderGainFunction ? postFaderGainFunction (v) : v;
}

MixerSlider::MeterState MixerSlider::meterStateFor (const std::array<float, 2>& peaks) const
{
    const float gain = getPostFaderGain();
    const float v = dragControl.getValue();
    MeterState state {};
    for (size_t c = 0; c < 2; ++c)
    {
        // Entries 0 and 1 hold the pre-fader levels of the two channels, entries 2 and 3 their
        // post-fader segments. Peaks run on a scale of 100: 50 becomes 0.5, and anything above 100
        // counts as 1.
        state[c] = olvex::faderMeter::preFaderLevel (peaks[c]);
        state[c + 2] = olvex::fader::postSegment (olvex::faderMeter::postFaderLevel (juce::jlimit (0.0f, 1.0f, peaks[c] / 100.0f), v, gain));
    }
    return state;
}

// One meter step. It wakes the polling thread but does not wait for it, so the peaks read next may
// still come from an earlier poll.
void MixerSlider::updatePeak()
{
    JUCE_ASSERT_MESSAGE_THREAD
    peakMeterPollThread.notify();
    displayedPeaks[0] = olvex::faderMeter::smooth (displayedPeaks[0], peakMeterPollThread.leftPeak.load());
    displayedPeaks[1] = olvex::faderMeter::smooth (displayedPeaks[1], peakMeterPollThread.rightPeak.load());

    if (peakMeterListener != nullptr && isActiveFader)
    {
        // Dividing by 200 averages the channels and brings them to 0..1: peaks of 60 and 40 give
        // 0.5.
        const float n = juce::jlimit (0.0f, 1.0f, (displayedPeaks[0] + displayedPeaks[1]) / 200.0f);
        peakMeterListener->updateMeterLevel (olvex::faderMeter::postFaderLevel (n, dragControl.getValue(), getPostFaderGain()));
    }

    // Smoothing can change the peaks without moving a segment, and comparing segment numbers
    // avoids a repaint then. A changed mute or fader value also alters the state, so the meter
    // follows on the next step.
    const auto state = meterStateFor (displayedPeaks);
    if (state == lastMeterState)
        return;
    lastMeterState = state;
    repaint (olvex::fader::meterArea (getWidth(), getHeight()));
}

//==============================================================================
void MixerSlider::mixerSliderClicked()
{
    if (listener != nullptr)
        listener->sliderClicked (this);
}

void MixerSlider::mixerSliderValueChanged (float value)
{
    // The limited value is stored before the listener is called, so a listener that reads the
    // slider back sees the value it was given. An input of 1.2 is stored and reported as 1.0.
    const float v = juce::jlimit (0.0f, 1.0f, value);
    dragControl.setValue (v);
    peakMeterPollThread.volumeScale = v;
    if (listener != nullptr)
        listener->sliderValueChanged (v, this);
}

void MixerSlider::buttonClicked (juce::Button* button)
{
    if (listener == nullptr)
        return;
    // A selector click is passed on only for an assigned device that is not already selected;
    // other selector clicks do nothing.
    if (button == personalMuteButton.get())
        listener->personalMuteStateChange (button->getToggleState());
    else if (button == audienceMuteButton.get())
        listener->audienceMuteStateChange (button->getToggleState());
    else if (button == &monitorDeviceSelectButton && monitorDeviceAssigned && ! monitorDeviceSelected)
        listener->monitorDeviceSelectorClicked (isMonitorDeviceA);
}

void MixerSlider::mouseDown (const juce::MouseEvent& e)
{
    // A left press on the strip beside its child controls counts as a click on the slider.
    if (e.mods.isLeftButtonDown())
        mixerSliderClicked();
}

//==============================================================================
void MixerSlider::resized()
{
    const float d = olvex::fader::unit (getHeight());
    const int indent = juce::roundToInt (0.175f * d);
    const auto square = olvex::fader::controlBounds (getWidth(), getHeight());
    for (auto* toggle : { personalMuteButton.get(), audienceMuteButton.get() })
    {
        toggle->setEdgeIndent (indent);
        toggle->setBounds (square);
    }
    monitorDeviceSelectButton.setBounds (square);

    // Only the size is taken from this result. placeHandle() then works out the position with the
    // new height.
    const auto handle = olvex::fader::handleBounds (getWidth(), getHeight(), dragControl.getValue(), 0);
    dragControl.setSize (handle.getWidth(), handle.getHeight());
    placeHandle();
}

void MixerSlider::paint (juce::Graphics& g)
{
    // Pulled in by 1 so that the outline, 2 thick and centred on this edge, is not clipped by the
    // component's bounds.
    const auto frame = getLocalBounds().toFloat().reduced (1.0f);
    if (hardwareType == HardwareType::Mix || (int) hardwareType > 5)
        g.fillAll (juce::Colour (0xff2e2d31));
    else
    {
        g.fillAll (juce::Colour (0xff272629));
        if (! monitorSelectorMode && isActiveFader)
        {
            g.setColour (juce::Colour (0xff3a383d));
            g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
            // This colour is left set for the outline drawn after the branch, so an active fader
            // is framed in its meter colour.
            g.setColour (meterColour);
        }
        else
            g.setColour (outlineColour);
        g.drawRoundedRectangle (frame, 8.0f, 2.0f);
    }

    if (monitorSelectorMode)
        paintSelector (g);
    else if (auto* toggle = visibleMuteToggle())
    {
        const auto area = toggle->getBounds().toFloat();
        g.setColour (outlineColour);
        g.drawRoundedRectangle (area, std::min (area.getWidth(), area.getHeight()) / 4.0f, 2.0f);
    }
    paintMeters (g);
}

void MixerSlider::paintSelector (juce::Graphics& g)
{
    const auto area = monitorDeviceSelectButton.getBounds().toFloat();
    const float corner = std::min (area.getWidth(), area.getHeight()) / 4.0f;
    g.setColour (toggleFill);
    g.fillRoundedRectangle (area, corner);

    const auto state = monitorDeviceMuted ? mutedRed : monitorColour;
    // Both conditions are needed: a selected slot without a device keeps the dark outline and grey
    // letter, even when muted.
    const bool lit = monitorDeviceSelected && monitorDeviceAssigned;
    g.setColour (lit ? state : outlineColour);
    g.drawRoundedRectangle (area, corner, 2.0f);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (0.75f * area.getHeight(), juce::Font::bold), isMonitorDeviceA ? "A" : "B", 0.0f, 0.0f);
    const auto bounds = glyphs.getBoundingBox (0, -1, true);
    // The letter was laid out at the origin; moving it by the difference between the two centres
    // puts it in the middle of the button. A count of -1 covers all glyphs.
    glyphs.moveRangeOfGlyphs (0, -1, area.getCentreX() - bounds.getCentreX(), area.getCentreY() - bounds.getCentreY());
    g.setColour (lit ? state : greyIcon);
    glyphs.draw (g);
}

void MixerSlider::paintMeters (juce::Graphics& g)
{
    const auto [left, right] = olvex::fader::meterWells (getWidth(), getHeight());
    g.setColour (outlineColour);
    g.fillRect (left);
    g.fillRect (right);

    // Worked out afresh instead of taken from lastMeterState, so a repaint caused by a mute or
    // colour change uses the current gain.
    const auto state = meterStateFor (displayedPeaks);
    if (state[0] <= 0 && state[1] <= 0)
        return;
    const bool coloured = ! monitorSelectorMode || (monitorDeviceSelected && monitorDeviceAssigned);
    const juce::Rectangle<float> wells[] { left, right };
    for (size_t c = 0; c < 2; ++c)
    {
        // Two pre-fader steps make one segment: a level of 7 gives 3, which draws segments 0 to 3.
        // The limit keeps a full level on the last segment.
        const int last = std::min (state[c] / 2, olvex::fader::segmentCount - 1);
        for (int i = 0; i <= last; ++i)
        {
            juce::Colour colour = greyIcon;
            if (coloured)
                colour = i >= olvex::fader::firstTopSegment ? meterTopColour : (monitorSelectorMode ? monitorColour : meterColour);
            // Segments above the post-fader level are drawn at a quarter of their opacity. With a
            // pre-fader level of 20 and a post-fader segment of 6, segments 0 to 6 are solid and 7
            // to 10 faint.
            g.setColour (i > state[c + 2] ? colour.withMultipliedAlpha (0.25f) : colour);
            g.fillRect (olvex::fader::segmentBounds (wells[c], i));
        }
    }
}
