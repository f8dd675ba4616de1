#pragma once

#include <JuceHeader.h>

/** A plain document window whose close button takes it off the screen and runs a callback;
    its owner deletes it. Minimise and maximise do nothing. */
class OLVEXDocumentWindow : public juce::DocumentWindow
{
public:
    using juce::DocumentWindow::DocumentWindow;

    std::function<void()> onCloseCallback;

    void closeButtonPressed() override;
    void minimiseButtonPressed() override {}
    void maximiseButtonPressed() override {}
};
