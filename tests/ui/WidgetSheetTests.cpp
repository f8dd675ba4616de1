// Renders every control of the UI foundation, in its states, onto one sheet for a person to check:
// build/snapshots/ui_widget_sheet.png.

#include "SnapshotSheet.h"
#include "UiTestHelpers.h"

#include "support/ManualClock.h"
#include "ui/OlvexEQModeToggle.h"
#include "ui/OlvexExitButton.h"
#include "ui/OlvexMicEQModeToggle.h"
#include "ui/OlvexNextButton.h"
#include "ui/OlvexPot.h"
#include "ui/OlvexPrevButton.h"
#include "ui/OlvexQuestionmarkButton.h"
#include "ui/OlvexSimpleButton.h"
#include "ui/OlvexToast.h"
#include "ui/OlvexToggleButton.h"
#include "ui/OlvexYoutubeButton.h"
#include "ui/SimpleButton.h"
#include "ui/TabIconComponent.h"
#include "ui/TextSlider.h"

namespace
{
using olvex::test::SnapshotSheet;

// sheet.add() has to draw its component during the call: sliders built in a loop die at the end of
// the pass, and the tab bar is added twice with its state changed in between. `lnf` is the
// instance installed as default, so direct calls and ordinary components share the same look.
void frameworkControls (SnapshotSheet& sheet, CustomLookAndFeel& lnf)
{
    sheet.section ("Fonts");
    sheet.addPainted ("the eight fonts at 20 px", 700, 190, [&] (juce::Graphics& g) {
        struct Row { const char* name; std::shared_ptr<juce::Font> font; };
        // These share the look and feel's own fonts and are dereferenced unchecked below, so all
        // eight must be loaded by now.
        const Row rows[] = { { "regularFont", lnf.regularFont },     { "italicFont", lnf.italicFont },
                             { "boldFont", lnf.boldFont },           { "extraBoldFont", lnf.extraBoldFont },
                             { "extraBoldFont2", lnf.extraBoldFont2 }, { "lightCapsFont", lnf.lightCapsFont },
                             { "robotoRegularFont", lnf.robotoRegularFont }, { "robotoBoldFont", lnf.robotoBoldFont } };
        int y = 0;
        for (const auto& r : rows)
        {
            g.setColour (juce::Colour (0xffdcdcdc));
            // withHeight() returns a copy, so the shared font keeps its own size.
            g.setFont (r.font->withHeight (20.0f));
            g.drawText (juce::String (r.name) + "  MUSIC 1000Hz -12.5dB Quick brown fox", 0, y, 700, 23,
                        juce::Justification::centredLeft);
            // Eight rows of 23 px end at 184, inside the 190 px cell. A ninth would end at 207 and
            // need a taller one.
            y += 23;
        }
    });
    juce::Label plain ({}, "Default font 16 (bold face)");
    plain.setFont (juce::Font (16.0f));
    sheet.add ("label, plain default font", plain, 240, 24);

    sheet.section ("Text buttons");
    juce::TextButton normal ("Apply"), hover ("Apply"), down ("Apply"), disabled ("Apply"), on ("On");
    hover.setState (juce::Button::buttonOver);
    down.setState (juce::Button::buttonDown);
    disabled.setEnabled (false);
    on.setClickingTogglesState (true);
    on.setToggleState (true, juce::dontSendNotification);
    on.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff23bcba));
    sheet.add ("normal", normal, 100, 30);
    sheet.add ("hover", hover, 100, 30);
    sheet.add ("pressed", down, 100, 30);
    sheet.add ("disabled", disabled, 100, 30);
    sheet.add ("toggled on", on, 100, 30);
    juce::TextButton left ("Left"), right ("Right");
    left.setConnectedEdges (juce::Button::ConnectedOnRight);
    right.setConnectedEdges (juce::Button::ConnectedOnLeft);
    sheet.add ("connected on right", left, 100, 30);
    sheet.add ("connected on left", right, 100, 30);

    sheet.section ("Toggle and drawable buttons");
    juce::ToggleButton tOff ("Enable lighting"), tOn ("Enable lighting"), tDis ("Enable lighting");
    tOn.setToggleState (true, juce::dontSendNotification);
    tDis.setToggleState (true, juce::dontSendNotification);
    tDis.setEnabled (false);
    sheet.add ("off", tOff, 180, 24);
    sheet.add ("on", tOn, 180, 24);
    sheet.add ("on, disabled", tDis, 180, 24);
    juce::DrawableButton dOff ("Profile", juce::DrawableButton::ImageAboveTextLabel);
    juce::DrawableButton dOn ("Profile", juce::DrawableButton::ImageAboveTextLabel);
    dOn.setClickingTogglesState (true);
    dOn.setToggleState (true, juce::dontSendNotification);
    dOn.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xff3a383d));
    sheet.add ("drawable, off", dOff, 80, 64);
    sheet.add ("drawable, on", dOn, 80, 64);

    sheet.section ("Combo boxes, text editor, menus, tooltip");
    juce::ComboBox combo, comboDisabled;
    for (auto* c : { &combo, &comboDisabled })
    {
        // Item IDs start at 1 because a combo box uses 0 for "nothing selected".
        c->addItem ("Profile 1", 1);
        c->addItem ("Profile 2", 2);
        c->setSelectedId (1, juce::dontSendNotification);
    }
    comboDisabled.setEnabled (false);
    sheet.add ("combo box", combo, 200, 30);
    sheet.add ("combo box, disabled", comboDisabled, 200, 30);
    juce::TextEditor editor;
    editor.setText ("No outline");
    sheet.add ("text editor", editor, 160, 26);
    sheet.addPainted ("pop-up menu: normal, highlighted, ticked, disabled, separator, sub-menu", 260, 190,
                      [&] (juce::Graphics& g) {
                          lnf.drawPopupMenuBackground (g, 260, 190);
                          // The five flags are, in order: separator, active, highlighted, ticked,
                          // has sub-menu. Rows are stacked by hand: 4 + 26 gives 30, and so on to
                          // 108, where the separator takes 12, so the next row starts at 120.
                          lnf.drawPopupMenuItem (g, { 0, 4, 260, 26 }, false, true, false, false, false, "Load profile",
                                                 "Ctrl+L", nullptr, nullptr);
                          lnf.drawPopupMenuItem (g, { 0, 30, 260, 26 }, false, true, true, false, false, "Save profile",
                                                 {}, nullptr, nullptr);
                          lnf.drawPopupMenuItem (g, { 0, 56, 260, 26 }, false, true, false, true, false, "Ticked item",
                                                 {}, nullptr, nullptr);
                          lnf.drawPopupMenuItem (g, { 0, 82, 260, 26 }, false, false, false, false, false, "Disabled item",
                                                 {}, nullptr, nullptr);
                          lnf.drawPopupMenuItem (g, { 0, 108, 260, 12 }, true, true, false, false, false, {}, {}, nullptr,
                                                 nullptr);
                          lnf.drawPopupMenuItem (g, { 0, 120, 260, 26 }, false, true, false, false, true, "Sub-menu",
                                                 {}, nullptr, nullptr);
                          lnf.drawPopupMenuItem (g, { 0, 150, 260, 10 }, false, true, false, false, false,
                                                 "10 px high item", {}, nullptr, nullptr);
                      });
    sheet.addPainted ("tooltip", 200, 28, [&] (juce::Graphics& g) { lnf.drawTooltip (g, "Noise suppression", 200, 28); });

    sheet.section ("Linear sliders");
    struct SliderCase { const char* name; juce::Slider::SliderStyle style; int w, h; };
    const SliderCase sliders[] = {
        { "horizontal", juce::Slider::LinearHorizontal, 200, 24 },
        { "bar", juce::Slider::LinearBar, 200, 24 },
        { "two-value", juce::Slider::TwoValueHorizontal, 200, 24 },
        { "three-value", juce::Slider::ThreeValueHorizontal, 200, 24 },
        { "vertical", juce::Slider::LinearVertical, 24, 120 },
    };
    for (const auto& c : sliders)
    {
        juce::Slider s (c.style, juce::Slider::NoTextBox);
        s.setRange (0.0, 1.0);
        if (c.style == juce::Slider::TwoValueHorizontal || c.style == juce::Slider::ThreeValueHorizontal)
        {
            s.setMinAndMaxValues (0.2, 0.8, juce::dontSendNotification);
            // JUCE keeps the middle value between the two ends, so they have to be set first; 0.5
            // fits between 0.2 and 0.8.
            if (c.style == juce::Slider::ThreeValueHorizontal)
                s.setValue (0.5, juce::dontSendNotification);
        }
        else
        {
            s.setValue (0.6, juce::dontSendNotification);
        }
        sheet.add (c.name, s, c.w, c.h);
    }

    sheet.section ("Tabs");
    juce::TabbedButtonBar tabs (juce::TabbedButtonBar::TabsAtTop), sideTabs (juce::TabbedButtonBar::TabsAtLeft);
    for (auto* bar : { &tabs, &sideTabs })
    {
        // An index of -1 appends, so the tabs keep this order and index 1 below is LIGHTING.
        bar->addTab ("AUDIO", juce::Colours::grey, -1);
        bar->addTab ("LIGHTING", juce::Colours::grey, -1);
        bar->addTab ("SETTINGS", juce::Colours::grey, -1);
        bar->setCurrentTabIndex (0, false);
    }
    sheet.add ("tabs: front, rest", tabs, 360, 30);
    tabs.getTabButton (1)->setState (juce::Button::buttonOver);
    sheet.add ("tabs: second hovered", tabs, 360, 30);
    sheet.add ("tabs at left", sideTabs, 30, 300);

    sheet.section ("Panel-owned instance: light scheme, on its window background");
    // No scheme is set on this one, so it draws with the class's own default colours, while the
    // shared instance was switched to dark. It is declared before the components so that it
    // outlives them.
    CustomLookAndFeel panelOwned;
    juce::ComboBox lightCombo;
    lightCombo.addItem ("Rainbow", 1);
    lightCombo.setSelectedId (1, juce::dontSendNotification);
    juce::TextButton lightButton ("Apply");
    juce::ToggleButton lightToggle ("Sync");
    lightToggle.setToggleState (true, juce::dontSendNotification);
    juce::Slider lightSlider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    lightSlider.setRange (0.0, 1.0);
    lightSlider.setValue (0.4, juce::dontSendNotification);
    struct LightCell { const char* name; juce::Component& c; int w, h; };
    for (auto cell : { LightCell { "combo box", lightCombo, 200, 30 }, LightCell { "text button", lightButton, 100, 30 },
                       LightCell { "toggle, on", lightToggle, 120, 24 }, LightCell { "slider", lightSlider, 200, 24 } })
    {
        cell.c.setLookAndFeel (&panelOwned);
        sheet.add (cell.name, cell.c, cell.w, cell.h, juce::Colour (0xfff0f0f0));
        // After the drawing, or the cell would come out in the dark scheme; and before panelOwned
        // ends, since JUCE expects no component to be still using a look and feel that is being
        // destroyed.
        cell.c.setLookAndFeel (nullptr);
    }

    sheet.section ("Alert");
    juce::AlertWindow alert ("Reset device?", "All settings return to their defaults.",
                             juce::MessageBoxIconType::QuestionIcon);
    alert.addButton ("Reset", 1);
    alert.addButton ("Cancel", 0);
    // The window sizes itself to its text and buttons, so its size is read after both buttons are
    // in. It is never run modally here, so the return values 1 and 0 go nowhere.
    sheet.add ("alert (question type: no icon)", alert, alert.getWidth(), alert.getHeight());
}

void windowChrome (SnapshotSheet& sheet, CustomLookAndFeel& lnf)
{
    sheet.section ("Window title bar and buttons");
    // The final false keeps the window off the desktop: it is painted onto the sheet without a
    // native window being opened.
    juce::DocumentWindow window ("Firmware update", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    window.setTitleBarHeight (26);
    sheet.add ("document window \"Firmware update\"", window, 360, 120);
    juce::DocumentWindow own ("OLVEX", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    own.setTitleBarHeight (26);
    sheet.add ("window named \"OLVEX\": no title", own, 240, 60);

    struct ButtonCase { const char* name; int type; bool enabled, toggled; juce::Button::ButtonState state; };
    const ButtonCase buttons[] = {
        { "close", juce::DocumentWindow::closeButton, true, false, juce::Button::buttonNormal },
        { "close, hover", juce::DocumentWindow::closeButton, true, false, juce::Button::buttonOver },
        { "close, pressed", juce::DocumentWindow::closeButton, true, false, juce::Button::buttonDown },
        { "close, disabled", juce::DocumentWindow::closeButton, false, false, juce::Button::buttonNormal },
        { "minimise", juce::DocumentWindow::minimiseButton, true, false, juce::Button::buttonNormal },
        { "maximise", juce::DocumentWindow::maximiseButton, true, false, juce::Button::buttonNormal },
        { "maximise, on", juce::DocumentWindow::maximiseButton, true, true, juce::Button::buttonNormal },
    };
    for (const auto& c : buttons)
    {
        // The look and feel hands back a raw pointer that the caller owns; the unique_ptr frees it
        // at the end of the pass, after the drawing.
        std::unique_ptr<juce::Button> b (lnf.createDocumentWindowButton (c.type));
        b->setEnabled (c.enabled);
        b->setToggleState (c.toggled, juce::dontSendNotification);
        // Goes last: JUCE works out the button state afresh when the enabled flag changes, which
        // could override a forced hover or press.
        b->setState (c.state);
        sheet.add (c.name, *b, 44, 36);
    }

    TabIconComponent tab, highlighted;
    for (auto* t : { &tab, &highlighted })
    {
        auto icon = std::make_unique<juce::DrawablePath>();
        juce::Path caseShape;
        caseShape.addRoundedRectangle (0.0f, 0.0f, 15.15f, 33.18f, 2.5f);
        caseShape.addRoundedRectangle (3.0f, 4.0f, 9.15f, 2.0f, 1.0f);
        // The slot lies inside the case outline and both run in the same direction, so non-zero
        // winding would fill it in. With even-odd counting a point such as (7, 5) is inside both
        // shapes, counts two, and stays clear.
        caseShape.setUsingNonZeroWinding (false);
        icon->setPath (caseShape);
        icon->setFill (juce::Colours::white);
        // The move hands the drawable to this tab and leaves the local pointer empty, so nothing
        // may use `icon` after it; each tab gets a newly built one.
        t->icon = std::move (icon);
        t->labelText = "System";
        t->setTooltip ("SN-0001");
    }
    highlighted.highlighted = true;
    sheet.add ("tab icon", tab, 48, 56);
    sheet.add ("tab icon, highlighted", highlighted, 48, 56);
}

// States that a mouse would bring about are set through setters or public fields before the cell
// is drawn. The toasts are the exception: they need time to pass, so they are ticked by hand.
void widgetKit (SnapshotSheet& sheet, CustomLookAndFeel& lnf)
{
    sheet.section ("Rotary knob");
    OlvexPot zero (0, 10, 0.25), half (0, 10, 0.25), percent (0, 100, 10), level (0, 1, 0.25), off (0, 1, 0.25);
    half.setTextFormat ("%.1f");
    half.setValue (5, juce::dontSendNotification);
    half.setDrawFromZero (false);
    // The doubled %% prints a single percent sign: 70 shows as "70%".
    percent.setTextFormat ("%.0f%%");
    percent.setValue (70, juce::dontSendNotification);
    percent.getValueLabel().setFont (juce::Font (18.0f));
    percent.setShowValueOnHover (true);
    // Nothing hovers on a still picture, so the always-visible flag is what makes the text appear.
    percent.setValueAlwaysVisible (true);
    level.setTextFormat ("%.1f");
    level.getValueLabel().setColour (juce::Label::textColourId, juce::Colour (0xff23bcba));
    level.setDrawFromZero (false);
    level.setMinMaxLabelMode (true);
    // 1 is the top of the 0 to 1 range, the case where the min/max label mode gives a word instead
    // of "1.0".
    level.setValue (1, juce::dontSendNotification);
    level.setShowValueOnHover (true);
    level.setValueAlwaysVisible (true);
    off.setEnabled (false);
    sheet.add ("minimum", zero, 60, 60);
    sheet.add ("display only, 5 of 10", half, 60, 60);
    sheet.add ("70%, value shown", percent, 80, 80);
    sheet.add ("single-knob, Max", level, 60, 60);
    sheet.add ("disabled", off, 60, 60);

    sheet.section ("Text sliders");
    // Units are part of the printf-style format, so the text to fit is longer than the number:
    // 1000 reads "1000Hz", -3.5 reads "-3.5dB" and 4 reads "4.0:1".
    TextSlider freq (20, 20000, 1, "%.0fHz", true), gain (-12, 12, 0.1, "%.1fdB", false),
        ratio (1, 10, 0.1, "%0.1f:1", false), narrow (-90, 0, 1, "%.0fdB", false), locked (0.1f, 10, 0.1, "%.1f", true);
    freq.setValue (1000, juce::dontSendNotification);
    gain.setValue (-3.5, juce::dontSendNotification);
    ratio.setValue (4, juce::dontSendNotification);
    narrow.setValue (-45, juce::dontSendNotification);
    narrow.setShowStepButtons (false);
    locked.setValue (0.7, juce::dontSendNotification);
    locked.setInteractive (false);
    locked.getValueLabel().setColour (juce::Label::textColourId, juce::Colour (0xffa5a2a9));
    sheet.add ("frequency", freq, 90, 22);
    sheet.add ("gain", gain, 90, 22);
    sheet.add ("ratio", ratio, 90, 22);
    sheet.add ("narrow, no buttons", narrow, 60, 22);
    sheet.add ("locked, greyed", locked, 90, 22);

    sheet.section ("Toast");
    // Has to be in place before the toasts are shown, so that their start and their later ticks
    // are read from the same clock.
    olvex::test::ManualClock clock;
    juce::Component page, warningPage;
    page.setSize (1000, 100);
    warningPage.setSize (1000, 100);
    OlvexToast::show (&page, "PC 1 apps cannot be assigned to channels on PC 2.", OlvexToast::centred, 2500, false);
    OlvexToast::show (&warningPage, "WARNING: EQ Differential Too Great", OlvexToast::centred, 4000, true);
    for (auto* p : { &page, &warningPage })
    {
        // The toast is fetched as the first child of its otherwise empty page. The cast is not
        // checked, so the toast must still be there at this point.
        auto* toast = dynamic_cast<OlvexToast*> (p->getChildComponent (0));
        for (int i = 0; i < 12; ++i)
        {
            // Twelve steps of 16 ms make 192 ms. The clock is shared, so the warning toast, shown
            // at the same moment, is ticked from 208 to 384 ms.
            clock.advance (16);
            // No message loop runs here, so the ticks are delivered by hand. The call goes through
            // juce::Timer, where timerCallback() is public whatever its access in the toast. The
            // toast must not delete itself during these twelve ticks, as the pointer is used
            // again.
            static_cast<juce::Timer*> (toast)->timerCallback();
        }
    }
    sheet.add ("message", page, 1000, 100);
    sheet.add ("warning", warningPage, 1000, 100);
    // A JUCE component does not delete its children when it is destroyed, so the toasts are freed
    // here. This must follow the two add() calls that draw them.
    page.deleteAllChildren();
    warningPage.deleteAllChildren();

    sheet.section ("Buttons");
    SimpleButton simple ("Simple"), advanced ("Advanced");
    advanced.selected = true;
    sheet.add ("SimpleButton", simple, 110, 28);
    sheet.add ("SimpleButton, selected", advanced, 110, 28);
    OlvexSimpleButton add ("Add Band"), addHover ("Add Band"), remove ("Remove Band"), fresh ("New"), freshOff ("New");
    for (auto* b : { &add, &addHover, &remove })
    {
        b->backgroundColour = juce::Colour (0xff0e0e11);
        b->hoverHighlight = true;
    }
    addHover.hovered = true;
    remove.enabled = false;
    fresh.filled = freshOff.filled = true;
    fresh.textColour = freshOff.textColour = juce::Colour (0xff23bcba);
    freshOff.enabled = false;
    sheet.add ("OlvexSimpleButton", add, 130, 32);
    sheet.add ("hover", addHover, 130, 32);
    sheet.add ("disabled", remove, 130, 32);
    sheet.add ("filled", fresh, 80, 32);
    sheet.add ("filled, disabled", freshOff, 80, 32);
    OlvexToggleButton switchOff, switchOn;
    switchOn.on = true;
    sheet.add ("switch off", switchOff, 80, 20);
    sheet.add ("switch on", switchOn, 80, 20);

    OlvexNextButton next;
    OlvexPrevButton prev;
    OlvexExitButton exit;
    OlvexQuestionmarkButton help;
    OlvexYoutubeButton video;
    sheet.add ("next", next, 39, 39);
    sheet.add ("previous", prev, 39, 39);
    sheet.add ("exit", exit, 40, 40);
    sheet.add ("question mark", help, 15, 15);
    // The same object again at three times the size, 45 against 15 px, makes detail visible and
    // shows how the drawing follows its bounds.
    sheet.add ("question mark x3", help, 45, 45);
    sheet.add ("video", video, 40, 40);

    sheet.section ("EQ mode selectors");
    OlvexEQModeToggle headphones (&lnf), headphonesNone (&lnf);
    headphones.hoveredSegment = 2;
    // -1 selects no segment. Segments count from 0, so the hover at 2 above is on the third.
    headphonesNone.selectedMode = -1;
    sheet.add ("headphone: GAMES selected, MEDIA hovered", headphones, 330, 36);
    sheet.add ("headphone: none selected", headphonesNone, 330, 36);
    // voiceNoLnf is given no look and feel pointer, so its painting must manage without one.
    OlvexMicEQModeToggle voice (&lnf), voiceNoLnf;
    voice.hoveredSegment = 0;
    sheet.add ("voice: MID-RANGE selected, LOW hovered", voice, 420, 36);
    voiceNoLnf.selectedMode = 2;
    sheet.add ("voice: HIGH selected, no look and feel", voiceNoLnf, 420, 36);
}
} // namespace

TEST (WidgetSheet, RendersEveryControlInItsStates)
{
    // Comes first: it installs the default look and feel before the components are made, and is
    // destroyed last, after the sheet.
    olvex::test::SharedLookAndFeel shared;
    SnapshotSheet sheet ("UI foundation: look and feel, window chrome, widget kit");
    frameworkControls (sheet, shared.lnf);
    windowChrome (sheet, shared.lnf);
    widgetKit (sheet, shared.lnf);

    const auto image = sheet.render();
    // The checks prove that a sheet of plausible height was drawn and saved; how the controls look
    // is left to the person viewing it.
    EXPECT_GT (image.getHeight(), 600);
    const auto file = sheet.save ("ui_widget_sheet");
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
}
