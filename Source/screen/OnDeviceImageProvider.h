#pragma once

#include "common/HardwareType.h"
#include "screen/LumavoThemes.h"
#include "screen/ThemeArtworkSource.h"

#include <array>
#include <memory>
#include <vector>

/** The artwork of one display theme as ready-to-draw drawables: 22 single images and two vectors of
    101 ring frames each, indexed by level. One provider per renderer; a theme switch reloads it in
    place. Display elements keep plain pointers to the images they draw, valid until the next switch,
    after which each re-reads them. Providers of the built-in artwork share each document's drawable,
    which nothing changes, but the source panels' underlines: each is a copy of its own, recoloured
    by its panel. Message thread only; a reload must not overlap a draw. */
class OnDeviceImageProvider
{
public:
    /** The single images, in declared order. */
    enum class Image
    {
        knobPlateImage,   // the ring track under a knob
        knobOverlayImage, // the knob's centre disc
        columnPlateImage, // behind each knob column
        topBarImage,      // across the top of the screen
        muteToAllImage,   // in themes 4 and 5 the one whole-knob mute overlay
        muteToSelfImage,
        muteToAudienceImage,
        muteToChatImage,
        muteToVodImage,
        nameBandImage,   // behind a knob's name
        underlineImage1, // the coloured line of source panel 1 .. 4, a separate copy each
        underlineImage2,
        underlineImage3,
        underlineImage4,
        backgroundImage,
        // Mix Screen only:
        badgeImageA,
        badgeImageB,
        mixIndicatorFrameImage,
        personalMixIcon,
        audienceMixIcon,
        currentPageDotImage,
        otherPageDotImage,
        count
    };

    static constexpr int frameCount = 101;

    /** Sizes both frame vectors to 101 empty entries and loads the theme; a theme outside 1..5
        loads nothing. */
    OnDeviceImageProvider (lumavoThemes theme, HardwareType hardwareType,
                           std::shared_ptr<const olvex::screen::ThemeArtworkSource> artwork = {});
    ~OnDeviceImageProvider();

    lumavoThemes getTheme() const noexcept { return theme; }
    HardwareType getHardwareType() const noexcept { return hardwareType; }

    /** Loads another theme in place: every single image emptied, then the theme's loader, whose
        frame builders overwrite every entry of both vectors. The theme already loaded does
        nothing; returns whether it reloaded. */
    bool switchTheme (lumavoThemes newTheme);

    juce::Drawable* getImage (Image image) const noexcept { return images[(size_t) image].get(); }
    /** A shared copy, for a reader that keeps the image across a reload. */
    std::shared_ptr<juce::Drawable> shareImage (Image image) const { return images[(size_t) image]; }
    /** The underline of source panel 1..4; null for any other index. */
    juce::Drawable* getUnderlineImage (int panelIndex) const noexcept;

    /** The frame of a level 0..100; null for an empty entry or a level outside the range. */
    juce::Drawable* getVolumeFrame (int level) const noexcept;
    juce::Drawable* getMeterFrame (int level) const noexcept;
    const std::vector<std::shared_ptr<juce::Drawable>>& getVolumeBarImages() const noexcept { return volumeBarImages; }
    const std::vector<std::shared_ptr<juce::Drawable>>& getMeterBarImages() const noexcept { return meterBarImages; }

    /** The natural bounds of an image: a vector document's view box, a bitmap's pixel size. */
    static juce::Rectangle<float> naturalBounds (const juce::Drawable& drawable);

    // Theme loaders.
    void generateDefaultLumavoTheme();
    void generateNeumorphicTheme (bool light);
    void generateAnalogueTheme (bool light);
    void generateMuteImages();
    void generateMixScreenDefaultThemeImages();
    void generateMixScreenNeumorphicThemeImages (bool light);
    void generateMixScreenAnalogueThemeImages (bool light);

    // Frame builders; each expects its vector to hold 101 entries.
    void buildDefaultThemeVolumeBar();
    void buildDefaultThemeLumavoMeterBar();
    void buildNeumorphicThemeVolumeBar (bool light);
    void buildNeumorphicThemeMeterBar (bool light);
    void buildAnalogueThemeVolumeBar (bool light);
    void buildAnalogueThemeMeterBar();

private:
    void loadTheme();
    void generateMixScreenImages();
    /** Whether an image is the document's shared drawable or a copy of this provider's own. */
    enum class Copy
    {
        shared,
        own
    };
    void load (Image image, const juce::String& name, Copy copy = Copy::shared);
    std::shared_ptr<juce::Drawable> parse (const juce::String& name, Copy copy = Copy::shared) const;
    void buildFrames (std::vector<std::shared_ptr<juce::Drawable>>& frames, const juce::String& series, int first);

    lumavoThemes theme;
    std::vector<std::shared_ptr<juce::Drawable>> volumeBarImages;
    std::vector<std::shared_ptr<juce::Drawable>> meterBarImages;
    std::array<std::shared_ptr<juce::Drawable>, (size_t) Image::count> images;
    const HardwareType hardwareType;
    const bool sharesDrawables; // the built-in artwork's
    const std::shared_ptr<const olvex::screen::ThemeArtworkSource> artwork;

    JUCE_DECLARE_NON_COPYABLE (OnDeviceImageProvider)
};
