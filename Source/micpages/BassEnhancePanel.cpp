/*
 * Builds the panel's four style buttons and amount knob and lays them out in two columns. A click
 * on a style stores its index and reports it, while showStyle selects one silently, so showing a
 * saved style does not look like a user's change. Styles count from 0 in code and from 1 on the
 * buttons.
 */
#include "micpages/BassEnhancePanel.h"

#include "micpages/PanelKit.h"

namespace
{
// Must not be 0, which JUCE takes as belonging to no group.
constexpr int styleRadioGroup = 16777216;
}

BassEnhancePanel::BassEnhancePanel (CustomLookAndFeel* lookAndFeel)
    : EffectPanel (10.0, "BassEnhancePanel", "bassEnhanceLabel", "BASS ENHANCE", "BassEnhance")
{
    initializeComponents (lookAndFeel);
    auto& lnf = getLookAndFeel();
    using namespace olvex::micpages;
    for (int i = 0; i < (int) styleButtons.size(); ++i)
    {
        auto& b = styleButtons[(size_t) i];
        b.setButtonText (juce::String (i + 1));
        b.setName (juce::String (i + 1));
        b.setRadioGroupId (styleRadioGroup);
        b.setClickingTogglesState (true);
        b.setColour (juce::TextButton::buttonColourId, colours::frame);
        b.setColour (juce::TextButton::buttonOnColourId, colours::accent);
        b.setColour (juce::TextButton::textColourOffId, colours::caption);
        b.setColour (juce::TextButton::textColourOnId, colours::marker);
        b.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        b.onClick = [this, i]
        {
            // The group switching the others off reports through their click callbacks too.
            if (! styleButtons[(size_t) i].getToggleState())
                return;
            // The button labelled 3 stores 2. The index is set before the report, so the listener
            // can read it from selectedStyle.
            selectedStyle = i;
            if (onStyleChanged)
                onStyleChanged();
        };
        addAndMakeVisible (b);
    }
    showStyle (0);

    for (auto* caption : { &styleLabel, &amountLabel })
    {
        makeCaption (*caption, caption->getText(), lnf, juce::Justification::centred);
        caption->setColour (juce::Label::textColourId, juce::Colour (0xff89878d));
        addAndMakeVisible (*caption);
    }
}

BassEnhancePanel::~BassEnhancePanel() = default;

void BassEnhancePanel::showStyle (int style)
{
    // Out of range styles go to the nearest end: -1 shows 0 and 7 shows 3.
    selectedStyle = juce::jlimit (0, (int) styleButtons.size() - 1, style);
    styleButtons[(size_t) selectedStyle].setToggleState (true, juce::dontSendNotification);
}

void BassEnhancePanel::resized()
{
    const auto w = getWidth();
    // Two lines only where one would not fit beside the help button (the row gives the panel
    // that width where it can).
    titleLabel.setText (w > 149 || titleFitsOneLine (w) ? "BASS ENHANCE" : "BASS \n ENHANCE", juce::dontSendNotification);
    const auto [k, y] = layoutColumns (styleLabel, amountLabel);

    // Centres the knob, k wide, in the right half.
    amountPot.setBounds (w / 2 + (w / 2 - k) / 2, y, k, k);

    // The buttons form a two by two block in a square of side k, centred in the left half. With w
    // = 200 and k = 90, o is 5 and u is 40; the columns start at 7 and 52, the rows at y + 5 and y
    // + 50.
    const auto o = (w - w / 2 - k) / 2;
    const auto u = (k - k / 9) / 2;
    const int columns[] = { o + (k / 2 - u) / 2, o + k / 2 + (k - u - k / 2) / 2 };
    const auto g = juce::jmin (k, k / 9 + u);
    const int rows[] = { y + (g - u) / 2, y + g + (k - u - g) / 2 };
    for (int i = 0; i < 4; ++i)
        styleButtons[(size_t) i].setBounds (columns[i % 2], rows[i / 2], u, u);
}
