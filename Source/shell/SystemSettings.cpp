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

void SystemSettings::resized()
{
    viewport.setBounds (getLocalBounds());
    const int width = juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness());
    viewedComponent->setSize (width, getHeight());
    viewedComponent->setSize (width, viewedComponent->getContentBottom());
}
