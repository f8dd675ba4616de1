#pragma once

#include "mixerpages/MixDeviceUIInterfaces.h"
#include "screen/LumavoMuteIndicatorVariables.h"
#include "screen/OnDeviceImageProvider.h"

#include <memory>

/** The mute badge below one knob (1..4) of a Mix Screen: the channel's mute-button state and the
    mix it mutes, as a word on a plate. Not a component: the word is a label on the renderer, the
    plates are drawn by paint() in the renderer's pass. Message thread only. */
class LumavoMixScreenMuteIndicator : public IMixScreenMuteStateAndTypeListener
{
public:
    /** The background layer. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void drawMuteIndicatorToScreen (LumavoMixScreenMuteIndicator*) {}
        virtual void setMutePanelUIChanged() {}
    };

    LumavoMixScreenMuteIndicator (int knobIndex, juce::Component* parent, std::shared_ptr<OnDeviceImageProvider> provider, Listener* listener);
    ~LumavoMixScreenMuteIndicator() override;

    /** The mute button's state, the mode it mutes by, and whether the knob belongs to a Mix Screen
        (which names mode 44 "MUTE" rather than "SELF"). */
    void setMuteState (bool muted, MuteModes mode, bool onMixScreen) override;

    void setMuteTypeLabelColour();
    void setMuteLabelText();
    void updateObjectsDependentOnVariables();
    void handleThemeChange();
    void paint (juce::Graphics& g) const;

    /** The word's place, given by the renderer's layout for badges in use. */
    void placeLabel();
    /** No word: the badge's knob is not in use. */
    void clearLabelText();

    int getKnobIndex() const noexcept { return knobIndex; }
    bool isMuted() const noexcept { return muted; }
    /** The area the renderer sends for this badge. */
    juce::Rectangle<int> getBadgeRegion() const noexcept { return badgeRegion; }
    const juce::Label& getLabel() const noexcept { return *badgeLabel; }
    const LumavoMuteIndicatorVariables& getVariables() const noexcept { return *variables; }

private:
    bool isNeumorphic() const;

    std::shared_ptr<LumavoMuteIndicatorVariables> variables;
    std::shared_ptr<juce::Label> badgeLabel;
    juce::Drawable* plateB = nullptr;
    juce::Drawable* plateA = nullptr;
    juce::Rectangle<int> badgeRegion;
    bool muted = false;
    const int knobIndex;
    std::shared_ptr<OnDeviceImageProvider> provider;
    Listener* const listener;
    MuteModes muteMode = MuteModes::Unlabelled;
    bool onMixScreen = false;

    JUCE_DECLARE_NON_COPYABLE (LumavoMixScreenMuteIndicator)
};
