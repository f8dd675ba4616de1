#include "ui/DialogFonts.h"
#include "ui/CustomLookAndFeel.h"

juce::Font dialogBoldFont (const juce::Component& component, float height)
{
    if (auto* lnf = dynamic_cast<CustomLookAndFeel*> (&component.getLookAndFeel()); lnf != nullptr && lnf->boldFont != nullptr)
    {
        auto font = *lnf->boldFont;   // a copy: the shared font is never changed
        font.setHeight (height);
        return font;
    }
    return juce::Font (height);
}
