// The source panel of a knob: its labels, highlight, name, colour line and theme changes.
#include "ScreenTestSupport.h"
#include "screen/LumavoSourceAssignments.h"

#include <gtest/gtest.h>

namespace
{
using Strings = std::vector<juce::String>;

// Keeps what the panel reports through its listener. Tests read the change count before a call and
// compare it afterwards, so reports made while the panel was being built do not matter. The stored
// pointers do not own the panels.
struct Reports : LumavoSourceAssignments::Listener
{
    void drawSourcePanelToScreen (LumavoSourceAssignments* panel) override { drawn.push_back (panel); }
    void setSourcePanelUIsChanged() override { ++changes; }

    std::vector<LumavoSourceAssignments*> drawn;
    int changes = 0;
};

// A panel with the display, listener and provider it needs. The panel is given pointers to display
// and reports, so it must stay declared after them: members are built in order and destroyed in
// reverse.
struct Panel
{
    explicit Panel (lumavoThemes theme, int index = 2)
        : provider (std::make_shared<OnDeviceImageProvider> (theme, HardwareType::MixScreen)), panel (provider, index, &display, &reports)
    {
        display.setSize (800, 480);
    }

    // The provider shared with the panel changes first, so the panel's handler already finds the
    // new theme there.
    void switchTo (lumavoThemes theme)
    {
        provider->switchTheme (theme);
        panel.handleThemeChange();
    }

    // Paints onto a transparent image the size of the display, so pixel checks use display
    // coordinates. The name and source labels are children of the display, so their text is not in
    // this picture.
    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, 800, 480, true);
        juce::Graphics g (image);
        panel.paint (g);
        return image;
    }

    juce::Component display;
    Reports reports;
    std::shared_ptr<OnDeviceImageProvider> provider;
    LumavoSourceAssignments panel;
};

TEST (SourceAssignmentPanel, ShowsAtMostTwoSourcesBelowTheName)
{
    Panel p (lumavoThemes::Default);
    p.panel.setListOfSources (Strings { "Music", "Spotify", "Radio" });
    const auto& labels = p.panel.getSourceLabels();
    ASSERT_EQ (labels.size(), 3u);
    // Panel 2 of theme 1 sits at x 208, y 293; lines start 49 below, 7 + the font's 17.5 apart.
    EXPECT_EQ (labels[0]->getBounds(), juce::Rectangle<int> (208, 293 + 49, 187, 17));
    // The step of 7 + 17.5 = 24.5 is expected as a whole 24, which puts the second line at y 366.
    EXPECT_EQ (labels[1]->getBounds(), juce::Rectangle<int> (208, 293 + 49 + 24, 187, 17));
    // The third source keeps its label and its text but gets empty bounds, which is what hides it.
    EXPECT_TRUE (labels[2]->getBounds().isEmpty());
    for (const auto& label : labels)
    {
        EXPECT_EQ (label->getParentComponent(), &p.display);
        // A scale of 1 keeps JUCE from squeezing a long source name to fit its label.
        EXPECT_EQ (label->getMinimumHorizontalScale(), 1.0f);
    }
    EXPECT_EQ (labels[2]->getText(), "Radio");

    p.panel.setListOfSources (Strings { "Game" });
    ASSERT_EQ (p.panel.getSourceLabels().size(), 1u);
    EXPECT_EQ (p.panel.getSourceLabels()[0]->getY(), 293 + 49);
    // Counts the display's children, because a replaced label left there would still be drawn
    // although the panel's list no longer holds it.
    EXPECT_EQ (p.display.getNumChildComponents(), 2) << "the name and one source; the old labels left";

    p.panel.setListOfSources (Strings {});
    EXPECT_TRUE (p.panel.getSourceLabels().empty());
}

TEST (SourceAssignmentPanel, TheHighlightShowsOneSourceAtFullStrengthAndTheOthersAtFortyPerCent)
{
    Panel p (lumavoThemes::Default);
    p.panel.setListOfSources (Strings { "Mic A", "Mic B" }, 1);
    // Fetches the label anew on each call, because a changed list or index replaces the label
    // objects.
    const auto colour = [&] (size_t i) { return p.panel.getSourceLabels()[i]->findColour (juce::Label::textColourId); };
    // Forty per cent of 255 is 102.
    EXPECT_EQ (colour (0), juce::Colour (0xff8e9bc1).withAlpha ((juce::uint8) 102));
    EXPECT_EQ (colour (1), juce::Colour (0xff8e9bc1));

    // An index of -1 highlights nothing, so no source is dimmed.
    p.panel.setListOfSources (Strings { "Mic A", "Mic B" }, -1);
    EXPECT_EQ (colour (0).getAlpha(), 255);
    EXPECT_EQ (colour (1).getAlpha(), 255);
}

TEST (SourceAssignmentPanel, AnIdenticalListReportsNothingAndANewIndexRebuilds)
{
    Panel p (lumavoThemes::Default);
    p.panel.setListOfSources (Strings { "Chat", "Discord" }, 0);
    const auto changes = p.reports.changes;
    // Kept only to compare identity: the same address after the identical call shows that the
    // labels were not rebuilt.
    const auto* first = p.panel.getSourceLabels()[0].get();

    p.panel.setListOfSources (Strings { "Chat", "Discord" }, 0);
    EXPECT_EQ (p.reports.changes, changes);
    EXPECT_EQ (p.panel.getSourceLabels()[0].get(), first);

    // The names are unchanged here, so the new highlight index alone must cause the rebuild and
    // exactly one report.
    p.panel.setListOfSources (Strings { "Chat", "Discord" }, 1);
    EXPECT_EQ (p.reports.changes, changes + 1);
    EXPECT_NE (p.panel.getSourceLabels()[0].get(), first);

    p.panel.setListOfSources (Strings { "Chat", "Slack" }, 1);
    EXPECT_EQ (p.reports.changes, changes + 2);
    EXPECT_EQ (p.panel.getSourceLabels()[1]->getText(), "Slack");

    p.panel.drawPaneToScreen();
    ASSERT_EQ (p.reports.drawn.size(), 1u);
    EXPECT_EQ (p.reports.drawn[0], &p.panel);
    EXPECT_EQ (p.panel.getPanelRegion(), juce::Rectangle<int> (208, 293, 187, 94));
}

TEST (SourceAssignmentPanel, TheAnalogueThemesShowTheKnobNameInUpperCase)
{
    for (auto [theme, shown] : { std::pair { lumavoThemes::Default, "Game Chat" }, std::pair { lumavoThemes::Neumorphic, "Game Chat" },
                                 std::pair { lumavoThemes::Analogue, "GAME CHAT" }, std::pair { lumavoThemes::AnalogueDark, "GAME CHAT" } })
    {
        // A fresh panel for each theme, so the name is set under that theme and not carried over
        // by a switch.
        Panel p (theme);
        const auto changes = p.reports.changes;
        p.panel.setNewKnobName ("Game Chat");
        EXPECT_EQ (p.panel.getNameLabel().getText(), juce::String (shown));
        EXPECT_EQ (p.panel.getNameLabel().getBounds(), p.panel.getVariables().knobNameBounds);
        EXPECT_EQ (p.reports.changes, changes + 1);
    }
}

TEST (SourceAssignmentPanel, TheKnobsColourStaysOnItsLineAcrossThemeSwitches)
{
    Panel p (lumavoThemes::Default, 3);
    p.panel.setNewKnobName ("Music");
    p.panel.setListOfSources (Strings { "Player" });
    // Set once, before any switch. The later pixel checks depend on the panel keeping this colour
    // itself and applying it to each new theme's line.
    p.panel.setMainColourHighlight (juce::Colour (0xffff0000));
    // Theme 1's line of panel 3 at (405, 327), 3 high.
    EXPECT_EQ (p.paint().getPixelAt (500, 328), juce::Colour (0xffff0000));

    p.switchTo (lumavoThemes::Analogue);
    EXPECT_EQ (p.panel.getMainColour(), juce::Colour (0xffff0000));
    // The analogue line starts at y 330, so row 331 lies on it, just as row 328 lies on theme 1's
    // line.
    EXPECT_EQ (p.paint().getPixelAt (500, 331), juce::Colour (0xffff0000)) << "the fresh line recoloured";
    EXPECT_EQ (p.panel.getNameLabel().getText(), "MUSIC");
    EXPECT_EQ (p.panel.getNameLabel().getBounds(), juce::Rectangle<int> (406, 306, 187, 28));
    EXPECT_EQ (p.panel.getNameLabel().findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
    ASSERT_EQ (p.panel.getSourceLabels().size(), 1u);
    EXPECT_EQ (p.panel.getSourceLabels()[0]->getBounds(), juce::Rectangle<int> (406, 306 + 38, 180, 19));
    EXPECT_EQ (p.panel.getPanelRegion(), juce::Rectangle<int> (406, 306, 180, 67));

    p.switchTo (lumavoThemes::Default);
    // The upper-case text replaced the name given at first, so returning to theme 1 does not bring
    // back "Music".
    EXPECT_EQ (p.panel.getNameLabel().getText(), "MUSIC") << "the name as last shown";
    EXPECT_EQ (p.paint().getPixelAt (500, 328), juce::Colour (0xffff0000));
}

TEST (SourceAssignmentPanel, TheNeumorphicThemesRingTheNameBandInTheKnobsColour)
{
    Panel p (lumavoThemes::NeumorphicDark, 1);
    p.panel.setMainColourHighlight (juce::Colour (0xff00ff00));
    const auto image = p.paint();
    // Panel 1: x' = 38, the outline's origin at (38, 272), as large as the band (163.85 x 27.79).
    // The outline 3 wide on the band's edge, a dark line 1 wide inset by 1.5 inside it.
    EXPECT_EQ (image.getPixelAt (38 + 80, 271), juce::Colour (0xff00ff00));
    // The dark line lies over row 273. The tolerance of 10 allows for blending at its edges.
    EXPECT_TRUE (olvex::test::sameColour (image.getPixelAt (38 + 80, 273), juce::Colour (0xff070808), 10));
    EXPECT_TRUE (olvex::test::sameColour (image.getPixelAt (37, 272 + 14), juce::Colour (0xff00ff00), 10));
    // No underline image is drawn: nothing of the artwork's blue anywhere.
    for (int x = 30; x < 220; ++x)
        EXPECT_NE (image.getPixelAt (x, 273), juce::Colour (0xff00b1ff));
}
} // namespace
