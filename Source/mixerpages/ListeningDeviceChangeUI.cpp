/*
 * Runs a panel with two device slots, of which one is selected and drives the fader, the volume
 * control and, on the Mix page, the output routing. The shared record in data holds internal
 * device names and levels, while the combo boxes show display names. User choices arrive in
 * comboBoxChanged and sliderValueChanged, outside changes of the record in updateFromData; these
 * open a volume control, read the level, then tell strips, listeners and coordinators. Calls that
 * act on the selected slot need the selection to be up to date first. A timer refreshes
 * availability and colours.
 */
#include "mixerpages/ListeningDeviceChangeUI.h"

#include "systemaudio/MacAudioDeviceManager.h"
#include "systemaudio/MacAudioDeviceVolumeControl.h"
#include "systemaudio/OlvexDeviceHub.h"

#include <cmath>

namespace
{
const juce::Colour panelFill (0xff1e1d1f);
const juce::Colour outline (0xff0e0e11);

/** A listener wearing headphones, in white so that it can be recoloured. */
std::unique_ptr<juce::Drawable> listenerIcon (juce::Colour colour)
{
    juce::Path p;
    p.addEllipse (35.0f, 22.0f, 30.0f, 34.0f);                 // head
    p.addRoundedRectangle (22.0f, 66.0f, 56.0f, 30.0f, 14.0f); // shoulders
    juce::Path band;
    // Angles run clockwise from the top, so the band spans 94.5 degrees to either side and ends
    // just below the ear line.
    band.addCentredArc (50.0f, 40.0f, 24.0f, 26.0f, 0.0f, -juce::MathConstants<float>::halfPi * 1.05f,
                        juce::MathConstants<float>::halfPi * 1.05f, true);
    // The open arc is replaced by the outline of its 5-unit stroke, because the whole icon is
    // drawn with a single fill.
    juce::PathStrokeType (5.0f).createStrokedPath (band, band);
    p.addPath (band);
    p.addRoundedRectangle (20.0f, 36.0f, 10.0f, 18.0f, 3.0f); // ear cups
    p.addRoundedRectangle (70.0f, 36.0f, 10.0f, 18.0f, 3.0f);
    auto d = std::make_unique<juce::DrawablePath>();
    d->setPath (p);
    d->setFill (colour);
    return d;
}

// Draws one slot letter in a rounded box. The letter always has the given colour; the border takes
// it only when highlighted. A 20 by 20 tag gets corners of radius 5.
void drawTag (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& letter, juce::Colour colour, bool highlighted)
{
    const auto b = r.toFloat();
    const auto corner = std::min (b.getWidth(), b.getHeight()) / 4.0f;
    g.setColour (panelFill);
    g.fillRoundedRectangle (b, corner);
    g.setColour (highlighted ? colour : outline);
    g.drawRoundedRectangle (b, corner, 2.0f);

    juce::Font font (b.getHeight() * 0.6f, juce::Font::bold);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, letter, 0.0f, 0.0f);
    juce::Path shape;
    glyphs.createPath (shape);
    g.setColour (colour);
    // A font that yields no outline for the letter is drawn as ordinary text, since there are no
    // glyph bounds to centre.
    if (shape.isEmpty())
    {
        g.setFont (font);
        g.drawText (letter, r, juce::Justification::centred);
        return;
    }
    // Centre the glyph's own outline, not its line box, so the letter looks centred.
    const auto bounds = shape.getBounds();
    shape.applyTransform (juce::AffineTransform::translation (b.getCentreX() - bounds.getCentreX(), b.getCentreY() - bounds.getCentreY()));
    g.fillPath (shape);
}

/** A device name is often longer than the combo is wide: the tooltip keeps it whole. */
void showText (juce::ComboBox& combo, const juce::String& text)
{
    combo.setText (text, juce::dontSendNotification);
    combo.setTooltip (text);
}
} // namespace

// A null record is replaced by a fresh one, so data can be used without a check everywhere below.
// The initial texts, switch position and toggle state are set without notification, so building
// the panel does not run the change handlers.
ListeningDeviceChangeUI::ListeningDeviceChangeUI (CustomLookAndFeel* lookAndFeel, std::shared_ptr<listeningDeviceData> d, HardwareType type,
                                                  std::shared_ptr<MixOutputDeviceAssignmentCoordinator> coordinator,
                                                  std::shared_ptr<IMixerControl> mixerToUse)
    : topDeviceCombo ("topPersonalListeningDevice", [this] { return deviceListFor (true); }),
      bottomDeviceCombo ("bottomPersonalListeningDevice", [this] { return deviceListFor (false); }),
      data (d != nullptr ? std::move (d) : std::make_shared<listeningDeviceData>()),
      hardwareType (type),
      outputAssignmentCoordinator (std::move (coordinator)),
      mixerControl (std::move (mixerToUse))
{
    const auto mixer = mixerControl.get();
    setLookAndFeel (lookAndFeel);
    systemAudio = std::make_unique<SystemAudioControl>();

    for (auto* combo : { &topDeviceCombo, &bottomDeviceCombo })
    {
        combo->setColour (juce::ComboBox::backgroundColourId, outline);
        combo->setColour (juce::ComboBox::outlineColourId, outline);
        combo->setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffe4e0eb));
        combo->setColour (juce::ComboBox::focusedOutlineColourId, outline);
        combo->addListener (this);
        showText (*combo, noDevice);
        combo->tooltipFollowsText = true;
        addAndMakeVisible (*combo);
    }
    topDeviceCombo.setColour (juce::ComboBox::textColourId, accentColour);
    bottomDeviceCombo.setColour (juce::ComboBox::textColourId, juce::Colour (greyText));

    // The switch is the selection's control value, 1 for the top slot and 0 for the bottom one. It
    // is not added as a child here: the tags and the encoder set its value, and sliderValueChanged
    // does the actual switching.
    deviceIndicatorSwitch.setName ("deviceIndicatorSwitch");
    deviceIndicatorSwitch.setSliderStyle (juce::Slider::LinearVertical);
    deviceIndicatorSwitch.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    deviceIndicatorSwitch.setRange (0.0, 1.0, 1.0);
    deviceIndicatorSwitch.setColour (juce::Slider::thumbColourId, juce::Colour (0xffe4e0eb));
    deviceIndicatorSwitch.setColour (juce::Slider::trackColourId, outline);
    deviceIndicatorSwitch.setColour (juce::Slider::backgroundColourId, outline);
    deviceIndicatorSwitch.setValue (isTopSelected() ? 1.0 : 0.0, juce::dontSendNotification);
    deviceIndicatorSwitch.addListener (this);

    fader.setMeterColour (juce::Colour (defaultAccent));
    fader.setPostFaderGainMapping (&postFaderGain);
    fader.setHandleVisible (isMix());
    addAndMakeVisible (fader);

    auto off = listenerIcon (juce::Colour (0xff7b797f));
    auto on = listenerIcon (juce::Colour (0xff23bcba));
    // The button keeps its own copies of the drawables, so both icons may go out of scope after
    // the constructor.
    mixToggleButton.setImages (off.get(), nullptr, nullptr, nullptr, on.get());
    mixToggleButton.setColour (juce::DrawableButton::backgroundColourId, panelFill);
    mixToggleButton.setColour (juce::DrawableButton::backgroundOnColourId, panelFill);
    // A click must not flip the state by itself; the toggle shows the active flag, which setActive
    // maintains.
    mixToggleButton.setClickingTogglesState (false);
    mixToggleButton.setToggleState (active, juce::dontSendNotification);
    mixToggleButton.addListener (this);
    addAndMakeVisible (mixToggleButton);

    // The tag buttons only take clicks and show tooltips. They are fully transparent and without
    // text because paint() draws the visible letters beneath them at the same bounds.
    for (auto [tag, letter] : { std::pair { &deviceATag, "A" }, std::pair { &deviceBTag, "B" } })
    {
        tag->setName (juce::String (letter) + "MonitorDeviceTag");
        tag->setButtonText ({});
        for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId })
            tag->setColour (id, juce::Colours::transparentBlack);
        tag->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        tag->setClickingTogglesState (false);
        tag->setTooltip (juce::translate ("Switch to Listening Device ") + letter);
        tag->addListener (this);
        addAndMakeVisible (*tag);
    }

    updateTagColours();

    // Only Studio hardware gets an info object, which reports this panel's listening device to the
    // mixer control.
    if (hardwareType == HardwareType::Studio && mixer != nullptr)
    {
        studioListeningDeviceInfo = std::make_shared<StudioListeningDeviceInfo> (this, mixer.get());
        mixer->setStudioListeningDeviceInfoInterface (studioListeningDeviceInfo);
    }

    startTimer (colourRefreshMs);
}

// Changes mixer and hardware type together. A null mixer or a type other than Studio leaves the
// panel without a Studio info object.
void ListeningDeviceChangeUI::setMixerControl (std::shared_ptr<IMixerControl> mixer, HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    hardwareType = type;
    // The old info is cut off from the panel before it is released, because another holder may
    // keep the object alive after the reset.
    if (studioListeningDeviceInfo != nullptr)
        studioListeningDeviceInfo->forgetProvider();
    studioListeningDeviceInfo.reset();
    if (type == HardwareType::Studio && mixer != nullptr)
    {
        studioListeningDeviceInfo = std::make_shared<StudioListeningDeviceInfo> (this, mixer.get());
        mixer->setStudioListeningDeviceInfoInterface (studioListeningDeviceInfo);
    }
    setMixerControl (std::move (mixer));
}

// The timer stops first so that no colour refresh runs during the teardown, and every object that
// was given a pointer to this panel is detached while the members still exist.
ListeningDeviceChangeUI::~ListeningDeviceChangeUI()
{
    stopTimer();
    // The mixer control may hold the info beyond this panel: it must not ask a panel that is gone.
    if (studioListeningDeviceInfo != nullptr)
        studioListeningDeviceInfo->forgetProvider();
    removeChildComponent (&fader);
    if (sourceNameList != nullptr)
        sourceNameList->removeListener (this);
    // The checker reports back to this panel, so it goes before the members its callback would
    // use.
    availabilityChecker.reset();
    setLookAndFeel (nullptr);
}

// Moves the listener registration along with the list: the panel leaves the old list before
// replacing it. Null is allowed; names are then shown as they are.
void ListeningDeviceChangeUI::setSourceNameList (std::shared_ptr<SourceNameList> list)
{
    if (sourceNameList != nullptr)
        sourceNameList->removeListener (this);
    sourceNameList = std::move (list);
    if (sourceNameList != nullptr)
        sourceNameList->addListener (this);
}

// --- names and lists ------------------------------------------------------------------------------

std::vector<juce::String> ListeningDeviceChangeUI::renderDevices()
{
    // Without device discovery the list is empty, which callers handle like a machine with no
    // outputs.
    if (systemAudio == nullptr || systemAudio->audioDeviceDiscovery == nullptr)
        return {};
    return systemAudio->audioDeviceDiscovery->getListOfRenderDevices();
}

juce::String ListeningDeviceChangeUI::displayName (const juce::String& internalName) const
{
    return sourceNameList != nullptr ? sourceNameList->getDisplayName (internalName) : internalName;
}

// Finds the internal name by comparing the display name of each present device with the text; the
// first match wins. A text that matches none comes back unchanged, which is how noDevice passes
// through.
juce::String ListeningDeviceChangeUI::resolveToInternalDeviceName (const juce::String& shown)
{
    if (sourceNameList == nullptr || systemAudio == nullptr || systemAudio->audioDeviceDiscovery == nullptr)
        return shown;
    for (const auto& device : renderDevices())
        if (displayName (device) == shown)
            return device;
    return shown;
}

std::vector<juce::String> ListeningDeviceChangeUI::deviceListFor (bool top)
{
    resized();
    std::vector<juce::String> kept;
    // The filter compares internal names, so the translation to display names has to come after
    // it.
    removeUnecessaryComboBoxItems (renderDevices(), kept, top);
    for (auto& name : kept)
        name = displayName (name);
    return kept;
}

// Filters the choices for the slot named by top, keeping the order of the devices. The list
// offered depends on the other slot and, on the Mix page, on the coordinator's assignments, so it
// has to be built anew each time.
void ListeningDeviceChangeUI::removeUnecessaryComboBoxItems (const std::vector<juce::String>& devices, std::vector<juce::String>& result, bool top)
{
    const auto inOtherSlot = resolveToInternalDeviceName ((top ? bottomDeviceCombo : topDeviceCombo).getText());
    for (const auto& d : devices)
    {
        const bool makers = d.contains ("Mix Screen") || d.contains ("OLVEX Mic") || d.contains ("OLVEX Studio") || d.contains ("OLVEX Headset");
        // "OLVEX Mic" is dropped while "Headphones (OLVEX Mic)" goes on to the next tests: one of
        // the maker's devices needs the "Headphones" prefix.
        if (makers && ! d.startsWith ("Headphones"))
            continue;
        // The prefix does not save the chat outputs: "Headphones (OLVEX Headset Chat)" passes the
        // test above and is dropped here.
        if (d.contains ("OLVEX Headset Wireless Chat") || d.contains ("OLVEX Headset Chat"))
            continue;
        // Keeps one device from being offered in both slots.
        if (d == inOtherSlot)
            continue;
        if (isMix() && outputAssignmentCoordinator != nullptr && outputAssignmentCoordinator->getAssignedDeviceNames().contains (d))
            continue;
        result.push_back (d);
    }
}

// --- colours and layout ---------------------------------------------------------------------------

void ListeningDeviceChangeUI::updateTagColours()
{
    applyTagColours();
    repaint();
}

// Works out both tag colours and returns whether either changed, so that the timer can skip the
// repaint. At most one tag is lit: with the top slot selected, assigned and muted, A is red and B
// grey. A selected slot without a device stays grey.
bool ListeningDeviceChangeUI::applyTagColours()
{
    const auto lit = personalMixMuted.load() ? juce::Colour (mutedRed) : accentColour;
    const auto a = isTopSelected() && isMonitorDeviceAssigned (true) ? lit : juce::Colour (greyText);
    const auto b = ! isTopSelected() && isMonitorDeviceAssigned (false) ? lit : juce::Colour (greyText);
    const auto changed = a != deviceATagColour || b != deviceBTagColour;
    deviceATagColour = a;
    deviceBTagColour = b;
    return changed;
}

// The full refresh for changes of device, selection or accent: it repaints even when no colour
// differs.
void ListeningDeviceChangeUI::setComboBoxTextColours()
{
    refreshColours (true);
}

// Checks both recorded devices against the present ones, then derives the colours from the result.
// With repaintAll false only actual changes cause drawing.
void ListeningDeviceChangeUI::refreshColours (bool repaintAll)
{
    if (systemAudio != nullptr && systemAudio->audioDeviceDiscovery != nullptr)
    {
        const auto devices = renderDevices();
        const auto present = [&] (const juce::String& n) { return std::find (devices.begin(), devices.end(), n) != devices.end(); };
        data->topListeningDeviceAvailable = present (data->topListeningDevice);
        data->bottomListeningDeviceAvailable = present (data->bottomListeningDevice);
    }
    else
    {
        data->topListeningDeviceAvailable = data->bottomListeningDeviceAvailable = false;
    }
    // applyTagColours() stands first so that it runs in either case; behind repaintAll the short
    // circuit would skip the update of the colours.
    if (applyTagColours() || repaintAll)
        repaint();

    for (bool top : { true, false })
    {
        auto& combo = getCombo (top);
        const auto normal = isTopSelected() == top ? accentColour : juce::Colour (greyText);
        // Red marks a device that is named but not available; a box showing noDevice has nothing
        // missing and keeps its normal colour.
        const auto missing = ! slotAvailable (top) && combo.getText() != noDevice;
        // A changed colour repaints the box by itself.
        combo.setColour (juce::ComboBox::textColourId, missing ? juce::Colour (mutedRed) : normal);
        combo.setTooltip (combo.getText());
        if (repaintAll)
            combo.repaint();
    }
}

void ListeningDeviceChangeUI::setAccentColour (juce::Colour c)
{
    if (c == accentColour)
        return;
    // The new accent must be stored before the refresh below, which reads it for the tags and the
    // boxes.
    accentColour = c;
    fader.setMeterColour (c);
    setComboBoxTextColours();
    repaint();
}

void ListeningDeviceChangeUI::timerCallback()
{
    // The periodic check repaints only what it changed: a page left open is not drawn again (and
    // its window's image kept) for nothing.
    refreshColours (false);
}

// Divides the panel into a tag column, the two combo boxes and the fader. At 260 by 90 the margin
// m is 5, the column cw 15 and the remaining row rw 235. The boxes are then 131 by 33 at x 25,
// with y 10 and 47, and the fader is 84 by 40 at (166, 25).
void ListeningDeviceChangeUI::resized()
{
    const auto W = getWidth(), H = getHeight();
    const auto unit = (float) H / 18.0f + 0.5f;
    const int m = (int) unit;
    const int iw = std::max (0, W - 2 * m), ih = std::max (0, H - 2 * m);
    const auto s = (float) W / 13.0f + 0.5f;
    const int cw = std::min (iw, s < 20.0f ? 20 : (int) (0.75f * s));
    const int rw = iw - cw;
    // Both boxes 0.6 of the row rather than 0.45: at the opening size the Mix page's panel left
    // a device's name its first 15 characters beside an empty stretch of level track.
    const int kw = std::min (rw, (int) (0.6f * (float) rw));
    const int th = std::min (ih, (int) (0.5f * (float) ih));
    const int bh = ih - th;
    // Each box gives up g at the inner side, so the gap between them is 2 * g, 4 pixels in the
    // example.
    const int g = (int) (0.5f * unit);

    topDeviceCombo.setBounds (cw + 2 * m, 2 * m, std::max (0, kw - 2 * m), std::max (0, std::max (0, th - m) - g));
    bottomDeviceCombo.setBounds (cw + 2 * m, th + m + g, std::max (0, kw - 2 * m), std::max (0, std::max (0, bh - m) - g));

    // The wanted size is capped by the column less two margins, and anything below 13 becomes 12.
    // In the example 17 is wanted, 9 would fit, and the tag gets 12.
    int t = std::min ((int) (std::max (0.65f * s, 14.0f) * 1.25f), cw + m - (int) (2.0f * unit));
    if (t < 13)
        t = 12;
    // Each tag is centred on its combo box; a wide, short panel would make them larger than the
    // rows they mark, so they never grow past the distance between the two centres.
    const int centreA = 2 * m + topDeviceCombo.getHeight() / 2;
    const int centreB = th + m + g + bottomDeviceCombo.getHeight() / 2;
    t = std::max (0, std::min (t, centreB - centreA));
    const int x = (cw + m) / 2 + m - t / 2;
    deviceATag.setBounds (x, centreA - t / 2, t, t);
    deviceBTag.setBounds (x, centreB - t / 2, t, t);

    // A quarter of the inner height stays free above and below, so the fader takes the middle
    // half.
    const int q = (int) (0.25f * (float) ih);
    fader.setBounds (cw + 2 * m + kw, m + q, std::max (0, (rw - kw) - std::min (rw - kw, m) - m), std::max (0, ih - 2 * q));
}

void ListeningDeviceChangeUI::paint (juce::Graphics& g)
{
    // The same rounding as the margin in resized(), so the frame lines up with the laid-out
    // children; change both together.
    const int f = (int) ((float) getHeight() / 18.0f + 0.5f);
    const juce::Rectangle<float> frame ((float) f, (float) f, (float) std::max (0, getWidth() - 2 * f), (float) std::max (0, getHeight() - 2 * f));
    g.setColour (panelFill);
    g.fillRoundedRectangle (frame, 6.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (frame, 6.0f, 1.0f);

    drawTag (g, deviceATag.getBounds(), "A", deviceATagColour, isTopSelected() && isMonitorDeviceAssigned (true));
    drawTag (g, deviceBTag.getBounds(), "B", deviceBTagColour, ! isTopSelected() && isMonitorDeviceAssigned (false));
}

// --- telling others -------------------------------------------------------------------------------

void ListeningDeviceChangeUI::saveRecord()
{
    // The record is edited in place and the listener gets no values, so every change must be
    // written before this call.
    if (data->listener != nullptr)
        data->listener->listeningDeviceDataChanged();
}

void ListeningDeviceChangeUI::tellStripsDevice (const juce::String& name, float level)
{
    for (auto* strip : mixerUIListeningDeviceInterfaces)
        strip->setCurrentListeningDevice (name, level);
}

void ListeningDeviceChangeUI::tellStripsVolume (float level)
{
    for (auto* strip : mixerUIListeningDeviceInterfaces)
        strip->setCurrentListeningDeviceVolume (level);
}

// Passes on a change of listening device; force is set when a device has been found available
// again off the Mix page.
void ListeningDeviceChangeUI::tellCoordinator (bool force)
{
    if (activeMonitorMixToggle != nullptr)
        activeMonitorMixToggle->listeningDeviceChanged (force);
}

void ListeningDeviceChangeUI::activeDeviceRouted()
{
    if (routedListener != nullptr)
        routedListener->activeDeviceRouted();
}

void ListeningDeviceChangeUI::notifyActiveMonitorDeviceChanged()
{
    // Name and level are read from the record, so the caller must have updated the selection and
    // the slot's volume before.
    const auto top = isTopSelected();
    tellStripsDevice (slotName (top), slotVolume (top));
    updateTagColours();
}

// --- volume controls and routing ------------------------------------------------------------------

bool ListeningDeviceChangeUI::isStudioHeadphones (const juce::String& name)
{
    // All three parts must occur, in any order. Such a device has its level set through the
    // Studio's headphone parameter in dB instead of through a system volume control.
    return name.contains ("OLVEX") && name.contains ("Studio") && name.contains ("Headphones");
}

// Maps 0..1 linearly onto -70..0 dB: 0.5 gives 50 * 0.7 - 70 = -35. The input is not clamped here.
float ListeningDeviceChangeUI::dBFromPosition (float p)
{
    return p * 100.0f * 0.7f - 70.0f;
}

// The inverse of dBFromPosition, limited to 0..1: -35 dB gives 35 * 1.4285715 / 100 = 0.5.
float ListeningDeviceChangeUI::positionFromDb (float dB)
{
    if (dB <= -70.0f)
        return 0.0f;
    // Above 0 dB is the top of the range too: a position is never above 1.
    if (dB >= 0.0f)
        return 1.0f;
    return (dB + 70.0f) * 1.4285715f / 100.0f;
}

// Reads the level from wherever the device keeps it. For Studio headphones the control is ignored
// even when there is one; the fallback is returned when the needed source is null.
float ListeningDeviceChangeUI::readDeviceVolume (const juce::String& name, IVolumeControl* control, float fallback)
{
    if (isStudioHeadphones (name))
        return studioParameterInterface != nullptr ? positionFromDb (studioParameterInterface->getParameterF (MicAudioParameters::HeadphoneLevel))
                                                   : fallback;
    return control != nullptr ? control->getVolume() : fallback;
}

void ListeningDeviceChangeUI::setStudioHeadphoneLevel (float position)
{
    if (studioParameterInterface != nullptr)
        studioParameterInterface->setParameterF (MicAudioParameters::HeadphoneLevel, dBFromPosition (position));
}

// Only the Mix page shows device meters in the fader. Removing a meter also stops the fader's
// meter timer, so the old one has to go before the new one is added.
void ListeningDeviceChangeUI::removeFaderMeter (const juce::String& name)
{
    if (isMix())
        fader.removePeakForDevice (name);
}

// Shows the device's meter and makes the device the system's default output, which affects other
// applications too; hence the callers restrict it to the Mix page and the selected slot.
void ListeningDeviceChangeUI::attachOutputMeterAndRoute (const juce::String& name)
{
    if (auto meter = systemAudio->getPeakMeterForOutputDevice (name))
        fader.addPeakForDevice (meter);
    if (systemAudio->defaultDeviceSetter != nullptr)
        systemAudio->defaultDeviceSetter->setDefaultOutputDevice (name);
}

// Opens a volume control for the selected slot, whichever slot the name belongs to, so the
// selection must be current when this is called. The name is passed in because the record may
// still hold the previous device. For noDevice everything stays as it is.
void ListeningDeviceChangeUI::enableAudioControl (const juce::String& name)
{
    if (name == noDevice)
        return;
    const auto top = isTopSelected();
    slotControl (top) = std::make_shared<MacAudioDeviceVolumeControl> (name, true);
    // The slot and the active pointer share one control; releasing only one of them keeps the
    // device's control alive.
    activeVolumeControl = slotControl (top);
    if (isMix())
    {
        std::string uid;
        // The relay is switched by device UID, and is left on its current device when the name has
        // none.
        if (deviceNameToStdDeviceUID (name, uid))
            OlvexDeviceHub::current().getMixListeningRelay().switchListeningDevice (uid);
        if (auto meter = systemAudio->getPeakMeterForOutputDevice (name))
            fader.addPeakForDevice (meter);
    }
    if (activeVolumeControl != nullptr)
        fader.setVolume (readDeviceVolume (name, activeVolumeControl.get(), slotVolume (top)));
}

// Gives the unselected slot its own control and records its level. The fader, the routing and the
// active control are not touched. An empty, unassigned or unavailable slot is skipped.
void ListeningDeviceChangeUI::enableInactiveSlotControl()
{
    const auto other = ! isTopSelected();
    const auto& name = slotName (other);
    if (name.isEmpty() || name == noDevice || ! slotAvailable (other))
        return;
    slotControl (other) = std::make_shared<MacAudioDeviceVolumeControl> (name, true);
    slotVolume (other) = readDeviceVolume (name, slotControl (other).get(), slotVolume (other));
}

// Releases the controls of each slot that holds the name, and the active control in any case. A
// caller that goes on using the selected slot must call enableAudioControl afterwards.
void ListeningDeviceChangeUI::removeAudioControl (const juce::String& name)
{
    removeFaderMeter (name);
    if (name == data->topListeningDevice)
        topVolumeControl.reset();
    if (name == data->bottomListeningDevice)
        bottomVolumeControl.reset();
    activeVolumeControl.reset();
}

// --- choosing devices and slots -------------------------------------------------------------------

void ListeningDeviceChangeUI::comboBoxChanged (juce::ComboBox* combo)
{
    // A combo box other than the panel's two only means that some device list changed: the strips
    // and the colours are refreshed, the slots are not.
    if (combo != &topDeviceCombo && combo != &bottomDeviceCombo)
    {
        for (auto* strip : mixerUIListeningDeviceInterfaces)
            strip->listeningDeviceListChanged();
        setComboBoxTextColours();
        return;
    }

    const bool top = combo == &topDeviceCombo;
    const bool selected = top == isTopSelected();
    const auto newName = resolveToInternalDeviceName (combo->getText());
    // A copy, because the record is overwritten below while the old name is still needed to remove
    // its meter and to release its assignment.
    const auto old = slotName (top);

    if (selected)
    {
        slotControl (top).reset();
        removeFaderMeter (old);
        // Clearing the selected slot ends here: there is no device to open, route or assign, so
        // listeners receive an empty name and the record is saved.
        if (newName == noDevice)
        {
            activeVolumeControl.reset();
            slotName (top).clear();
            if (listeningDeviceChangeListener != nullptr)
            {
                listeningDeviceChangeListener->activeListeningDeviceChanged ({});
                top ? listeningDeviceChangeListener->topListeningDeviceChanged ({}) : listeningDeviceChangeListener->bottomListeningDeviceChanged ({});
            }
            if (studioListeningDeviceInfo != nullptr)
                studioListeningDeviceInfo->activeListeningDeviceChanged ({});
            saveRecord();
            tellCoordinator (false);
            setComboBoxTextColours();
            return;
        }
        enableAudioControl (newName);
        // The slot takes the new device's own level; the level stored for the previous device
        // serves only as fallback.
        slotVolume (top) = readDeviceVolume (newName, activeVolumeControl.get(), slotVolume (top));
        tellStripsDevice (newName, slotVolume (top));
        tellStripsVolume (slotVolume (top));
        tellCoordinator (false);
    }

    // The old device is given back before the new one is claimed further down.
    if (outputAssignmentCoordinator != nullptr)
        outputAssignmentCoordinator->deviceUnassigned (old);
    if (! selected)
        slotControl (top).reset();
    // The new name must be in the record before enableInactiveSlotControl and
    // rerouteActivePLDDeviceWhenAvailable run, as both read it from there.
    slotName (top) = newName;
    if (! selected)
        enableInactiveSlotControl();

    if (isMix() && selected)
    {
        attachOutputMeterAndRoute (newName);
        activeDeviceRouted();
        // The device is routed at once and then checked for availability;
        // deviceAvailabilityCheckComplete routes again when it is found.
        rerouteActivePLDDeviceWhenAvailable();
    }
    if (outputAssignmentCoordinator != nullptr)
        outputAssignmentCoordinator->deviceAssigned (newName);
    if (listeningDeviceChangeListener != nullptr)
    {
        if (selected)
            listeningDeviceChangeListener->activeListeningDeviceChanged (newName);
        top ? listeningDeviceChangeListener->topListeningDeviceChanged (newName) : listeningDeviceChangeListener->bottomListeningDeviceChanged (newName);
    }
    if (selected && studioListeningDeviceInfo != nullptr)
        studioListeningDeviceInfo->activeListeningDeviceChanged (newName);
    saveRecord();
    tellCoordinator (false);
    for (auto* strip : mixerUIListeningDeviceInterfaces)
        strip->listeningDeviceListChanged();
    setComboBoxTextColours();
}

// Carries out a change of slot after the switch has moved. The order is: record the selection,
// validate it, remove the old meter, open the new control, read its level, and only then tell the
// others.
void ListeningDeviceChangeUI::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &deviceIndicatorSwitch)
        return;

    // With just two positions, the slot being left is simply the opposite of the new one.
    const bool next = deviceIndicatorSwitch.getValue() != 0.0;
    const bool previous = ! next;
    data->topListeningDeviceSelected = next;

    // An empty or unavailable slot cannot be selected. Moving from top to bottom with an empty
    // bottom slot sets the switch back to 1 and the record back to top; no notification is sent,
    // so this handler does not run again.
    if (getCombo (next).getText() == noDevice || ! slotAvailable (next))
    {
        deviceIndicatorSwitch.setValue (next ? 0.0 : 1.0, juce::dontSendNotification);
        data->topListeningDeviceSelected = deviceIndicatorSwitch.getValue() != 0.0;
        return;
    }

    removeFaderMeter (slotName (previous));
    const auto name = slotName (next);
    enableAudioControl (name);
    // Studio headphones have their level read from the device parameter in dB, other devices from
    // the control just opened.
    if (isStudioHeadphones (name))
    {
        if (studioParameterInterface != nullptr)
        {
            slotVolume (next) = readDeviceVolume (name, activeVolumeControl.get(), slotVolume (next));
            if (isMix() && activeVolumeControl != nullptr)
                attachOutputMeterAndRoute (name);
        }
    }
    else if (activeVolumeControl != nullptr)
    {
        slotVolume (next) = activeVolumeControl->getVolume();
        if (isMix())
            attachOutputMeterAndRoute (name);
    }

    tellStripsDevice (name, slotVolume (next));
    tellStripsVolume (slotVolume (next));
    fader.setVolume (slotVolume (next));
    if (listeningDeviceChangeListener != nullptr)
        listeningDeviceChangeListener->activeListeningDeviceChanged (name);
    if (studioListeningDeviceInfo != nullptr)
        studioListeningDeviceInfo->activeListeningDeviceChanged (name);

    fader.setVolume (getVolume());
    setComboBoxTextColours();
    notifyActiveMonitorDeviceChanged();
    saveRecord();
    tellCoordinator (false);
    // Marks the selection as applied; otherwise the next updateFromData would see a difference and
    // rebuild the control.
    data->lastTopListeningDeviceSelected = isTopSelected();
    repaint();
}

// Only requests the change: the notification is asynchronous, so the record still names the old
// slot on return and sliderValueChanged may yet refuse the new one. The comparison uses the
// switch, which already reflects a request that has not been delivered.
void ListeningDeviceChangeUI::selectMonitorDevice (bool top)
{
    const bool showsTop = deviceIndicatorSwitch.getValue() != 0.0;
    if (showsTop == top)
        return;
    deviceIndicatorSwitch.setValue (top ? 1.0 : 0.0, juce::sendNotificationAsync);
    resized();
    repaint();
}

// Goes the same asynchronous way as selectMonitorDevice, with the same checks when the
// notification arrives.
void ListeningDeviceChangeUI::toggleListeningDevice()
{
    deviceIndicatorSwitch.setValue (deviceIndicatorSwitch.getValue() == 0.0 ? 1.0 : 0.0, juce::sendNotificationAsync);
    resized();
    repaint();
}

bool ListeningDeviceChangeUI::isMonitorDeviceAssigned (bool top)
{
    const auto& name = slotName (top);
    // Both forms of an unassigned slot are tested: clearing the selected slot leaves an empty
    // name, while clearing the other one stores the noDevice text.
    return name.isNotEmpty() && name != noDevice;
}

void ListeningDeviceChangeUI::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;
    // Set before the call below, so that a call back into setActive(true) returns at once.
    // Deactivating only updates the button.
    active = shouldBeActive;
    if (active && activeMonitorMixToggle != nullptr)
        activeMonitorMixToggle->mixUIToggledOn (this);
    mixToggleButton.setToggleState (active, juce::dontSendNotification);
    repaint();
}

void ListeningDeviceChangeUI::buttonClicked (juce::Button* button)
{
    if (button == &deviceATag)
        selectMonitorDevice (true);
    else if (button == &deviceBTag)
        selectMonitorDevice (false);
    else if (button == &mixToggleButton && ! active)
    {
        setActive (true);
        if (activeMonitorMixToggle != nullptr)
            activeMonitorMixToggle->mixUIToggledOn (this);
    }
}

void ListeningDeviceChangeUI::audioSourceDisplayNameChanged (const juce::String&)
{
    // The changed name is not looked at: both texts are rebuilt from the internal names in the
    // record, which a rename does not affect. No notification is sent, so this does not count as a
    // choice of device.
    for (bool top : { true, false })
        if (slotName (top).isNotEmpty())
            showText (getCombo (top), displayName (slotName (top)));
    repaint();
}

// --- refresh, auto-selection and re-routing -------------------------------------------------------

void ListeningDeviceChangeUI::updateFromData (bool tellTheCoordinator)
{
    // Brings the panel in line with a record that was changed from outside. The boxes still show
    // the previous state, so comparing them with the record tells whether the selected slot has to
    // be rebuilt.
    const auto sel = isTopSelected();
    {
        const auto shown = resolveToInternalDeviceName (getCombo (sel).getText());
        // The same device still counts as changed when the selection has moved to the other slot
        // since the last update.
        if (shown != slotName (sel) || data->topListeningDeviceSelected != data->lastTopListeningDeviceSelected)
        {
            removeAudioControl (slotName (sel));
            (sel ? topChanged : bottomChanged) = true;
        }
    }
    // Silent, since the steps of sliderValueChanged are done below from the record.
    deviceIndicatorSwitch.setValue (sel ? 1.0 : 0.0, juce::dontSendNotification);

    if (data->topListeningDevice.isNotEmpty())
    {
        // The text is set on every update, but listeners and the coordinator hear of the device
        // only when the slot is marked as changed.
        showText (topDeviceCombo, displayName (data->topListeningDevice));
        if (topChanged)
        {
            if (listeningDeviceChangeListener != nullptr)
                listeningDeviceChangeListener->topListeningDeviceChanged (data->topListeningDevice);
            if (outputAssignmentCoordinator != nullptr)
                outputAssignmentCoordinator->deviceAssigned (data->topListeningDevice);
        }
    }
    else
    {
        showText (topDeviceCombo, noDevice);
        if (listeningDeviceChangeListener != nullptr)
            listeningDeviceChangeListener->topListeningDeviceChanged ({});
    }

    if (data->bottomListeningDevice.isNotEmpty())
    {
        showText (bottomDeviceCombo, displayName (data->bottomListeningDevice));
        if (bottomChanged)
        {
            if (listeningDeviceChangeListener != nullptr)
                listeningDeviceChangeListener->bottomListeningDeviceChanged (data->bottomListeningDevice);
            if (outputAssignmentCoordinator != nullptr)
                outputAssignmentCoordinator->deviceAssigned (data->bottomListeningDevice);
        }
    }
    else
    {
        showText (bottomDeviceCombo, noDevice);
    }

    const auto name = slotName (sel);
    const bool changed = sel ? topChanged : bottomChanged;
    enableAudioControl (name);
    slotVolume (sel) = readDeviceVolume (name, activeVolumeControl.get(), slotVolume (sel));
    fader.setVolume (slotVolume (sel));
    // A refresh without a change neither tells the strips nor sets the system's default output
    // again.
    if (changed)
    {
        tellStripsDevice (name, slotVolume (sel));
        if (isMix())
            attachOutputMeterAndRoute (name);
    }

    // The first call renews the availability flags in the record before enableInactiveSlotControl
    // asks whether the other slot is available; the second brings the colours up to date
    // afterwards.
    setComboBoxTextColours();
    enableInactiveSlotControl();
    setComboBoxTextColours();

    // Automatic selection is a one-time request: the flag is dropped whether or not a device was
    // found.
    if (data->autoSetPldDevice)
    {
        autoSetOlvexListeningDeviceIfNecessary();
        data->autoSetPldDevice = false;
    }
    // Passing false lets a caller refresh the panel without the coordinator hearing of it. The
    // change flags are still needed here and are cleared at the end.
    if (tellTheCoordinator && (topChanged || bottomChanged))
        tellCoordinator (false);

    resized();
    repaint();
    // The next level reported from the headphones is swallowed by
    // studioHPVolumeChangeFromOutsideApp, so it does not move the fader that has just been set.
    if (isStudioHeadphonesTheListeningDevice())
        ignoreNextStudioHeadphoneVolume = true;

    topChanged = bottomChanged = false;
    data->lastTopListeningDeviceSelected = isTopSelected();
}

// Picks a device for the selected slot when that slot is empty and the record asks for it.
// Candidates pass the same filter as the combo box's list, so nothing is chosen that the user
// could not choose.
void ListeningDeviceChangeUI::autoSetOlvexListeningDeviceIfNecessary()
{
    if (! data->autoSetPldDevice)
        return;
    auto& combo = getCombo (isTopSelected());
    if (combo.getText() == noDevice)
    {
        std::vector<juce::String> kept;
        removeUnecessaryComboBoxItems (renderDevices(), kept, isTopSelected());

        std::vector<const char*> preferred;
        switch (hardwareType)
        {
            case HardwareType::Mic: preferred = { "OLVEX Mic" }; break;
            case HardwareType::Mix:
            case HardwareType::MixScreen: preferred = { "OLVEX Mic", "OLVEX Headset Wireless", "OLVEX Headset" }; break;
            case HardwareType::Studio: preferred = { "OLVEX Studio" }; break;
            case HardwareType::Headset:
            case HardwareType::Dongle: preferred = { "OLVEX Headset Wireless", "OLVEX Headset" }; break;
            case HardwareType::None: break;
        }

        juce::String chosen;
        // The preferences form the outer loop, so their order beats the order of the devices: for
        // a Dongle, "Headphones (OLVEX Headset Wireless)" wins even when "Headphones (OLVEX
        // Headset)" is listed first.
        for (auto* p : preferred)
        {
            for (const auto& d : kept)
            {
                // "OLVEX Headset" is also part of the wireless name. The wireless device has had
                // its own turn earlier in the list, so this pass accepts only the wired one.
                const bool wirelessForWired = juce::String (p) == "OLVEX Headset" && d.contains ("OLVEX Headset Wireless");
                if (d.contains (p) && ! wirelessForWired)
                {
                    chosen = d;
                    break;
                }
            }
            if (chosen.isNotEmpty())
                break;
        }
        // Last resort when no preference matched, and the only step for HardwareType::None: the
        // first candidate with "OLVEX" in its name, in upper or lower case.
        if (chosen.isEmpty())
            for (const auto& d : kept)
                if (d.containsIgnoreCase ("OLVEX"))
                {
                    chosen = d;
                    break;
                }

        if (chosen.isNotEmpty())
        {
            // Applied through comboBoxChanged, as a choice of the user's.
            combo.setText (displayName (chosen), juce::sendNotificationAsync);
        }
    }
    data->autoSetPldDevice = false;
}

void ListeningDeviceChangeUI::rerouteActivePLDDeviceWhenAvailable()
{
    // Reset separately, because assigning alone would create the new checker while the old one
    // still exists.
    availabilityChecker.reset();
    availabilityChecker = std::make_unique<DeviceAvailabilityChecker> (this, std::vector<juce::String> { slotName (isTopSelected()) }, 0,
                                                                       availabilityFinalWaitMs, 0);
}

// The check covers one device. If it is missing, automatic selection may fill an empty slot; if it
// is found, its control is opened again and the route announced on the Mix page, while elsewhere
// the coordinator is told with force.
void ListeningDeviceChangeUI::deviceAvailabilityCheckComplete (std::vector<juce::String> found, std::vector<juce::String> missing)
{
    if (! missing.empty())
    {
        autoSetOlvexListeningDeviceIfNecessary();
        return;
    }
    if (found.size() != 1)
        return;
    if (isMix())
    {
        enableAudioControl (found.front());
        activeDeviceRouted();
    }
    else
    {
        tellCoordinator (true);
    }
}

// --- levels ---------------------------------------------------------------------------------------

float ListeningDeviceChangeUI::getVolume()
{
    return slotVolume (isTopSelected());
}

// Shows a level that was set elsewhere; the device's own volume is not changed. The lock allows
// calls from other threads, and the level is dropped when the lock cannot be gained, for example
// because the calling thread is being stopped.
void ListeningDeviceChangeUI::setVolume (float v)
{
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());
    if (! lock.lockWasGained())
        return;
    tellStripsVolume (v);
    // With Studio headphones only the strips take the value; fader and record follow the headphone
    // parameter through updateListeningDeviceSlider.
    if (isStudioHeadphonesTheListeningDevice())
        return;
    slotVolume (isTopSelected()) = v;
    fader.setVolume (v);
    saveRecord();
}

// Applies a level to the device, the strips and the record. The fader is not moved, as it is
// normally the sender; other callers set it themselves afterwards.
void ListeningDeviceChangeUI::volumeLevelSliderChanged (float x)
{
    if (isStudioHeadphonesTheListeningDevice())
        setStudioHeadphoneLevel (x);
    else if (activeVolumeControl != nullptr)
        activeVolumeControl->setVolume (x);
    tellStripsVolume (x);
    slotVolume (isTopSelected()) = x;
    saveRecord();
}

// Sets the device's level and records it without telling the strips. With the flag set, Studio
// headphones are changed through their parameter and the fader is left alone; in the other cases
// the system control is set and the fader moves.
void ListeningDeviceChangeUI::setCurrentPersonalListeningDeviceVolume (const float& v, bool studioAllowed)
{
    if (studioAllowed && isStudioHeadphonesTheListeningDevice())
    {
        setStudioHeadphoneLevel (v);
    }
    else
    {
        if (activeVolumeControl != nullptr)
            activeVolumeControl->setVolume (v);
        fader.setVolume (v);
    }
    slotVolume (isTopSelected()) = v;
    saveRecord();
}

void ListeningDeviceChangeUI::setCurrentPersonalListeningDeviceMute (bool muted)
{
    // Stored before the colours are updated, which turn the selected tag red; the meter functions
    // below also read it and report silence while it is set.
    personalMixMuted = muted;
    if (activeVolumeControl != nullptr)
        activeVolumeControl->setMute (muted);
    updateTagColours();
    repaint();
}

void ListeningDeviceChangeUI::setMonitorDeviceVolume (bool top, const float& v)
{
    if (top == isTopSelected())
    {
        volumeLevelSliderChanged (v);
        fader.setVolume (v);
        return;
    }
    // The level of the unselected slot is only recorded; no device is touched.
    slotVolume (top) = v;
    saveRecord();
}

// Muting affects the selected slot alone. Studio headphones use 10^(dB / 80), so position 0.5 (-35
// dB) gives about 0.37 and position 0 still about 0.13; other devices use p^0.75, where 0.5 gives
// about 0.59 and 0 gives 0.
float ListeningDeviceChangeUI::getMonitorDevicePostFaderPosition (bool top, float p)
{
    if (top == isTopSelected() && personalMixMuted.load())
        return 0.0f;
    if (isStudioHeadphones (slotName (top)))
        return std::pow (10.0f, std::min (0.0f, dBFromPosition (p)) / 80.0f);
    return std::pow (std::clamp (p, 0.0f, 1.0f), 0.75f);
}

void ListeningDeviceChangeUI::getChannelsPeaks (float& left, float& right)
{
    // Zeroed first, so a muted mix or an absent mixer reads as silence.
    left = right = 0.0f;
    auto mixer = mixerControl.get();
    if (! personalMixMuted.load() && mixer != nullptr)
        std::tie (left, right) = mixer->getStereoMeterFromZeroToOneHundredForVirtualOutputDevice (mixerRecordingDevice::PersonalMix);
}

float ListeningDeviceChangeUI::getPeakValue()
{
    // The mixer is fetched once, so the pointer that is tested is also the one used.
    auto mixer = mixerControl.get();
    if (personalMixMuted.load() || mixer == nullptr)
        return 0.0f;
    return mixer->getMeterFromZeroToOneHundredForVirtualOutputDevice (mixerRecordingDevice::PersonalMix);
}

// --- the Studio's encoder -------------------------------------------------------------------------

void ListeningDeviceChangeUI::studioEncoderTurnOccurred (const float& delta)
{
    // The step counts in dB for Studio headphones and in hundredths of the range otherwise. A
    // delta of 2 moves -35 dB to -33 dB, position 0.53, but moves another device from 0.5 to 0.52.
    float position = 0.0f;
    if (isStudioHeadphonesTheListeningDevice())
    {
        if (studioParameterInterface == nullptr)
            return;
        position = positionFromDb (studioParameterInterface->getParameterF (MicAudioParameters::HeadphoneLevel) + delta);
    }
    else
    {
        position = getVolume() + delta / 100.0f;
    }
    // Needed for the second case, where the sum can leave 0..1; positionFromDb is limited already.
    position = std::clamp (position, 0.0f, 1.0f);
    volumeLevelSliderChanged (position);
    fader.setVolume (position);
    resized();
    repaint();
}

void ListeningDeviceChangeUI::studioEncoderLongPressOccurred()
{
    toggleListeningDevice();
}

void ListeningDeviceChangeUI::studioHPVolumeChangeFromOutsideApp (const float& dB)
{
    // Reads and clears the flag in one step, so exactly one report is skipped after updateFromData
    // has set it.
    if (std::exchange (ignoreNextStudioHeadphoneVolume, false))
        return;
    updateListeningDeviceSlider (dB);
}

void ListeningDeviceChangeUI::updateListeningDeviceSlider (const float& dB)
{
    const auto p = positionFromDb (dB);
    // Levels equal in whole percent are ignored, which stops the echo of a level set here: -35 dB
    // is 50 percent, and a stored 0.502 rounds to 50 as well.
    if (std::round (p * 100.0f) == std::round (getVolume() * 100.0f))
        return;
    fader.setVolume (p);
    const auto& name = slotName (isTopSelected());
    // The fader follows every report that gets this far, but the record and the strips change only
    // when the selected device is a Studio or Mic headphone output.
    if (name.contains ("Headphones") && (name.contains ("OLVEX Studio") || name.contains ("OLVEX Mic")))
    {
        slotVolume (isTopSelected()) = p;
        tellStripsVolume (p);
        saveRecord();
    }
}
