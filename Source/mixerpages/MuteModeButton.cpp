#include "MuteModeButton.h"

#include "MixerPageIcons.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
const juce::Colour textColour { 0xff7b797f };
const juce::Colour fillColour { 0xff1e1d1f };
const juce::Colour mutedColour { 0xffdb363d };
const juce::Colour mutedFillColour { 0xff3a383d };
const juce::Colour outlineColour { 0xff0e0e11 };

juce::Font boldFont (CustomLookAndFeel* look, float height)
{
    return look != nullptr && look->boldFont != nullptr ? look->boldFont->withHeight (height) : juce::Font (height, juce::Font::bold);
}

struct Entry
{
    MuteModes mode;
    const char* text;
    mixerRecordingDevice blockedBy; // None: always offered
};
constexpr Entry entries[] = {
    { MuteModes::MuteToAll, "Mute to All", mixerRecordingDevice::None },
    { MuteModes::MuteToAudience, "Mute to Audience", mixerRecordingDevice::AudienceMix },
    { MuteModes::MuteToSelf, "Mute to Self", mixerRecordingDevice::PersonalMix },
    { MuteModes::MuteToChat, "Mute to Chat", mixerRecordingDevice::ChatMix },
    { MuteModes::MuteToVodTracks, "Mute to VOD", mixerRecordingDevice::VodTrack },
};
} // namespace

MuteModeButton::MuteModeButton (CustomLookAndFeel* lookAndFeel, Listener* l, MuteButtonType type, IRoutingTableStateChecker* checker)
    : listener (l), buttonType (type), routingTableChecker (checker), look (lookAndFeel)
{
    auto normal = olvex::icons::chevronDown();
    normal->replaceColour (juce::Colours::white, textColour);
    auto over = olvex::icons::chevronDown();
    over->replaceColour (juce::Colours::white, juce::Colour (0xff23bcba));
    auto blocked = olvex::icons::prohibition();
    blocked->replaceColour (juce::Colours::black, textColour);
    menuButton.setImages (normal.get(), over.get(), nullptr, blocked.get());
    menuButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    menuButton.setLookAndFeel (look);
    menuButton.setToggleState (false, juce::dontSendNotification);
    menuButton.setClickingTogglesState (false);
    menuButton.setTooltip (TRANS ("Change mute option"));
    menuButton.addListener (this);
    addAndMakeVisible (menuButton);

    modeLabel.setFont (boldFont (look, 16.0f));
    modeLabel.setEditable (false, false, false);
    modeLabel.setJustificationType (juce::Justification::centred);
    modeLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    modeLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (modeLabel);
    updateLabelText();
}

MuteModeButton::~MuteModeButton()
{
    menuButton.setLookAndFeel (nullptr);
}

std::optional<juce::String> MuteModeButton::labelTextFor (MuteModes mode, MuteButtonType type)
{
    if (mode == MuteModes::Unlabelled)
        return juce::String();
    for (auto& e : entries)
        if (e.mode == mode)
            return (type == MuteButtonType::KnobPress ? "Knob: " : "") + juce::String (e.text);
    return std::nullopt;
}

void MuteModeButton::updateLabelText()
{
    if (auto text = labelTextFor (currentMode, buttonType))
        modeLabel.setText (*text, juce::dontSendNotification);
    modeLabel.setColour (juce::Label::textColourId, muted ? mutedColour : textColour);
    repaint();
}

void MuteModeButton::showMutedLook()
{
    modeLabel.setColour (juce::Label::textColourId, muted ? mutedColour : textColour);
    menuButton.setEnabled (! muted);
    repaint();
}

void MuteModeButton::setMuteMode (MuteModes mode)
{
    currentMode = mode;
    updateLabelText();
    resized();
    repaint();
}

void MuteModeButton::setMuted (bool m)
{
    muted = m;
    showMutedLook();
}

juce::PopupMenu MuteModeButton::buildMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (look);
    for (auto& e : entries)
    {
        if (e.blockedBy != mixerRecordingDevice::None && routingTableChecker != nullptr
            && routingTableChecker->isThisItemBlockedInTheRoutingTable (e.blockedBy))
            continue;
        const bool current = currentMode == e.mode;
        // With a partner the VOD entry stays enabled while ticked.
        const bool enabled = e.mode == MuteModes::MuteToVodTracks && partner != nullptr ? true : ! current;
        menu.addItem ((int) e.mode, TRANS (e.text), enabled, current);
    }
    return menu;
}

std::function<void (int)> MuteModeButton::menuResultHandler()
{
    return [button = juce::Component::SafePointer<MuteModeButton> (this)] (int result) {
        if (button != nullptr)
            button->menuResult (result);
    };
}

void MuteModeButton::showMenu()
{
    buildMenu().showMenuAsync (juce::PopupMenu::Options(), menuResultHandler());
}

void MuteModeButton::menuResult (int result)
{
    if (result < (int) MuteModes::MuteToAll || result > (int) MuteModes::MuteToVodTracks || result == (int) currentMode)
        return;
    currentMode = (MuteModes) result;
    updateLabelText();
    if (listener != nullptr)
        listener->muteModeChanged (currentMode, buttonType);
}

void MuteModeButton::buttonClicked (juce::Button* button)
{
    if (button != &menuButton)
        return;
    showMenu();
    resized();
    repaint();
}

void MuteModeButton::mouseUp (const juce::MouseEvent&)
{
    muted = ! muted;
    showMutedLook();
    if (listener != nullptr)
        listener->muteStateChanged (muted, buttonType);
    resized();
    repaint();
}

void MuteModeButton::paint (juce::Graphics& g)
{
    g.setColour (muted ? mutedFillColour : fillColour);
    g.fillRoundedRectangle (labelArea.toFloat(), 5.0f);
    g.setColour (muted ? mutedColour : outlineColour);
    g.drawRoundedRectangle (labelArea.toFloat(), 5.0f, 1.0f);
    g.setColour (fillColour);
    g.fillRoundedRectangle (arrowArea.toFloat(), 5.0f);
    g.setColour (outlineColour);
    g.drawRoundedRectangle (arrowArea.toFloat(), 5.0f, 1.0f);
}

void MuteModeButton::resized()
{
    const int w = getWidth(), h = getHeight();
    const int split = w - h - h / 6;
    labelArea = { 1, 1, std::max (0, split - 3), std::max (0, h - 2) };
    // As the layout's example (200 x 30 gives 32 wide), one pixel narrower than w - split - 2.
    arrowArea = { split + 1, 1, std::max (0, w - split - 3), std::max (0, h - 2) };
    modeLabel.setBounds (labelArea);
    menuButton.setBounds (arrowArea);
    modeLabel.setFont (boldFont (look, 0.75f * (float) h));
}
