#pragma once

#include "mixerpages/MixDeviceUIInterfaces.h"
#include "screen/LumavoBackgroundLayerVariables.h"
#include "screen/LumavoMixScreenMuteIndicator.h"
#include "screen/OnDeviceImageProvider.h"

#include <array>
#include <memory>

/** The indicators a Mix Screen shows over its background: the four mute badges, the active-mix
    indicator and the fader-page indicator (one dot per page in a pill centred on x = 400). Holds
    their state, takes the mixer page's calls, reports every change to the renderer and draws them
    with paint() in the renderer's pass. Message thread only. */
class LumavoBackgroundLayer : public LumavoMixScreenMuteIndicator::Listener, public IActiveMixIndicatorListener, public IFaderPageInfoChangeListener
{
public:
    /** The renderer. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void redrawMixIndicatorToScreen() {}
        virtual void redrawMuteIndicatorToScreen (LumavoMixScreenMuteIndicator*) {}
        virtual void setMuteIndicatorUIChanged() {}
        virtual void redrawFaderPageIndicatorToScreen (juce::Rectangle<int>) {}
        virtual void setFaderPageIndicatorChanged() {}
    };

    static constexpr int knobCountMax = 4;
    static constexpr int pageCentreX = 400;

    LumavoBackgroundLayer (std::shared_ptr<OnDeviceImageProvider> provider, juce::Component* parent, Listener* listener);
    ~LumavoBackgroundLayer() override;

    void drawMuteIndicatorToScreen (LumavoMixScreenMuteIndicator* badge) override;
    void setMutePanelUIChanged() override;
    /** 0 the personal mix, 1 the audience mix; any other value shows the frame without an icon. */
    void setCurrentMix (int mix) override;
    void setFaderPageInfo (const int& pageCount, const int& currentPage) override;

    /** The renderer's change of the knobs in use: badges beyond the count lose their words and
        are not drawn; the others refresh their words and places. */
    void setKnobCount (int count);
    void handleThemeChange();
    void paint (juce::Graphics& g) const;

    /** Badge 1..4; null for any other index. */
    LumavoMixScreenMuteIndicator* getMuteIndicator (int knobIndex) const noexcept;
    int getKnobCount() const noexcept { return knobCount; }
    int getActiveMix() const noexcept { return activeMix; }
    juce::Rectangle<int> getMixIndicatorRegion() const noexcept { return mixIndicatorRegion; }
    juce::Rectangle<int> getPageBox() const noexcept { return pageBox; }
    const LumavoBackgroundLayerVariables& getVariables() const noexcept { return *variables; }

private:
    void takeImages();
    void computePageBox();
    void placeBadgeLabels();

    std::shared_ptr<LumavoBackgroundLayerVariables> variables;
    Listener* const listener;
    std::shared_ptr<OnDeviceImageProvider> provider;
    std::array<std::shared_ptr<LumavoMixScreenMuteIndicator>, knobCountMax> muteBadges;
    juce::Drawable* mixIndicatorFrame = nullptr;
    juce::Drawable* personalMixImage = nullptr;
    juce::Drawable* audienceMixImage = nullptr;
    int knobCount = 0;
    int activeMix = 0;
    juce::Rectangle<int> mixIndicatorRegion;
    juce::Rectangle<int> pageBox;
    int pageCount = 0;
    int currentPage = 0;

    JUCE_DECLARE_NON_COPYABLE (LumavoBackgroundLayer)
};
