#pragma once

#include <JuceHeader.h>
#include "common/Clock.h"
#include "shell/HardwareIconButton.h"
#include "shell/ShellGlyphs.h"
#include "common/HardwareType.h"

#include <memory>
#include <vector>

/** One device's entry in the hardware selection bar: its round device icon and, folded out
    below it, one round button per page of the device. Choosing a page button asks the bar for
    that page; the button's name is the page id. Message thread. */
class HardwareControlBase : public juce::Component,
                            public juce::Button::Listener,
                            public juce::Timer
{
public:
    /** Implemented by the bar. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The device icon was clicked (the entry has already folded or unfolded). */
        virtual void HardwareButtonPressed (HardwareControlBase* control) = 0;
        /** A page button was chosen; pageId is its name. */
        virtual void HardwareControlButtonPressed (HardwareControlBase* control, const juce::String& pageId) = 0;
        /** The mixing page is the page shown. */
        virtual bool isMixerPageActive() = 0;
    };

    ~HardwareControlBase() override;

    /** Hooks kept for the bar; no entry uses them. */
    virtual void changeMixingButtonVisiblity (bool) {}
    virtual bool isShowingMixingButton() { return false; }

    /** Stores the name; the device icon's tooltip becomes its translation. */
    void setHWDisplayName (const juce::String& name);
    /** Unfolds, selects the device icon and, when pageId names a page button, clicks it (later). */
    void toggleThisControlOn (const juce::String& pageId);
    /** Folds and deselects the device icon; the caller lays out. */
    void toggleThisControlOff();
    /** Every page button off, without notification. */
    void togglePageButtonsOff();

    const juce::String& getSerialNumber() const { return serialNumber; }
    const juce::String& getHWDisplayName() const { return hwDisplayName; }
    HardwareType getHardwareType() const { return hardwareType; }
    const juce::String& getSelectedPageId() const { return selectedPageId; }
    void setSelectedPageId (const juce::String& pageId) { selectedPageId = pageId; }
    bool isShowingControls() const { return showingControls; }
    int getNumVisiblePageButtons() const;

    HardwareIconButton& getDeviceButton() { return *deviceButton; }
    const std::vector<std::shared_ptr<HardwareIconButton>>& getPageButtons() const { return pageButtons; }
    /** The page button with that name, or null. */
    HardwareIconButton* findPageButton (const juce::String& pageId) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    /** The fold-out watch while the mixing page is shown: folds 600 ms after the pointer left the bar. */
    void timerCallback() override;

    static constexpr int foldOutWatchMs = 150;
    static constexpr juce::uint32 foldBackAfterMs = 600;

protected:
    HardwareControlBase (HardwareType type, const juce::String& serialNumber, const juce::String& displayName,
                         Listener* listener);

    /** The device icon; `deviceIconOn` selects it at once. */
    void buildDeviceButton (const juce::String& name, olvex::ShellGlyph glyph, bool disconnectedStyle, bool deviceIconOn);
    /** Appends a page button; `activeGlyph` shows on hover and while it is on. */
    HardwareIconButton& addPageButton (const juce::String& pageId, const juce::String& tooltip, olvex::ShellGlyph glyph,
                                       olvex::ShellGlyph activeGlyph, bool disconnectedStyle = false);
    HardwareIconButton& addPageButton (const juce::String& pageId, const juce::String& tooltip, olvex::ShellGlyph glyph,
                                       bool disconnectedStyle = false);

private:
    const juce::String serialNumber;
    juce::String hwDisplayName;
    const HardwareType hardwareType;
    std::unique_ptr<HardwareIconButton> deviceButton;
    std::vector<std::shared_ptr<HardwareIconButton>> pageButtons;
    bool showingControls = false;
    juce::uint32 mouseAwaySince = 0;
    juce::String selectedPageId;
    Listener* const listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardwareControlBase)
};

/** What the Mic and the Studio share: the same four page buttons under each family's own page ids. */
class MicFamilyControls : public HardwareControlBase
{
protected:
    struct PageIds
    {
        juce::String audio, headphones, lighting, settings;
    };

    MicFamilyControls (HardwareType type, const juce::String& serialNumber, const juce::String& displayName,
                       Listener* listener, PageIds pageIds);

    void buildMicAudioButton();
    void buildMicHeadphoneButton();
    void BuildLightingButton();
    void BuildSettingsButton();

private:
    const PageIds pageIds;
};

/** A Mic: audio, headphones, lighting and settings pages. */
class MicrophoneControls : public MicFamilyControls
{
public:
    MicrophoneControls (const juce::String& serialNumber, const juce::String& displayName, Listener* listener);

private:
    void buildMicrophoneButton();
};

/** A Studio: audio, headphones, lighting and settings pages. */
class MicStudioControls : public MicFamilyControls
{
public:
    MicStudioControls (const juce::String& serialNumber, const juce::String& displayName, Listener* listener);

private:
    void buildMicStudioButton();
};

/** What the Mix and the Mix Screen share: the device icon, the themes and lighting page and the settings
    page, under each device's own names. */
class MixFamilyControls : public HardwareControlBase
{
protected:
    struct Names
    {
        juce::String deviceButton;
        olvex::ShellGlyph deviceGlyph;
        juce::String settingsPage;
    };

    MixFamilyControls (HardwareType type, const juce::String& serialNumber, const juce::String& displayName,
                       Listener* listener, Names names);

    void buildMixerButton();
    void buildMixerThemesAndLightingButton();
    void buildMixerSettingsButton();

private:
    const Names names;
};

/** A Mix: assignments, themes and lighting, settings. */
class MixMixControls : public MixFamilyControls
{
public:
    MixMixControls (const juce::String& serialNumber, const juce::String& displayName, Listener* listener);

private:
    void buildMixerAssignmentsButton();
};

/** A Mix Screen: themes and lighting, settings (its mixing page is the stand-alone Mixer). */
class MixScreenMixControls : public MixFamilyControls
{
public:
    MixScreenMixControls (const juce::String& serialNumber, const juce::String& displayName, Listener* listener);
};

/** What a headset's entry and an unlinked dongle's share: the same icon and page buttons, named
    and styled by whether a headset is there. Builds them at construction. */
class HeadsetFamilyControls : public HardwareControlBase
{
protected:
    enum class Headset
    {
        present,
        notLinked
    };

    HeadsetFamilyControls (HardwareType type, const juce::String& serialNumber, const juce::String& displayName,
                           Listener* listener, Headset headset);

    void buildHeadsetButton();
    void buildHeadsetAudioButton();
    void buildHeadsetHeadphoneButton();
    void BuildSettingsButton();

private:
    const Headset headset;
};

/** A headset, on its cable or linked through a dongle. */
class HeadsetControls : public HeadsetFamilyControls
{
public:
    HeadsetControls (const juce::String& serialNumber, const juce::String& displayName, Listener* listener);
};

/** A wireless dongle whose headset is not linked: red buttons, and only the device icon and the
    settings page react. Shows whether the headset is in Bluetooth mode. */
class DisconnectedDongleControl : public HeadsetFamilyControls
{
public:
    DisconnectedDongleControl (const juce::String& serialNumber, const juce::String& displayName, Listener* listener);
    ~DisconnectedDongleControl() override;

    void buttonClicked (juce::Button*) override;

    /** Entering Bluetooth mode shows at once; leaving it shows 4 s later unless another change
        came in between. */
    void setBluetoothMode (bool on);
    bool isInBluetoothMode() const { return bluetoothMode; }

    static constexpr int bluetoothModeLeaveDelayMs = 4000;
    static inline const juce::String settingsPageId { "headset settings" };

private:
    void setNoticeTooltips (const juce::String& text);

    bool bluetoothMode = false;
    int modeGeneration = 0;
    std::unique_ptr<olvex::ScheduledCall> pendingModeLeave;
};
