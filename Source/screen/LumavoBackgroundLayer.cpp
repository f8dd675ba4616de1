/*
 * Keeps the state of the mute badges, the mix indicator and the page pill, and draws them all in
 * one paint pass. The mix and page setters store their values and work out the geometry before
 * they call the listener, so a renderer that draws inside the callback sees the new state. The
 * theme record and the image pointers are cached, so handleThemeChange() has to run after the
 * provider's theme changes. Badges report to this object, which passes their calls on to the same
 * listener.
 */
#include "screen/LumavoBackgroundLayer.h"

LumavoBackgroundLayer::LumavoBackgroundLayer (std::shared_ptr<OnDeviceImageProvider> imageProvider, juce::Component* parent, Listener* layerListener)
    : listener (layerListener), provider (std::move (imageProvider))
{
    variables = LumavBackgroundLayerVariablesFactory::getBackgroundLayerVariablesForTheme (provider->getTheme());
    jassert (variables != nullptr); // the renderer loads only themes 1..5
    // Badges are numbered from 1 but stored from 0. All of them exist from the start; knobCount,
    // at first 0, decides how many are drawn.
    for (int i = 0; i < knobCountMax; ++i)
        muteBadges[(size_t) i] = std::make_shared<LumavoMixScreenMuteIndicator> (i + 1, parent, provider, this);
    takeImages();
    mixIndicatorRegion = variables->mixIndicatorArea;
}

LumavoBackgroundLayer::~LumavoBackgroundLayer() = default;

// The pointers are not owned here and may be null, which paint() tests before drawing.
void LumavoBackgroundLayer::takeImages()
{
    using Image = OnDeviceImageProvider::Image;
    mixIndicatorFrame = provider->getImage (Image::mixIndicatorFrameImage);
    personalMixImage = provider->getImage (Image::personalMixIcon);
    audienceMixImage = provider->getImage (Image::audienceMixIcon);
}

void LumavoBackgroundLayer::drawMuteIndicatorToScreen (LumavoMixScreenMuteIndicator* badge)
{
    if (listener != nullptr)
        listener->redrawMuteIndicatorToScreen (badge);
}

void LumavoBackgroundLayer::setMutePanelUIChanged()
{
    if (listener != nullptr)
        listener->setMuteIndicatorUIChanged();
}

void LumavoBackgroundLayer::setCurrentMix (int mix)
{
    JUCE_ASSERT_MESSAGE_THREAD
    activeMix = mix;
    if (listener != nullptr)
        listener->redrawMixIndicatorToScreen();
}

void LumavoBackgroundLayer::computePageBox()
{
    // Each page adds one full pitch, and the height is added once for the two rounded ends. With
    // height 23, half pitch 8 and 3 pages the width is 23 + 48 = 71 and x is 400 - 35 = 365.
    const int h = variables->pageIndicatorHeight;
    const int w = h + 2 * variables->pageDotHalfPitch * pageCount;
    pageBox = { pageCentreX - w / 2, variables->pageIndicatorY, w, h };
}

void LumavoBackgroundLayer::placeBadgeLabels()
{
    for (int i = 0; i < knobCount && i < knobCountMax; ++i)
        muteBadges[(size_t) i]->placeLabel();
}

void LumavoBackgroundLayer::setFaderPageInfo (const int& count, const int& current)
{
    JUCE_ASSERT_MESSAGE_THREAD
    pageCount = count;
    currentPage = current;
    computePageBox();
    placeBadgeLabels();
    if (listener != nullptr)
    {
        // The whole width the box can take, whatever its width now.
        listener->redrawFaderPageIndicatorToScreen ({ 300, variables->pageIndicatorY, 200, variables->pageIndicatorHeight });
        listener->setFaderPageIndicatorChanged();
    }
}

void LumavoBackgroundLayer::setKnobCount (int count)
{
    // Counts are clamped, 6 to 4 and -2 to 0. The loop visits all badges, not just those in use,
    // so that a lower count also clears the text of the ones it drops.
    JUCE_ASSERT_MESSAGE_THREAD
    knobCount = juce::jlimit (0, knobCountMax, count);
    for (int i = 0; i < knobCountMax; ++i)
    {
        auto& badge = *muteBadges[(size_t) i];
        if (i < knobCount)
        {
            badge.setMuteLabelText();
            badge.placeLabel();
        }
        else
            badge.clearLabelText();
    }
}

void LumavoBackgroundLayer::handleThemeChange()
{
    // The new record must be in place before the box is computed from it. The page count is kept:
    // 3 pages give a box 71 wide in the default theme and 72 in the neumorphic one.
    JUCE_ASSERT_MESSAGE_THREAD
    variables = LumavBackgroundLayerVariablesFactory::getBackgroundLayerVariablesForTheme (provider->getTheme());
    jassert (variables != nullptr);
    takeImages();
    mixIndicatorRegion = variables->mixIndicatorArea;
    computePageBox();
    for (auto& badge : muteBadges)
        badge->handleThemeChange();
}

LumavoMixScreenMuteIndicator* LumavoBackgroundLayer::getMuteIndicator (int knobIndex) const noexcept
{
    // The range test runs first, so the unsigned subtraction cannot wrap at 0. The badge stays
    // owned by the layer.
    return knobIndex >= 1 && knobIndex <= knobCountMax ? muteBadges[(size_t) knobIndex - 1].get() : nullptr;
}

void LumavoBackgroundLayer::paint (juce::Graphics& g) const
{
    const auto at = [] (juce::Point<int> p) { return juce::AffineTransform::translation (p.toFloat()); };
    for (int i = 0; i < knobCount && i < knobCountMax; ++i)
        muteBadges[(size_t) i]->paint (g);

    // The frame goes first so that the icon lies on top of it.
    if (mixIndicatorFrame != nullptr)
        mixIndicatorFrame->draw (g, variables->mixFrameOpacity, at (variables->mixFramePosition));
    if (activeMix == 0 && personalMixImage != nullptr)
        personalMixImage->draw (g, 1.0f, at (variables->mixIconPositions[0]));
    else if (activeMix == 1 && audienceMixImage != nullptr)
        audienceMixImage->draw (g, 1.0f, at (variables->mixIconPositions[1]));

    const int h = variables->pageIndicatorHeight;
    const auto box = pageBox.toFloat();
    g.setColour (variables->pageIndicatorFillColour);
    g.fillRoundedRectangle (box, (float) h * 0.5f);
    g.setColour (variables->pageIndicatorOutlineColour);
    g.drawRoundedRectangle (box, (float) h * 0.5f, (float) variables->pageIndicatorOutlineThickness);

    const int s = variables->pageDotHalfPitch;
    for (int page = 1; page <= pageCount; ++page)
    {
        // Half a height is left free at the left end, then half a pitch to the first centre. For
        // the box at 365, 399 with 3 pages the centres are x = 384, 400 and 416 at y = 410.
        const juce::Point<int> centre { pageBox.getX() + h / 2 + s + 2 * s * (page - 1), pageBox.getY() + pageBox.getHeight() / 2 };
        // Pages count from 1, so a currentPage of 0 or above pageCount highlights no dot.
        const bool current = page == currentPage;
        auto* image = current ? provider->getImage (OnDeviceImageProvider::Image::currentPageDotImage)
                              : provider->getImage (OnDeviceImageProvider::Image::otherPageDotImage);
        // The half size turns the centre into the image's top left corner: 400, 410 with half size
        // 7 draws at 393, 403.
        const int half = current ? variables->currentPageDotHalfSize : variables->otherPageDotHalfSize;
        if (image != nullptr)
            image->draw (g, 1.0f, at (centre - juce::Point<int> (half, half)));
    }
}
