#pragma once

#include <JuceHeader.h>
#include "common/HardwareType.h"

#include <memory>
#include <optional>
#include <utility>

class CustomLookAndFeel;
class IWinUsbDeviceInterfaceProvider;
class ThesyconDllAndDeviceHandleManagement;

/** The frame of every device settings page (Mic, Studio, Headset, Mix, Mix Screen): the header
    band, the framed device panel with the icon in its circle, the device's name (editable in
    place), serial number and application version, and the "Legal and Regulatory" button.

    A derived page adds its rows below the panel (getBottomOfDeviceArea), decides what a rename
    means (labelTextChanged: the frame does nothing), and may replace the layout and the fonts.
    The name editor, whichever way it opens, accepts at most 32 characters of the allowed set; a
    name left empty is refused (the label goes back to the shown name and nothing is reported).
    Everything here runs on the message thread; sizes follow the page's width. */
class SettingsComponentBase : public juce::Component, public juce::Button::Listener, public juce::Label::Listener
{
public:
    /** What a device name may hold. */
    static constexpr int maximumNameLength = 32;
    static const char* const allowedNameCharacters;

    SettingsComponentBase (CustomLookAndFeel* lookAndFeel, const juce::String& title, int tag, HardwareType hardwareType);
    ~SettingsComponentBase() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows a device without reporting a rename, then lays the page out. */
    virtual void setSerialNumberAndName (juce::String serialNumber, juce::String name);
    /** The pencil opens the name editor; the legal button opens the regulatory notice. */
    void buttonClicked (juce::Button* button) override;
    /** A committed, non-empty name; the frame does nothing with it. */
    void labelTextChanged (juce::Label* label) override;
    /** The lower edge of the device panel. */
    virtual float getBottomOfDeviceArea();
    /** Builds the children; the handle bookkeeping is not used by the frame. Call once. */
    virtual void initializeComponents (std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles);
    /** The text font at half a unit on every label; called first in every layout. */
    virtual void setLabelFontSizes();

    /** Width of text in the text font at half a unit, rounded down after adding a half. */
    int getStringWidth (const juce::String& text);

    /** The device icon, made by the shell; shown inside the page and laid out in the circle. */
    void setDeviceIconButton (std::unique_ptr<juce::DrawableButton> button);

    void setUsbDeviceAccess (IWinUsbDeviceInterfaceProvider* access) noexcept { usbDeviceAccess = access; }
    IWinUsbDeviceInterfaceProvider* getUsbDeviceAccess() const noexcept { return usbDeviceAccess; }

    const juce::String& getSerialNumber() const noexcept { return serialNumber; }
    const juce::String& getDeviceName() const noexcept { return deviceName; }
    const juce::String& getPageTitle() const noexcept { return title; }
    HardwareType getHardwareType() const noexcept { return hardwareType; }
    int getTag() const noexcept { return tag; }

    /** "1.4.5" normally, all four numbers ("1.4.5.6") while the open beta is chosen. */
    static juce::String versionText();

    /** The layout quantities of a page of width w: the unit, the circle's diameter and its left
        and top edge. */
    static float unitFor (int w) { return (float) w / 26.0f + 0.5f; }
    static float circleDiameterFor (int w) { return (float) w / 9.25f * 0.75f / 5.0f * 4.0f; }
    static float circleEdgeFor (int w) { return 1.7f * unitFor (w) + unitFor (w) / 3.0f; }

    // The children, for derived pages and tests.
    juce::Label& getDeviceNameLabel() noexcept;
    juce::Label& getDeviceNameCaption() noexcept { return *deviceNameCaption; }
    juce::Label& getDeviceInfoHeading() noexcept { return *deviceInfoHeading; }
    juce::Label& getSerialNumberCaption() noexcept { return *serialNumberCaption; }
    juce::Label& getAppVersionCaption() noexcept { return *appVersionCaption; }
    juce::Label& getSerialNumberValue() noexcept { return *serialNumberValue; }
    juce::Label& getAppVersionValue() noexcept { return *appVersionValue; }
    juce::Label& getHeaderLabel() noexcept { return *headerLabel; }
    juce::DrawableButton& getEditNameButton() noexcept { return *editNameButton; }
    juce::TextButton& getLegalButton() noexcept { return *legalButton; }
    juce::DrawableButton* getDeviceIconButton() noexcept { return deviceIconButton.get(); }

protected:
    /** Stores the name a derived page has just taken from the label. */
    void setDeviceName (const juce::String& name) { deviceName = name; }

    /** For the name label: takes its text as the device's name and gives (serial, name) to send
        to the family's name handler, as copies the handler's broadcast cannot change under it.
        Nothing for any other label. */
    std::optional<std::pair<juce::String, juce::String>> takeRename (juce::Label* label);

    /** A copy of the look and feel's bold text font at that height. */
    juce::Font textFont (float height) const;

    /** Places a label in its row; a font taller than the row makes the label taller about the
        row's centre, so its text is not cut. */
    static void showLabelIn (juce::Label& label, juce::Rectangle<int> slot);
    /** The height the label's font needs, with its border. */
    static int labelHeightFor (const juce::Label& label);

private:
    class NameLabel;
    struct NameCommitGuard;

    void openNameEditor();
    void openRegulatoryNotice();
    int textWidthOf (juce::Label& label);

    juce::String deviceName;
    juce::String serialNumber;
    std::unique_ptr<NameLabel> deviceNameLabel;
    std::unique_ptr<juce::DrawableButton> deviceIconButton;
    IWinUsbDeviceInterfaceProvider* usbDeviceAccess = nullptr;
    std::unique_ptr<juce::Label> serialNumberCaption, appVersionCaption, deviceNameCaption, deviceInfoHeading, serialNumberValue,
        appVersionValue, headerLabel;
    const juce::String title;
    std::unique_ptr<juce::DrawableButton> editNameButton;
    std::unique_ptr<juce::TextButton> legalButton;
    const HardwareType hardwareType;
    const int tag;
    std::unique_ptr<NameCommitGuard> nameCommitGuard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponentBase)
};
