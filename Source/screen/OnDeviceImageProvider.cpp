/*
 * Fills the image slots of a display theme from named artwork documents, chosen by theme and
 * device family. The constructor and switchTheme() both go through loadTheme(), which picks one
 * generator; that loads the theme's own images and both frame series, then calls the common steps
 * for the mute and Mix Screen images. Everything ends in parse(), which makes a new drawable or
 * hands out one that other providers already use. Slots that a generator does not name are left as
 * they were, so a switch has to empty the single images first.
 */
#include "screen/OnDeviceImageProvider.h"

#include <map>

namespace
{
using Image = OnDeviceImageProvider::Image;

// Paired by index with muteNames, so both arrays must keep the same order and length.
constexpr Image muteImages[] = { Image::muteToAllImage, Image::muteToSelfImage, Image::muteToAudienceImage, Image::muteToChatImage,
                                 Image::muteToVodImage };
constexpr const char* muteNames[] = { "muteToAll", "muteToSelf", "muteToAudience", "muteToChat", "muteToVod" };
constexpr Image underlines[] = { Image::underlineImage1, Image::underlineImage2, Image::underlineImage3, Image::underlineImage4 };

/** The Mix Screen's seven images and their names in an artwork set. */
constexpr Image mixScreenImages[] = { Image::badgeImageA, Image::badgeImageB, Image::mixIndicatorFrameImage, Image::personalMixIcon,
                                      Image::audienceMixIcon, Image::currentPageDotImage, Image::otherPageDotImage };
// Paired by index with mixScreenImages; an entry added or moved in one needs the same change in
// the other.
constexpr const char* mixScreenNames[] = { "badgeA", "badgeB", "mixIndicatorFrame", "personalMix", "audienceMix", "currentPageDot",
                                           "otherPageDot" };

// Returns a juce::String, not a plain pointer, so that callers can append the rest of the document
// name with +.
juce::String lightOrDark (bool light, const char* lightSet, const char* darkSet) { return light ? lightSet : darkSet; }

/** The drawables of the built-in artwork, by document: every provider showing a document draws the
    same one, parsed once and held as long as a provider holds it (a theme's drawables are some MB
    and every device's renderer has a provider). Entries stay after their drawable has gone: at
    most one a document. Message thread only. */
std::map<const char*, std::weak_ptr<juce::Drawable>>& builtInDrawables()
{
    // The map compares the addresses of the documents, not their text, so a document is found
    // again only while its data stays at the same address. The weak pointers keep no drawable
    // alive.
    static std::map<const char*, std::weak_ptr<juce::Drawable>> drawables;
    return drawables;
}
} // namespace

// Members are initialised in declared order, and sharesDrawables must come before artwork: it
// tests source, which is empty once artwork has moved from it. A null source selects the built-in
// artwork with shared drawables; with a source passed in, each image is parsed for this provider
// alone.
OnDeviceImageProvider::OnDeviceImageProvider (lumavoThemes themeToLoad, HardwareType type,
                                              std::shared_ptr<const olvex::screen::ThemeArtworkSource> source)
    : theme (themeToLoad),
      volumeBarImages ((size_t) frameCount),
      meterBarImages ((size_t) frameCount),
      hardwareType (type),
      sharesDrawables (source == nullptr),
      artwork (source != nullptr ? std::move (source) : std::make_shared<const olvex::screen::ThemeArtworkSource>())
{
    loadTheme();
}

// Drops this provider's references only; a drawable that another provider or a shareImage() caller
// still holds lives on.
OnDeviceImageProvider::~OnDeviceImageProvider()
{
    // The single images from the last declared to the first, then each vector from its last entry.
    for (auto i = images.rbegin(); i != images.rend(); ++i)
        i->reset();
    for (auto* frames : { &meterBarImages, &volumeBarImages })
        for (auto i = frames->rbegin(); i != frames->rend(); ++i)
            i->reset();
}

bool OnDeviceImageProvider::switchTheme (lumavoThemes newTheme)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (newTheme == theme)
        return false;
    theme = newTheme;
    // Needed because the themes fill different slots. The analogue themes load no top bar, knob
    // plate or name band, so without this the previous theme's would still be drawn after a
    // switch.
    for (auto& image : images)
        image.reset();
    // The vectors already have this size from the constructor, so the old frames stay in place
    // until the builders replace them one by one.
    volumeBarImages.resize ((size_t) frameCount);
    meterBarImages.resize ((size_t) frameCount);
    loadTheme();
    return true;
}

void OnDeviceImageProvider::loadTheme()
{
    switch (theme)
    {
        case lumavoThemes::Default: generateDefaultLumavoTheme(); break;
        case lumavoThemes::Neumorphic: generateNeumorphicTheme (true); break;
        case lumavoThemes::NeumorphicDark: generateNeumorphicTheme (false); break;
        case lumavoThemes::Analogue: generateAnalogueTheme (true); break;
        case lumavoThemes::AnalogueDark: generateAnalogueTheme (false); break;
    }
}

juce::Drawable* OnDeviceImageProvider::getUnderlineImage (int panelIndex) const noexcept
{
    // Panels count from 1 and the array from 0: panel 3 reads underlines[2], which is
    // underlineImage3.
    return panelIndex >= 1 && panelIndex <= 4 ? getImage (underlines[panelIndex - 1]) : nullptr;
}

juce::Drawable* OnDeviceImageProvider::getVolumeFrame (int level) const noexcept
{
    return level >= 0 && level < frameCount ? volumeBarImages[(size_t) level].get() : nullptr;
}

juce::Drawable* OnDeviceImageProvider::getMeterFrame (int level) const noexcept
{
    return level >= 0 && level < frameCount ? meterBarImages[(size_t) level].get() : nullptr;
}

juce::Rectangle<float> OnDeviceImageProvider::naturalBounds (const juce::Drawable& drawable)
{
    // JUCE turns an SVG into a DrawableComposite. Its content area is the view box, while its
    // drawable bounds follow the shapes inside and can differ from the box, which would shift or
    // scale the artwork.
    if (auto* composite = dynamic_cast<const juce::DrawableComposite*> (&drawable))
        return composite->getContentArea();
    return drawable.getDrawableBounds();
}

//==============================================================================
std::shared_ptr<juce::Drawable> OnDeviceImageProvider::parse (const juce::String& name, Copy copy) const
{
    const auto document = artwork->find (name);
    // A name without a document is not an error: the slot becomes null, and the getters return
    // that null.
    if (document.empty())
        return nullptr;
    const auto parsed = [&document] { return std::shared_ptr<juce::Drawable> (juce::Drawable::createFromImageData (document.data, document.size)); };
    // An own copy bypasses the cache in both directions: it is neither taken from it nor entered
    // into it, so changing it cannot affect another reader.
    if (! sharesDrawables || copy == Copy::own)
        return parsed();
    // For a document not seen before, operator[] adds an empty weak pointer, whose lock() gives
    // null just as an expired one does. Both cases lead to a new parse.
    auto& shared = builtInDrawables()[document.data];
    auto drawable = shared.lock();
    if (drawable == nullptr)
    {
        drawable = parsed();
        // The local shared pointer keeps the new drawable alive until the caller has it; the cache
        // entry alone would let it go at once. If parsing failed, the entry stays empty and the
        // next request tries again.
        shared = drawable;
    }
    return drawable;
}

void OnDeviceImageProvider::load (Image image, const juce::String& name, Copy copy)
{
    images[(size_t) image] = parse (name, copy);
}

// Loads the documents series + first up to series + 100. With "default/volume/" and first = 1,
// entries 1 to 100 come from "default/volume/1" to "default/volume/100" and entry 0 is null.
void OnDeviceImageProvider::buildFrames (std::vector<std::shared_ptr<juce::Drawable>>& frames, const juce::String& series, int first)
{
    // The loop does not reach entry 0 in this case, so without the reset it would keep the frame
    // of a theme whose series starts at 0.
    if (first > 0)
        frames[0].reset();
    for (int k = first; k < frameCount; ++k)
        frames[(size_t) k] = parse (series + juce::String (k));
}

void OnDeviceImageProvider::generateDefaultLumavoTheme()
{
    load (Image::backgroundImage, "default/background");
    load (Image::columnPlateImage, "default/columnPlate");
    load (Image::topBarImage, "default/topBar");
    load (Image::knobPlateImage, "default/knobPlate");
    load (Image::knobOverlayImage, "default/knobOverlay");
    buildDefaultThemeLumavoMeterBar();
    buildDefaultThemeVolumeBar();
    // All four slots load the same document. Shared, they would be a single drawable, and
    // recolouring one panel's line would recolour the other panels' too, on every device.
    for (auto underline : underlines)
        load (underline, "default/underline", Copy::own);
    load (Image::nameBandImage, "default/nameBand");
    generateMuteImages();
    generateMixScreenImages();
}

// Sets no column plate and no knob overlay, so those slots stay null in both versions. The
// underline comes from the default set.
void OnDeviceImageProvider::generateNeumorphicTheme (bool light)
{
    const auto set = lightOrDark (light, "neumorphic", "neumorphicDark");
    load (Image::backgroundImage, set + "/background");
    load (Image::topBarImage, set + "/topBar");
    load (Image::knobPlateImage, set + "/knobPlate");
    load (Image::nameBandImage, set + "/nameBand");
    for (auto underline : underlines)
        load (underline, "default/underline", Copy::own);
    buildNeumorphicThemeVolumeBar (light);
    buildNeumorphicThemeMeterBar (light);
    generateMuteImages();
    generateMixScreenImages();
}

void OnDeviceImageProvider::generateAnalogueTheme (bool light)
{
    const auto set = lightOrDark (light, "analogue", "analogueDark");
    // The background differs by device family as well as by version: the dark version on a Mix
    // Screen loads "analogueDark/backgroundMixScreen", and any other family gets "backgroundMix".
    load (Image::backgroundImage, set + (hardwareType == HardwareType::MixScreen ? "/backgroundMixScreen" : "/backgroundMix"));
    for (auto underline : underlines)
        load (underline, "analogue/underline", Copy::own);
    buildAnalogueThemeVolumeBar (light);
    buildAnalogueThemeMeterBar();
    generateMuteImages();
    generateMixScreenImages();
}

void OnDeviceImageProvider::generateMuteImages()
{
    if (theme == lumavoThemes::AnalogueDark || theme == lumavoThemes::Analogue)
    {
        // The analogue themes have a single overlay, kept in the muteToAll slot; the other four
        // mute slots stay null.
        load (Image::muteToAllImage, lightOrDark (theme == lumavoThemes::Analogue, "analogue", "analogueDark") + "/muteOverlay");
        return;
    }
    // Both neumorphic versions use the light set's mute images, so NeumorphicDark also loads
    // "neumorphic/muteToVod".
    const auto set = juce::String (theme == lumavoThemes::Default ? "default" : "neumorphic");
    for (size_t i = 0; i < std::size (muteImages); ++i)
        load (muteImages[i], set + "/" + muteNames[i]);
}

void OnDeviceImageProvider::generateMixScreenImages()
{
    // The hardware type is fixed for the provider's lifetime, so on other devices these seven
    // slots are null under every theme.
    if (hardwareType != HardwareType::MixScreen)
        return;
    switch (theme)
    {
        case lumavoThemes::Default: generateMixScreenDefaultThemeImages(); break;
        case lumavoThemes::Neumorphic: generateMixScreenNeumorphicThemeImages (true); break;
        case lumavoThemes::NeumorphicDark: generateMixScreenNeumorphicThemeImages (false); break;
        case lumavoThemes::Analogue: generateMixScreenAnalogueThemeImages (true); break;
        case lumavoThemes::AnalogueDark: generateMixScreenAnalogueThemeImages (false); break;
    }
}

void OnDeviceImageProvider::generateMixScreenDefaultThemeImages()
{
    for (size_t i = 0; i < std::size (mixScreenImages); ++i)
        load (mixScreenImages[i], juce::String ("default/") + mixScreenNames[i]);
}

void OnDeviceImageProvider::generateMixScreenNeumorphicThemeImages (bool light)
{
    const auto set = lightOrDark (light, "neumorphic", "neumorphicDark");
    for (size_t i = 0; i < std::size (mixScreenImages); ++i)
        load (mixScreenImages[i], set + "/" + mixScreenNames[i]);
}

void OnDeviceImageProvider::generateMixScreenAnalogueThemeImages (bool light)
{
    // One set for both versions but the first plate; the analogue themes have no indicator frame.
    load (Image::badgeImageA, lightOrDark (light, "analogue", "analogueDark") + "/badgeA");
    load (Image::badgeImageB, "analogue/badgeB");
    load (Image::personalMixIcon, "analogue/personalMix");
    load (Image::audienceMixIcon, "analogue/audienceMix");
    load (Image::currentPageDotImage, "analogue/currentPageDot");
    load (Image::otherPageDotImage, "analogue/otherPageDot");
}

// This series and the default meter's start at 1, so getVolumeFrame (0) and getMeterFrame (0)
// return null in the default theme.
void OnDeviceImageProvider::buildDefaultThemeVolumeBar() { buildFrames (volumeBarImages, "default/volume/", 1); }

void OnDeviceImageProvider::buildDefaultThemeLumavoMeterBar() { buildFrames (meterBarImages, "default/meter/", 1); }

void OnDeviceImageProvider::buildNeumorphicThemeVolumeBar (bool light)
{
    buildFrames (volumeBarImages, lightOrDark (light, "neumorphic", "neumorphicDark") + "/volume/", 0);
}

// The flag is ignored because both versions use the same meter frames; only the volume series has
// a dark set.
void OnDeviceImageProvider::buildNeumorphicThemeMeterBar (bool)
{
    buildFrames (meterBarImages, "neumorphic/meter/", 0);
}

void OnDeviceImageProvider::buildAnalogueThemeVolumeBar (bool light)
{
    buildFrames (volumeBarImages, lightOrDark (light, "analogue", "analogueDark") + "/volume/", 0);
}

void OnDeviceImageProvider::buildAnalogueThemeMeterBar() { buildFrames (meterBarImages, "analogue/meter/", 0); }
