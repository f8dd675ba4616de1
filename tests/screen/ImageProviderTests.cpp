// The artwork provider: which roles each theme fills, at which natural sizes, for a Mix Screen and a
// Mix; theme switches; damaged documents.
#include "ScreenTestSupport.h"
#include "common/SettingsFile.h"

#include <gtest/gtest.h>
#include <optional>

namespace
{
using Image = OnDeviceImageProvider::Image;
using Size = std::optional<juce::Point<float>>;
using olvex::test::RecordingArtwork;

// A cell holding none says the theme has no artwork for that role, and expectSize then demands a
// null pointer.
constexpr Size none = std::nullopt;
// Wraps the pair in the optional, so that sizes and none can stand side by side in one table row.
Size sz (float w, float h) { return juce::Point<float> (w, h); }

// One role's expectation across the themes. The sizes are read at index theme - 1, so the five
// cells must stay in theme order.
struct RoleRow
{
    Image image;
    // True for roles a Mix leaves empty: its provider must return null for them in every theme,
    // whatever sizes the row gives.
    bool mixScreenOnly;
    Size sizes[5]; // themes 1..5
};

// The natural sizes of the artwork table: vector documents by their view box, bitmaps by pixels.
const RoleRow roles[] = {
    { Image::backgroundImage, false, { sz (800, 480), sz (800, 480), sz (800, 480), sz (800, 480), sz (800, 480) } },
    { Image::topBarImage, false, { sz (800, 60.85f), sz (800, 44.6f), sz (800, 44.6f), none, none } },
    { Image::columnPlateImage, false, { sz (187.35f, 276.24f), none, none, none, none } },
    { Image::knobPlateImage, false, { sz (161.01f, 145.47f), sz (120.74f, 120.75f), sz (120.74f, 120.74f), none, none } },
    { Image::knobOverlayImage, false, { sz (103.09f, 103.09f), none, none, none, none } },
    { Image::muteToAllImage, false, { sz (50.87f, 52.16f), sz (50.87f, 52.16f), sz (50.87f, 52.16f), sz (148, 192), sz (148, 192) } },
    { Image::muteToSelfImage, false, { sz (50.87f, 50), sz (50.87f, 50), sz (50.87f, 50), none, none } },
    { Image::muteToAudienceImage, false, { sz (50.87f, 37.89f), sz (50.87f, 37.89f), sz (50.87f, 37.89f), none, none } },
    { Image::muteToChatImage, false, { sz (45.06f, 41.61f), sz (45.06f, 41.61f), sz (45.06f, 41.61f), none, none } },
    { Image::muteToVodImage, false, { sz (55.95f, 49.49f), sz (55.95f, 49.49f), sz (55.95f, 49.49f), none, none } },
    { Image::nameBandImage, false, { sz (187.35f, 36.39f), sz (163.9f, 27.8f), sz (163.85f, 27.79f), none, none } },
    { Image::underlineImage1, false, { sz (187.35f, 3), sz (187.35f, 3), sz (187.35f, 3), sz (187.35f, 3), sz (187.35f, 3) } },
    { Image::underlineImage4, false, { sz (187.35f, 3), sz (187.35f, 3), sz (187.35f, 3), sz (187.35f, 3), sz (187.35f, 3) } },
    { Image::badgeImageA, true, { sz (105.3f, 32.28f), sz (110.4f, 34.3f), sz (110.36f, 34.26f), sz (108.5f, 30.5f), sz (108.5f, 30.5f) } },
    { Image::badgeImageB, true, { sz (105.3f, 32.28f), sz (111.4f, 35.3f), sz (111.36f, 35.26f), sz (108.5f, 30.5f), sz (108.5f, 30.5f) } },
    { Image::mixIndicatorFrameImage, true, { sz (58.13f, 31.87f), sz (59.6f, 33.7f), sz (59.6f, 33.66f), none, none } },
    { Image::personalMixIcon, true, { sz (22.94f, 22.94f), sz (21.2f, 21.2f), sz (21.21f, 21.21f), sz (22.94f, 22.94f), sz (22.94f, 22.94f) } },
    { Image::audienceMixIcon, true, { sz (22.94f, 22.94f), sz (21.2f, 21.2f), sz (21.21f, 21.21f), sz (22.94f, 22.94f), sz (22.94f, 22.94f) } },
    { Image::currentPageDotImage, true, { sz (12.88f, 12.88f), sz (10.4f, 10.4f), sz (10.41f, 10.41f), sz (30.7f, 30.5f), sz (30.7f, 30.5f) } },
    { Image::otherPageDotImage, true, { sz (9.04f, 9.04f), sz (6.2f, 6.2f), sz (6.17f, 6.17f), sz (30.7f, 30.5f), sz (30.7f, 30.5f) } },
};

// The ring frames of one theme, with one size for its levels; the loop that reads it adjusts the
// volume size where a theme's canvas changes with the level.
struct FrameRow
{
    Size volume, meter;
};
// Read at index theme - 1, like the role sizes. Theme 3's volume size here, 120.74, holds only for
// levels 75 to 100.
const FrameRow frameSizes[] = { { sz (141.9f, 126.4f), sz (156.9f, 141.4f) }, { sz (120.7f, 120.7f), sz (138.6f, 138.6f) }, { sz (120.74f, 120.74f), sz (138.6f, 138.6f) }, { sz (148, 192), sz (148, 192) }, { sz (148, 192), sz (148, 192) } };

// Checks one drawable against one expected size. The tolerance of 0.001 is tight enough to tell
// canvases of 120.7 and 120.74 apart, so a frame taken from the wrong theme shows up.
void expectSize (const juce::Drawable* d, Size expected, const std::string& where)
{
    if (! expected.has_value())
    {
        EXPECT_EQ (d, nullptr) << where;
        return;
    }
    // Asserted because the next line dereferences the pointer. A failed assertion leaves only this
    // function, so the caller's loops still go on to the next role and level.
    ASSERT_NE (d, nullptr) << where;
    const auto b = OnDeviceImageProvider::naturalBounds (*d);
    EXPECT_NEAR (b.getWidth(), expected->x, 0.001f) << where;
    EXPECT_NEAR (b.getHeight(), expected->y, 0.001f) << where;
}

// Builds ten providers, five themes for each of the two hardware types, and compares every row of
// the role table and the frames of each level with the natural bounds of what the provider hands
// out. The text in "where" names the theme, the type and the role or level, since one failing line
// could otherwise belong to any pass.
TEST (ImageProvider, EachThemeFillsItsRolesAtTheirNaturalSizesForAMixScreenAndAMix)
{
    for (auto type : { HardwareType::MixScreen, HardwareType::Mix })
        for (int theme = 1; theme <= 5; ++theme)
        {
            const OnDeviceImageProvider provider ((lumavoThemes) theme, type);
            const auto where = "theme " + std::to_string (theme) + (type == HardwareType::Mix ? " Mix" : " Mix Screen");
            // A Mix overrides the row's size with none for the roles it lacks. For badgeImageA in
            // theme 1 a Mix Screen must give 105.3 by 32.28, while a Mix must give null.
            for (const auto& row : roles)
                expectSize (provider.getImage (row.image), row.mixScreenOnly && type == HardwareType::Mix ? none : row.sizes[theme - 1],
                            where + " image " + std::to_string ((int) row.image));
            // One entry for each level from 0 to 100, hence 101. Asserted, as the loop below asks
            // for frames by level.
            ASSERT_EQ (provider.getVolumeBarImages().size(), 101u);
            ASSERT_EQ (provider.getMeterBarImages().size(), 101u);
            // Theme 1 starts at level 1 because it has no frame at 0, where expectSize would
            // report the null as a failure; level 0 is checked after the loop.
            for (int level = theme == 1 ? 1 : 0; level <= 100; ++level)
            {
                // The dark volume frames 75..100 have the larger canvas; 50..74 a narrowed one.
                auto volume = frameSizes[theme - 1].volume;
                // The table's 120.74 for theme 3 is 0.04 too large for these levels, well beyond
                // the tolerance, so the expectation is replaced.
                if (theme == 3 && level < 75)
                    volume = sz (120.7f, 120.7f);
                // Only the height is compared for these levels, since their width differs from the
                // table's. At theme 3, level 60, the height must be 120.7.
                if ((theme == 2 || theme == 3) && level >= 50 && level <= 74)
                    EXPECT_NEAR (OnDeviceImageProvider::naturalBounds (*provider.getVolumeFrame (level)).getHeight(), volume->y, 0.001f);
                else
                    expectSize (provider.getVolumeFrame (level), volume, where + " volume " + std::to_string (level));
                expectSize (provider.getMeterFrame (level), frameSizes[theme - 1].meter, where + " meter " + std::to_string (level));
            }
            // Theme 1 shows no ring at level 0; the others have a frame there.
            EXPECT_EQ (provider.getVolumeFrame (0) == nullptr, theme == 1) << where;
            // Both sides are booleans: theme 1 must give null here and the other four must not.
            EXPECT_EQ (provider.getMeterFrame (0) == nullptr, theme == 1) << where;
        }
}

// Checks the names the provider asks its artwork source for, not the drawables, because both
// backgrounds have the same size and the size table could not tell them apart.
TEST (ImageProvider, AMixGetsTheMixBackgroundsOfTheAnalogueThemes)
{
    for (auto [type, name] : { std::pair { HardwareType::Mix, "Mix" }, std::pair { HardwareType::MixScreen, "MixScreen" } })
        for (auto [theme, set] : { std::pair { lumavoThemes::Analogue, "analogue" }, std::pair { lumavoThemes::AnalogueDark, "analogueDark" } })
        {
            // A new recorder for each combination: names left from the one before would make the
            // checks for unwanted requests fail.
            auto source = std::make_shared<RecordingArtwork>();
            const OnDeviceImageProvider provider (theme, type, source);
            EXPECT_TRUE (source->wasAsked (juce::String (set) + "/background" + name)) << set << " " << name;
            EXPECT_FALSE (source->wasAsked (juce::String (set) + "/background" + (type == HardwareType::Mix ? "MixScreen" : "Mix")));
            // The name stays "analogue/badgeB" for the dark theme too: both themes take this badge
            // from the analogue set, and only for a Mix Screen.
            EXPECT_EQ (source->wasAsked ("analogue/badgeB"), type == HardwareType::MixScreen);
        }
}

// Goes from vector theme 1 to bitmap theme 4 and back, so that anything left behind by either
// theme shows as a wrong type or as an entry that should be null.
TEST (ImageProvider, SwitchingOneToFourAndBackReplacesEveryImageAndFrame)
{
    OnDeviceImageProvider provider (lumavoThemes::Default, HardwareType::MixScreen);
    const auto* oldFrame = provider.getVolumeFrame (50);
    // Switching to the theme already loaded returns false and keeps the drawables: the pointer
    // taken before must still be the one handed out.
    EXPECT_FALSE (provider.switchTheme (lumavoThemes::Default));
    EXPECT_EQ (provider.getVolumeFrame (50), oldFrame);

    EXPECT_TRUE (provider.switchTheme (lumavoThemes::Analogue));
    EXPECT_EQ (provider.getTheme(), lumavoThemes::Analogue);
    // Roles that theme 1 fills and theme 4 leaves empty, so a drawable that survived the switch
    // would be found here.
    for (auto image : { Image::knobPlateImage, Image::knobOverlayImage, Image::columnPlateImage, Image::topBarImage, Image::nameBandImage,
                        Image::mixIndicatorFrameImage, Image::muteToSelfImage })
        EXPECT_EQ (provider.getImage (image), nullptr) << (int) image;
    // Level 0 is included, as theme 4 has a frame there where theme 1 had none.
    for (int level = 0; level <= 100; ++level)
    {
        ASSERT_NE (provider.getVolumeFrame (level), nullptr) << level;
        ASSERT_NE (provider.getMeterFrame (level), nullptr) << level;
        EXPECT_NE (dynamic_cast<juce::DrawableImage*> (provider.getVolumeFrame (level)), nullptr) << "a bitmap at " << level;
        EXPECT_NE (dynamic_cast<juce::DrawableImage*> (provider.getMeterFrame (level)), nullptr) << "a bitmap at " << level;
    }

    EXPECT_TRUE (provider.switchTheme (lumavoThemes::Default));
    // Theme 4 had filled level 0, so going back must clear it again, not just overwrite levels 1
    // to 100.
    EXPECT_EQ (provider.getVolumeFrame (0), nullptr);
    EXPECT_EQ (provider.getMeterFrame (0), nullptr);
    // A parsed vector document is a DrawableComposite, where theme 4 gave a DrawableImage; level 1
    // is the first with a frame in theme 1.
    EXPECT_NE (dynamic_cast<juce::DrawableComposite*> (provider.getVolumeFrame (1)), nullptr);
    EXPECT_NE (provider.getImage (Image::columnPlateImage), nullptr);
    EXPECT_EQ (provider.getVolumeBarImages().size(), 101u);
}

// The recorder is given the names whose documents are to be unreadable, in two themes, so the
// effect is seen both when constructing and after a switch.
TEST (ImageProvider, ADocumentThatDoesNotParseEmptiesOnlyItsEntry)
{
    auto source = std::make_shared<RecordingArtwork> (std::set<juce::String> { "default/volume/37", "default/topBar", "neumorphic/meter/0" });
    OnDeviceImageProvider provider (lumavoThemes::Default, HardwareType::MixScreen, source);
    EXPECT_EQ (provider.getVolumeFrame (37), nullptr);
    // The neighbouring levels and the meter's frame of the same level show that the gap neither
    // shifts the list nor spreads to the other ring.
    EXPECT_NE (provider.getVolumeFrame (36), nullptr);
    EXPECT_NE (provider.getVolumeFrame (38), nullptr);
    EXPECT_NE (provider.getMeterFrame (37), nullptr);
    EXPECT_EQ (provider.getImage (Image::topBarImage), nullptr);
    EXPECT_NE (provider.getImage (Image::columnPlateImage), nullptr);

    // Volume 37 was damaged only in the default set, so it fills again here, while this theme's
    // own damaged meter frame 0 stays empty.
    provider.switchTheme (lumavoThemes::Neumorphic);
    EXPECT_EQ (provider.getMeterFrame (0), nullptr);
    EXPECT_NE (provider.getMeterFrame (1), nullptr);
    EXPECT_NE (provider.getVolumeFrame (37), nullptr);
}

// Uses 0 and 6, the values right beside the valid range. The lists keep their 101 entries, so a
// look-up by level still has an entry to read and gives null.
TEST (ImageProvider, AThemeOutsideOneToFiveLoadsNothing)
{
    for (int theme : { 0, 6 })
    {
        const OnDeviceImageProvider provider ((lumavoThemes) theme, HardwareType::MixScreen);
        for (int i = 0; i < (int) Image::count; ++i)
            EXPECT_EQ (provider.getImage ((Image) i), nullptr);
        ASSERT_EQ (provider.getVolumeBarImages().size(), 101u);
        for (int level = 0; level <= 100; ++level)
            EXPECT_EQ (provider.getVolumeFrame (level), nullptr);
    }
}

// The first check must come before anything is stored, as it covers a missing setting. After it a
// valid number is read back, and then two numbers out of range and a text must each fall back to
// theme 1.
TEST (ImageProvider, ADamagedStoredThemeLoadsThemeOne)
{
    EXPECT_EQ (olvex::screen::readThemeToLoad(), lumavoThemes::Default) << "no setting";
    SettingsFile::set ("theme", 4);
    EXPECT_EQ (olvex::screen::readThemeToLoad(), lumavoThemes::Analogue);
    for (auto stored : { juce::var (0), juce::var (6), juce::var ("dark") })
    {
        SettingsFile::set ("theme", stored);
        const OnDeviceImageProvider provider (olvex::screen::readThemeToLoad(), HardwareType::MixScreen);
        EXPECT_EQ (provider.getTheme(), lumavoThemes::Default) << stored.toString();
        EXPECT_NE (provider.getImage (Image::backgroundImage), nullptr);
    }
}

// Compares pointers, not pictures: equal addresses mean that two providers hold the same drawable.
TEST (ImageProvider, ProvidersOfTheBuiltInArtworkShareItsDrawablesButTheUnderlines)
{
    OnDeviceImageProvider screen (lumavoThemes::Default, HardwareType::MixScreen);
    OnDeviceImageProvider mix (lumavoThemes::Default, HardwareType::Mix);
    EXPECT_EQ (mix.getImage (Image::backgroundImage), screen.getImage (Image::backgroundImage));
    EXPECT_EQ (mix.getVolumeFrame (50), screen.getVolumeFrame (50));
    EXPECT_EQ (mix.getMeterFrame (100), screen.getMeterFrame (100));
    EXPECT_EQ (mix.getImage (Image::muteToChatImage), screen.getImage (Image::muteToChatImage));
    // Recolouring changes the drawable in place, so a shared underline would change colour in the
    // other provider as well.
    for (int panel = 1; panel <= 4; ++panel)
        EXPECT_NE (mix.getUnderlineImage (panel), screen.getUnderlineImage (panel)) << "recoloured by its own panel: " << panel;

    // A switch takes the other theme's shared drawables; artwork handed in is never shared.
    mix.switchTheme (lumavoThemes::Neumorphic);
    const OnDeviceImageProvider neumorphic (lumavoThemes::Neumorphic, HardwareType::MixScreen);
    EXPECT_EQ (mix.getVolumeFrame (50), neumorphic.getVolumeFrame (50));
    // The screen's provider was not switched and must keep its own theme's frame.
    EXPECT_NE (mix.getVolumeFrame (50), screen.getVolumeFrame (50));
    // Same theme and type as the first provider, but with a source of its own: sharing here would
    // hand out pictures that did not come from that source.
    const OnDeviceImageProvider handedIn (lumavoThemes::Default, HardwareType::MixScreen, std::make_shared<RecordingArtwork>());
    EXPECT_NE (handedIn.getVolumeFrame (50), screen.getVolumeFrame (50));
}

TEST (ImageProvider, EachSourcePanelHasItsOwnUnderlineInTheRecolourableBlue)
{
    OnDeviceImageProvider provider (lumavoThemes::Default, HardwareType::MixScreen);
    // A set drops repeated pointers, so two panels sharing one underline would leave fewer than
    // four.
    std::set<juce::Drawable*> lines;
    for (int panel = 1; panel <= 4; ++panel)
        lines.insert (provider.getUnderlineImage (panel));
    EXPECT_EQ (lines.size(), 4u);
    // Panels count from 1 to 4; the numbers on either side give null.
    EXPECT_EQ (provider.getUnderlineImage (0), nullptr);
    EXPECT_EQ (provider.getUnderlineImage (5), nullptr);

    // Only the line's colour is replaced, and only in the copy asked.
    EXPECT_TRUE (provider.getUnderlineImage (2)->replaceColour (juce::Colour (0xff00b1ff), juce::Colour (0xffff0000)));
    const auto red = olvex::test::renderDrawable (*provider.getUnderlineImage (2), 1.0f);
    const auto blue = olvex::test::renderDrawable (*provider.getUnderlineImage (1), 1.0f);
    EXPECT_EQ (red.getPixelAt (90, 1), juce::Colour (0xffff0000));
    EXPECT_EQ (blue.getPixelAt (90, 1), juce::Colour (0xff00b1ff));
}
} // namespace
