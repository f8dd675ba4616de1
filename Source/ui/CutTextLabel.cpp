/*
 * Makes a label offer its full text as tooltip when one line of it is too wide.
 */
#include "ui/CutTextLabel.h"

bool CutTextLabel::isTextCut()
{
    auto& lf = getLookAndFeel();
    const auto area = lf.getLabelBorderSize (*this).subtractedFrom (getLocalBounds());
    // Measured at unsquashed width; an exact fit doesn't count as cut.
    return lf.getLabelFont (*this).getStringWidthFloat (getText()) > (float) area.getWidth();
}

juce::String CutTextLabel::getTooltip()
{
    return isTextCut() ? getText() : juce::Label::getTooltip();
}
