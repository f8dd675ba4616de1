/*
 * Builds one 800 by 480 component from the theme's tables and the image provider, filled with
 * fixed sample values. The constructor sets up the number labels, source panels and badges;
 * paint() then draws from back to front without changing them. Pictures, panels and the background
 * layer are drawn by calls in paint(), while labels are child components that JUCE draws
 * afterwards, on top. The sample volumes and the muted knob feed both paths, so a number and its
 * ring agree.
 */
#pragma once
// A whole display composed from the theme elements at their tables' places, as the renderer will
// draw it: background, plates, rings at sample levels, panels, badges and indicators. For the
// screenshots and the benchmark.

#include "screen/LumavoBackgroundLayer.h"
#include "screen/LumavoKnobUIVariables.h"
#include "screen/LumavoSourceAssignments.h"
#include "screen/LumavoUIComponentVariables.h"
#include "ui/CustomLookAndFeel.h"

#include <array>

namespace olvex::test
{

class ComposedDisplay : public juce::Component
{
public:
    static constexpr int knobs = 4;

    ComposedDisplay (lumavoThemes displayTheme, HardwareType type)
        : theme (displayTheme),
          hardwareType (type),
          provider (std::make_shared<OnDeviceImageProvider> (theme, type)),
          layer (provider, this, nullptr)
    {
        setLookAndFeel (&lookAndFeel);
        setSize (800, 480);
        ui = LumavoUIComponentVariablesFactory::getUIComponentVariablesForTheme (theme);
        const char* names[] = { "Mic", "Game", "Music", "Chat" };
        const std::vector<juce::String> sources[] = { { "OLVEX Mic" }, { "Game Launcher", "Racer" }, { "Player", "Radio", "Podcast" }, { "Voice Chat" } };
        const juce::uint32 colours[] = { 0xffffaa00, 0xff00b1ff, 0xffec00ff, 0xffff0000 };
        for (int i = 0; i < knobs; ++i)
        {
            // The factory, the panels and the badges count knobs from 1, the arrays here from 0.
            knobVariables[(size_t) i] = LumavoKnobUIVariableFactory::getKnobUIVariablesForTheme (theme, i + 1);
            auto& label = volumeLabels[(size_t) i];
            const auto& v = *knobVariables[(size_t) i];
            label.setText (juce::String (volumes[i]), juce::dontSendNotification);
            label.setFont (*v.volumeLabelFont);
            label.setColour (juce::Label::textColourId, v.volumeLabelColour);
            label.setJustificationType (juce::Justification (v.volumeLabelJustification));
            // The table gives the label's place relative to its knob's area, so the area's origin
            // is added to get display coordinates.
            label.setBounds (v.volumeLabelBounds.translated (v.knobArea.getX(), v.knobArea.getY()));
            // A minimum scale of 1 stops JUCE from squeezing the digits to fit, which would
            // distort the theme's font.
            label.setMinimumHorizontalScale (1.0f);
            addAndMakeVisible (label);

            panels[(size_t) i] = std::make_unique<LumavoSourceAssignments> (provider, i + 1, this, nullptr);
            panels[(size_t) i]->setMainColourHighlight (juce::Colour (colours[i]));
            panels[(size_t) i]->setNewKnobName (names[i]);
            panels[(size_t) i]->setListOfSources (sources[i], i == 0 ? 0 : -1);
        }
        // Comes before the loop below, which uses the badge pointers without a check.
        layer.setKnobCount (knobs);
        const MuteModes modes[] = { MuteModes::MuteToAll, MuteModes::MuteToSelf, MuteModes::MuteToChat, MuteModes::MuteToAudience };
        for (int i = 0; i < knobs; ++i)
            layer.getMuteIndicator (i + 1)->setMuteState (i == mutedKnob, modes[i], true);
        layer.setFaderPageInfo (3, 2);
        layer.setCurrentMix (0);
        // Without a Mix Screen, paint() leaves the layer out, but the badges' words are children
        // of this component and would still appear, so they are cleared.
        if (hardwareType != HardwareType::MixScreen)
            for (int i = 1; i <= knobs; ++i)
                layer.getMuteIndicator (i)->clearLabelText();
    }

    // The look and feel is a member and dies before the Component base, so the base must let go of
    // it first.
    ~ComposedDisplay() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        using Image = OnDeviceImageProvider::Image;
        // Gives every pixel a defined colour even where the theme has no background image, since
        // drawAt skips a null one.
        g.fillAll (juce::Colours::black);
        drawAt (g, provider->getImage (Image::backgroundImage), {});
        drawAt (g, provider->getImage (Image::topBarImage), {});
        for (int i = 0; i < knobs; ++i)
            drawAt (g, provider->getImage (Image::columnPlateImage), ui->columnPlatePositions[(size_t) i]);
        for (int i = 0; i < knobs; ++i)
            drawKnob (g, i);
        for (auto& panel : panels)
            panel->paint (g);
        if (hardwareType == HardwareType::MixScreen)
            layer.paint (g);
    }

    /** One knob's plates and rings, as the renderer draws them. */
    void drawKnob (juce::Graphics& g, int i) const
    {
        using Image = OnDeviceImageProvider::Image;
        const auto& v = *knobVariables[(size_t) i];
        const auto origin = v.knobArea.getPosition();
        const bool muted = i == mutedKnob;
        // In the two analogue themes a muted knob shows the mute image in place of both rings, and
        // no plate or overlay is drawn. In the others the mute image lies beneath the rings.
        const bool analogue = theme == lumavoThemes::Analogue || theme == lumavoThemes::AnalogueDark;
        auto* volume = provider->getVolumeFrame (volumes[i]);
        // The meter stays 9 below the volume so that the two rings differ: 72 gives 63, and the
        // lowest sample, 30, gives 21.
        auto* meter = provider->getMeterFrame (volumes[i] - 9);
        if (analogue)
        {
            if (muted)
                drawAt (g, provider->getImage (Image::muteToAllImage), origin);
            else
            {
                drawAt (g, volume, origin + v.volumeFrameOffset);
                drawAt (g, meter, origin + v.meterFrameOffset);
            }
            return;
        }
        drawAt (g, provider->getImage (Image::knobPlateImage), origin + v.plateOffset, v.plateOpacity);
        drawAt (g, provider->getImage (Image::knobOverlayImage), origin + v.overlayOffset);
        if (muted)
            drawAt (g, provider->getImage (Image::muteToAllImage), origin + v.muteImageOffsets[0]);
        // Here the meter goes under the volume ring; the analogue branch draws them the other way
        // round.
        drawAt (g, meter, origin + v.meterFrameOffset);
        drawAt (g, volume, origin + v.volumeFrameOffset);
    }

    static void drawAt (juce::Graphics& g, const juce::Drawable* d, juce::Point<int> at, float opacity = 1.0f)
    {
        // A missing image is simply left out, so callers pass the provider's result on unchecked.
        if (d != nullptr)
            d->draw (g, opacity, juce::AffineTransform::translation (at.toFloat()));
    }

    // Counts from 0, unlike the layer's badges.
    LumavoSourceAssignments& panel (int i) { return *panels[(size_t) i]; }
    LumavoBackgroundLayer& backgroundLayer() { return layer; }

private:
    static constexpr int volumes[knobs] = { 72, 45, 88, 30 };
    // An array index: 1 is the second knob, with volume 45.
    static constexpr int mutedKnob = 1;

    // Order matters from here on: the provider is built from the theme and type, and the layer
    // from the provider. The panels and the layer hold a pointer to this component and are
    // destroyed before its base.
    CustomLookAndFeel lookAndFeel;
    const lumavoThemes theme;
    const HardwareType hardwareType;
    std::shared_ptr<OnDeviceImageProvider> provider;
    std::shared_ptr<LumavoUIComponentVariables> ui;
    std::array<std::shared_ptr<LumavoKnobUIVariables>, knobs> knobVariables;
    std::array<juce::Label, knobs> volumeLabels;
    std::array<std::unique_ptr<LumavoSourceAssignments>, knobs> panels;
    LumavoBackgroundLayer layer;
};

} // namespace olvex::test
