/*
 * Steps OlvexToast through its life of fading in, holding, fading out and deleting itself, using a
 * manual clock in place of real time. A test calls show() on a parent, finds the toast among the
 * children with toastOf(), and moves time on with run(). The toast deletes itself, so tests that
 * run it to the end hold it in a SafePointer, which turns null at that moment. The last tests
 * cover layout, a parent that dies first, and the box painting.
 */
#include "UiTestHelpers.h"

#include "support/ManualClock.h"
#include "ui/OlvexToast.h"

#include <cmath>

using olvex::test::SharedLookAndFeel;

namespace
{
// Returns the first toast among the direct children, or null when there is none.
OlvexToast* toastOf (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
        if (auto* t = dynamic_cast<OlvexToast*> (c))
            return t;
    return nullptr;
}

// Counts the toasts, so a test can show that a repeated show() reused the existing one.
int toastsOf (juce::Component& parent)
{
    int n = 0;
    for (auto* c : parent.getChildren())
        n += dynamic_cast<OlvexToast*> (c) != nullptr;
    return n;
}

/** Runs the toast's 16 ms ticks on the manual clock for `ms`; stops once the toast is gone. */
void run (olvex::test::ManualClock& clock, juce::Component::SafePointer<OlvexToast>& toast, int ms)
{
    // Time moves in whole ticks, so `ms` is rounded up to a multiple of 16: 200 runs 13 ticks, or
    // 208 ms. The pointer is checked before each tick because the previous one may have deleted
    // the toast.
    for (int t = 0; t < ms && toast != nullptr; t += 16)
    {
        // The clock must move before the callback, which works out the phase from the current
        // time.
        clock.advance (16);
        static_cast<juce::Timer*> (toast.getComponent())->timerCallback();
    }
}

// `parent` is declared last and so destroyed first, while the clock and the look and feel still
// exist.
struct ToastFixture : ::testing::Test
{
    ToastFixture() { parent.setSize (1000, 800); }

    SharedLookAndFeel shared;
    olvex::test::ManualClock clock;
    juce::Component parent;
};
} // namespace

// The fade in takes 150 ms and the fade out 300 ms, with the given hold between them.
TEST_F (ToastFixture, FadesInHoldsFadesOutAndDeletesItself)
{
    OlvexToast::show (&parent, "PC 1 apps cannot be assigned to channels on PC 2.", OlvexToast::centred, 2500, false);
    juce::Component::SafePointer<OlvexToast> toast (toastOf (parent));
    ASSERT_NE (toast, nullptr);
    EXPECT_EQ (toast->getPhase(), OlvexToast::fadingIn);
    EXPECT_EQ (toast->getAlpha(), 0.0f);
    bool clicks = true, childClicks = true;
    toast->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    // Five ticks make exactly 80 ms. Five more reach 160, past the 150 of the fade, so the hold
    // has begun.
    run (clock, toast, 80);
    EXPECT_NEAR (toast->getAlpha(), 80.0f / 150.0f, 0.01f);
    run (clock, toast, 80);
    EXPECT_EQ (toast->getPhase(), OlvexToast::holding);
    EXPECT_EQ (toast->getAlpha(), 1.0f);

    // This brings the total to 2640 ms, just short of the hold's end at about 2650 to 2660. Two
    // more ticks cross it.
    run (clock, toast, 2480);
    EXPECT_EQ (toast->getPhase(), OlvexToast::holding);
    run (clock, toast, 32);
    EXPECT_EQ (toast->getPhase(), OlvexToast::fadingOut);
    // About 150 of the 300 ms have passed, so alpha is near one half. The tolerance covers the
    // tick on which the fade began.
    run (clock, toast, 144);
    ASSERT_NE (toast, nullptr);
    EXPECT_NEAR (toast->getAlpha(), 0.5f, 0.06f);
    run (clock, toast, 200);
    EXPECT_EQ (toast, nullptr);
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

// The same text during the hold keeps the same object fully opaque and starts its hold again.
TEST_F (ToastFixture, RepeatedSameTextKeepsOneToastAndExtendsIt)
{
    const juce::String text = "WARNING: EQ Differential Too Great";
    OlvexToast::show (&parent, text, OlvexToast::centred, 4000, true);
    juce::Component::SafePointer<OlvexToast> toast (toastOf (parent));
    for (int i = 0; i < 2; ++i)
    {
        run (clock, toast, 1000);
        OlvexToast::show (&parent, text, OlvexToast::centred, 4000, true);
        EXPECT_EQ (toastsOf (parent), 1);
        EXPECT_EQ (toastOf (parent), toast.getComponent());
        EXPECT_EQ (toast->getAlpha(), 1.0f) << "no flicker";
    }

    // About 4.3 s after the last call: hold 4000 from the call, then 300 of fade.
    run (clock, toast, 4250);
    EXPECT_NE (toast, nullptr);
    run (clock, toast, 100);
    EXPECT_EQ (toast, nullptr);
}

TEST_F (ToastFixture, SameTextWhileFadingInOnlyReplacesTheHold)
{
    OlvexToast::show (&parent, "Saved", OlvexToast::centred, 4000, false);
    juce::Component::SafePointer<OlvexToast> toast (toastOf (parent));
    // Four ticks stop part way through the fade in, at about 64 / 150. The second call must not
    // disturb that alpha.
    run (clock, toast, 64);
    const auto alpha = toast->getAlpha();
    OlvexToast::show (&parent, "Saved", OlvexToast::centred, 500, true);
    EXPECT_EQ (toast->getAlpha(), alpha);
    EXPECT_EQ (toast->getHoldMs(), 500);
    EXPECT_TRUE (toast->isWarning()) << "the style is taken at once";
}

TEST_F (ToastFixture, OtherTextOrFadingOutRestartsFromTransparent)
{
    OlvexToast::show (&parent, "First", OlvexToast::centred, 1000, false);
    juce::Component::SafePointer<OlvexToast> toast (toastOf (parent));
    run (clock, toast, 400);
    const auto firstWidth = toast->getWidth();

    OlvexToast::show (&parent, "A much longer second message", OlvexToast::centred, 1000, false);
    EXPECT_EQ (toastsOf (parent), 1);
    EXPECT_EQ (toast->getText(), "A much longer second message");
    EXPECT_EQ (toast->getPhase(), OlvexToast::fadingIn);
    EXPECT_EQ (toast->getAlpha(), 0.0f);
    EXPECT_GT (toast->getWidth(), firstWidth);

    // The restarted fade in and hold end after about 1150 ms, so 1200 lands in the fade out. There
    // even the same text starts over, unlike during the hold.
    run (clock, toast, 1200);
    ASSERT_EQ (toast->getPhase(), OlvexToast::fadingOut);
    OlvexToast::show (&parent, "A much longer second message", OlvexToast::centred, 1000, false);
    EXPECT_EQ (toast->getPhase(), OlvexToast::fadingIn);
    EXPECT_EQ (toast->getAlpha(), 0.0f);
}

// The box is the text width rounded up plus 36, by the font height plus 20. The component is twice
// that in each direction.
TEST_F (ToastFixture, LayoutIsTwiceTheBoxAndFollowsTheParent)
{
    // A null parent is accepted and simply ignored.
    EXPECT_NO_THROW (OlvexToast::show (nullptr, "x", OlvexToast::centred, 100, false));

    const juce::String text = "Hearing Warning";
    const auto box = OlvexToast::measureToastBox (text);
    const auto font = juce::Font (18.0f);
    EXPECT_EQ (box.x, (int) std::ceil (juce::GlyphArrangementCompat::getStringBounds (font, text).getWidth()) + 36);
    EXPECT_EQ (box.y, (int) font.getHeight() + 20);
    EXPECT_EQ (OlvexToast::measureToastBox ({}), juce::Point<int> (36, (int) font.getHeight() + 20));

    struct Case { OlvexToast::Position position; int y; };
    // With an 18 high font the box is 38 high and the component 76, so y is 362 when centred, 300
    // at the top and 424 at the bottom. The 300 is measured to the component's edge.
    for (auto c : { Case { OlvexToast::centred, (800 - box.y * 2) / 2 }, Case { OlvexToast::top, 300 },
                    Case { OlvexToast::bottom, 800 - box.y * 2 - 300 } })
    {
        juce::Component p;
        p.setSize (1000, 800);
        OlvexToast::show (&p, text, c.position, 100, false);
        auto* toast = toastOf (p);
        ASSERT_NE (toast, nullptr);
        EXPECT_EQ (toast->getBounds(), juce::Rectangle<int> ((1000 - box.x * 2) / 2, c.y, box.x * 2, box.y * 2));
        // A JUCE parent does not own its children, so destroying `p` would only detach the toast.
        p.removeChildComponent (toast);
        delete toast;
    }

    OlvexToast::show (&parent, text, OlvexToast::centred, 100, false);
    parent.setSize (600, 400);
    EXPECT_EQ (toastOf (parent)->getBounds().getCentre(), juce::Point<int> (300, 200));
}

// Deleting the parent detaches the toast but does not end it. It lives out its 150 + 100 + 300 ms
// and then deletes itself, well within the 1000 run here.
TEST_F (ToastFixture, OutlivesADeletedParent)
{
    auto owner = std::make_unique<juce::Component>();
    owner->setSize (400, 300);
    OlvexToast::show (owner.get(), "Bye", OlvexToast::centred, 100, false);
    juce::Component::SafePointer<OlvexToast> toast (toastOf (*owner));
    owner.reset();
    ASSERT_NE (toast, nullptr);
    EXPECT_EQ (toast->getParentComponent(), nullptr);
    run (clock, toast, 1000);
    EXPECT_EQ (toast, nullptr);
}

TEST_F (ToastFixture, BoxOpacityAndOutlineColour)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 200.0f, 40.0f);
    // Paints on a transparent image, so the pixels read back hold the box's own alpha, unmixed
    // with a background.
    auto paint = [&] (bool warning, float alpha) {
        juce::Image image (juce::Image::ARGB, 200, 40, true);
        juce::Graphics g (image);
        OlvexToast::paintToastBox (g, area, "Hi", warning, alpha);
        return image;
    };

    const auto invisible = paint (false, 0.0f);
    EXPECT_EQ (olvex::test::countPixels (invisible, juce::Colours::transparentBlack, {}, 0), 200 * 40);

    const auto normal = paint (false, 1.0f);
    // 0.92 of 255 is 234.6, which rounds to 235, the 0xeb alpha expected here.
    EXPECT_TRUE (olvex::test::pixelIs (normal, 10, 20, juce::Colour (0xeb141415), 1)) << "fill at 0.92";
    const auto edge = normal.getPixelAt (100, 0);
    // The outline is checked by which channel leads, with a margin of 40, and not by an exact
    // colour.
    EXPECT_GT (edge.getGreen(), edge.getRed() + 40) << "accent outline";

    const auto warning = paint (true, 1.0f);
    const auto redEdge = warning.getPixelAt (100, 0);
    EXPECT_GT (redEdge.getRed(), redEdge.getGreen() + 40) << "red outline";
}
