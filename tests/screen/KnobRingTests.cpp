// One knob ring of the display: levels, mute, mute modes and the images it picks, in themes 1, 2 and 4.
#include "ScreenTestSupport.h"
#include "screen/LumavoKnobUI.h"

#include <gtest/gtest.h>

namespace
{
using Image = OnDeviceImageProvider::Image;

// These tests drive one ring through its setters and compare its levels, label text, images, flags
// and painted pixels with what the image provider returns for the same state. The ring and the
// test read from one shared provider, so an expected image can be fetched by level or mode and
// compared directly. The parameterised tests run once per theme and branch on whether it is
// analogue, where the number is hidden and one overlay stands for a muted knob. Flags stay raised
// until cleared, so a test that checks them clears them between steps.
struct Reports : LumavoKnobUI::Listener
{
    // Keeps each reported rectangle, so that the mute test can count the reports.
    void specialVolumeUpdate (juce::Rectangle<int> r) override { labelUpdates.push_back (r); }
    std::vector<juce::Rectangle<int>> labelUpdates;
};

struct Ring
{
    // The lambda counts the knob's change callbacks; tests compare the count before and after a
    // call. The parent's 800 x 480 is also the canvas size in the drawing test.
    explicit Ring (lumavoThemes theme, int index = 2)
        : provider (std::make_shared<OnDeviceImageProvider> (theme, HardwareType::MixScreen)),
          knob (provider, &parent, &reports, index, [this] { ++changes; })
    {
        parent.setSize (800, 480);
    }

    /** Clears the flags as the renderer's push does. */
    void sent() { knob.clearRedrawFlags(); }

    // The order of these members matters. The knob is built from the parent, the listener and the
    // provider, and its callback writes the counter, so it is declared last: it is constructed
    // after them and destroyed before them.
    juce::Component parent;
    Reports reports;
    int changes = 0;
    std::shared_ptr<OnDeviceImageProvider> provider;
    LumavoKnobUI knob;
};

struct ThemeCase
{
    lumavoThemes theme;
    // Selects the expected result within a test: true means a hidden number and the mute-to-all
    // image whatever the mode.
    bool analogue;
};

class KnobRing : public ::testing::TestWithParam<ThemeCase>
{
};

// The generator names each case after its theme's file word. GoogleTest needs these suffixes to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Themes, KnobRing,
                          ::testing::Values (ThemeCase { lumavoThemes::Default, false }, ThemeCase { lumavoThemes::Neumorphic, false },
                                             ThemeCase { lumavoThemes::Analogue, true }),
                          [] (const auto& info) { return olvex::screen::themeFileWord (info.param.theme).toStdString(); });
} // namespace

TEST_P (KnobRing, TheMeterStaysBelowTheVolume)
{
    Ring r (GetParam().theme);
    // One row is at most one volume call and one meter call, followed by the full state expected
    // afterwards. Zero is a real level, so a negative number marks a call that is left out.
    struct Step
    {
        const char* what;
        float volume; // negative: no volume call
        float meter;  // negative: no meter call
        int volumeLevel, meterLevel;
        const char* text;
    };
    // All rows act on the same knob, so each depends on those above it. A meter at or over the
    // volume is held one below it: 70 over volume 40 gives 39, and 150 over volume 100 gives 99.
    // At volume 0 the meter is 0, not -1, and it stays 0 when the volume rises to 120.
    const Step steps[] = {
        { "volume 0.5", 0.5f, -1, 50, 0, "50" },
        { "meter 20", -1, 20, 50, 20, "50" },
        { "volume 0.4 after meter 70", 0.4f, -1, 40, 20, "40" },
        { "meter 70 over volume 40", -1, 70, 40, 39, "40" },
        { "meter 55 again over it", -1, 55, 40, 39, "40" },
        { "meter 20", -1, 20, 40, 20, "40" },
        { "volume 1.0", 1.0f, -1, 100, 20, "100" },
        { "meter 150 at volume 100", -1, 150, 100, 99, "100" },
        { "volume 0", 0.0f, -1, 0, 0, "0" },
        { "any meter at volume 0", -1, 60, 0, 0, "0" },
        { "volume 1.2", 1.2f, -1, 120, 0, "120" },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        if (s.volume >= 0)
            r.knob.setVolumeLevel (s.volume);
        if (s.meter >= 0)
            r.knob.updateMeterLevel (s.meter);
        EXPECT_EQ (r.knob.getVolumeLevel(), s.volumeLevel);
        EXPECT_EQ (r.knob.getMeterLevel(), s.meterLevel);
        EXPECT_EQ (r.knob.getVolumeLabel().getText(), s.text);
        // Volume frames are looked up no higher than 100. At volume 1.2 the level and the text say
        // 120, while the image is that of frame 100.
        EXPECT_EQ (r.knob.getVolumeFrame(), r.provider->getVolumeFrame (juce::jmin (100, s.volumeLevel)));
        EXPECT_EQ (r.knob.getMeterFrame(), r.provider->getMeterFrame (s.meterLevel));
    }
}

TEST_P (KnobRing, FlagsAndCallbacksFollowWhatChanged)
{
    Ring r (GetParam().theme);
    EXPECT_TRUE (r.knob.needsRedraw() && r.knob.volumeOrMuteChanged()) << "a new knob is sent once";
    // Sets a known level before the flags are cleared, so that the same call below is a true
    // repeat.
    r.knob.setVolumeLevel (0.5f);
    r.sent();

    const auto before = r.changes;
    r.knob.setVolumeLevel (0.5f);
    // The meter has not been set yet and stands at 0, so this too repeats the current level.
    r.knob.updateMeterLevel (0.0f);
    EXPECT_EQ (r.changes, before) << "the same levels again change nothing";
    EXPECT_FALSE (r.knob.needsRedraw());

    r.knob.updateMeterLevel (30.0f);
    EXPECT_TRUE (r.knob.needsRedraw());
    EXPECT_FALSE (r.knob.volumeOrMuteChanged()) << "a meter change does not wake the display";
    r.sent();

    r.knob.setMute (true);
    EXPECT_TRUE (r.knob.needsRedraw() && r.knob.volumeOrMuteChanged());
    r.sent();
    r.knob.setMute (true);
    EXPECT_TRUE (r.knob.needsRedraw()) << "muting twice redraws again";
    EXPECT_FALSE (r.knob.volumeOrMuteChanged()) << "but is no change";

    r.sent();
    // The count is taken after both mute calls, so only the mode change can move it. The knob is
    // still muted here, and even so the new mode raises neither the callback nor the redraw flag.
    const auto atMode = r.changes;
    r.knob.setMuteType (MuteModes::MuteToChat);
    EXPECT_EQ (r.changes, atMode) << "a mode change shows with the next redraw";
    EXPECT_FALSE (r.knob.needsRedraw());
}

TEST_P (KnobRing, MuteShowsTheModesImageOrTheWholeKnobOverlay)
{
    const auto [theme, analogue] = GetParam();
    Ring r (theme);
    // This call, the mute below and the unmute near the end make the three label updates expected
    // of an analogue theme. The mode changes in between add none.
    r.knob.setVolumeLevel (0.6f);
    EXPECT_EQ (r.knob.getVolumeLabel().isVisible(), ! analogue);
    r.knob.setMute (true);
    EXPECT_FALSE (r.knob.getVolumeLabel().isVisible()) << "muted, the number is hidden";

    // Mute-to-VOD has to stay last: the check after the loop expects its image to be the one kept.
    const std::pair<MuteModes, Image> modes[] = { { MuteModes::MuteToAll, Image::muteToAllImage },
                                                  { MuteModes::MuteToAudience, Image::muteToAudienceImage },
                                                  { MuteModes::MuteToSelf, Image::muteToSelfImage },
                                                  { MuteModes::MuteToChat, Image::muteToChatImage },
                                                  { MuteModes::MuteToVodTracks, Image::muteToVodImage } };
    for (auto [mode, image] : modes)
    {
        r.knob.setMuteType (mode);
        EXPECT_EQ (r.knob.getMuteImage(), r.provider->getImage (analogue ? Image::muteToAllImage : image)) << (int) mode;
    }
    r.knob.setMuteType (MuteModes::Unlabelled);
    // The mode itself is stored even though the image stays, so mode and image can disagree from
    // here on.
    EXPECT_EQ (r.knob.getMuteMode(), MuteModes::Unlabelled);
    EXPECT_EQ (r.knob.getMuteImage(), r.provider->getImage (analogue ? Image::muteToAllImage : Image::muteToVodImage))
        << "mode 47 keeps the previous image";

    r.knob.setMute (false);
    EXPECT_EQ (r.knob.getVolumeLabel().isVisible(), ! analogue) << "unmuted, the number is back (never in the analogue themes)";
    // The analogue themes redraw the number's area on every volume and mute change.
    EXPECT_EQ (r.reports.labelUpdates.size(), analogue ? 3u : 0u);
}

TEST_P (KnobRing, DrawsItsPlatesAndFramesOrTheMuteImageAtItsPlaces)
{
    const auto [theme, analogue] = GetParam();
    Ring r (theme);
    r.knob.setVolumeLevel (0.7f);
    r.knob.updateMeterLevel (40.0f);
    // The offsets in these variables are relative to the knob's area, so each expected position
    // below adds that area's origin.
    const auto& v = r.knob.getVariables();
    const auto o = v.knobArea.getPosition();

    // Both pictures start from an equal transparent canvas, so any differing pixel comes from the
    // drawing.
    const auto draw = [] (auto&& fn) {
        juce::Image image (juce::Image::ARGB, 800, 480, true);
        juce::Graphics g (image);
        fn (g);
        return image;
    };
    // A theme may lack an image; a null drawable then adds nothing to the expected picture.
    const auto at = [] (juce::Graphics& g, const juce::Drawable* d, juce::Point<int> p, float opacity = 1.0f) {
        if (d != nullptr)
            d->draw (g, opacity, juce::AffineTransform::translation (p.toFloat()));
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    auto shown = draw ([&] (juce::Graphics& g) { r.knob.paint (g); });
    // The order is part of what is checked, since overlapping images blend differently when
    // swapped. Analogue themes draw volume, then meter; the others draw plate, overlay, meter,
    // then volume. Only the plate takes an opacity from the variables.
    auto expected = draw ([&] (juce::Graphics& g) {
        if (analogue)
        {
            at (g, r.provider->getVolumeFrame (70), o + v.volumeFrameOffset);
            at (g, r.provider->getMeterFrame (40), o + v.meterFrameOffset);
            return;
        }
        at (g, r.provider->getImage (Image::knobPlateImage), o + v.plateOffset, v.plateOpacity);
        at (g, r.provider->getImage (Image::knobOverlayImage), o + v.overlayOffset);
        at (g, r.provider->getMeterFrame (40), o + v.meterFrameOffset);
        at (g, r.provider->getVolumeFrame (70), o + v.volumeFrameOffset);
    });
    // Two blank pictures would also compare equal, so this makes sure that something was painted.
    EXPECT_GT (olvex::test::paintedCount (shown), 0);
    EXPECT_TRUE (same (shown, expected));

    r.knob.setMuteType (MuteModes::MuteToSelf);
    r.knob.setMute (true);
    shown = draw ([&] (juce::Graphics& g) { r.knob.paint (g); });
    expected = draw ([&] (juce::Graphics& g) {
        if (analogue)
        {
            // Muted, an analogue ring is the overlay alone at the knob's origin, without either
            // frame.
            at (g, r.provider->getImage (Image::muteToAllImage), o);
            return;
        }
        at (g, r.provider->getImage (Image::knobPlateImage), o + v.plateOffset, v.plateOpacity);
        at (g, r.provider->getImage (Image::knobOverlayImage), o + v.overlayOffset);
        // The mute image goes between the overlay and the frames, so meter and volume are drawn
        // over it. Entry 1 of the offsets is the place of the mute-to-self image.
        at (g, r.provider->getImage (Image::muteToSelfImage), o + v.muteImageOffsets[1]);
        at (g, r.provider->getMeterFrame (40), o + v.meterFrameOffset);
        at (g, r.provider->getVolumeFrame (70), o + v.volumeFrameOffset);
    });
    EXPECT_TRUE (same (shown, expected));

    if (! analogue)
    {
        r.knob.setMuteType (MuteModes::Unlabelled);
        shown = draw ([&] (juce::Graphics& g) { r.knob.paint (g); });
        expected = draw ([&] (juce::Graphics& g) {
            at (g, r.provider->getImage (Image::knobPlateImage), o + v.plateOffset, v.plateOpacity);
            at (g, r.provider->getImage (Image::knobOverlayImage), o + v.overlayOffset);
            at (g, r.provider->getMeterFrame (40), o + v.meterFrameOffset);
            at (g, r.provider->getVolumeFrame (70), o + v.volumeFrameOffset);
        });
        EXPECT_TRUE (same (shown, expected)) << "mode 47 draws no mute image";
    }
}

TEST (KnobRingTheme, AThemeChangeReReadsItsImagesAndPlace)
{
    Ring r (lumavoThemes::Default, 3);
    r.knob.setVolumeLevel (0.3f);
    r.knob.setMuteType (MuteModes::MuteToChat);
    // Clears the flags, so that the redraw expected at the end can come only from the theme
    // change.
    r.sent();
    // The provider has to switch first, because the knob then takes its new images from it.
    r.provider->switchTheme (lumavoThemes::Analogue);
    r.knob.handleThemeChange();
    const auto expected = LumavoKnobUIVariableFactory::getKnobUIVariablesForTheme (lumavoThemes::Analogue, 3);
    EXPECT_EQ (r.knob.getKnobRegion(), expected->knobArea);
    // The level survives the change: 0.3 set under the old theme selects frame 30 of the new one.
    EXPECT_EQ (r.knob.getVolumeFrame(), r.provider->getVolumeFrame (30));
    EXPECT_EQ (r.knob.getMuteImage(), r.provider->getImage (Image::muteToAllImage));
    EXPECT_FALSE (r.knob.getVolumeLabel().isVisible());
    // The factory gives the label's bounds relative to the knob's area, hence the added position.
    EXPECT_EQ (r.knob.getVolumeLabel().getBounds(), expected->volumeLabelBounds + expected->knobArea.getPosition());
    EXPECT_TRUE (r.knob.needsRedraw());
}
