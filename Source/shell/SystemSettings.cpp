#include "shell/SystemSettings.h"

#include "shell/ShellPalette.h"
#include "shell/SystemSettingsViewedComponent.h"

SystemSettings::SystemSettings (std::unique_ptr<SystemSettingsViewedComponent> page) : viewedComponent (std::move (page))
{
    viewport.setViewedComponent (viewedComponent.get(), false);
    viewport.setScrollBarsShown (true, true, false, false);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff7b797f));
    addAndMakeVisible (viewport);
}

SystemSettings::~SystemSettings()
{
    viewport.setViewedComponent (nullptr, false);
}

void SystemSettings::paint (juce::Graphics& g)
{
    g.fillAll (olvex::shellPalette::pageBackground);
}

namespace
{
constexpr int unclippedLayoutHeight = 1 << 16;
}

void SystemSettings::resized()
{
    viewport.setBounds (getLocalBounds());
    const int width = juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness());
    // Laid out first at a height that cuts nothing (the page's parts take at most the height
    // left below them), then made as high as what it shows, which the viewport scrolls over.
    viewedComponent->setSize (width, juce::jmax (getHeight(), unclippedLayoutHeight));
    viewedComponent->setSize (width, viewedComponent->getContentBottom());
}
