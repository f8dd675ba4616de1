/*
 * Gives a horizontal toolbar its size limits for this item and fits the image button into the
 * content area the toolbar assigns.
 */
#include "shell/CustomToolbarDrawableButton.h"

CustomToolbarDrawableButton::CustomToolbarDrawableButton (int itemId, const juce::String& name)
    : juce::ToolbarItemComponent (itemId, name, false),
      button (name, juce::DrawableButton::ImageFitted)
{
}

CustomToolbarDrawableButton::~CustomToolbarDrawableButton() = default;

bool CustomToolbarDrawableButton::getToolbarItemSizes (int, bool isToolbarVertical, int& preferredSize, int& minSize,
                                                       int& maxSize)
{
    if (isToolbarVertical)
        return false;
    preferredSize = 35;
    minSize = 30;
    maxSize = 50;
    return true;
}

void CustomToolbarDrawableButton::paintButtonArea (juce::Graphics&, int, int, bool, bool) {}

void CustomToolbarDrawableButton::contentAreaChanged (const juce::Rectangle<int>& newBounds)
{
    // With the default inset of 2, a 30 x 30 area gives a 26 x 26 button. A changed inset shows at
    // the next content area change.
    button.setBounds (newBounds.reduced (contentInset));
}
