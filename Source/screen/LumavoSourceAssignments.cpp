/*
 * Keeps one panel with a knob's name, a name band with a coloured line or ring, and up to two
 * placed source names. The texts are labels added to the parent, while paint draws the band and
 * the line or ring. The setters update labels or colour and then report to the listener. A record
 * for the provider's theme gives the layout; handleThemeChange reloads it and rebuilds the labels
 * from the name, sources and colour already held.
 */
#include "screen/LumavoSourceAssignments.h"

namespace
{
bool isNeumorphic (lumavoThemes theme) { return theme == lumavoThemes::Neumorphic || theme == lumavoThemes::NeumorphicDark; }
bool isAnalogue (lumavoThemes theme) { return theme == lumavoThemes::Analogue || theme == lumavoThemes::AnalogueDark; }
} // namespace

LumavoSourceAssignments::LumavoSourceAssignments (std::shared_ptr<OnDeviceImageProvider> imageProvider, int index, juce::Component* parentComponent,
                                                  Listener* panelListener)
    : provider (std::move (imageProvider)), panelIndex (index), parent (parentComponent), listener (panelListener)
{
    // Has to run first, because buildKnobNameLabel reads the record loaded here.
    takeVariables();
    underline = provider->getUnderlineImage (panelIndex);
    buildKnobNameLabel();
}

LumavoSourceAssignments::~LumavoSourceAssignments() = default;

void LumavoSourceAssignments::takeVariables()
{
    variables = LumavoSourceAssignmentVariablesFactory::getSourceAssignmentVariablesForTheme (provider->getTheme(), panelIndex);
    jassert (variables != nullptr); // the renderer loads only themes 1..5
    panelOrigin = variables->panelArea.getPosition();
    // The width is sourceLineWidth, so in the neumorphic themes the region is 174 wide and not the
    // panel's 187.
    panelRegion = { variables->panelArea.getX(), variables->panelArea.getY(), variables->sourceLineWidth, variables->panelArea.getHeight() };
}

void LumavoSourceAssignments::reportChange()
{
    if (listener != nullptr)
        listener->setSourcePanelUIsChanged();
}

void LumavoSourceAssignments::setListOfSources (std::vector<juce::String> list)
{
    setListOfSources (std::move (list), -1);
}

void LumavoSourceAssignments::setListOfSources (std::vector<juce::String> list, int highlight)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (list == sources && highlight == highlightIndex)
        return;
    // Reached only when the list or the highlight differs, so a repeated call neither rebuilds the
    // labels nor reports.
    sources = std::move (list);
    highlightIndex = highlight;
    buildSourceLabels();
    reportChange();
}

void LumavoSourceAssignments::buildSourceLabels()
{
    // A JUCE component leaves its parent when it is destroyed, so dropping the old labels also
    // takes them off the parent.
    sourceLabels.clear();
    for (size_t i = 0; i < sources.size(); ++i)
    {
        auto label = std::make_shared<juce::Label>();
        label->setJustificationType (juce::Justification::centred);
        label->setFont (*variables->sourceFont);
        label->setMinimumHorizontalScale (1.0f);
        // With a highlight of 1 and three sources, entries 0 and 2 drop to 40 percent, an alpha of
        // 255 becoming 102; -1 dims none.
        auto colour = variables->sourceColour;
        if (highlightIndex >= 0 && (int) i != highlightIndex)
            colour = colour.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (colour.getAlpha() * 0.4f)));
        label->setColour (juce::Label::textColourId, colour);
        label->setText (sources[i], juce::dontSendNotification);
        label->setVisible (true);
        if (parent != nullptr)
            parent->addChildComponent (*label);
        sourceLabels.push_back (std::move (label));
    }
    // New labels have empty bounds until this call. It also places nameLabel, which must therefore
    // exist before sources are set.
    resized();
}

void LumavoSourceAssignments::resized()
{
    nameLabel->setBounds (variables->knobNameBounds);
    // Two lines at most: the third and later keep empty bounds.
    int offset = variables->firstSourceLineY;
    for (size_t i = 0; i < sourceLabels.size() && i < 2; ++i)
    {
        sourceLabels[i]->setBounds (panelOrigin.x, panelOrigin.y + offset, variables->sourceLineWidth, variables->sourceLineHeight);
        // The cast drops the fraction: spacing 7 and a font height of 17.5 give a step of 24, so
        // the default theme's lines sit at 342 and 366.
        offset += (int) ((float) variables->sourceLineSpacing + sourceLabels[i]->getFont().getHeight());
    }
}

void LumavoSourceAssignments::setNewKnobName (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    nameLabel->setText (isAnalogue (provider->getTheme()) ? name.toUpperCase() : name, juce::dontSendNotification);
    resized();
    reportChange();
}

void LumavoSourceAssignments::setMainColourHighlight (juce::Colour colour)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (underline != nullptr)
        underline->replaceColour (mainColour, colour);
    // Updated only after the swap above, since replaceColour has to be given the colour that the
    // drawing holds now.
    mainColour = colour;
    reportChange();
}

void LumavoSourceAssignments::drawPaneToScreen()
{
    if (listener != nullptr)
        listener->drawSourcePanelToScreen (this);
}

void LumavoSourceAssignments::buildKnobNameLabel()
{
    nameBand = provider->getImage (OnDeviceImageProvider::Image::nameBandImage);
    nameLabel = std::make_shared<juce::Label>();
    nameLabel->setJustificationType (juce::Justification::centred);
    nameLabel->setFont (*variables->knobNameFont);
    nameLabel->setMinimumHorizontalScale (1.0f);
    nameLabel->setColour (juce::Label::textColourId, variables->knobNameColour);
    nameLabel->setVisible (true);
    if (parent != nullptr)
        parent->addChildComponent (*nameLabel);
}

void LumavoSourceAssignments::handleThemeChange()
{
    JUCE_ASSERT_MESSAGE_THREAD
    takeVariables();
    underline = provider->getUnderlineImage (panelIndex);
    const auto colour = mainColour;
    // The newly fetched underline is taken to carry artworkLineColour, so mainColour is set to
    // that before the kept colour is swapped in.
    mainColour = juce::Colour (artworkLineColour);
    setMainColourHighlight (colour);
    // Called directly, as setListOfSources would return early for an unchanged list.
    buildSourceLabels();
    // Read before buildKnobNameLabel replaces the label that holds the name.
    const auto name = nameLabel->getText();
    buildKnobNameLabel();
    nameLabel->setBounds (variables->knobNameBounds);
    nameLabel->setColour (juce::Label::textColourId, variables->knobNameColour);
    setNewKnobName (name);
    reportChange();
}

void LumavoSourceAssignments::paint (juce::Graphics& g) const
{
    const auto at = [] (juce::Point<int> p) { return juce::AffineTransform::translation (p.toFloat()); };
    if (nameBand != nullptr)
        nameBand->draw (g, 1.0f, at (variables->nameBandPosition));
    if (! isNeumorphic (provider->getTheme()))
    {
        if (underline != nullptr)
            underline->draw (g, 1.0f, at (variables->underlinePosition));
        return;
    }
    if (underline == nullptr || nameBand == nullptr)
        return;
    // In the neumorphic themes the knob's colour rings the name band instead of underlining it.
    const auto band = OnDeviceImageProvider::naturalBounds (*nameBand).withPosition (variables->underlinePosition.toFloat());
    const auto radius = band.getHeight() / 2.0f;
    g.setColour (mainColour);
    g.drawRoundedRectangle (band, radius, 3.0f);
    g.setColour (juce::Colour (0xff070808));
    // The 3 wide stroke is centred on the band's edge and reaches 1.5 inwards, so shrinking by 1.5
    // lays the thin dark line along its inner edge.
    g.drawRoundedRectangle (band.reduced (1.5f), radius, 1.0f);
}
