/*
 * Holds the drawing and styling helpers that the processing panels share. They keep no state of
 * their own: each works on the controls, graphics or history passed in, and those that change a
 * button's flags also repaint it.
 */
#include "micpages/PanelKit.h"

#include "ui/Tutorial.h"

namespace olvex::micpages
{
juce::Font boldFont (juce::LookAndFeel& lookAndFeel, float height)
{
    // Both tests are needed: another look and feel fails the cast, and ours may have no bold font
    // set.
    if (auto* ours = dynamic_cast<CustomLookAndFeel*> (&lookAndFeel); ours != nullptr && ours->boldFont != nullptr)
        return ours->boldFont->withHeight (height);
    return juce::Font (juce::FontOptions (height, juce::Font::bold));
}

juce::Font plainFont (float height)
{
    return juce::Font (juce::FontOptions (height));
}

void makeCaption (juce::Label& label, const juce::String& text, juce::LookAndFeel& lookAndFeel,
                  juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setFont (boldFont (lookAndFeel, 18.0f));
    label.setColour (juce::Label::textColourId, colours::caption);
    // Clicks pass through the caption to whatever lies beneath it.
    label.setInterceptsMouseClicks (false, false);
}

void setButtonsActive (std::initializer_list<SimpleButton*> buttons, bool active)
{
    for (auto* button : buttons)
    {
        button->active = active;
        button->repaint();
    }
}

void selectOneOf (SimpleButton& first, SimpleButton& secondButton, bool second)
{
    first.selected = ! second;
    secondButton.selected = second;
    first.repaint();
    secondButton.repaint();
}

void openHelp (const std::shared_ptr<Tutorial>& tutorial, const juce::String& scene)
{
    // The pages assign the tutorial before a panel is shown; without one the button does nothing.
    if (tutorial == nullptr)
        return;
    tutorial->setStartedFromHelp (true);
    tutorial->setScene (scene);
}

int percentBoxWidth()
{
    return juce::roundToInt (plainFont (18.0f).getStringWidthFloat ("100%"));
}

juce::Path historyPath (const LevelHistory& history, int tickCount, float w, const std::function<float (float)>& yOf)
{
    juce::Path line;
    // Written as a negation so that a NaN width also gives an empty path.
    if (! (w > 0.0f))
        return line;

    // With w 280 a step is 10: at tick count 0 the first point is at x -10 and the last at 290, so
    // the line runs past both edges of the plot.
    line.startNewSubPath (historyX (0, tickCount, w), yOf (history[0]));
    for (int i = 1; i < (int) history.size(); ++i)
        line.lineTo (historyX (i, tickCount, w), yOf (history[(size_t) i]));
    return line.createPathWithRoundedCorners (w * 2.0f / 31.0f);
}

void drawScaleText (juce::Graphics& g, float levelDb, juce::Rectangle<float> box, bool withSign)
{
    // Rounded before the sign is dropped: -12.4 is drawn as "-12", or as "12" without the sign.
    const auto whole = juce::roundToInt (levelDb);
    g.drawText (juce::String (withSign ? whole : std::abs (whole)), box, juce::Justification::centredRight, true);
}
} // namespace olvex::micpages
