#pragma once

#include "ui/Tutorial.h"

#include <JuceHeader.h>

#include <memory>

/** Puts a microphone page's four processing tabs on its tabbed component, first shown, and hands
    the page's tutorial to them and their buttons. The Mic and the headset pages share it. */
template <typename SetupTab, typename NoiseTab, typename ExpanderTab, typename CompressorTab>
void addProcessingTabs (juce::TabbedComponent& tabs, const std::shared_ptr<Tutorial>& tutorial, SetupTab& setup,
                        NoiseTab& noise, ExpanderTab& expander, CompressorTab& compressor)
{
    tabs.addTab ("MIC SETUP", juce::Colours::grey, &setup, false);
    tabs.addTab ("NOISE SUPPRESSION", juce::Colours::grey, &noise, false);
    tabs.addTab ("EXPANDER", juce::Colours::grey, &expander, false);
    tabs.addTab ("COMPRESSOR", juce::Colours::grey, &compressor, false);
    tabs.setCurrentTabIndex (0);

    setup.getPanel().tutorial = tutorial;
    noise.getPanel().tutorial = tutorial;
    expander.getPanel().tutorial = tutorial;
    compressor.getPanel().tutorial = tutorial;
    Tutorial::addComponent ("AudioTab::tabbedComponent", &tabs);
    const char* names[] = { "MicSetupTab", "NoiseSuppressionTab", "ExpanderTab", "CompressorTab" };
    for (int i = 0; i < 4; ++i)
        Tutorial::addComponent (names[i], tabs.getTabbedButtonBar().getTabButton (i));
}
