#pragma once

#include "common/HardwareType.h"
#include "screen/LumavoThemes.h"

#include <memory>

/** The clickable picture of one display theme in the theme picker: the display as it looks in that
    theme, for a Mix Screen or (any other hardware type) a Mix. */
class ThemeThumbnailComponent : public juce::Component
{
public:
    /** The picker. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void themeThumbnailSelected (lumavoThemes const&) {}
    };

    ThemeThumbnailComponent (lumavoThemes theme, Listener* listener);
    ~ThemeThumbnailComponent() override;

    /** Makes the picture of the theme from the set of the hardware type. A theme outside 1..5 has
        no picture and keeps the one it had; a picture that cannot be decoded leaves it empty. */
    void loadThumbnailImages();
    /** The page's choice of the device family shown; a change reloads the picture. */
    void setHardwareType (HardwareType type);

    void mouseDown (const juce::MouseEvent& event) override;
    /** The picture covers the thumbnail, centred, cropped on one axis when the aspects differ. */
    void resized() override;

    lumavoThemes getTheme() const noexcept { return theme; }
    HardwareType getHardwareType() const noexcept { return hardwareType; }
    const juce::Drawable* getPicture() const noexcept { return picture.get(); }

private:
    std::unique_ptr<juce::Drawable> picture;
    const lumavoThemes theme;
    Listener* const listener;
    HardwareType hardwareType = HardwareType::MixScreen;

    JUCE_DECLARE_NON_COPYABLE (ThemeThumbnailComponent)
};
