#pragma once

#include <JuceHeader.h>
#include <memory>
#include <optional>

/** The application's look and feel: its built-in typefaces, its colour schemes and the drawing of
    the framework controls. One shared instance is the default look and feel; pages receive it as a
    raw pointer and never own it. */
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    /** The colour scheme every instance starts with. */
    static juce::LookAndFeel_V4::ColourScheme getOlvexLightScheme();
    /** The scheme the main component gives the shared instance. */
    static juce::LookAndFeel_V4::ColourScheme getOlvexDarkScheme();

    // Pages copy a font from here and set the copy's height.
    std::shared_ptr<juce::Font> regularFont;
    std::shared_ptr<juce::Font> italicFont;
    std::shared_ptr<juce::Font> boldFont;
    std::shared_ptr<juce::Font> extraBoldFont;
    std::shared_ptr<juce::Font> extraBoldFont2;
    std::shared_ptr<juce::Font> lightCapsFont;
    std::shared_ptr<juce::Font> robotoRegularFont;
    std::shared_ptr<juce::Font> robotoBoldFont;

    // Buttons and toggles
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Alerts
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Pop-up menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Linear sliders
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle,
                           juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;

    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Windows
    void fillResizableWindowBackground (juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                        juce::ResizableWindow&) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;

    // Tabs
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;

    /** The close, minimise and maximise buttons of document windows that use this look and feel. */
    class OLVEX_DocumentWindowButton : public juce::Button
    {
    public:
        OLVEX_DocumentWindowButton (const juce::String& name, const juce::Path& normal, const juce::Path& toggled);
        ~OLVEX_DocumentWindowButton() override;

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        juce::Path normalShape, toggledShape;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OLVEX_DocumentWindowButton)
    };

protected:
    /** The linear slider drawing this look shares with the pages' looks: bars as one filled
        rectangle; other styles a track `trackWidth` thick with pointers twice that, the value
        fill of a single-value style starting at `fillStart` on the axis (the track's start when
        unset). */
    void drawLinearSliderTrack (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&,
                                float trackWidth, std::optional<float> fillStart = std::nullopt);

private:
    /** A copy of `font` at the given pixel height. */
    static juce::Font sized (const std::shared_ptr<juce::Font>& font, float height);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
