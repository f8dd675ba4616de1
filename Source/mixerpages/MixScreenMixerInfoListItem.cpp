/*
 * Shows one source by its display name while reporting it by its internal name. A rename, from the
 * label editor or the reset menu, goes to the shared name list, and the listener is told so that
 * the screen can follow. Ticks run the other way: a click is only reported, and the owning list
 * decides and calls setChecked. The tick box holds the tick even where it is hidden, so its
 * presence, not its visibility, marks a row that can be ticked.
 */
#include "MixScreenMixerInfoListItem.h"

#include "ui/CustomLookAndFeel.h"

namespace
{
bool isDeviceKnob (olvexMixerKnobTypes t)
{
    return t == olvexMixerKnobTypes::Mic || t == olvexMixerKnobTypes::Hardware || t == olvexMixerKnobTypes::Hardware2;
}
} // namespace

bool MixScreenMixerInfoListItem::hasTickBoxFor (olvexMixerKnobTypes t)
{
    return isDeviceKnob (t) || t == olvexMixerKnobTypes::ListeningDevice;
}

MixScreenMixerInfoListItem::MixScreenMixerInfoListItem (CustomLookAndFeel* lookAndFeel, olvexMixerKnobTypes type, const juce::String& name,
                                                        std::shared_ptr<SourceNameList> names, juce::DragAndDropContainer* container,
                                                        Listener* l, bool secondPC)
    : internalName (name), sourceNames (std::move (names)), knobType (type), listener (l), dragContainer (container),
      secondPCApp (secondPC), look (lookAndFeel)
{
    displayName = internalName;
    if (sourceNames != nullptr)
    {
        sourceNames->addSourceToList (internalName);
        displayName = sourceNames->getDisplayName (internalName);
    }
    setLookAndFeel (look);

    nameLabel.setName (internalName);
    nameLabel.setText (displayName, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setEditable (false, true, false);
    // The label lets clicks through to the row, which needs them for dragging, ticking and the
    // reset menu. Its own double-click editing is therefore out of reach, and mouseDoubleClick
    // opens the editor instead.
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setMinimumHorizontalScale (1.0f);
    nameLabel.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffa5a2a9));
    nameLabel.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff272629));
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (uncheckedColour));
    nameLabel.onTextChange = [this] { renamed (nameLabel.getText()); };
    addAndMakeVisible (nameLabel);
    applyTooltipRule();

    if (hasTickBoxFor (knobType))
    {
        tickBox = std::make_unique<juce::ToggleButton>();
        tickBox->addListener (this);
        tickBox->setColour (juce::ToggleButton::tickColourId,
                            knobType == olvexMixerKnobTypes::ListeningDevice ? accentColour : juce::Colour (checkedColour));
        // A click must not flip the box by itself: the list flips the tick through setChecked,
        // working from the state before the click.
        tickBox->setClickingTogglesState (false);
        tickBox->setToggleState (false, juce::dontSendNotification);
        addAndMakeVisible (*tickBox);
        // The hidden box still stores the tick that isChecked reads. A Mic row is ticked by a
        // click on the row in mouseUp, a listening-device row by the list when the selection
        // changes.
        if (knobType == olvexMixerKnobTypes::Mic || knobType == olvexMixerKnobTypes::ListeningDevice)
            tickBox->setVisible (false);
    }
}

MixScreenMixerInfoListItem::~MixScreenMixerInfoListItem()
{
    setLookAndFeel (nullptr);
}

// The tooltip gives the internal name when the display name hides it, and in any case on rows that
// can be ticked.
void MixScreenMixerInfoListItem::applyTooltipRule()
{
    // By the knob type, not by the tick box: the rule first runs before the box is made.
    setTooltip (displayName != internalName || hasTickBoxFor (knobType) ? internalName : juce::String());
}

void MixScreenMixerInfoListItem::colourLabelForTick()
{
    const juce::Colour on = knobType == olvexMixerKnobTypes::ListeningDevice ? accentColour : juce::Colour (checkedColour);
    nameLabel.setColour (juce::Label::textColourId, isChecked() ? on : juce::Colour (uncheckedColour));
}

void MixScreenMixerInfoListItem::setAccentColour (juce::Colour c)
{
    if (c == accentColour)
        return;
    accentColour = c;
    if (tickBox != nullptr)
        setChecked (isChecked());
    repaint();
}

void MixScreenMixerInfoListItem::setChecked (bool checked)
{
    if (tickBox == nullptr)
        return;
    tickBox->setToggleState (checked, juce::dontSendNotification);
    colourLabelForTick();
}

bool MixScreenMixerInfoListItem::isChecked() const
{
    return tickBox != nullptr && tickBox->getToggleState();
}

void MixScreenMixerInfoListItem::refreshDisplayName()
{
    displayName = sourceNames != nullptr ? sourceNames->getDisplayName (internalName) : internalName;
    // No notification is sent, as it would run renamed and write the name back to the list it has
    // just come from.
    nameLabel.setText (displayName, juce::dontSendNotification);
    applyTooltipRule();
    resized();
}

// An empty text or the internal name itself means no custom name. With the internal name Player,
// an empty text shows and stores Player, while Jams shows and stores Jams.
void MixScreenMixerInfoListItem::renamed (const juce::String& text)
{
    if (text.isEmpty() || text == internalName)
    {
        displayName = internalName;
        nameLabel.setText (displayName, juce::dontSendNotification);
    }
    else
        displayName = text;
    if (sourceNames != nullptr)
        sourceNames->setDisplayName (internalName, displayName);
    if (listener != nullptr)
        listener->mixScreenInfoListItemDisplayNameChanged();
    applyTooltipRule();
}

std::optional<juce::PopupMenu> MixScreenMixerInfoListItem::buildResetMenu()
{
    if (displayName == internalName)
        return std::nullopt;
    juce::PopupMenu menu;
    menu.setLookAndFeel (look);
    menu.addItem (2, TRANS ("Reset Source Name"), true, false);
    return menu;
}

std::function<void (int)> MixScreenMixerInfoListItem::menuResultHandler()
{
    // The menu is asynchronous, and the list may drop the row while it is open; the safe pointer
    // is then null and the choice is ignored.
    return [row = juce::Component::SafePointer<MixScreenMixerInfoListItem> (this)] (int result) {
        if (row != nullptr)
            row->menuResult (result);
    };
}

void MixScreenMixerInfoListItem::menuResult (int result)
{
    // 2 is the id of the reset item in buildResetMenu; a dismissed menu gives 0 and changes
    // nothing.
    if (result != 2)
        return;
    displayName = internalName;
    nameLabel.setText (displayName, juce::dontSendNotification);
    if (sourceNames != nullptr)
        sourceNames->setDisplayName (internalName, internalName);
    applyTooltipRule();
    repaint();
    if (listener != nullptr)
        listener->mixScreenInfoListItemDisplayNameChanged();
}

void MixScreenMixerInfoListItem::buttonClicked (juce::Button* button)
{
    if (button != tickBox.get())
        return;
    // The listener comes first, as it may change the tick that the label colour is then taken
    // from.
    if (listener != nullptr)
        listener->mixScreenInfoListItemClicked (internalName);
    colourLabelForTick();
}

void MixScreenMixerInfoListItem::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void MixScreenMixerInfoListItem::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void MixScreenMixerInfoListItem::mouseDrag (const juce::MouseEvent& e)
{
    // Drag events keep coming while the button is held, so an active drag must not be started
    // again. Input-device rows cannot be dragged. The row is handed over as the source component,
    // by which drop targets recognise it.
    if (! e.mods.isLeftButtonDown() || isDeviceKnob (knobType) || dragContainer == nullptr || dragContainer->isDragAndDropActive())
        return;
    dragContainer->startDragging ("mixScreenInfoListItem", this, juce::ScaledImage(), false);
}

void MixScreenMixerInfoListItem::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (auto menu = buildResetMenu())
            menu->showMenuAsync (juce::PopupMenu::Options(), menuResultHandler());
        return;
    }
    if (knobType == olvexMixerKnobTypes::Mic && ! e.mouseWasDraggedSinceMouseDown() && listener != nullptr)
        listener->mixScreenInfoListItemClicked (internalName);
}

void MixScreenMixerInfoListItem::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        nameLabel.showEditor();
}

void MixScreenMixerInfoListItem::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e1d1f));
    if (hovered)
    {
        g.setColour (juce::Colour (0xff2e2d31));
        g.fillRoundedRectangle (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f, 6.0f);
    }
}

void MixScreenMixerInfoListItem::resized()
{
    const int h = getHeight(), w = getWidth();
    // Only hardware rows show the box and leave room for it. At height 40 the box is 40 by 32 at
    // 4, 4 and the label starts at x 40; in other lists the label starts at x 10. The font is 32
    // high.
    if (knobType == olvexMixerKnobTypes::Hardware || knobType == olvexMixerKnobTypes::Hardware2)
    {
        if (tickBox != nullptr)
            tickBox->setBounds ((int) (0.1 * h), (int) (0.1 * h), h, (int) (0.8 * h));
        nameLabel.setBounds (h, 1, w - h + 2, h - 2);
    }
    else
        nameLabel.setBounds ((int) (0.25 * h), 1, w - (int) (0.25 * h) - 2, h - 2);
    const float fontHeight = 0.8f * (float) h;
    nameLabel.setFont (look != nullptr && look->extraBoldFont != nullptr ? look->extraBoldFont->withHeight (fontHeight)
                                                                         : juce::Font (fontHeight, juce::Font::bold));
}
