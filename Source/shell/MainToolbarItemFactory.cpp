/*
 * Supplies the top toolbar with its items: the toolbar asks for a list of ids, then passes those
 * that are not spacers or separators to createItem, which builds an image button or a text label.
 * Image buttons carry their item id as component ID, and buttonClicked reads it back to tell them
 * apart. The factory registers itself as listener on each button it builds, so it must outlive
 * them. The look-and-feel pointer is handed on to the labels and is not owned here.
 */
#include "shell/MainToolbarItemFactory.h"

#include "shell/CustomToolbarDrawableButton.h"
#include "shell/WebAddresses.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/WebAddress.h"

MainToolbarItemFactory::MainToolbarItemFactory (CustomLookAndFeel* lookAndFeel) : toolbarLookAndFeel (lookAndFeel) {}

MainToolbarItemFactory::~MainToolbarItemFactory() = default;

// Also offers the title and settings items, which the default set leaves out. JUCE expects
// separators and spacers in this list too if the toolbar may use them.
void MainToolbarItemFactory::getAllToolbarItemIds (juce::Array<int>& ids)
{
    ids.add (titleLabel, helpLabel, websiteButton, communityButton, profilesButton, settingsButton, separatorBarId,
             spacerId, flexibleSpacerId);
}

void MainToolbarItemFactory::getDefaultItemSet (juce::Array<int>& ids)
{
    // The flexible spacer pushes everything after it to the right end.
    ids.add (spacerId, flexibleSpacerId, helpLabel, websiteButton, communityButton, separatorBarId, profilesButton);
}

// The toolbar takes ownership of the returned object. Separator and spacer ids do not get here,
// since juce::Toolbar builds those itself.
juce::ToolbarItemComponent* MainToolbarItemFactory::createItem (int itemId)
{
    using olvex::ShellGlyph;
    // Off: white at rest, teal under the mouse, lighter teal while pressed. On: teal at rest,
    // lighter under the mouse, white while pressed.
    constexpr StateColours teal { 0xffffffff, 0xff23bcba, 0xff6cd2d1, 0xff23bcba, 0xff6cd2d1, 0xffffffff };

    switch (itemId)
    {
        case websiteButton:
            return createButtonFromSVGData (itemId, "website", ShellGlyph::website,
                                            { 0xffffffff, 0xffef383e, 0xfff47a7e, 0xffef383e, 0xfff47a7e, 0xffffffff }, 1, false);
        case communityButton:
            return createButtonFromSVGData (itemId, "discord", ShellGlyph::community,
                                            { 0xffffffff, 0xff5865f2, 0xff8f98f6, 0xff5865f2, 0xff8f98f6, 0xffffffff }, 4, false);
        case profilesButton:
            return createButtonFromSVGData (itemId, "profiles", ShellGlyph::profiles, teal, 1, true);
        case settingsButton:
            return createButtonFromSVGData (itemId, "settings", ShellGlyph::settings, teal, 2, true);
        case helpLabel:
            return new CustomLabelToolbarItemComponent (itemId, toolbarLookAndFeel, "help_label", "Need Help?",
                                                        juce::Justification::centredRight);
        case titleLabel:
            return new CustomLabelToolbarItemComponent (itemId, toolbarLookAndFeel, "title_label", "Mixing Suite",
                                                        juce::Justification::centredLeft);
        default:
            return nullptr;
    }
}

CustomToolbarDrawableButton* MainToolbarItemFactory::createButtonFromSVGData (int itemId, const juce::String& name,
                                                                             olvex::ShellGlyph glyph,
                                                                             const StateColours& colours, int inset,
                                                                             bool toggles)
{
    // Each state gets a fresh glyph because replaceColour edits the drawable in place: once a
    // shared glyph had turned teal, no white would be left for the next state to match.
    std::array<std::unique_ptr<juce::Drawable>, 6> images;
    for (size_t i = 0; i < images.size(); ++i)
    {
        images[i] = olvex::createShellGlyph (glyph);
        images[i]->replaceColour (juce::Colours::white, juce::Colour (colours[i]));
    }

    auto* item = new CustomToolbarDrawableButton (itemId, name);
    auto& button = item->getButton();
    // The nullptr fills the disabled slot, so images[3] lands in the normal-on slot.
    // DrawableButton keeps its own copies, which is why the local images may be freed when this
    // method returns.
    button.setImages (images[0].get(), images[1].get(), images[2].get(), nullptr, images[3].get(), images[4].get(),
                      images[5].get());
    button.setClickingTogglesState (toggles);
    // With no background in either state, a switched-on button differs only by its glyph colour.
    button.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    // Must stay the plain decimal id: buttonClicked receives this inner button, not the item, and
    // parses the text, so "1" leads to websiteButton.
    button.setComponentID (juce::String (itemId));
    item->setContentInset (inset);
    item->addAndMakeVisible (button);
    button.addListener (this);
    button.setTooltip (name);
    item->setTooltip (name);
    return item;
}

void MainToolbarItemFactory::buttonClicked (juce::Button* button)
{
    // Text that is no number parses as 0 and matches no case. Ids 3 and 4, profiles and settings,
    // also fall through to the default.
    switch (button->getComponentID().getIntValue())
    {
        case websiteButton:   openWebAddress (olvex::getWebsiteAddress()); break;
        case communityButton: openWebAddress (olvex::getCommunityAddress()); break;
        default: break;
    }
}

//==============================================================================
MainToolbarItemFactory::CustomLabelToolbarItemComponent::CustomLabelToolbarItemComponent (
    int itemId, CustomLookAndFeel* lnf, const juce::String& name, const juce::String& text,
    juce::Justification justification)
    : juce::ToolbarItemComponent (itemId, "label", false),
      lookAndFeel (lnf),
      label (name, text)
{
    // The false given to the base class marks this item as not being a button.
    setComponentID (name);
    setLookAndFeel (lookAndFeel);
    label.setLookAndFeel (lookAndFeel);
    label.setEditable (false);
    label.setWantsKeyboardFocus (false);
    // Neither the label nor its children take the mouse, so clicks reach the toolbar item beneath.
    label.setInterceptsMouseClicks (false, false);
    label.setJustificationType (justification);
    // A scale of 1 forbids squeezing the letters; text that is too wide is shortened instead.
    label.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (label);
}

MainToolbarItemFactory::CustomLabelToolbarItemComponent::~CustomLabelToolbarItemComponent()
{
    // JUCE requires that no component still refers to a look-and-feel when that object is deleted,
    // so both references are cleared here.
    label.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

bool MainToolbarItemFactory::CustomLabelToolbarItemComponent::getToolbarItemSizes (int toolbarDepth, bool,
                                                                                  int& preferredSize, int& minSize,
                                                                                  int& maxSize)
{
    // A toolbar 30 pixels deep asks for 300. Returning true keeps the item visible in both
    // orientations.
    preferredSize = toolbarDepth * 10;
    minSize = 50;
    maxSize = 400;
    return true;
}

// Empty because the child label draws the text, yet required since the base method is pure
// virtual.
void MainToolbarItemFactory::CustomLabelToolbarItemComponent::paintButtonArea (juce::Graphics&, int, int, bool, bool) {}

void MainToolbarItemFactory::CustomLabelToolbarItemComponent::contentAreaChanged (const juce::Rectangle<int>& newBounds)
{
    label.setBounds (newBounds.reduced (contentInset));

    // The font follows the full height, not the inset one: an area 30 high gives a label 26 high
    // with a 22.5 font.
    const auto font = lookAndFeel != nullptr ? lookAndFeel->boldFont->withHeight (0.75f * (float) newBounds.getHeight())
                                             : juce::Font (0.75f * (float) newBounds.getHeight(), juce::Font::bold);
    if (label.getFont() != font)
        label.setFont (font);
}
