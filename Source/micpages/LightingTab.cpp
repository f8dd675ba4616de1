/*
 * Builds the lighting page for one hardware type and copies the device's settings into its
 * controls when the page becomes visible. The order in which the constructor adds styles fixes the
 * indices that entryForLedMode() returns, so the two must change together. reload() does the
 * copying, while later edits are written by the sections themselves through the same slot.
 * resized() computes the two heading bars that paint() fills and titles.
 */
#include "micpages/LightingTab.h"

#include "micpages/GradientLightingOptionPage.h"
#include "micpages/LightingKit.h"
#include "micpages/ReactiveLightingOptionPage.h"
#include "micpages/SolidLightingOptionPage.h"
#include "micpages/SparkleLightingOptionPage.h"
#include "micpages/SpectrumCycleLightingOptionPage.h"

using namespace olvex::micpages::lighting;

namespace
{
const juce::Colour barColour (0xff1e1d1f);
const juce::Colour headingColour (0xffd8d7d7);
} // namespace

LightingTab::LightingTab (std::shared_ptr<MicParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel,
                          HardwareType type)
    : MicComponentBase ("lighting"), slot (deviceSlot), hardwareType (type), muteMode (deviceSlot),
      suspendMode (deviceSlot)
{
    styleList.setLookAndFeel (lookAndFeel);

    // A Mic gets five entries, 0 to 4. A Studio skips Gradient and Sparkle and gets three, so its
    // meter is entry 1 and its spectrum entry 2.
    const bool mic = hardwareType == HardwareType::Mic;
    styleList.addStyle ("Solid Colour", std::make_unique<SolidLightingOptionPage> (slot));
    if (mic)
        styleList.addStyle ("Gradient", std::make_unique<GradientLightingOptionPage> (slot));
    styleList.addStyle (mic ? "Reactive Meter" : "Peak Meter", std::make_unique<ReactiveLightingOptionPage> (slot, hardwareType));
    if (mic)
        styleList.addStyle ("Sparkle", std::make_unique<SparkleLightingOptionPage> (slot));
    styleList.addStyle (mic ? "Spectrum Cycle" : "Solid Spectrum",
                        std::make_unique<SpectrumCycleLightingOptionPage> (slot, (int) hardwareType));
    styleList.setSelectedStyle (0);

    addAndMakeVisible (styleList);
    addAndMakeVisible (muteMode);
    addAndMakeVisible (suspendMode);
    setLookAndFeel (&lightingLook);
    resized();
}

LightingTab::~LightingTab()
{
    styleList.setLookAndFeel (nullptr);
    // lightingLook is a member and is destroyed before the Component base, so it must be detached
    // here first.
    setLookAndFeel (nullptr);
}

int LightingTab::entryForLedMode (HardwareType type, unsigned ledMode)
{
    struct Entry
    {
        LedMode mode;
        int mic, studio;
    };
    // Columns hold the entry index per hardware type, -1 where that type has no such style.
    // Several modes can share an entry: barMeterDown gives 2 on a Mic and 1 on a Studio.
    static constexpr Entry table[] = {
        { LedMode::solid, 0, 0 },
        { LedMode::spectrumCycle, 4, -1 },
        { LedMode::gradient, 1, -1 },
        { LedMode::wholeRingMeter, 2, 1 },
        { LedMode::barMeterUp, 2, 1 },
        { LedMode::barMeterDown, 2, 1 },
        { LedMode::sparkleRandom, 3, -1 },
        { LedMode::sparkleMeter, 3, -1 },
        { LedMode::solidSpectrum, -1, 2 },
    };
    for (const auto& e : table)
        if ((unsigned) e.mode == ledMode)
            return type == HardwareType::Mic ? e.mic : e.studio;
    return -1;
}

void LightingTab::visibilityChanged()
{
    if (isVisible())
        reload();
}

void LightingTab::reload()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* device = slot.get())
    {
        // A mode without an entry for this hardware leaves the list's selection as it was.
        if (const auto entry = entryForLedMode (hardwareType, device->getParameterU (P::LedMode)); entry >= 0)
            styleList.setSelectedStyle (entry);
    }
    if (auto* device = slot.get())
    {
        muteMode.getOptions().setSelectedIndex ((int) device->getParameterU (P::MuteMode));
        muteMode.getColourPicker().setCurrentColour (fromDeviceColour (device->getParameterU (P::MuteColour)));
        muteMode.getColourPicker().repaint();
    }
    if (auto* device = slot.get())
    {
        suspendMode.getOptions().setSelectedIndex ((int) device->getParameterU (P::SuspendMode));
        // Without dontSendNotification the slider would call sliderValueChanged() and write the
        // value just read back to the device.
        suspendMode.getBrightnessSlider().setValue ((double) device->getParameterU (P::SuspendBrightness),
                                                    juce::dontSendNotification);
    }
    repaint();
}

void LightingTab::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (barColour);
    g.fillRect (firstBar);
    g.fillRect (secondBar);

    const bool mic = hardwareType == HardwareType::Mic;
    drawTitle (g, getLookAndFeel(), mic ? "OLVEX MIC LIGHTING OPTIONS" : "OLVEX STUDIO LIGHTING OPTIONS",
               firstBar.withTrimmedLeft (10), headingColour);
    drawTitle (g, getLookAndFeel(), mic ? "OLVEX MIC OTHER LIGHTING OPTIONS" : "OLVEX STUDIO OTHER LIGHTING OPTIONS",
               secondBar.withTrimmedLeft (10), headingColour);
}

void LightingTab::resized()
{
    const int w = getWidth();
    auto area = getLocalBounds();
    firstBar = takeTop (area, 30);
    // At a height of 600 the bars and the list take 30 + 390 + 30, which leaves 150 px, or 148
    // after the two trims below.
    styleList.setBounds (takeTop (area, 390).reduced (1));
    secondBar = takeTop (area, 30);

    // The sections row ends 1 px above the bottom; the 1-px gaps show the black as separators.
    auto row = area.withTrimmedTop (1).withTrimmedBottom (1);
    // With 0 or 1 px left under the second bar the trims give a height of -1, so it is held at 0.
    if (row.getHeight() < 0)
        row.setHeight (0);
    // At a width of 800 this section covers x 1 to 350, column 351 stays black, and the next
    // section runs from 352 to 798 with one black column after it.
    muteMode.setBounds (row.getX() + 1, row.getY(), juce::jlimit (0, 350, w - 2), row.getHeight());
    suspendMode.setBounds (352, row.getY(), juce::jmax (0, w - 353), row.getHeight());
}
