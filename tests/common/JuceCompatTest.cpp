/*
 * Checks the JUCE calls that the application relies on for fonts, text measurement and typed
 * slider listeners, using relations such as wider or taller instead of pixel values that depend on
 * installed fonts.
 */
#include <BinaryData.h>
#include <JuceHeader.h>
#include <gtest/gtest.h>

TEST (JuceCompat, FontOptionsBuildTheFontTheyDescribe)
{
    // Built from embedded bytes, so the name check does not depend on a system font.
    auto face = juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize);
    ASSERT_NE (face, nullptr);

    juce::Font font (juce::FontOptions (face).withHeight (14.0f).withHorizontalScale (0.95f));
    EXPECT_EQ (font.getTypefaceName(), face->getName());
    EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (font.getHorizontalScale(), 0.95f);
}

TEST (JuceCompat, StringBoundsGrowWithTextAndHeight)
{
    juce::Font small (juce::FontOptions (12.0f)), large (juce::FontOptions (24.0f));
    const auto shortWidth = juce::GlyphArrangementCompat::getStringWidth (small, "Mic");
    const auto longWidth = juce::GlyphArrangementCompat::getStringWidth (small, "Mic and Studio");
    EXPECT_GT (shortWidth, 0.0f);
    EXPECT_GT (longWidth, shortWidth);
    EXPECT_GT (juce::TextLayoutCompat::getStringWidth (large, "Mic"), shortWidth);
    EXPECT_GT (juce::TextLayoutCompat::getStringBounds (large, "Mic").getHeight(), 0.0f);
}

TEST (JuceCompat, TypedSliderListenerReceivesItsOwnSliderType)
{
    struct Knob : juce::Slider {};
    struct Watcher : juce::SliderListener<Knob>
    {
        Knob* seen = nullptr;
        void sliderValueChanged (Knob* k) override { seen = k; }
    } watcher;

    Knob knob;
    // The value must actually change for a notification, and 0.5 lies inside this range and
    // differs from the initial 0.
    knob.setRange (0.0, 1.0);
    knob.addListener (&watcher);
    // Synchronous notification calls the listener before setValue returns, so no message loop is
    // needed.
    knob.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (watcher.seen, &knob);
    knob.removeListener (&watcher);
}
