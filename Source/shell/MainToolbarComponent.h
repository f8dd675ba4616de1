/*
 * Ties a toolbar to the factory that makes its items, and lends both out by reference, valid only
 * while this component lives.
 */
#pragma once

#include <JuceHeader.h>
#include "shell/MainToolbarItemFactory.h"

class CustomLookAndFeel;

/** The thin toolbar across the top of the main window. */
class MainToolbarComponent : public juce::Component
{
public:
    explicit MainToolbarComponent (CustomLookAndFeel* lookAndFeel);
    ~MainToolbarComponent() override;

    juce::Toolbar& getToolbar() { return toolbar; }
    MainToolbarItemFactory& getFactory() { return factory; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Toolbar toolbar;
    /* Declared after the toolbar, so destroyed first; the destructor body has emptied the toolbar
       by then. */
    MainToolbarItemFactory factory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainToolbarComponent)
};
