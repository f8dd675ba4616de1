/*
 * Shows one source as a row and turns mouse input into renames, drags and menu choices.
 * internalName stays the key for the shared name list and the listener, while displayName is what
 * the label shows; an edit or a reset changes it and writes it to the name list. resized applies
 * the connected state as well as the geometry, so setConnected runs it too. The listener may
 * destroy the row during a call, which the menu path guards against with a SafePointer.
 */
#include "MixerSourceListItem.h"

#include "MixerPageIcons.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
const juce::Colour connectedText { 0xffa5a2a9 };
const juce::Colour disconnectedText { 0xff74717a };
} // namespace

MixerSourceListItem::MixerSourceListItem (std::shared_ptr<sourceData> record, const juce::String& name, Listener* l,
                                          juce::DragAndDropContainer* container, std::shared_ptr<SourceNameList> names)
    : internalName (name), dragContainer (container), listener (l), source (std::move (record)), sourceNameList (std::move (names))
{
    if (sourceNameList != nullptr)
    {
        sourceNameList->addSourceToList (internalName);
        displayName = sourceNameList->getDisplayName (internalName);
    }
    else
        displayName = internalName;

    nameLabel.setName (internalName + "source");
    nameLabel.setText (displayName, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setEditable (false, true, false);
    // Clicks pass through the label to the row, so hover, drag and menu also work over the text,
    // and mouseDoubleClick has to open the editor itself.
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setMinimumHorizontalScale (1.0f);
    nameLabel.setColour (juce::CaretComponent::caretColourId, connectedText);
    nameLabel.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff272629));
    nameLabel.setColour (juce::Label::textColourId, disconnectedText);
    // The label's text is updated after its editor-hidden callbacks, so the edit is taken here.
    nameLabel.onTextChange = [this] { editorHidden(); };
    addAndMakeVisible (nameLabel);
    updateTooltip();

    disconnectedMarker = olvex::icons::disconnectedMarker();
    addChildComponent (*disconnectedMarker);
    disconnectedMarker->setInterceptsMouseClicks (false, false);

    if (source != nullptr)
    {
        nameLabel.setText (displayName, juce::dontSendNotification);
        updateTooltip();
        kind = source->sourceType;
    }
    // Comes last, as resized uses the marker and sets the label's font and colour.
    resized();
}

MixerSourceListItem::~MixerSourceListItem() = default;

void MixerSourceListItem::setConnected (bool isPresent)
{
    connected = isPresent;
    resized();
    repaint();
}

void MixerSourceListItem::updateTooltip()
{
    // A renamed row reveals its internal name here; an empty string means no tooltip.
    setTooltip (displayName != internalName ? internalName : juce::String());
}

void MixerSourceListItem::editorHidden()
{
    const auto text = nameLabel.getText();
    // A blank name would leave the row without a visible name: keep the one shown before.
    if (text.trim().isEmpty())
    {
        // Without notification, since a notified change would call this handler again through
        // onTextChange.
        nameLabel.setText (displayName, juce::dontSendNotification);
        return;
    }
    // Typing the internal name back undoes a rename: for internal name Game, the text Chat is
    // stored as the display name, and typing Game makes the two equal again, which also clears the
    // tooltip.
    if (text != internalName)
    {
        displayName = text;
        if (sourceNameList != nullptr)
            sourceNameList->setDisplayName (internalName, displayName);
        if (listener != nullptr)
            listener->sourceNameChange (internalName);
    }
    else
    {
        displayName = internalName;
        if (sourceNameList != nullptr)
            sourceNameList->setDisplayName (internalName, internalName);
    }
    updateTooltip();
}

//==============================================================================
juce::PopupMenu MixerSourceListItem::buildContextMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (removeSourceItem, TRANS ("Remove Source"));
    if (displayName != internalName)
        menu.addItem (resetNameItem, TRANS ("Reset Source Name"));
    return menu;
}

// Static and given a SafePointer, because the choice arrives later and the row may be gone by
// then. JUCE reports a dismissed menu as 0, which matches neither item.
void MixerSourceListItem::contextMenuResult (int result, juce::Component::SafePointer<MixerSourceListItem> row)
{
    if (row == nullptr)
        return;
    if (result == removeSourceItem)
    {
        if (row->listener != nullptr)
            row->listener->removeThisSource (row.getComponent(), true);
        // The listener may have destroyed the row, so nothing after the call touches it.
        return;
    }
    if (result != resetNameItem)
        return;
    row->displayName = row->internalName;
    row->nameLabel.setText (row->internalName, juce::dontSendNotification);
    if (row->sourceNameList != nullptr)
        row->sourceNameList->setDisplayName (row->internalName, row->internalName);
    if (row->listener != nullptr)
        row->listener->sourceNameChange (row->internalName);
    // sourceNameChange may also have led to the row's removal, so the pointer is checked again
    // before further use.
    if (row == nullptr)
        return;
    row->updateTooltip();
    row->repaint();
}

//==============================================================================
void MixerSourceListItem::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void MixerSourceListItem::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    repaint();
}

void MixerSourceListItem::mouseDown (const juce::MouseEvent&) {}

void MixerSourceListItem::mouseDrag (const juce::MouseEvent& e)
{
    // Drag events keep coming while the mouse moves, so a drag that is already active must not be
    // started again.
    if (! e.mods.isLeftButtonDown() || dragContainer == nullptr || dragContainer->isDragAndDropActive())
        return;
    // The empty image makes JUCE use a snapshot of the row as the drag image; passing this lets
    // the drop target cast the source component back to a row.
    dragContainer->startDragging (dragDescription, this, juce::ScaledImage(), false);
}

void MixerSourceListItem::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        nameLabel.showEditor();
}

void MixerSourceListItem::mouseUp (const juce::MouseEvent& e)
{
    // In mouseUp JUCE still reports the button that was down, so this tests the one just released.
    if (! e.mods.isRightButtonDown())
        return;
    buildContextMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                      [row = juce::Component::SafePointer<MixerSourceListItem> (this)] (int result) {
                                          contextMenuResult (result, row);
                                      });
}

//==============================================================================
void MixerSourceListItem::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff272629));
    if (isHovered)
    {
        g.setColour (juce::Colour (0xff2e2d31));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    }
}

void MixerSourceListItem::resized()
{
    // Everything scales with the height: at 30 the label starts at 15, the font is 24 high and the
    // marker is fitted into a square of 22.5.
    const int h = getHeight();
    nameLabel.setBounds ((int) (0.5f * (float) h), 0, getWidth(), h);
    auto* look = dynamic_cast<CustomLookAndFeel*> (&getLookAndFeel());
    // Falls back to a default bold font when the look is of another class or has no extra bold
    // font.
    const auto font = look != nullptr && look->extraBoldFont != nullptr ? look->extraBoldFont->withHeight (0.8f * (float) h)
                                                                        : juce::Font (0.8f * (float) h, juce::Font::bold);
    if (nameLabel.getFont() != font)
        nameLabel.setFont (font);
    nameLabel.setColour (juce::Label::textColourId, connected ? connectedText : disconnectedText);

    const float hf = (float) h;
    disconnectedMarker->setTransformToFit ({ 0.05f * hf, 0.125f * hf, 0.75f * hf, 0.75f * hf }, juce::RectanglePlacement::centred);
    disconnectedMarker->setVisible (! connected);
}
