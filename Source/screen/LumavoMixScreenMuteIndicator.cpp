/*
 * Shows the mute state of one knob as a word in a label and a plate or pill. setMuteState stores
 * the state, restyles the label and tells the listener; paint later reads the same state to choose
 * what to draw. Position, colours and font come from a record for the provider's theme and the
 * knob index, so handleThemeChange has to follow a theme switch to reload that record and both
 * plates. The label's bounds are set apart from this, by placeLabel.
 */
#include "screen/LumavoMixScreenMuteIndicator.h"

#include <optional>

LumavoMixScreenMuteIndicator::LumavoMixScreenMuteIndicator (int index, juce::Component* parent, std::shared_ptr<OnDeviceImageProvider> imageProvider,
                                                            Listener* badgeListener)
    : knobIndex (index), provider (std::move (imageProvider)), listener (badgeListener)
{
    // Uses the member provider, since imageProvider has been moved from and is empty by now.
    variables = LumavoMuteIndicatorVariableFactory::getMuteIndicatorVariablesForTheme (provider->getTheme(), knobIndex);
    jassert (variables != nullptr); // the renderer loads only themes 1..5
    badgeLabel = std::make_shared<juce::Label>();
    // Needs both the record and the label to exist, as it dereferences the two.
    updateObjectsDependentOnVariables();
    badgeLabel->setJustificationType (juce::Justification::centred);
    badgeLabel->setFont (*variables->labelFont);
    badgeLabel->setMinimumHorizontalScale (1.0f);
    setMuteTypeLabelColour();
    badgeLabel->setVisible (true);
    // addChildComponent leaves the visible flag as it is, hence the setVisible call before it. The
    // parent does not own the label; badgeLabel does.
    if (parent != nullptr)
        parent->addChildComponent (*badgeLabel);
    plateB = provider->getImage (OnDeviceImageProvider::Image::badgeImageB);
    plateA = provider->getImage (OnDeviceImageProvider::Image::badgeImageA);
    setMuteLabelText();
}

LumavoMixScreenMuteIndicator::~LumavoMixScreenMuteIndicator() = default;

bool LumavoMixScreenMuteIndicator::isNeumorphic() const
{
    return provider->getTheme() == lumavoThemes::Neumorphic || provider->getTheme() == lumavoThemes::NeumorphicDark;
}

void LumavoMixScreenMuteIndicator::setMuteState (bool isMuted, MuteModes mode, bool isOnMixScreen)
{
    JUCE_ASSERT_MESSAGE_THREAD
    muted = isMuted;
    // Reads muted, so it has to follow the assignment above; likewise setMuteLabelText needs
    // muteMode and onMixScreen stored first.
    setMuteTypeLabelColour();
    muteMode = mode;
    onMixScreen = isOnMixScreen;
    setMuteLabelText();
    if (listener != nullptr)
        listener->setMutePanelUIChanged();
}

// Colour A means muted in the neumorphic themes and unmuted in the others: a muted badge in the
// default theme gets colour B, 0xffff0000.
void LumavoMixScreenMuteIndicator::setMuteTypeLabelColour()
{
    // The neumorphic themes print the word light on the muted plate and dark on the pill.
    const bool useA = isNeumorphic() ? muted : ! muted;
    badgeLabel->setColour (juce::Label::textColourId, useA ? variables->labelColourA : variables->labelColourB);
}

void LumavoMixScreenMuteIndicator::setMuteLabelText()
{
    const auto word = [this]() -> std::optional<juce::String> {
        switch (muteMode)
        {
            case MuteModes::MuteToAll: return juce::String ("ALL");
            case MuteModes::MuteToAudience: return juce::String ("AUDIENCE");
            case MuteModes::MuteToSelf: return juce::String (onMixScreen ? "MUTE" : "SELF");
            case MuteModes::MuteToChat: return juce::String ("CHAT");
            case MuteModes::MuteToVodTracks: return juce::String ("VOD");
            // An empty string still counts as a value, so this mode clears the label, while the
            // nullopt below leaves it untouched.
            case MuteModes::Unlabelled: return juce::String();
        }
        return std::nullopt; // an unknown mode keeps the word
    }();
    if (word.has_value())
        badgeLabel->setText (*word, juce::dontSendNotification);
}

void LumavoMixScreenMuteIndicator::updateObjectsDependentOnVariables()
{
    badgeRegion = { variables->badgePosition.x, variables->badgePosition.y, variables->badgeSize.x, variables->badgeSize.y };
    if (badgeLabel->getFont() != *variables->labelFont)
        badgeLabel->setFont (*variables->labelFont);
    setMuteTypeLabelColour();
}

void LumavoMixScreenMuteIndicator::handleThemeChange()
{
    JUCE_ASSERT_MESSAGE_THREAD
    variables = LumavoMuteIndicatorVariableFactory::getMuteIndicatorVariablesForTheme (provider->getTheme(), knobIndex);
    jassert (variables != nullptr);
    updateObjectsDependentOnVariables();
    plateB = provider->getImage (OnDeviceImageProvider::Image::badgeImageB);
    plateA = provider->getImage (OnDeviceImageProvider::Image::badgeImageA);
    if (listener != nullptr)
        listener->setMutePanelUIChanged();
}

void LumavoMixScreenMuteIndicator::placeLabel()
{
    badgeLabel->setBounds (variables->labelBounds);
}

// muteMode is kept, so the next call of setMuteLabelText brings the word back.
void LumavoMixScreenMuteIndicator::clearLabelText()
{
    badgeLabel->setText ({}, juce::dontSendNotification);
}

void LumavoMixScreenMuteIndicator::paint (juce::Graphics& g) const
{
    const auto at = juce::AffineTransform::translation (variables->badgePosition.toFloat());
    if (isNeumorphic())
    {
        if (muted)
        {
            if (plateA != nullptr)
                plateA->draw (g, 1.0f, at);
        }
        else if (plateB != nullptr)
        {
            // plateB is not drawn here and only lends its size. Half the height as radius makes
            // the ends semicircles: a height of 36 gives a radius of 18.
            const auto pill = OnDeviceImageProvider::naturalBounds (*plateB).withPosition (variables->badgePosition.toFloat());
            g.setColour (variables->pillColour);
            g.fillRoundedRectangle (pill, pill.getHeight() / 2.0f);
        }
        return;
    }
    if (muted)
    {
        if (plateB != nullptr)
            plateB->draw (g, variables->mutedImageOpacity, at);
    }
    else if (plateA != nullptr)
        plateA->draw (g, 1.0f, at);
}
