/*
 * Paints an icon button into an image and reads pixels back to check its disc, ring, glyph, pulse
 * and badge in different states; its geometry and hit test are checked by direct calls. makeButton
 * builds one of two variants, a device icon or a page button, which follow different colour rules.
 * States are set directly and the pulse is stepped by calling the timer callback, so neither a
 * mouse nor waiting is involved. The last test draws the glyphs in their states on one sheet and
 * saves it as a picture.
 */
#include "ShellTestSupport.h"

#include "shell/HardwareIconButton.h"
#include "shell/ShellGlyphs.h"
#include "support/ComponentImages.h"
#include "ui/SnapshotSheet.h"
#include "ui/UiTestHelpers.h"

using olvex::ShellGlyph;
using olvex::test::pixelIs;
using olvex::test::renderComponent;

namespace
{
// Colours are written as alpha, red, green, blue, so the leading ff makes each of these opaque.
constexpr juce::uint32 teal = 0xff23bcba, darkTeal = 0xff0c8279, idle = 0xff1c1a1f, red = 0xffdb363d;

// The same glyph serves for all three images, so a difference between two states comes from the
// button's own painting and not from another picture.
std::unique_ptr<HardwareIconButton> makeButton (bool device, bool disconnected = false, ShellGlyph glyph = ShellGlyph::mic)
{
    auto image = olvex::createShellGlyph (glyph);
    return std::make_unique<HardwareIconButton> ("b", image, image, image, device, disconnected);
}

// In a 60-pixel button: the disc below the glyph's box, and the page button's ring.
constexpr int discX = 30, discY = 8, ringY = 3;
} // namespace

TEST (HardwareIconButton, DeviceDiscColourFollowsStateMarkAndTint)
{
    struct Case
    {
        const char* name;
        bool on, marked, tint;
        juce::Button::ButtonState mouse;
        juce::uint32 disc;
    };
    // Hover, press and mark share one colour. The last two rows settle the order when several
    // states hold: toggled beats the mark, the mouse and the tint, and the mark beats the tint.
    // The tinted row expects red with alpha 0x59 in the pixel itself, which an opaque idle disc
    // beneath it would not leave.
    const Case cases[] = {
        { "plain", false, false, false, juce::Button::buttonNormal, idle },
        { "toggled", true, false, false, juce::Button::buttonNormal, teal },
        { "hover", false, false, false, juce::Button::buttonOver, darkTeal },
        { "pressed", false, false, false, juce::Button::buttonDown, darkTeal },
        { "marked", false, true, false, juce::Button::buttonNormal, darkTeal },
        { "tinted", false, false, true, juce::Button::buttonNormal, 0x59db363d },
        { "the mark wins over the tint", false, true, true, juce::Button::buttonNormal, darkTeal },
        { "on wins over everything", true, true, true, juce::Button::buttonOver, teal },
    };

    for (const auto& c : cases)
    {
        auto b = makeButton (true);
        b->setToggleState (c.on, juce::dontSendNotification);
        b->setMarkedActive (c.marked);
        b->setDisconnectedTint (c.tint);
        b->setState (c.mouse);
        // The sample at y = 8 lies between the ring, sampled at y = 3, and the glyph's box, which
        // starts at about 13.18 in this size. The tolerance of 3 allows for rounding in the
        // colours.
        EXPECT_TRUE (pixelIs (renderComponent (*b, 60, 60), discX, discY, juce::Colour (c.disc), 3)) << c.name;
    }
}

TEST (HardwareIconButton, PageDiscAndRing)
{
    struct Case
    {
        const char* name;
        bool on, disconnected;
        juce::Button::ButtonState mouse;
        juce::uint32 disc, ring;
    };
    // A page button shows the mouse on its ring and leaves the disc idle, while a device icon
    // changes the disc. Toggling changes both, to two different colours. The disconnected flag,
    // given at construction, overrides toggling and pressing alike.
    const Case cases[] = {
        { "plain", false, false, juce::Button::buttonNormal, idle, idle },
        { "hover draws the dark ring", false, false, juce::Button::buttonOver, idle, darkTeal },
        { "toggled", true, false, juce::Button::buttonNormal, darkTeal, teal },
        { "toggled under the mouse", true, false, juce::Button::buttonOver, darkTeal, teal },
        { "disconnected", false, true, juce::Button::buttonNormal, red, red },
        { "disconnected stays red toggled", true, true, juce::Button::buttonNormal, red, red },
        { "disconnected stays red pressed", false, true, juce::Button::buttonDown, red, red },
    };

    for (const auto& c : cases)
    {
        auto b = makeButton (false, c.disconnected);
        b->setToggleState (c.on, juce::dontSendNotification);
        b->setState (c.mouse);
        // One rendering serves both samples, so disc and ring are checked in the same state.
        const auto image = renderComponent (*b, 60, 60);
        EXPECT_TRUE (pixelIs (image, discX, discY, juce::Colour (c.disc), 3)) << c.name;
        EXPECT_TRUE (pixelIs (image, discX, ringY, juce::Colour (c.ring), 3)) << c.name;
    }
}

TEST (HardwareIconButton, GlyphIsRecolouredOnlyWhileOff)
{
    // Counts within the square from 14 to 46, which lies inside the glyph's box of about 13.18 to
    // 46.82 and so leaves out the ring. The checks ask for more than 40 pixels instead of an exact
    // number, since smoothed edges do not have the pure colour.
    const auto glyphPixels = [] (HardwareIconButton& b, juce::uint32 colour)
    {
        return olvex::test::countPixels (renderComponent (b, 60, 60), juce::Colour (colour), { 14, 14, 32, 32 }, 4);
    };

    auto device = makeButton (true);
    EXPECT_GT (glyphPixels (*device, teal), 40) << "an idle device glyph is teal";
    auto page = makeButton (false);
    EXPECT_GT (glyphPixels (*page, 0xffb6b3bb), 40) << "an idle page glyph is light grey";
    page->setToggleState (true, juce::dontSendNotification);
    // Zero grey pixels show that the whole glyph changed colour, not just that some white was
    // added.
    EXPECT_EQ (glyphPixels (*page, 0xffb6b3bb), 0);
    EXPECT_GT (glyphPixels (*page, 0xffffffff), 40) << "a toggled glyph is white";
}

TEST (HardwareIconButton, GlyphFitsTheInscribedSquareLessAMargin)
{
    auto b = makeButton (false);
    b->setSize (60, 60);
    const auto r = b->getImageBounds();
    // A square inscribed in a circle 60 wide has a side of 60 / 1.414 = 42.43 and starts at 8.79.
    // The expected 13.18 leaves a further margin of 4.39 on each side. The width gets twice the
    // tolerance because it depends on both edges.
    EXPECT_NEAR (r.getX(), 13.18f, 0.01f);
    EXPECT_NEAR (r.getWidth(), 60.0f - 2 * 13.18f, 0.02f);
    // A button without a size has to give an empty box; taking margins off zero must not lead to a
    // negative width.
    b->setSize (0, 0);
    EXPECT_TRUE (b->getImageBounds().isEmpty());
}

TEST (HardwareIconButton, PulseRunsWholeCyclesOf53TicksAndPeaksAtAlpha217)
{
    auto b = makeButton (true);
    // Counts callbacks until the pulse ends by itself. The limit of 1000 turns a pulse that does
    // not end into a failed comparison instead of a hang.
    const auto ticksUntilStill = [&b]
    {
        int n = 0;
        while (b->isPulsing() && n < 1000)
        {
            b->timerCallback();
            ++n;
        }
        return n;
    };

    b->startPulse (juce::Colour (red), 1);
    // The phase grows by 0.12 per tick and a cycle is 2 pi = 6.283: 52 ticks give 6.24, so the
    // 53rd completes it at 6.36.
    EXPECT_EQ (ticksUntilStill(), 53);
    b->startPulse (juce::Colour (red), 2);
    // The 0.077 left over is carried into the second cycle, which therefore needs 52 ticks instead
    // of 53: 53 + 52 = 105.
    EXPECT_EQ (ticksUntilStill(), 105) << "the second cycle starts 0.077 into its phase";

    // A new pulse restarts the count: 10 ticks into a pulse, another one still runs 53.
    b->startPulse (juce::Colour (red), 1);
    for (int i = 0; i < 10; ++i)
        b->timerCallback();
    b->startPulse (juce::Colour (teal), 1);
    EXPECT_EQ (ticksUntilStill(), 53);

    b->startPulse (juce::Colour (red), 1);
    for (int i = 0; i < 26; ++i) // phase 3.12, next to pi
        b->timerCallback();
    // The button is neither toggled nor marked, so the pulse lies over the idle disc. At its peak
    // it covers that disc with alpha 217 of 255, about 85 percent red.
    const auto brightest = juce::Colour (idle).overlaidWith (juce::Colour (red).withAlpha ((juce::uint8) 217));
    EXPECT_TRUE (pixelIs (renderComponent (*b, 60, 60), discX, discY, brightest, 3));
}

TEST (HardwareIconButton, HitTestIsTheOwnersWhenGiven)
{
    auto b = makeButton (false);
    b->setSize (40, 40);
    EXPECT_TRUE (b->hitTest (0, 0)) << "the whole rectangle without a hit-test function";

    // A function that is set replaces the rectangle test: (5, 5) is inside the 40-pixel button and
    // is refused all the same.
    b->setHitTestFunction ([] (int x, int y) { return x > 20 && y > 20; });
    EXPECT_FALSE (b->hitTest (5, 5));
    EXPECT_TRUE (b->hitTest (30, 30));

    // The owners' disc has the owner's half width as radius, around (W / 2, W / 2).
    EXPECT_TRUE (HardwareIconButton::isInOwnerDisc (100, 50, 0));
    EXPECT_TRUE (HardwareIconButton::isInOwnerDisc (100, 85, 85));
    EXPECT_FALSE (HardwareIconButton::isInOwnerDisc (100, 10, 10));
}

TEST (HardwareIconButton, BadgeSitsInTheLowerRightSizedFromTheShorterSide)
{
    auto b = makeButton (true);
    b->setBadge (HardwareIconBadge::bluetooth);
    // The sides differ so that a badge sized from the wrong one is noticed: the shorter side gives
    // 34 pixels, the longer would give 61.
    const auto image = renderComponent (*b, 180, 100);
    const auto s = 0.34f * 100.0f;
    // With s = 34 the box starts at (141.24, 61.24), which leaves 0.14 s = 4.76 pixels to the
    // right and bottom edges.
    const auto box = juce::Rectangle<float> (180.0f - 1.14f * s, 100.0f - 1.14f * s, s, s);

    const auto blue = juce::Colour (0xff0082fc);
    EXPECT_GT (olvex::test::countPixels (image, blue, box.getSmallestIntegerContainer(), 10), 10);
    // Trims 100 - 61 = 39 rows from the bottom, so rows 0 to 60 are searched and no blue may
    // appear above the badge.
    EXPECT_EQ (olvex::test::countPixels (image, blue, image.getBounds().withTrimmedBottom (100 - (int) box.getY()), 10), 0);
    EXPECT_TRUE (pixelIs (image, (int) box.getCentreX(), (int) (box.getY() + 0.2f * s), juce::Colours::black, 3))
        << "the badge's black disc between ring and rune";

    b->setBadge (HardwareIconBadge::notLinked);
    const auto linked = renderComponent (*b, 180, 100);
    EXPECT_EQ (olvex::test::countPixels (linked, blue, box.getSmallestIntegerContainer(), 10), 0);
    EXPECT_GT (olvex::test::countPixels (linked, juce::Colour (teal), box.getSmallestIntegerContainer(), 10), 10);
}

TEST (HardwareIconButton, SnapshotOfTheGlyphsInTheirStates)
{
    olvex::test::SnapshotSheet sheet ("Hardware bar icons", 1000, juce::Colour (0xff0e0e11));
    const std::pair<const char*, ShellGlyph> devices[] = {
        { "Mic", ShellGlyph::mic }, { "Mix", ShellGlyph::mix }, { "Mix Screen", ShellGlyph::mixScreen },
        { "Studio", ShellGlyph::studio }, { "Headset", ShellGlyph::headset },
    };
    sheet.section ("Device icons: idle, selected, marked, disconnected with a badge");
    for (auto [name, glyph] : devices)
    {
        auto b = makeButton (true, false, glyph);
        sheet.add (juce::String (name) + " idle", *b, 64, 64);
        b->setToggleState (true, juce::dontSendNotification);
        sheet.add ("selected", *b, 64, 64);
        // Toggled wins over the mark, so it has to be switched off first, or the marked picture
        // would look like the selected one.
        b->setToggleState (false, juce::dontSendNotification);
        b->setMarkedActive (true);
        sheet.add ("marked", *b, 64, 64);
    }
    auto dongle = makeButton (true, true, ShellGlyph::headset);
    dongle->setDisconnectedTint (true);
    dongle->setBadge (HardwareIconBadge::notLinked);
    sheet.add ("not linked", *dongle, 64, 64);
    dongle->setBadge (HardwareIconBadge::bluetooth);
    sheet.add ("Bluetooth mode", *dongle, 64, 64);

    // Each row gives the plain glyph and then the one for the selected state. Where both are the
    // same, the selected button differs by colour alone.
    const std::tuple<const char*, ShellGlyph, ShellGlyph> pages[] = {
        { "mic chain", ShellGlyph::micChain, ShellGlyph::micChainActive },
        { "headphones", ShellGlyph::headphones, ShellGlyph::headphones },
        { "lighting", ShellGlyph::lighting, ShellGlyph::lighting },
        { "settings", ShellGlyph::settings, ShellGlyph::settings },
        { "faders", ShellGlyph::fader, ShellGlyph::faderActive },
        { "themes", ShellGlyph::themes, ShellGlyph::themes },
        { "headset mic", ShellGlyph::headsetMic, ShellGlyph::headsetMic },
    };
    sheet.section ("Page buttons: idle, under the mouse, selected");
    for (auto [name, glyph, active] : pages)
    {
        auto first = olvex::createShellGlyph (active);
        auto plain = olvex::createShellGlyph (glyph);
        // The glyph for the selected state goes in as the first image, the plain one as the second
        // and third.
        HardwareIconButton b ("page", first, plain, plain, false, false);
        sheet.add (name, b, 56, 56);
        b.setState (juce::Button::buttonOver);
        sheet.add ("hover", b, 56, 56);
        b.setState (juce::Button::buttonNormal);
        b.setToggleState (true, juce::dontSendNotification);
        sheet.add ("selected", b, 56, 56);
    }
    auto disconnected = makeButton (false, true, ShellGlyph::headsetMic);
    sheet.add ("disconnected", *disconnected, 56, 56);

    // Checks that the picture was written, not what it shows, so a changed look does not fail here
    // and has to be judged by eye.
    EXPECT_TRUE (sheet.save ("shell_hardware_icons").existsAsFile());
}
