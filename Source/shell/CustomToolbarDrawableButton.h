#pragma once

#include <JuceHeader.h>

/** A toolbar item holding one image button that fills the item's content area less an inset. */
class CustomToolbarDrawableButton : public juce::ToolbarItemComponent
{
public:
    CustomToolbarDrawableButton (int itemId, const juce::String& name);
    ~CustomToolbarDrawableButton() override;

    juce::DrawableButton& getButton() { return button; }
    void setContentInset (int inset) { contentInset = inset; }
    int getContentInset() const { return contentInset; }

    /** In a horizontal toolbar 35 preferred, 30 to 50; not shown in a vertical one. */
    bool getToolbarItemSizes (int toolbarDepth, bool isToolbarVertical, int& preferredSize, int& minSize,
                              int& maxSize) override;
    void paintButtonArea (juce::Graphics&, int width, int height, bool isMouseOver, bool isMouseDown) override;
    void contentAreaChanged (const juce::Rectangle<int>& newBounds) override;

private:
    juce::DrawableButton button;
    int contentInset = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomToolbarDrawableButton)
};
