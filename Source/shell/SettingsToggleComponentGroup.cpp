/*
 * Keeps a block of settings rows and links under one title and works out where each of them goes.
 * Items are appended first and made visible together; after that the layout follows the rows'
 * visible flags, so hiding a row closes its gap at the next resized(). slotsFor() does the
 * arithmetic for both resized() and getContentHeight(), so the height a page reserves and the
 * positions used inside it agree. Changes reported to the group pass straight on to the owner's
 * listener, if there is one.
 */
#include "shell/SettingsToggleComponentGroup.h"

#include "shell/ShellPalette.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/DialogFonts.h"
#include "ui/WebAddress.h"

using namespace olvex::shellPalette;

namespace
{
/** Opens its address through the application's web-address opener (https only), not the
    framework's, and nothing at all when the address is empty. */
class SettingsLink final : public juce::HyperlinkButton
{
public:
    SettingsLink (const juce::String& text, const juce::URL& url) : juce::HyperlinkButton (text, url) {}

    // The base class's clicked() is deliberately not called, as it would launch the address
    // itself. An onClick handler is separate from this method and still runs, so a link with an
    // empty address can serve as a plain button.
    void clicked() override
    {
        if (const auto address = getURL().toString (true); address.isNotEmpty())
            openWebAddress (address);
    }
};
} // namespace

SettingsToggleComponentGroup::SettingsToggleComponentGroup (CustomLookAndFeel*, const juce::String& title, Listener* l, bool inset)
    : titleLabel (title, title), listener (l), insetStyle (inset)
{
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setMinimumHorizontalScale (1.0f);
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel);
}

SettingsToggleComponentGroup::~SettingsToggleComponentGroup() = default;

void SettingsToggleComponentGroup::addToggleItem (const juce::String& label, SystemToggles id, bool initialState, bool lockAfterChange)
{
    // The rows get the look and feel in force on the group at this moment, so it must be set on
    // the group before the first row is added. With any other kind of look and feel the cast gives
    // null, and a release build passes that null on.
    auto* lookAndFeel = dynamic_cast<CustomLookAndFeel*> (&getLookAndFeel());
    jassert (lookAndFeel != nullptr);
    toggleItems.push_back (std::make_unique<SettingsToggleComponent> (this, lookAndFeel, label, id, initialState, insetStyle, lockAfterChange));
}

void SettingsToggleComponentGroup::addToggleItem (std::unique_ptr<SettingsToggleComponent> row)
{
    // The row keeps the listener it was built with; the group does not make itself the listener.
    // It must not be null, because the lookups and the layout dereference it.
    toggleItems.push_back (std::move (row));
}

juce::HyperlinkButton* SettingsToggleComponentGroup::addLinkItem (const juce::String& text, const juce::URL& url)
{
    auto link = std::make_unique<SettingsLink> (text, url);
    link->setColour (juce::HyperlinkButton::textColourId, accent);
    linkItems.push_back (std::move (link));
    // Keeps linkLineYs the same length as linkItems: resized() writes it by the same index. The
    // real position replaces this zero at the next layout.
    linkLineYs.push_back (0.0f);
    return linkItems.back().get();
}

void SettingsToggleComponentGroup::makeItemsVisible()
{
    for (auto& row : toggleItems)
        addAndMakeVisible (*row);
    for (auto& link : linkItems)
        addAndMakeVisible (*link);
}

SettingsToggleComponent* SettingsToggleComponentGroup::findToggleItem (SystemToggles id) const
{
    for (auto& row : toggleItems)
        if (row->getToggleId() == id)
            return row.get();
    return nullptr;
}

bool SettingsToggleComponentGroup::showToggleState (SystemToggles id, bool isOn)
{
    auto* row = findToggleItem (id);
    if (row != nullptr)
        row->showState (isOn);
    return row != nullptr;
}

int SettingsToggleComponentGroup::getNumVisibleToggleItems() const
{
    // isVisible() is the row's own flag, so the count is right even while the group or its page is
    // hidden.
    return (int) std::count_if (toggleItems.begin(), toggleItems.end(), [] (auto& row) { return row->isVisible(); });
}

void SettingsToggleComponentGroup::sliderToggled (bool isOn, SystemToggles id, juce::Slider* slider)
{
    if (listener != nullptr)
        listener->sliderToggled (isOn, id, slider);
}

void SettingsToggleComponentGroup::buttonClicked (SystemSettingsButtonType type)
{
    if (listener != nullptr)
        listener->settingsButtonClicked (type);
}

float SettingsToggleComponentGroup::layOutLink (juce::HyperlinkButton& link, float lineY, float u, float f)
{
    link.setFont (dialogBoldFont (*this, f), false, juce::Justification::centredLeft);
    link.setBounds ((int) ((insetStyle ? 2.9f : 1.05f) * u + 4.0f), (int) (lineY + 0.05f * u), getWidth(), (int) (1.3f * f));
    link.changeWidthToFitText();
    // The line lies below the link's text box, which starts 0.05 units under lineY and is 1.3 text
    // heights high.
    return lineY + 1.61f * f;
}

void SettingsToggleComponentGroup::resized()
{
    const int w = getWidth();
    const float u = SettingsToggleComponent::unitFor (w);
    const float f = SettingsToggleComponent::textHeightFor (w);

    const auto font = dialogBoldFont (*this, f);
    if (titleLabel.getFont() != font)
        titleLabel.setFont (font);
    // The title is indented: it ends at the group's right edge, not one indent beyond it.
    const int titleX = (int) (insetStyle ? 2.85f * u : u);
    titleLabel.setBounds (titleX, 0, juce::jmax (0, w - titleX), (int) f);

    const auto slots = slotsFor (w);
    for (size_t i = 0; i < linkItems.size(); ++i)
        linkLineYs[i] = layOutLink (*linkItems[i], slots.linkYs[i], u, f);
    size_t placed = 0;
    // slotsFor() makes one entry per visible row, in the same order, so placed must advance for
    // visible rows only; the row's own index would go wrong after a hidden row.
    for (auto& row : toggleItems)
        if (row->isVisible())
            row->setBounds (0, slots.rowYs[placed++], w, slots.rowHeight);
}

SettingsToggleComponentGroup::Slots SettingsToggleComponentGroup::slotsFor (int width) const
{
    // A row is 2.3 lines high: rows follow one another a row apart, not two lines, so that one
    // row's lower part (its separator line) is not under the next row. A link keeps its slot of
    // two lines (it is 1.3 lines high with its line at 1.61).
    const float f = SettingsToggleComponent::textHeightFor (width);
    // Example for width 520 with two rows and then one link: u is 20.5 and f is 10.25, so rows are
    // 23 high and start at 10 and 33. The link slot starts at 56 and takes 20.5, which makes the
    // bottom 77.
    const int lineHeight = (int) f;
    Slots slots;
    slots.rowHeight = (int) (2.3f * f);
    float y = f;
    auto placeLinks = [&] {
        for (size_t i = 0; i < linkItems.size(); ++i, y += 2.0f * f)
            slots.linkYs.push_back (y);
    };
    if (linksFirst)
        placeLinks();
    int rowY = linksFirst ? (int) y : lineHeight;
    for (auto& row : toggleItems)
    {
        if (! row->isVisible())
            continue;
        slots.rowYs.push_back (rowY);
        rowY += slots.rowHeight;
    }
    // With links first and no visible row, y already holds the exact end of the links, and rowY is
    // only its truncated copy. In the other cases the rows decide where the content goes on.
    if (! slots.rowYs.empty() || ! linksFirst)
        y = (float) rowY;
    if (! linksFirst)
        placeLinks();
    // Rounded up so that a fractional link slot is not cut off at the bottom.
    slots.bottom = (int) std::ceil (y);
    return slots;
}

int SettingsToggleComponentGroup::getContentHeight (int width) const
{
    return slotsFor (width).bottom;
}

void SettingsToggleComponentGroup::paint (juce::Graphics& g)
{
    if (! insetStyle)
        g.fillAll (pageBackground);
    if (linksFirst)
        return;

    const float u = SettingsToggleComponent::unitFor (getWidth());
    g.setColour (panel);
    for (auto y : linkLineYs)
        g.drawRect (juce::Rectangle<float> (1.05f * u, y, 15.0f * u, 1.0f), 1.0f);
}
