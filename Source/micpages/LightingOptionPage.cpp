/*
 * Builds the rows that option pages are made of, and the pages' plain background. addTo comes
 * first: it sets up a row's controls and makes them children of the page. layOut then cuts the
 * row's height from the top of a rectangle shared by the rows, so the order of the calls is the
 * order on screen. refreshFrom carries device values to the controls; user changes go back through
 * callbacks or, for sliders, through a listener and writeIfMine.
 */
#include "micpages/LightingOptionPage.h"

#include "micpages/PanelKit.h"

using namespace olvex::micpages::lighting;

LightingOptionPage::LightingOptionPage (std::shared_ptr<MicParameterInterface>& deviceSlot) : slot (deviceSlot) {}

LightingOptionPage::~LightingOptionPage() = default;

void LightingOptionPage::paint (juce::Graphics& g)
{
    g.fillAll (sectionBackground);
}

namespace olvex::micpages::lighting
{
namespace
{
/** A caption row: the full width of what is left, or `width` when given. */
juce::Rectangle<int> captionBounds (juce::Rectangle<int>& area, int width)
{
    // The strip is cut at full width before it is narrowed, so a narrow caption still uses up all
    // 20 px of height.
    auto row = takeTop (area, 20);
    return width < 0 ? row : atMost (row, width);
}
} // namespace

void makeOptionCaption (juce::Label& label, const juce::String& text, juce::LookAndFeel& look)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (boldFont (look, 20.0f));
    label.setColour (juce::Label::textColourId, captionColour);
    label.setJustificationType (juce::Justification::centredLeft);
    // A label insets its text by default; without the inset it starts exactly at the left edge of
    // its bounds, in line with the control below.
    label.setBorderSize ({});
    label.setInterceptsMouseClicks (false, false);
}

int sliderTextBoxWidth()
{
    // One width for all kinds of slider row makes their tracks start at the same x. A text
    // measuring 30.4 px gives a box of 35.
    return juce::roundToInt (plainFont (18.0f).getStringWidthFloat ("100")) + 5;
}

ColourRow::ColourRow (const juce::String& t, LightingTabParameters p) : text (t), parameter (p) {}

void ColourRow::addTo (juce::Component& page, juce::LookAndFeel& look, std::shared_ptr<MicParameterInterface>& slot)
{
    makeOptionCaption (caption, text, look);
    // The callback holds a reference to the slot, not to the device in it, so a device put there
    // later gets the writes. The slot must outlive the row.
    picker.onColourChanged = [this, &slot] {
        if (auto* device = slot.get())
            device->setParameterU (parameter, toDeviceColour (picker.getCurrentColour()));
    };
    page.addAndMakeVisible (caption);
    page.addAndMakeVisible (picker);
}

void ColourRow::layOut (juce::Rectangle<int>& area, int captionWidth)
{
    caption.setBounds (captionBounds (area, captionWidth));
    // With its caption a colour row uses 65 px. When less is left, the picker gets flatter, down
    // to nothing, instead of running past the area.
    picker.setBounds (atMost (takeTop (area, 45), 300));
}

void ColourRow::refreshFrom (MicParameterInterface& device)
{
    picker.setCurrentColour (fromDeviceColour (device.getParameterU (parameter)));
}

SliderRow::SliderRow (const juce::String& t, Kind k) : text (t), kind (k) {}

SliderRow::~SliderRow()
{
    // The slider only borrows its look and feel, and JUCE expects no component to refer to one
    // that is being destroyed, so the link is cut while both still exist.
    slider.setLookAndFeel (nullptr);
}

void SliderRow::addTo (juce::Component& page, juce::LookAndFeel& captionLook, juce::LookAndFeel& sliderLook,
                       juce::Slider::Listener& listener)
{
    makeOptionCaption (caption, text, captionLook);
    // The step of 1 keeps the slider on whole numbers, so the integer casts in writeIfMine drop no
    // fraction.
    switch (kind)
    {
        case Kind::brightness: slider.setRange (0.0, 100.0, 1.0); break;
        case Kind::speed: slider.setRange (-10.0, 10.0, 1.0); break;
        case Kind::sensitivity: slider.setRange (1.0, 10.0, 1.0); break;
    }
    slider.setLookAndFeel (&sliderLook);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, sliderTextBoxWidth(), 18);
    // With snapping off, a press away from the thumb does not make the value jump there.
    slider.setSliderSnapsToMousePosition (false);
    // The row installs no write callback of its own: a change goes to this listener, which can
    // hand it to writeIfMine.
    slider.addListener (&listener);
    page.addAndMakeVisible (caption);
    page.addAndMakeVisible (slider);
}

void SliderRow::layOut (juce::Rectangle<int>& area, int captionWidth)
{
    caption.setBounds (captionBounds (area, captionWidth));
    slider.setBounds (atMost (takeTop (area, 20), 300));
}

void SliderRow::refreshFrom (MicParameterInterface& device)
{
    // The slider fits what it is given to its range and step: a brightness word of 150 shows as
    // 100, a sensitivity of 2.4 as 2. As no notification is sent, the device keeps its own value.
    switch (kind)
    {
        case Kind::brightness:
            slider.setValue ((double) device.getParameterU (P::RingBrightness), juce::dontSendNotification);
            break;
        case Kind::speed:
            slider.setValue (fromSpeedWord (device.getParameterU (P::SpeedAndDirection)), juce::dontSendNotification);
            break;
        case Kind::sensitivity:
            slider.setValue ((double) device.getParameterF (P::MeterSensitivity), juce::dontSendNotification);
            break;
    }
}

bool SliderRow::writeIfMine (juce::Slider* changed, MicParameterInterface& device)
{
    // False tells the caller that the slider belongs to another row, so it can offer the change to
    // the next one.
    if (changed != &slider)
        return false;
    const auto value = slider.getValue();
    switch (kind)
    {
        case Kind::brightness: device.setParameterU (P::RingBrightness, (unsigned) value); break;
        // A negative speed passes through a signed integer, because casting a negative double
        // straight to unsigned is undefined: -3.0 becomes -3, then 0xFFFFFFFD.
        case Kind::speed: device.setParameterU (P::SpeedAndDirection, toSpeedWord (value)); break;
        case Kind::sensitivity: device.setParameterF (P::MeterSensitivity, (float) value); break;
    }
    return true;
}

MeterRow::MeterRow()
{
    // A combo box keeps ID 0 for "nothing selected", so the IDs run one above the device's values:
    // 1 stands for word 0, 2 for word 1.
    source.addItem ("Microphone", 1);
    source.addItem ("Headphones", 2);
}

void MeterRow::addTo (juce::Component& page, juce::LookAndFeel& look, juce::Slider::Listener& listener,
                      std::shared_ptr<MicParameterInterface>& slot)
{
    sensitivity.addTo (page, look, look, listener);
    makeOptionCaption (sourceCaption, "Meter Source", look);
    source.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff000000));
    source.setColour (juce::ComboBox::textColourId, juce::Colour (0xff757579));
    source.setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    source.onChange = [this, &slot] {
        // Without the check on the ID, an empty selection would write 0 - 1, that is 0xFFFFFFFF.
        if (auto* device = slot.get(); device != nullptr && source.getSelectedId() > 0)
            device->setParameterU (P::MeterSource, (unsigned) (source.getSelectedId() - 1));
    };
    page.addAndMakeVisible (sourceCaption);
    page.addAndMakeVisible (source);
}

void MeterRow::layOut (juce::Rectangle<int>& area)
{
    // Two columns: the sensitivity at the area's left (x 10), the source at x 330.
    auto captions = takeTop (area, 20);
    auto controls = takeTop (area, 20);
    // Turns the page's x 330 into an offset within the area: from x 10 it is 320, which leaves 20
    // px after the 300 px slider. In an area of 320 px or less the source column shrinks to zero
    // width.
    const int sourceX = 330 - area.getX();
    sensitivity.caption.setBounds (atMost (captions, 300));
    sensitivity.slider.setBounds (atMost (controls, 300));
    sourceCaption.setBounds (atMost (captions.withTrimmedLeft (sourceX), 300));
    source.setBounds (atMost (controls.withTrimmedLeft (sourceX), 200));
}

void MeterRow::refreshFrom (MicParameterInterface& device)
{
    sensitivity.refreshFrom (device);
    // A word that matches neither item leaves the box blank.
    source.setSelectedId ((int) device.getParameterU (P::MeterSource) + 1, juce::dontSendNotification);
}

void MeterColourRows::addTo (juce::Component& page, juce::LookAndFeel& look, juce::Slider::Listener& listener,
                             std::shared_ptr<MicParameterInterface>& slot)
{
    primary.addTo (page, look, slot);
    secondary.addTo (page, look, slot);
    meter.addTo (page, look, listener, slot);
}

void MeterColourRows::layOut (juce::Rectangle<int>& area)
{
    // The whole group needs 190 px: two colour rows of 65, two gaps of 10 and the meter row's 40.
    primary.layOut (area);
    takeTop (area, 10);
    secondary.layOut (area);
    takeTop (area, 10);
    meter.layOut (area);
}

void MeterColourRows::refreshFrom (MicParameterInterface& device)
{
    primary.refreshFrom (device);
    secondary.refreshFrom (device);
    meter.refreshFrom (device);
}

BehaviourRow::BehaviourRow (const juce::StringArray& options) : list (options) {}

void BehaviourRow::addTo (juce::Component& page, juce::LookAndFeel& look, bool shown)
{
    makeOptionCaption (caption, "Behaviour", look);
    page.addChildComponent (caption);
    page.addChildComponent (list);
    // Hidden controls are still children of the page; the visibility set here is what layOut goes
    // by, so addTo must run before it.
    caption.setVisible (shown);
    list.setVisible (shown);
}

void BehaviourRow::layOut (juce::Rectangle<int>& area)
{
    // A hidden row takes no height, so the rows laid out after it move up into its place.
    if (! list.isVisible())
    {
        caption.setBounds ({});
        list.setBounds ({});
        return;
    }
    caption.setBounds (takeTop (area, 20));
    list.setBounds (takeTop (area, list.getTotalHeight()));
}
} // namespace olvex::micpages::lighting
