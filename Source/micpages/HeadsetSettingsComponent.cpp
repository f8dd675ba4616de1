/*
 * Fills the settings frame for a headset and keeps it in step with the USB registry. No device
 * pointer is kept: refresh, tick and layout look the headset up again by the page's serial number,
 * and so must cope with it being gone. refreshDeviceInfo tells cable from dongle, sets the texts
 * and the visibility of the dongle row, then calls resized, which reads that visibility to choose
 * its rows. The timer touches the battery meter alone; the serial rows change when the page's
 * visibility or device does.
 */
#include "micpages/HeadsetSettingsComponent.h"

#include "headset/HeadsetParameterInterface.h"
#include "micpages/DeviceSettingsPageKit.h"
#include "micpages/HeadsetBatteryMeter.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"

#include <cmath>

HeadsetSettingsComponent::HeadsetSettingsComponent (CustomLookAndFeel* lookAndFeel,
                                                    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles)
    : SettingsComponentBase (lookAndFeel, "OLVEX Headset", 2059, HardwareType::Headset)
{
    // The dongle's rows show only for a headset behind its dongle.
    for (auto* label : { &dongleCaption, &dongleValue })
    {
        label->setFont (textFont (16.0f));
        label->setJustificationType (juce::Justification::centredLeft);
        // A scale of 1 forbids squeezing the glyphs, so the boxes set in resized must be wide
        // enough for the text.
        label->setMinimumHorizontalScale (1.0f);
        label->setInterceptsMouseClicks (false, false);
        // Added without being made visible; refreshDeviceInfo shows the pair once it finds a
        // dongle.
        addChildComponent (*label);
    }
    dongleCaption.setColour (juce::Label::textColourId, juce::Colour (0xff74717a));
    dongleValue.setColour (juce::Label::textColourId, juce::Colour (0xffa5a2a9));
    // visibilityChanged and resized use the meter without a null test, so it must exist before the
    // page can be shown or laid out.
    batteryMeter = std::make_unique<HeadsetBatteryMeter>();
    addAndMakeVisible (*batteryMeter);

    initializeComponents (std::move (handles));
    // Until this is set resized returns at once, so a size change during the set-up above causes
    // no layout.
    built = true;
    setDeviceIconButton (olvex::makeSettingsDeviceIcon ("headsetIcon", olvex::ShellGlyph::headset));
}

HeadsetSettingsComponent::~HeadsetSettingsComponent()
{
    // Stopped before the members go, since timerCallback uses the battery meter.
    stopTimer();
}

std::shared_ptr<HeadsetParameterInterface> HeadsetSettingsComponent::findHeadset()
{
    auto* registry = getUsbDeviceAccess();
    // Null stands both for no USB access and for a serial without an interface; callers test for
    // it.
    return registry != nullptr ? registry->getHeadsetParameterInterfaceForSN (getSerialNumber()) : nullptr;
}

std::shared_ptr<HeadsetParameterInterface> HeadsetSettingsComponent::findDongle (const std::shared_ptr<HeadsetParameterInterface>& headset)
{
    // An interface that is itself a dongle is its own answer. Otherwise the registry is asked for
    // a dongle serving this serial, and null means the headset is on its cable.
    if (headset->isDongleDevice())
        return headset;
    // The registry is not tested here: a non-null headset came from findHeadset, which needed the
    // registry to get it.
    return getUsbDeviceAccess()->getDongleParameterInterfaceForHeadsetSN (getSerialNumber());
}

bool HeadsetSettingsComponent::isHeadsetReachable()
{
    auto headset = findHeadset();
    if (headset == nullptr)
        return false;
    // Say the dongle's own serial is D. A page for serial H that is answered by this dongle is
    // reachable, as D differs from H; a page opened under D itself is not.
    return ! headset->isDongleDevice() || headset->getDongleSNForDongleDevice() != getSerialNumber();
}

void HeadsetSettingsComponent::visibilityChanged()
{
    SettingsComponentBase::visibilityChanged();
    // The page itself stays visible in its container: hiding the container stops the timer.
    if (olvex::isShownInItsContainer (*this))
        startTimer (batteryIntervalMs);
    else
        stopTimer();
    // Set here as well as in timerCallback, so that the meter is right as soon as the page shows
    // instead of at the next tick.
    batteryMeter->setVisible (isHeadsetReachable());
    refreshDeviceInfo();
}

void HeadsetSettingsComponent::setSerialNumberAndName (juce::String serialNumber, juce::String name)
{
    // The base call comes first, because the refresh looks the device up through getSerialNumber.
    SettingsComponentBase::setSerialNumberAndName (serialNumber, name);
    refreshDeviceInfo();
}

void HeadsetSettingsComponent::timerCallback()
{
    // Without USB access the meter keeps its last state, whereas an unreachable headset hides it.
    if (getUsbDeviceAccess() == nullptr)
        return;
    const bool reachable = isHeadsetReachable();
    batteryMeter->setVisible (reachable);
    if (! reachable)
        return;
    // Looked up and tested again, since isHeadsetReachable hands back no pointer.
    if (auto headset = findHeadset())
    {
        const auto meters = headset->getMeterData();
        batteryMeter->setBatteryState (meters.batteryLevel, meters.charging);
    }
}

void HeadsetSettingsComponent::refreshDeviceInfo()
{
    auto headset = findHeadset();
    if (headset == nullptr)
        return;
    auto dongle = findDongle (headset);
    if (dongle != nullptr)
    {
        getSerialNumberCaption().setText ("Headset Serial Number:", juce::dontSendNotification);
        dongleValue.setText (dongle->getDongleSNForDongleDevice(), juce::dontSendNotification);
        // Asked of the dongle and not taken from the page's serial, which may be the dongle's own.
        const auto headsetSerial = dongle->getHeadsetSNForDongleDevice();
        getSerialNumberValue().setText (headsetSerial.isEmpty() ? juce::String ("Not Connected") : headsetSerial,
                                        juce::dontSendNotification);
    }
    else
    {
        getSerialNumberCaption().setText ("Serial Number: ", juce::dontSendNotification);
        getSerialNumberValue().setText (getSerialNumber(), juce::dontSendNotification);
    }
    dongleCaption.setVisible (dongle != nullptr);
    dongleValue.setVisible (dongle != nullptr);
    // A dongle without its headset has no headset to name: the name row says so, as the serial
    // row does, and offers no rename.
    const bool noHeadset = dongle != nullptr && dongle->getHeadsetSNForDongleDevice().isEmpty();
    // A name the page already has wins over "Not Connected", even while the dongle has no headset.
    const auto name = noHeadset && getDeviceName().isEmpty() ? juce::String ("Not Connected") : getDeviceName();
    // A refresh during a rename would otherwise overwrite what the user is typing.
    if (! getDeviceNameLabel().isBeingEdited())
        getDeviceNameLabel().setText (name, juce::dontSendNotification);
    getEditNameButton().setVisible (! noHeadset);
    // Called directly, because new texts and a shown or hidden dongle row need a new layout
    // although the page's size is unchanged.
    resized();
}

void HeadsetSettingsComponent::labelTextChanged (juce::Label* label)
{
    // The handler is null until setNameHandler supplies one, hence the test.
    if (auto rename = takeRename (label); rename && nameHandler != nullptr)
        nameHandler->sendHeadsetNameChangeAction (rename->first, rename->second);
}

void HeadsetSettingsComponent::setLabelFontSizes()
{
    SettingsComponentBase::setLabelFontSizes();
    // Replaces the constructor's fixed 16 at each layout, so the dongle row scales with the page's
    // width.
    const auto font = textFont (0.5f * unitFor (getWidth()));
    dongleCaption.setFont (font);
    dongleValue.setFont (font);
}

// Lays the page out from its width alone. The header, icon, name and heading are placed in any
// case; the info rows, legal button and meter need a headset.
void HeadsetSettingsComponent::resized()
{
    if (! built)
        return;

    setLabelFontSizes();
    const int w = getWidth();
    const float s = unitFor (w);
    // At a width of 925 this gives I = 60, r = 12 and a row height of 12.
    const float I = (float) w * 0.75f * 4.0f / (9.25f * 5.0f);
    const float r = I / 5.0f;
    const float H = 1.7f * s + s / 3.0f;
    const int row = (int) r;

    getHeaderLabel().setBounds (0, 0, w, (int) s);

    if (auto* icon = getDeviceIconButton())
    {
        // Insets the icon equally on all sides, so it stays centred in a square of side I. For I =
        // 60, j is about 11 and the side 38.
        const float j = (I * std::sqrt (2.0f) - I) / 2.0f / 1.4142f * 1.25f;
        const int side = juce::roundToInt (juce::jmax (I - 2.0f * j, 0.0f));
        icon->setBounds (juce::roundToInt (H + j), juce::roundToInt (H + j), side, side);
    }

    auto& nameCaption = getDeviceNameCaption();
    // Never narrower than its text, as on the other pages, so "Device Name:" is not cut.
    const int captionText = getStringWidth (nameCaption.getText()) + nameCaption.getBorderSize().getLeftAndRight() + 1;
    nameCaption.setBounds ((int) (H + 1.25f * I), (int) (H + 0.25f * I), juce::jmax ((int) (1.6f * I), captionText), row);
    auto& pencil = getEditNameButton();
    pencil.setBounds (nameCaption.getRight(), (int) ((float) nameCaption.getY() * 1.01f), (int) (1.2f * r), (int) (1.2f * r));
    // The name goes below the pencil too, which stands a little lower than the caption.
    getDeviceNameLabel().setBounds (nameCaption.getX(), juce::jmax (nameCaption.getBottom(), pencil.getBottom()) + (int) (0.05f * I),
                                    (int) (3.0f * I), (int) (1.3f * r));

    auto& heading = getDeviceInfoHeading();
    heading.setBounds ((int) (H + 0.5f * I), (int) (H + I + I / 2.5f), (int) (1.3f * (float) getStringWidth (heading.getText())), row);

    auto headset = findHeadset();
    if (headset == nullptr)
        return; // the rows keep their last places
    // isVisible reads the label's own flag, not its parents', so this also holds while the page is
    // hidden. refreshDeviceInfo must set the flag before it calls here.
    const bool viaDongle = dongleCaption.isVisible();

    const int x0 = (int) (1.02f * (float) heading.getX());
    const auto textWidth = [this] (juce::Label& label, float factor) { return (int) (factor * (float) getStringWidth (label.getText())); };
    // All values share one left edge, right of the pencil and of the widest caption among the rows
    // shown.
    int valueX = pencil.getRight();
    if (viaDongle)
        valueX = juce::jmax (valueX, x0 + getStringWidth (dongleCaption.getText()) + row);
    for (auto* caption : { &getSerialNumberCaption(), &getAppVersionCaption() })
        valueX = juce::jmax (valueX, x0 + getStringWidth (caption->getText()) + caption->getBorderSize().getLeftAndRight() + 1);

    struct Row
    {
        juce::Label& caption;
        float captionFactor;
        juce::Label& value;
        float valueFactor;
    };
    std::vector<Row> rows { { getSerialNumberCaption(), 1.3f, getSerialNumberValue(), 1.3f } };
    if (viaDongle)
        rows.push_back ({ dongleCaption, 1.8f, dongleValue, 1.3f });
    // The version row stays last, because the legal button and the battery meter are placed from
    // its bounds.
    rows.push_back ({ getAppVersionCaption(), 1.8f, getAppVersionValue(), 1.5f });

    // Each info row's labels grow half a row up and down below, so their text is not cut; the
    // rows are spaced by that much more, so they do not run into each other.
    const int grow = (int) (r / 2.0f);
    // With r = 12, grow is 6 and y advances by 24 per row; the grown boxes are 24 high and just
    // touch.
    int y = heading.getBottom() + grow;
    for (auto& line : rows)
    {
        // A caption's box ends where the values begin.
        line.caption.setBounds (x0, y, juce::jmin (textWidth (line.caption, line.captionFactor), valueX - x0), row);
        line.value.setBounds (valueX, y, textWidth (line.value, line.valueFactor), row);
        y += row + 2 * grow;
    }
    auto& version = getAppVersionValue();

    auto& legal = getLegalButton();
    const int legalHeight = (int) (1.5f * r);
    legal.setBounds (heading.getRight() + (int) (4.0f * I), version.getY(), legal.getBestWidthForHeight (legalHeight), legalHeight);

    // The caption's left border is added so that the meter lines up with the caption's text, not
    // with its box.
    batteryMeter->setBounds (x0 + getSerialNumberCaption().getBorderSize().getLeft(), version.getBottom() + (int) (1.75f * r),
                             (int) (8.0f * r), (int) (2.2f * r));

    // Done last, since the legal button and the meter above are placed from the version row's
    // bounds before it grows.
    for (auto& line : rows)
        for (auto* label : { &line.caption, &line.value })
            label->setBounds (label->getBounds().expanded (0, grow));
}
