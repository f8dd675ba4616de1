// The theme picker in a window of the test display, clicked with the mouse through the window.
#include "common/SettingsFile.h"
#include "screen/OSDThemePicker.h"
#include "support/ComponentImages.h"
#include "support/MessageLoop.h"
#include "ui/CustomLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

// Keeps the themes it is told of as numbers, in order of arrival, so a test can compare the whole
// history with a list: a missing or doubled call shows as a wrong length.
struct Page : OSDThemePicker::Listener
{
    void setNewTheme (lumavoThemes const& theme) override { themes.push_back ((int) theme); }
    std::vector<int> themes;
};

/** The display settings page's part that holds the picker: 800 x 600, the picker as wide as the
    page and as high as its pictures need. */
struct PickerWindow
{
    PickerWindow()
    {
        lookAndFeel.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme()); // as the main component sets it
        window.setOpaque (true);
        // The size comes before the picker because pickerHeight() and the picker's callback both
        // read it: 600 / 26 + 0.5 gives a unit of 23.58, while a window still at 0 x 0 would give
        // 0.5.
        window.setSize (800, 600);
        picker = std::make_unique<OSDThemePicker> (
            &page, [this] { return (float) std::min (window.getWidth(), window.getHeight()) / 26.0f + 0.5f; }, &lookAndFeel);
        window.addAndMakeVisible (*picker);
        picker->setBounds (0, 0, 800, pickerHeight());
        // Only a component on the desktop has a native peer, and mouse() sends its events through
        // that peer.
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
    }

    ~PickerWindow() { window.removeFromDesktop(); }

    // Works out the height in whole pixels. With a unit of 23.58, u = 23, the picture is k = 230
    // wide and l = 138 high (800 : 480), and the gap m is 28. Three rows of 138 + 28 make 498, and
    // (int) (29.47 + 0.5) adds 29, so the result is 527.
    int pickerHeight() const
    {
        const float unit = (float) std::min (window.getWidth(), window.getHeight()) / 26.0f + 0.5f;
        const int u = (int) unit, k = 10 * u, l = (int) ((float) k / 800.0f * 480.0f), m = k / 8;
        return 3 * (l + m) + (int) (unit * 1.25f + 0.5f);
    }

    // Sends the event in at the native window, so the framework itself finds the component under
    // the pointer. The ASSERT leaves this helper only; the calling test goes on.
    void mouse (juce::Point<int> at, juce::ModifierKeys mods)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        time += 300; // never a double-click
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
    }

    // The first event moves the pointer over the thumbnail, the second presses the button and the
    // third releases it. Thumbnail bounds are relative to the picker, which sits at 0, 0 in the
    // window, so they serve as window coordinates unchanged.
    void click (lumavoThemes theme, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        const auto centre = picker->getThumbnail (theme)->getBounds().getCentre();
        mouse (centre, {});
        mouse (centre, button);
        mouse (centre, {});
    }

    /** The frame's colour left of a thumbnail, in the middle of its 3 pixel line. */
    juce::Colour frameOf (lumavoThemes theme)
    {
        const auto b = picker->getThumbnail (theme)->getBounds();
        // The picker is rendered anew for the call, so the colour shows its present state. For the
        // Default thumbnail, at 28, 28 and 138 high, the pixel read is 25, 97.
        return olvex::test::renderComponent (*picker, picker->getWidth(), picker->getHeight()).getPixelAt (b.getX() - 3, b.getCentreY());
    }

    // The order of these members matters: the picker holds pointers to the look-and-feel and the
    // page, and its callback reads the window, so it is declared after them and destroyed before
    // them.
    CustomLookAndFeel lookAndFeel;
    Page page;
    juce::Component window;
    std::unique_ptr<OSDThemePicker> picker;
    juce::int64 time = 1000;
};

// The frame colours of the chosen theme and of the others, compared exactly with a rendered pixel.
const auto teal = juce::Colour (0xff31b3aa);
const auto black = juce::Colour (0xff000000);

TEST (ThemePicker, LaysOutThreeCaptionsAndFivePicturesFromThePagesUnit)
{
    PickerWindow w;
    EXPECT_EQ (w.pickerHeight(), 527);
    // Rows start 138 + 28 = 166 pixels apart, at 28, 194 and 360, and the second column starts at
    // 28 + 230 + 28 = 286. The captions below keep the same 166 pixel step.
    EXPECT_EQ (w.picker->getThumbnail (lumavoThemes::Default)->getBounds(), R (28, 28, 230, 138));
    EXPECT_EQ (w.picker->getThumbnail (lumavoThemes::Neumorphic)->getBounds(), R (28, 194, 230, 138));
    EXPECT_EQ (w.picker->getThumbnail (lumavoThemes::NeumorphicDark)->getBounds(), R (286, 194, 230, 138));
    EXPECT_EQ (w.picker->getThumbnail (lumavoThemes::Analogue)->getBounds(), R (28, 360, 230, 138));
    EXPECT_EQ (w.picker->getThumbnail (lumavoThemes::AnalogueDark)->getBounds(), R (286, 360, 230, 138));
    const struct
    {
        const char* name;
        const char* text;
        int y;
    } captions[] = { { "originalThemeLabel", "Original Theme", 4 }, { "neumorphicThemeLabel", "Neumorphic Theme", 170 }, { "analogueThemeLabel", "Analogue Theme", 336 } };
    for (const auto& c : captions)
    {
        juce::Label* label = nullptr;
        for (auto* child : w.picker->getChildren())
            if (child->getName() == c.name)
                label = dynamic_cast<juce::Label*> (child);
        // Null here means that no child has the name, or that the one that has it is not a label.
        ASSERT_NE (label, nullptr) << c.name;
        EXPECT_EQ (label->getText(), c.text);
        EXPECT_EQ (label->getBounds(), R (0, c.y, 800, 23));
        // 33 is the framework's left flag (1) plus its vertically centred flag (32).
        EXPECT_EQ (label->getJustificationType().getFlags(), 33);
        // The font follows the unrounded unit, 23.58 * 0.5 = 11.79, although the label's height is
        // the whole number 23.
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), (600.0f / 26.0f + 0.5f) * 0.5f);
    }
    // Each picture covers its thumbnail.
    for (int theme = 1; theme <= 5; ++theme)
    {
        auto* thumbnail = w.picker->getThumbnail ((lumavoThemes) theme);
        ASSERT_NE (thumbnail->getPicture(), nullptr);
        // A drawable's own bounds are in its own coordinates, so its transform must be applied to
        // get the size shown. The expected centre, 69, is half the thumbnail's height of 138.
        const auto shown = thumbnail->getPicture()->getDrawableBounds().transformedBy (thumbnail->getPicture()->getTransform());
        EXPECT_NEAR (shown.getX(), 0.0f, 0.01f);
        EXPECT_NEAR (shown.getWidth(), 230.0f, 0.01f);
        EXPECT_NEAR (shown.getCentreY(), 69.0f, 0.01f);
    }
    olvex::test::saveSnapshot (olvex::test::renderComponent (*w.picker, 800, 527), "screen_theme_picker");
}

TEST (ThemePicker, WithNoStoredThemeTheDefaultThemeTheDisplaysShowIsFramed)
{
    PickerWindow w;
    EXPECT_EQ (w.picker->getCurrentTheme(), 1);
    for (int theme = 1; theme <= 5; ++theme)
        EXPECT_EQ (w.frameOf ((lumavoThemes) theme), theme == 1 ? teal : black) << theme;
    EXPECT_FALSE (SettingsFile::contains ("theme")) << "nothing stored before a click";
}

TEST (ThemePicker, ADamagedStoredThemeFramesTheThemeTheDisplaysLoadAndAClickOnItStoresIt)
{
    SettingsFile::set ("theme", 9);
    PickerWindow w;
    // The picker keeps the stored 9 as its current theme and only the frame falls back to theme 1.
    // That difference is why the click below counts as a change.
    EXPECT_EQ (w.picker->getCurrentTheme(), 9);
    for (int theme = 1; theme <= 5; ++theme)
        EXPECT_EQ (w.frameOf ((lumavoThemes) theme), theme == 1 ? teal : black) << theme;

    w.click (lumavoThemes::Default);
    EXPECT_EQ (SettingsFile::getInt ("theme", 0), 1) << "the framed theme is stored in place of the damaged number";
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return ! w.page.themes.empty(); }, 5000)) << "waited for setNewTheme";
    EXPECT_EQ (w.page.themes, std::vector<int> { 1 });
}

TEST (ThemePicker, ClickingAnotherThemeStoresItFramesItAndTellsThePageOnceAfterTheLoop)
{
    SettingsFile::set ("theme", 1);
    PickerWindow w;
    EXPECT_EQ (w.frameOf (lumavoThemes::Default), teal);

    w.click (lumavoThemes::NeumorphicDark);
    EXPECT_EQ (SettingsFile::getInt ("theme", 0), 3);
    EXPECT_EQ (w.frameOf (lumavoThemes::NeumorphicDark), teal);
    EXPECT_EQ (w.frameOf (lumavoThemes::Default), black);
    EXPECT_TRUE (w.page.themes.empty()) << "not from inside the mouse handler";
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return ! w.page.themes.empty(); }, 5000)) << "waited for setNewTheme";
    // The extra 50 ms give a second, unwanted call time to arrive before the list is compared.
    olvex::test::pumpMessageLoop (50);
    EXPECT_EQ (w.page.themes, std::vector<int> { 3 });

    // Two clicks before the loop runs: one call, with the last.
    w.click (lumavoThemes::Analogue);
    w.click (lumavoThemes::AnalogueDark);
    // The list still holds the 3 from the first click, so the wait is for a second entry. A call
    // per click would give 3, 4, 5 or similar instead of 3, 5.
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return w.page.themes.size() > 1; }, 5000)) << "waited for setNewTheme";
    olvex::test::pumpMessageLoop (50);
    EXPECT_EQ (w.page.themes, (std::vector<int> { 3, 5 }));
    EXPECT_EQ (SettingsFile::getInt ("theme", 0), 5);
}

TEST (ThemePicker, ClickingTheThemeInUseOrRightClickingDoesNothing)
{
    SettingsFile::set ("theme", 2);
    PickerWindow w;
    SettingsFile::set ("theme", 4); // changed behind the picker: a save would overwrite it
    // The picker read 2 when it was built, so this is a click on its current theme. A save would
    // turn the stored 4 into 2, and one from the right click below would turn it into 1.
    w.click (lumavoThemes::Neumorphic);
    w.click (lumavoThemes::Default, juce::ModifierKeys::rightButtonModifier);
    olvex::test::pumpMessageLoop (100);
    EXPECT_TRUE (w.page.themes.empty());
    EXPECT_EQ (SettingsFile::getInt ("theme", 0), 4);
    EXPECT_EQ (w.picker->getCurrentTheme(), 2);
    EXPECT_EQ (w.frameOf (lumavoThemes::Neumorphic), teal);
}

TEST (ThemePicker, AChangeOfHardwareTypeSwapsThePictures)
{
    PickerWindow w;
    // The same thumbnail is rendered before and after the change, so the new picture has to appear
    // in the existing component.
    auto* thumbnail = w.picker->getThumbnail (lumavoThemes::Default);
    const auto mixScreen = olvex::test::renderComponent (*thumbnail, 230, 138);
    w.picker->setThumbnailHardwareType (HardwareType::Mix);
    EXPECT_EQ (thumbnail->getHardwareType(), HardwareType::Mix);
    const auto mix = olvex::test::renderComponent (*thumbnail, 230, 138);
    // Counts the pixels that differ among 230 x 138 = 31740, so that a handful of stray
    // differences is not enough to pass.
    int differing = 0;
    for (int y = 0; y < 138; ++y)
        for (int x = 0; x < 230; ++x)
            differing += mix.getPixelAt (x, y) != mixScreen.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 200) << "a Mix's display has no badges or indicators";
    EXPECT_NEAR (thumbnail->getPicture()->getDrawableBounds().transformedBy (thumbnail->getPicture()->getTransform()).getWidth(), 230.0f, 0.01f);
}
} // namespace
