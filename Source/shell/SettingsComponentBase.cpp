/*
 * Builds, lays out and paints the settings page that the device kinds share. Construction leaves
 * it empty; initializeComponents() makes the labels and buttons once, and layout does nothing
 * before that. A name edit runs from the label's editor through NameCommitGuard, which turns back
 * empty names, to the virtual labelTextChanged(), where a subclass acts on it. Layout and painting
 * both work from the page width through the same unit and circle functions, which keeps the icon
 * inside the circle.
 */
#include "shell/SettingsComponentBase.h"

#include "common/AppGlobals.h"
#include "common/SettingsFile.h"
#include "diagnostics/AppVersion.h"
#include "shell/LegalRegulatoryDialogComponent.h"
#include "shell/ShellGlyphs.h"
#include "shell/ShellPalette.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/DialogFonts.h"

#include <cmath>
#include <optional>

using namespace olvex::shellPalette;

namespace
{
const juce::Colour valueText = greyText;
const juce::Colour selection (0xff2e2d31);

int nearest (float x) { return juce::roundToInt (x); }

// Makes a new glyph on each call; only its parts that are exactly white take the given colour.
std::unique_ptr<juce::Drawable> pencilIn (juce::Colour colour)
{
    auto pencil = olvex::createShellGlyph (olvex::ShellGlyph::editPencil);
    pencil->replaceColour (juce::Colours::white, colour);
    return pencil;
}
} // namespace

// Characters outside this list are dropped from typed and pasted text alike, so accented letters
// cannot be entered.
const char* const SettingsComponentBase::allowedNameCharacters =
    "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ1234567890!@#$%^&-_=+[]{}',. ";

/** The device name: whichever way its editor opens (the pencil, a click on the name), the editor
    keeps to the allowed characters and length. */
class SettingsComponentBase::NameLabel final : public juce::Label
{
public:
    NameLabel() : juce::Label ("devicenamelabel", "[device name]") {}

    juce::TextEditor* createEditorComponent() override
    {
        // The base call gives the editor the label's font and colours.
        auto* editor = juce::Label::createEditorComponent();
        // The final true makes the editor the owner of the filter, which it deletes.
        editor->setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (maximumNameLength, allowedNameCharacters), true);
        return editor;
    }
};

/** Passes committed names on to the page, except an empty one, which is undone. */
struct SettingsComponentBase::NameCommitGuard final : juce::Label::Listener
{
    explicit NameCommitGuard (SettingsComponentBase& p) : page (p) {}

    void labelTextChanged (juce::Label* label) override
    {
        // A name of blanks counts as empty, but blanks around a real name are passed on untrimmed.
        if (label->getText().trim().isEmpty())
        {
            // Put back without a notification, since one would call this listener again.
            label->setText (page.deviceName, juce::dontSendNotification);
            return;
        }
        // The page does not listen to the label itself; this call is how it learns of an edit.
        page.labelTextChanged (label);
    }

    SettingsComponentBase& page;
};

SettingsComponentBase::SettingsComponentBase (CustomLookAndFeel* lookAndFeel, const juce::String& pageTitle, int pageTag, HardwareType type)
    : title (pageTitle), hardwareType (type), tag (pageTag)
{
    setLookAndFeel (lookAndFeel);
}

SettingsComponentBase::~SettingsComponentBase()
{
    // The page may be destroyed without initializeComponents() having run, so the label and the
    // buttons may be null.
    if (deviceNameLabel != nullptr)
        deviceNameLabel->removeListener (nameCommitGuard.get());
    for (juce::Button* b : { (juce::Button*) editNameButton.get(), (juce::Button*) legalButton.get() })
        if (b != nullptr)
            b->removeListener (this);
    // The look-and-feel is not owned; the page lets go of it before it is gone.
    setLookAndFeel (nullptr);
}

juce::Font SettingsComponentBase::textFont (float height) const
{
    return dialogBoldFont (*this, height);
}

// Valid only after initializeComponents(); before that there is no label to refer to.
juce::Label& SettingsComponentBase::getDeviceNameLabel() noexcept
{
    return *deviceNameLabel;
}

void SettingsComponentBase::initializeComponents (std::shared_ptr<ThesyconDllAndDeviceHandleManagement>)
{
    jassert (deviceNameLabel == nullptr);   // built once
    // A starting size only: the first layout replaces it with half a unit through
    // setLabelFontSizes().
    const auto font = textFont (16.0f);

    // A label made without a colour keeps the one its look-and-feel gives.
    auto makeLabel = [&] (const juce::String& name, const juce::String& text, std::optional<juce::Colour> colour) {
        auto label = std::make_unique<juce::Label> (name, text);
        label->setFont (font);
        label->setJustificationType (juce::Justification::centredLeft);
        // A scale of 1 forbids squeezing the text, so a box that is too narrow would cut it short;
        // resized() therefore measures the text.
        label->setMinimumHorizontalScale (1.0f);
        label->setInterceptsMouseClicks (false, false);
        if (colour)
            label->setColour (juce::Label::textColourId, *colour);
        return label;
    };

    deviceNameCaption = makeLabel ("deviceInfoLabel", "Device Name:", std::nullopt);
    addAndMakeVisible (*deviceNameCaption);

    deviceNameLabel = std::make_unique<NameLabel>();
    deviceNameLabel->setFont (font);
    deviceNameLabel->setJustificationType (juce::Justification::centredLeft);
    deviceNameLabel->setMinimumHorizontalScale (1.0f);
    // The editor and caret colours are set on the label because its editor takes over the label's
    // explicit colours when it opens.
    for (auto id : { (int) juce::Label::textColourId, (int) juce::Label::textWhenEditingColourId,
                     (int) juce::TextEditor::highlightedTextColourId, (int) juce::CaretComponent::caretColourId })
        deviceNameLabel->setColour (id, captionText);
    deviceNameLabel->setColour (juce::TextEditor::highlightColourId, selection);
    // A single click opens the editor, and losing the focus commits the text instead of discarding
    // it.
    deviceNameLabel->setEditable (true, false, false);
    nameCommitGuard = std::make_unique<NameCommitGuard> (*this);
    deviceNameLabel->addListener (nameCommitGuard.get());
    addAndMakeVisible (*deviceNameLabel);

    editNameButton = std::make_unique<juce::DrawableButton> ("editDeviceName", juce::DrawableButton::ImageStretched);
    {
        // The button copies both drawables, so these may go at the end of the block.
        auto normal = pencilIn (valueText);
        auto over = pencilIn (lightText);
        editNameButton->setImages (normal.get(), over.get());
    }
    editNameButton->setTooltip ("Edit the device's name");
    editNameButton->setClickingTogglesState (false);
    editNameButton->addListener (this);
    addAndMakeVisible (*editNameButton);

    deviceInfoHeading = makeLabel ("deviceInfoLabel", "Device Information", std::nullopt);
    addAndMakeVisible (*deviceInfoHeading);
    serialNumberCaption = makeLabel ("serialnumberlabel", "Serial Number: ", captionText);
    addAndMakeVisible (*serialNumberCaption);
    appVersionCaption = makeLabel ("appversionlabel", "OLVEX App Version: ", captionText);
    addAndMakeVisible (*appVersionCaption);
    headerLabel = makeLabel ("devicesettingslabel", "DEVICE SETTINGS", std::nullopt);
    addAndMakeVisible (*headerLabel);

    legalButton = std::make_unique<juce::TextButton> ("Legal and Regulatory");
    legalButton->setTooltip ("Show useful information");
    legalButton->setColour (juce::TextButton::buttonColourId, pageBackground);
    legalButton->setColour (juce::TextButton::textColourOffId, valueText);
    legalButton->setColour (juce::TextButton::textColourOnId, valueText);
    legalButton->addListener (this);
    addAndMakeVisible (*legalButton);

    // Empty until setSerialNumberAndName() fills it.
    serialNumberValue = makeLabel ("deviceSN", {}, valueText);
    addAndMakeVisible (*serialNumberValue);
    appVersionValue = makeLabel ("appVersionValue", versionText(), valueText);
    addAndMakeVisible (*appVersionValue);
}

void SettingsComponentBase::setDeviceIconButton (std::unique_ptr<juce::DrawableButton> button)
{
    // The old button leaves the page before the assignment below destroys it; passing null just
    // removes it.
    if (deviceIconButton != nullptr)
        removeChildComponent (deviceIconButton.get());
    deviceIconButton = std::move (button);
    if (deviceIconButton != nullptr)
        addAndMakeVisible (*deviceIconButton);
    // The new button has no bounds until a layout has run.
    resized();
}

juce::String SettingsComponentBase::versionText()
{
    const auto version = AppVersion::fromString (olvexBuildVersion);
    // Beta participation is asked on each call, which is why visibilityChanged() fetches the text
    // again.
    return staticGetBetaParticipation() ? version.toString() : version.toDisplayString();
}

void SettingsComponentBase::setSerialNumberAndName (juce::String newSerialNumber, juce::String name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    serialNumber = newSerialNumber;
    // Stored even while the labels do not exist; this is also the name that NameCommitGuard puts
    // back.
    deviceName = name;
    if (deviceNameLabel != nullptr)
    {
        // Silent, because a notification would pass a name set from outside on as a rename by the
        // user. Setting the text also closes an open editor and discards what was typed.
        deviceNameLabel->setText (name, juce::dontSendNotification);
        serialNumberValue->setText (newSerialNumber, juce::dontSendNotification);
    }
    // The value boxes are as wide as their text, so new text needs a new layout.
    resized();
}

void SettingsComponentBase::visibilityChanged()
{
    // Hiding the page needs no refresh, and before initializeComponents() there is no label to
    // update.
    if (! isVisible() || appVersionValue == nullptr)
        return;
    appVersionValue->setText (versionText(), juce::dontSendNotification);
    resized();
}

void SettingsComponentBase::buttonClicked (juce::Button* button)
{
    if (button == editNameButton.get())
        openNameEditor();
    else if (button == legalButton.get())
        openRegulatoryNotice();
}

// Reached through NameCommitGuard with a name that is not empty; a subclass overrides it to send
// the rename.
void SettingsComponentBase::labelTextChanged (juce::Label*) {}

// Stores the edited name and returns it with the serial, or returns nothing when another label
// sent the change.
std::optional<std::pair<juce::String, juce::String>> SettingsComponentBase::takeRename (juce::Label* label)
{
    if (label != deviceNameLabel.get())
        return std::nullopt;
    deviceName = label->getText();
    return std::make_pair (serialNumber, deviceName);
}

float SettingsComponentBase::getBottomOfDeviceArea()
{
    return unitFor (getWidth()) * 8.3f;
}

void SettingsComponentBase::setLabelFontSizes()
{
    if (deviceNameLabel == nullptr)
        return;
    // Must stay the size that getStringWidth() measures with, or the boxes in resized() no longer
    // fit their text.
    const auto font = textFont (0.5f * unitFor (getWidth()));
    for (auto* label : { deviceNameCaption.get(), (juce::Label*) deviceNameLabel.get(), deviceInfoHeading.get(), headerLabel.get(),
                         serialNumberCaption.get(), appVersionCaption.get(), serialNumberValue.get(), appVersionValue.get() })
        label->setFont (font);
}

int SettingsComponentBase::getStringWidth (const juce::String& text)
{
    const auto font = textFont (0.5f * unitFor (getWidth()));
    // Rounds to the nearest pixel: 80.6 becomes 81, but 80.4 becomes 80.
    return (int) (juce::TextLayoutCompat::getStringBounds (font, text).getWidth() + 0.5f);
}

void SettingsComponentBase::openNameEditor()
{
    // Lets clicks reach both the label and the editor inside it.
    deviceNameLabel->setInterceptsMouseClicks (true, true);
    deviceNameLabel->showEditor();
}

void SettingsComponentBase::openRegulatoryNotice()
{
    // The cast gives null when the look-and-feel in force is of another kind, and that null is
    // passed on.
    LegalRegulatoryDialogComponent::launch (*this, dynamic_cast<CustomLookAndFeel*> (&getLookAndFeel()));
}

void SettingsComponentBase::resized()
{
    if (deviceNameLabel == nullptr)
        return;

    // Comes first because the label heights below are taken from the fonts. From here on the order
    // matters: each block is placed from the bounds of those set before it.
    setLabelFontSizes();
    const int w = getWidth();
    const float u = unitFor (w);
    const float d = circleDiameterFor (w);
    const float c = circleEdgeFor (w);
    const int rowHeight = (int) (d / 5.0f);
    // The factor leaves room around the text: 100 pixels of text with a factor of 1.5 give a box
    // of 150.
    auto widthOf = [this] (juce::Label& label, float factor) { return (int) (factor * (float) getStringWidth (label.getText())); };

    // The text font (half a unit) is taller than a row (a fifth of the circle): each label is as
    // tall as its font, the first of a block centred on its row, and the next rows follow from
    // the lower edge of the one above, so no two labels share a line.
    headerLabel->setBounds (0, 0, w, (int) u);

    if (deviceIconButton != nullptr)
    {
        // The icon's square sits inside the painted circle.
        const float m = (std::sqrt (2.0f * d * d) - d) * 0.5f / 1.4142f * 1.25f;
        // The inset of the square that just fits the circle is 0.146 d, and 1.25 widens it. For d
        // = 100, m is about 18.3 and the side 63, where the fitting square would have 70.7.
        const int side = nearest (juce::jmax (d - 2.0f * m, 0.0f));
        deviceIconButton->setBounds (nearest (c + m), nearest (c + m), side, side);
    }

    // The row starts a quarter diameter right of the circle and a quarter below its top. With c =
    // 20 and d = 100 that is x 145, y 45, height 20 and width 160, or more if the caption needs
    // it.
    const juce::Rectangle<int> nameCaptionRow ((int) (c + d + 0.25f * d), (int) c + (int) (0.25f * d),
                                               juce::jmax ((int) (1.6f * d), textWidthOf (*deviceNameCaption)), rowHeight);
    showLabelIn (*deviceNameCaption, nameCaptionRow);
    const int pencil = (int) (1.2f * d / 5.0f);
    editNameButton->setBounds (nameCaptionRow.getRight(), (int) ((float) nameCaptionRow.getY() * 1.01f), pencil, pencil);
    // The name goes below whichever of caption and pencil reaches further down, plus a twentieth
    // of the diameter.
    const int nameY = juce::jmax (deviceNameCaption->getBottom(), editNameButton->getBottom()) + (int) (0.05f * d);
    deviceNameLabel->setBounds (nameCaptionRow.getX(), nameY, (int) (3.0f * d),
                                juce::jmax ((int) (1.3f * d / 5.0f), labelHeightFor (*deviceNameLabel)));

    const juce::Rectangle<int> headingRow ((int) (c + 0.5f * d), (int) (c + d) + (int) (d / 2.5f), widthOf (*deviceInfoHeading, 1.3f), rowHeight);
    showLabelIn (*deviceInfoHeading, headingRow);
    // If the name box reaches below the heading's planned place, the heading moves down to its
    // lower edge. The rows below are placed from the heading, so they move with it.
    if (deviceInfoHeading->getY() < deviceNameLabel->getBottom())
        deviceInfoHeading->setTopLeftPosition (deviceInfoHeading->getX(), deviceNameLabel->getBottom());

    // The values start at the pencil's right edge, or further right where a caption is longer;
    // the captions' boxes end where the values begin.
    const int captionX = (int) ((float) deviceInfoHeading->getX() * 1.02f);
    const int valueX = juce::jmax (editNameButton->getRight(), captionX + textWidthOf (*serialNumberCaption), captionX + textWidthOf (*appVersionCaption));
    const int serialY = (int) ((float) deviceInfoHeading->getBottom() * 1.01f);
    const int lineHeight = juce::jmax (rowHeight, labelHeightFor (*serialNumberCaption));
    // The factor 1.01 leaves a gap that grows with the distance from the top: a row ending at 220
    // puts the next one at 222.
    const int versionY = (int) ((float) (serialY + lineHeight) * 1.01f);
    // Ending the box at valueX cannot cut the caption, since valueX lies at least the caption's
    // full text width to the right of captionX.
    serialNumberCaption->setBounds (captionX, serialY, juce::jmin (widthOf (*serialNumberCaption, 1.3f), valueX - captionX), lineHeight);
    appVersionCaption->setBounds (captionX, versionY, juce::jmin (widthOf (*appVersionCaption, 1.8f), valueX - captionX), lineHeight);
    serialNumberValue->setBounds (valueX, serialY, widthOf (*serialNumberValue, 1.3f), lineHeight);
    appVersionValue->setBounds (valueX, versionY, widthOf (*appVersionValue, 1.5f), lineHeight);
    const auto heading = deviceInfoHeading->getBounds();
    const auto versionValue = appVersionValue->getBounds();

    const int legalHeight = (int) (1.5f * d / 5.0f);
    // Four diameters right of the heading's end and level with the version value, so it must be
    // placed after both.
    legalButton->setBounds (4 * (int) d + heading.getRight(), versionValue.getY(), legalButton->getBestWidthForHeight (legalHeight),
                            legalHeight);
}

int SettingsComponentBase::textWidthOf (juce::Label& label)
{
    const auto border = label.getBorderSize();
    // The extra pixel makes up for rounding down in getStringWidth(): text of 80.4 is measured as
    // 80 and would otherwise not fit.
    return getStringWidth (label.getText()) + border.getLeftAndRight() + 1;
}

int SettingsComponentBase::labelHeightFor (const juce::Label& label)
{
    // Rounded up so that no part of a line is lost: a font of 12.2 with a border of 1 above and
    // below gives 15.
    return (int) std::ceil (label.getFont().getHeight()) + label.getBorderSize().getTopAndBottom();
}

// A row 20 high at y 100 with a label that needs 30 gives a box from 95 to 125, so it can reach
// into the space above and below.
void SettingsComponentBase::showLabelIn (juce::Label& label, juce::Rectangle<int> slot)
{
    // The label grows about its row's centre to the font's height, so the text is whole and
    // stays on its row.
    label.setBounds (slot.withSizeKeepingCentre (slot.getWidth(), juce::jmax (slot.getHeight(), labelHeightFor (label))));
}

void SettingsComponentBase::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const float u = unitFor (w);
    const float d = circleDiameterFor (w);
    const float c = circleEdgeFor (w);
    // With a unit of 30 the panel starts at x 10 and y 40, is 555 wide and ends at y 249, which is
    // getBottomOfDeviceArea().
    const auto devicePanel = juce::Rectangle<float> (u / 3.0f, u + u / 3.0f, 18.5f * u, getBottomOfDeviceArea() - (u + u / 3.0f));

    // Each fill covers what was painted before it, so the background comes first and the circle
    // last, over the panel.
    g.fillAll (pageBackground);
    g.setColour (panel);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, u));
    g.fillRect (devicePanel);
    g.setColour (line);
    // The line takes the lowest pixel row of the header band.
    g.fillRect (juce::Rectangle<float> (0.0f, u - 1.0f, (float) w, 1.0f));
    g.drawRect (devicePanel, 1.0f);
    g.setColour (accent);
    // The same edge and diameter as in resized(), where the icon is placed inside this circle.
    g.fillEllipse (c, c, d, d);
}
