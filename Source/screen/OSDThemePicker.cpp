/*
 * Lays out a picture for each of five themes under three captions and passes the user's choice on
 * to the listener. A click enters at themeThumbnailSelected(), which updates currentTheme, the
 * stored setting and the frames before it posts the async update. handleAsyncUpdate() carries no
 * theme of its own: it reads currentTheme when it runs. The constructor has to fill the thumbnail
 * map before the first layout, because resized() uses all five entries without a null check.
 */
#include "screen/OSDThemePicker.h"

#include "common/SettingsFile.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
constexpr juce::uint32 pickerBackground = 0xff272629;
constexpr juce::uint32 currentFrame = 0xff31b3aa;
constexpr juce::uint32 otherFrame = 0xff000000;
} // namespace

OSDThemePicker::OSDThemePicker (Listener* pickerListener, std::function<float()> unit, CustomLookAndFeel* laf)
    : listener (pickerListener), sizeUnit (std::move (unit)), lookAndFeel (laf)
{
    // Checked in debug builds only; with an empty function resized() works out a unit from the
    // picker's own size.
    jassert (sizeUnit != nullptr);
    // These numbers become the map's keys. A theme left out here would make operator[] in
    // resized() insert a null pointer and then dereference it.
    for (int theme = 1; theme <= 5; ++theme)
    {
        auto thumbnail = std::make_unique<ThemeThumbnailComponent> ((lumavoThemes) theme, this);
        addAndMakeVisible (*thumbnail);
        // The map takes ownership last, since the local pointer is null after the move and could
        // no longer be added as a child.
        thumbnails[(lumavoThemes) theme] = std::move (thumbnail);
    }
    // With none stored the displays show the default theme, which is framed.
    currentTheme = SettingsFile::contains ("theme") ? SettingsFile::getInt ("theme", 0) : (int) lumavoThemes::Default;

    for (auto* label : { &originalThemeLabel, &neumorphicThemeLabel, &analogueThemeLabel })
    {
        label->setEditable (false);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setLookAndFeel (lookAndFeel);
        addAndMakeVisible (*label);
    }
}

OSDThemePicker::~OSDThemePicker()
{
    // The labels do not own the look-and-feel, so they let go of it before they are destroyed
    // themselves.
    for (auto* label : { &originalThemeLabel, &neumorphicThemeLabel, &analogueThemeLabel })
        label->setLookAndFeel (nullptr);
}

ThemeThumbnailComponent* OSDThemePicker::getThumbnail (lumavoThemes theme) const
{
    // Uses find() because operator[] would add an empty entry for an unknown theme, which paint()
    // would then dereference.
    const auto it = thumbnails.find (theme);
    return it != thumbnails.end() ? it->second.get() : nullptr;
}

void OSDThemePicker::themeThumbnailSelected (lumavoThemes const& theme)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if ((int) theme == currentTheme)
        return;
    currentTheme = (int) theme;
    saveCurrentThemeToAppProps();
    resized();
    repaint();
    // Posted last, so the setting and currentTheme already agree when the listener is called.
    triggerAsyncUpdate();
}

void OSDThemePicker::saveCurrentThemeToAppProps()
{
    SettingsFile::set ("theme", currentTheme);
}

void OSDThemePicker::handleAsyncUpdate()
{
    if (listener != nullptr)
        listener->setNewTheme ((lumavoThemes) currentTheme);
}

void OSDThemePicker::setThumbnailHardwareType (HardwareType type)
{
    for (auto& [theme, thumbnail] : thumbnails)
        thumbnail->setHardwareType (type);
}

void OSDThemePicker::resized()
{
    const float unit = sizeUnit != nullptr ? sizeUnit() : (float) std::min (getWidth(), getHeight()) / 26.0f + 0.5f;
    // With a unit of 25.5: u = 25, k = 250, l = 150, m = 31 and p = 5. The columns start at x = 31
    // and 312, the rows at y = 31, 212 and 393.
    const int u = (int) unit;
    const int k = 10 * u;
    const int l = (int) ((float) k / 800.0f * 480.0f);
    const int m = k / 8;
    const int p = (int) (unit * 0.2f);
    const int w = getWidth();

    originalThemeLabel.setBounds (0, p, w, u);
    thumbnails[lumavoThemes::Default]->setBounds (m, m, k, l);
    // Reads the bottom edge set just above, so the thumbnail must be placed first. In the same
    // example it ends at 181, the caption runs from 186 to 211, and the next row starts at 212.
    neumorphicThemeLabel.setBounds (0, thumbnails[lumavoThemes::Default]->getBottom() + p, w, u);
    thumbnails[lumavoThemes::Neumorphic]->setBounds (m, l + 2 * m, k, l);
    thumbnails[lumavoThemes::NeumorphicDark]->setBounds (k + 2 * m, l + 2 * m, k, l);
    analogueThemeLabel.setBounds (0, thumbnails[lumavoThemes::Neumorphic]->getBottom() + p, w, u);
    thumbnails[lumavoThemes::Analogue]->setBounds (m, 2 * l + 3 * m, k, l);
    thumbnails[lumavoThemes::AnalogueDark]->setBounds (k + 2 * m, 2 * l + 3 * m, k, l);

    if (lookAndFeel != nullptr)
        for (auto* label : { &originalThemeLabel, &neumorphicThemeLabel, &analogueThemeLabel })
            label->setFont (lookAndFeel->extraBoldFont->withHeight (unit * 0.5f));
}

void OSDThemePicker::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (pickerBackground));
    // The frame marks the theme the displays load: theme 1 for a damaged stored number, which
    // stays current, so that a click on any thumbnail (theme 1's too) stores a valid one.
    const auto shown = olvex::screen::themeToLoad (currentTheme);
    for (const auto& [theme, thumbnail] : thumbnails)
    {
        const auto b = thumbnail->getBounds();
        const auto frame = juce::Rectangle<int> (b.getX() - 3, b.getY() - 3, std::max (0, b.getWidth() + 6), std::max (0, b.getHeight() + 6));
        g.setColour (juce::Colour (theme == shown ? currentFrame : otherFrame));
        // The 3 pixel stroke is centred on a rectangle 3 pixels outside the thumbnail, so it
        // covers 1.5 to 4.5 pixels beyond the edge. Children are painted over their parent, so a
        // stroke further in would be hidden.
        g.drawRoundedRectangle (frame.toFloat(), 3.0f, 3.0f);
    }
}
