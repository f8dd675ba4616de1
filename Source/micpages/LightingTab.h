#pragma once

#include "common/HardwareType.h"
#include "devices/MicParameterInterface.h"
#include "micpages/LightingLookAndFeel.h"
#include "micpages/LightingMuteMode.h"
#include "micpages/LightingStyle.h"
#include "micpages/LightingSuspendMode.h"
#include "shell/MicComponentBase.h"

#include <memory>

/** The LED ring page of a Mic or a Studio: the style list with its option pages, then the
    "When Muted" and "When USB Is Suspended" sections. Each time it becomes visible it shows the
    device's LED mode and mute and suspend settings, writing nothing; it does not follow the
    device while it stays visible. Works through the container's device slot, read at each use. */
class LightingTab : public MicComponentBase
{
public:
    LightingTab (std::shared_ptr<MicParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel,
                 HardwareType hardwareType);
    ~LightingTab() override;

    LightingStyle& getStyleList() { return styleList; }
    LightingMuteMode& getMuteMode() { return muteMode; }
    LightingSuspendMode& getSuspendMode() { return suspendMode; }

    /** The style list's entry index for a device LED mode; -1 keeps the current entry. */
    static int entryForLedMode (HardwareType hardwareType, unsigned ledMode);

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void reload();

    std::shared_ptr<MicParameterInterface>& slot;
    const HardwareType hardwareType;
    LightingStyle styleList;
    LightingMuteMode muteMode;
    LightingSuspendMode suspendMode;
    LightingLookAndFeel lightingLook;
    juce::Rectangle<int> firstBar, secondBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightingTab)
};
