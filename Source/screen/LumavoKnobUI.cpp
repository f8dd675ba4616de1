/*
 * Turns volume, meter and mute calls into cached theme images, label text and redraw flags for one
 * knob ring. A setter updates the levels and images, raises the flags and calls onChange, and the
 * renderer later paints from the cached state. The volume caps the meter, so lowering the volume
 * can also lower the meter. The two analogue themes take their own path: their number label stays
 * hidden, and volume and mute changes ask the listener to render the label's rectangle at once.
 */
#include "screen/LumavoKnobUI.h"

namespace
{
using Image = OnDeviceImageProvider::Image;

// A theme may lack an image; its null pointer is then skipped.
void drawAt (juce::Graphics& g, const juce::Drawable* d, juce::Point<int> at, float opacity = 1.0f)
{
    if (d != nullptr)
        d->draw (g, opacity, juce::AffineTransform::translation (at.toFloat()));
}

/** The entry of muteImageOffsets for a mode: 42, 44, 43 (and 46), 45; -1 for any other. */
int muteOffsetIndex (MuteModes mode)
{
    switch (mode)
    {
        case MuteModes::MuteToAll: return 0;
        case MuteModes::MuteToSelf: return 1;
        case MuteModes::MuteToAudience:
        // The VOD mode has its own image but shares the audience mode's offset.
        case MuteModes::MuteToVodTracks: return 2;
        case MuteModes::MuteToChat: return 3;
        case MuteModes::Unlabelled: break;
    }
    return -1;
}
} // namespace

LumavoKnobUI::LumavoKnobUI (std::shared_ptr<OnDeviceImageProvider> imageProvider, juce::Component* parentComponent, Listener* knobListener,
                            int index, std::function<void()> changeCallback)
    : provider (std::move (imageProvider)),
      parent (parentComponent),
      listener (knobListener),
      onChange (std::move (changeCallback)),
      knobIndex (index)
{
    // The setters call onChange without testing it, and calling an empty std::function throws.
    jassert (onChange != nullptr);
    variables = LumavoKnobUIVariableFactory::getKnobUIVariablesForTheme (provider->getTheme(), knobIndex);
    jassert (variables != nullptr); // the renderer loads only themes 1..5
    knobPlate = provider->getImage (Image::knobPlateImage);
    knobOverlay = provider->getImage (Image::knobOverlayImage);
    pickMuteImage();
    // Frame 0 matches the starting levels, both 0.
    volumeFrame = provider->getVolumeFrame (0);
    meterFrame = provider->getMeterFrame (0);

    // A minimum scale of 1 keeps the label from squeezing the number's digits to fit its width.
    volumeLabel.setMinimumHorizontalScale (1.0f);
    volumeLabel.setInterceptsMouseClicks (false, false);
    updateObjectsDependentOnVariables();
    if (parent != nullptr)
        parent->addChildComponent (volumeLabel);
    volumeLabel.setVisible (! isAnalogue());
}

LumavoKnobUI::~LumavoKnobUI()
{
    // The label is a member of this object but a child of the parent, so the parent must still be
    // alive here.
    if (parent != nullptr)
        parent->removeChildComponent (&volumeLabel);
}

bool LumavoKnobUI::isAnalogue() const noexcept
{
    // Reads the provider's theme at each call, while variables and the images stay those of the
    // old theme until handleThemeChange() runs.
    const auto theme = provider->getTheme();
    return theme == lumavoThemes::Analogue || theme == lumavoThemes::AnalogueDark;
}

void LumavoKnobUI::updateMeterLevel (const float& level)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto m = (int) level;
    // Compares the incoming level, not the capped one: at volume 50 a level of 70 is stored as 49,
    // so a second 70 goes through again.
    if (m == meterLevel)
        return;
    const auto c = juce::jmin (m, 100);
    // Below the volume the level is kept, otherwise it becomes the volume less one. At volume 50,
    // 30 stays 30 and 50 becomes 49; at volume 0 the result is 0, not -1.
    meterLevel = c < volumeLevel ? c : juce::jmax (0, volumeLevel - 1);
    meterFrame = provider->getMeterFrame (juce::jlimit (0, 100, meterLevel));
    redraw = true;
    onChange();
}

void LumavoKnobUI::setVolumeLevel (float volume)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto v = (int) (volume * 100.0f + 0.5f);
    // The volume is rounded to a whole percent, 0.734 to 73 and 0.736 to 74, so changes too small
    // to alter the number end here.
    if (v == volumeLevel)
        return;
    volumeLevel = v;
    volumeLabel.setText (juce::String (v), juce::dontSendNotification);
    volumeFrame = provider->getVolumeFrame (juce::jlimit (0, 100, v));
    // volumeLevel must already hold the new value, as updateMeterLevel() caps against it. With the
    // meter at 60 and the volume lowered to 40, the meter drops to 39 and onChange runs once there
    // and once more below.
    if (meterLevel >= v)
        updateMeterLevel ((float) juce::jmax (0, v - 1));
    redraw = volumeOrMute = true;
    // The label is hidden in these themes but still placed, so its bounds tell the listener which
    // rectangle to render. The new frame is already picked by now.
    if (isAnalogue() && listener != nullptr)
        listener->specialVolumeUpdate (volumeLabel.getBounds());
    onChange();
}

void LumavoKnobUI::setMute (bool shouldMute)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (shouldMute != muted)
        volumeOrMute = true;
    // A repeated call with the same value still sends the knob again but does not count as a mute
    // change.
    muted = shouldMute;
    if (! isAnalogue())
        volumeLabel.setVisible (! muted);
    else if (listener != nullptr)
        listener->specialVolumeUpdate (volumeLabel.getBounds());
    redraw = true;
    onChange();
}

void LumavoKnobUI::setMuteType (MuteModes mode)
{
    JUCE_ASSERT_MESSAGE_THREAD
    muteMode = mode;
    pickMuteImage();
}

void LumavoKnobUI::pickMuteImage()
{
    // The analogue themes use one overlay for all mute modes.
    if (isAnalogue())
    {
        muteImage = provider->getImage (Image::muteToAllImage);
        return;
    }
    switch (muteMode)
    {
        case MuteModes::MuteToAll: muteImage = provider->getImage (Image::muteToAllImage); break;
        case MuteModes::MuteToAudience: muteImage = provider->getImage (Image::muteToAudienceImage); break;
        case MuteModes::MuteToSelf: muteImage = provider->getImage (Image::muteToSelfImage); break;
        case MuteModes::MuteToChat: muteImage = provider->getImage (Image::muteToChatImage); break;
        case MuteModes::MuteToVodTracks: muteImage = provider->getImage (Image::muteToVodImage); break;
        case MuteModes::Unlabelled: break; // keeps the previous image
    }
}

void LumavoKnobUI::placeLabel()
{
    // The theme gives the label's place relative to the knob: a region at 200, 10 with label
    // bounds at 30, 40 puts the label at 230, 50.
    const auto& b = variables->volumeLabelBounds;
    volumeLabel.setBounds (knobRegion.getX() + b.getX(), knobRegion.getY() + b.getY(), b.getWidth(), b.getHeight());
}

void LumavoKnobUI::updateObjectsDependentOnVariables()
{
    // The region must be set before placeLabel(), which adds the label's offset to it.
    knobRegion = variables->knobArea;
    knobOrigin = knobRegion.getPosition();
    volumeLabel.setVisible (! isAnalogue() && ! muted);
    // Without a theme font the label keeps the one it has.
    if (variables->volumeLabelFont != nullptr && volumeLabel.getFont() != *variables->volumeLabelFont)
        volumeLabel.setFont (*variables->volumeLabelFont);
    if (volumeLabel.findColour (juce::Label::textColourId) != variables->volumeLabelColour)
        volumeLabel.setColour (juce::Label::textColourId, variables->volumeLabelColour);
    if (volumeLabel.getJustificationType() != juce::Justification (variables->volumeLabelJustification))
        volumeLabel.setJustificationType (juce::Justification (variables->volumeLabelJustification));
    placeLabel();
}

void LumavoKnobUI::handleThemeChange()
{
    JUCE_ASSERT_MESSAGE_THREAD
    variables = LumavoKnobUIVariableFactory::getKnobUIVariablesForTheme (provider->getTheme(), knobIndex);
    jassert (variables != nullptr);
    pickMuteImage();
    updateObjectsDependentOnVariables();
    knobPlate = provider->getImage (Image::knobPlateImage);
    knobOverlay = provider->getImage (Image::knobOverlayImage);
    // Levels are kept across themes, so the same frame numbers are fetched again from the new one;
    // the clamp keeps them within 0..100.
    volumeFrame = provider->getVolumeFrame (juce::jlimit (0, 100, volumeLevel));
    meterFrame = provider->getMeterFrame (juce::jlimit (0, 100, meterLevel));
    redraw = true;
    placeLabel();
    onChange();
}

void LumavoKnobUI::paint (juce::Graphics& g) const
{
    // Shares the layout code below by passing a drawer that draws each image directly.
    paint (g, [] (juce::Graphics& gc, const juce::Drawable& d, juce::Point<int> at, float opacity) { drawAt (gc, &d, at, opacity); });
}

void LumavoKnobUI::paint (juce::Graphics& g, const ImageDrawer& draw) const
{
    const auto o = knobOrigin;
    const auto& v = *variables;
    // Null images are dropped here, so the drawer can take a reference.
    const auto image = [&] (const juce::Drawable* d, juce::Point<int> at, float opacity = 1.0f) {
        if (d != nullptr)
            draw (g, *d, at, opacity);
    };
    if (isAnalogue())
    {
        // Muted, the overlay alone shows.
        if (muted)
            image (muteImage, o);
        else
        {
            // The meter lies over the volume frame here; the other themes paint these two in the
            // opposite order.
            image (volumeFrame, o + v.volumeFrameOffset);
            image (meterFrame, o + v.meterFrameOffset);
        }
        return;
    }
    image (knobPlate, o + v.plateOffset, v.plateOpacity);
    image (knobOverlay, o + v.overlayOffset);
    // An unlabelled mode gives -1, so the image kept from an earlier mode is not drawn.
    if (muted)
        if (const auto entry = muteOffsetIndex (muteMode); entry >= 0)
            image (muteImage, o + v.muteImageOffsets[(size_t) entry]);
    image (meterFrame, o + v.meterFrameOffset);
    image (volumeFrame, o + v.volumeFrameOffset);
}

void LumavoKnobUI::paintVolumeLabel (juce::Graphics& g, juce::LookAndFeel& lookAndFeel)
{
    // Visibility here is the label's own flag, which needs no parent. It is off when muted and in
    // the analogue themes, so nothing is drawn then.
    if (! volumeLabel.isVisible() || volumeLabel.getBounds().isEmpty())
        return;
    // Restores the caller's origin and clip on return.
    juce::Graphics::ScopedSaveState state (g);
    // The look and feel draws a label from 0, 0, so the origin moves to the label first. An empty
    // remaining clip skips the drawing.
    g.setOrigin (volumeLabel.getPosition());
    if (g.reduceClipRegion (volumeLabel.getLocalBounds()))
        lookAndFeel.drawLabel (g, volumeLabel);
}
