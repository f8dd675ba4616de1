/*
 * Shows one audio source as a row with a fader badge and an editable name, and lets the user drag,
 * rename or reset it. The row holds the fader number in the shared item and the badge colour in
 * itself, and rebuilds the badge whenever either is set. Names go through the shared name list
 * when there is one, and the label is then filled without notification so that it does not trigger
 * another rename. An edit ends in renamed() whether or not the text changed, and the context
 * menu's reset repeats the same steps for the internal name.
 */
#include "AudioSourceComponent.h"

#include "ui/CustomLookAndFeel.h"

namespace
{
const juce::Colour rowFill { 0xff272629 };
const juce::Colour hoverFill { 0xff2e2d31 };
const juce::Colour digitColour { 0xff272629 };
const juce::Colour plainDisc { 0xff1e1d1f };

/** A 300 x 300 disc with the fader's number, or a plain dark disc for no fader. */
std::unique_ptr<juce::Drawable> badgeFor (int assignedFader)
{
    auto badge = std::make_unique<juce::DrawableComposite>();
    // Faders are numbered from 1; 0 and anything above 4 give the plain disc.
    const bool numbered = assignedFader >= 1 && assignedFader <= 4;

    auto disc = std::make_unique<juce::DrawablePath>();
    juce::Path circle;
    circle.addEllipse (0.0f, 0.0f, 300.0f, 300.0f);
    disc->setPath (circle);
    // The assigned colour is not known here: setKnobAssignmentIcon swaps it in afterwards.
    disc->setFill (numbered ? juce::Colour (AudioSourceComponent::noFaderColour) : plainDisc);
    // The composite deletes its children, so ownership passes to it here and for the digit below.
    badge->addAndMakeVisible (disc.release());

    if (numbered)
    {
        juce::GlyphArrangement glyphs;
        // The text box is centred on the disc: 60 + 180 / 2 = 150 and 40 + 220 / 2 = 150.
        glyphs.addFittedText (juce::Font (200.0f, juce::Font::bold), juce::String (assignedFader), 60.0f, 40.0f, 180.0f, 220.0f,
                              juce::Justification::centred, 1);
        juce::Path digit;
        glyphs.createPath (digit);
        auto number = std::make_unique<juce::DrawablePath>();
        number->setPath (digit);
        number->setFill (digitColour);
        badge->addAndMakeVisible (number.release());
    }
    const juce::Rectangle<float> area (0.0f, 0.0f, 300.0f, 300.0f);
    // Fixing the area to the full square makes drawWithin scale the whole disc, whatever the
    // bounds of the digit.
    badge->setContentArea (area);
    badge->setBoundingBox (area);
    return badge;
}
} // namespace

AudioSourceComponent::AudioSourceComponent (std::shared_ptr<AudioSourceListItem> source, CustomLookAndFeel* lookAndFeel,
                                            IAudioSourceAssignmentNotification* notification, std::shared_ptr<SourceNameList> names,
                                            IAudioSourceDisplayNameChangeListener* nameListener)
    : item (std::move (source)), assignmentNotification (notification), sourceNameList (std::move (names)),
      displayNameListener (nameListener), look (lookAndFeel)
{
    setLookAndFeel (look);
    // Must come before getDisplayName below, which returns the internal name for a source the list
    // has not met.
    if (sourceNameList != nullptr)
        sourceNameList->addSourceToList (item->name);

    nameLabel.setName (item->name);
    nameLabel.setText (sourceNameList != nullptr ? sourceNameList->getDisplayName (item->name) : item->name, juce::dontSendNotification);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (0xff74717a));
    nameLabel.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffa5a2a9));
    nameLabel.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff272629));
    // A double click edits, a single click does not, and losing the focus keeps the typed text.
    nameLabel.setEditable (false, true, false);
    nameLabel.onTextChange = [this] { renamed(); };
    // onTextChange stays silent when the text is unchanged; this listener covers that case.
    nameLabel.addListener (&editorCloseWatch);
    nameLabel.setFont (look != nullptr && look->boldFont != nullptr ? look->boldFont->withHeight (16.0f) : juce::Font (16.0f));
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    // Clicks on the name reach the row, which handles hovering, dragging, the menu and the double
    // click itself.
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (nameLabel);

    updateTooltip();
    setKnobAssignmentIcon();
    // The item holds one listener, so the row made last for an item takes the place of an earlier
    // one.
    item->listener = this;
}

AudioSourceComponent::~AudioSourceComponent()
{
    nameLabel.removeListener (&editorCloseWatch);
    // Another row may have taken over the item since; its registration must stay.
    if (item->listener == this)
        item->listener = nullptr;
    setLookAndFeel (nullptr);
}

//==============================================================================
void AudioSourceComponent::setKnobAssignment (int faderIndex, const juce::Colour& colour)
{
    // The index counts from 0 and the stored number from 1: index 2 is stored as 3, while -1 is
    // stored as 0 and ignores the given colour.
    badgeColour = faderIndex == -1 ? juce::Colour (noFaderColour) : colour;
    item->assignedFader = faderIndex == -1 ? 0 : faderIndex + 1;
    faderAssignmentChanged();
    if (assignmentNotification != nullptr)
        assignmentNotification->updateSourceFaderAssignment (item->name, faderIndex, colour);
}

// Unlike setKnobAssignment with -1, this does not tell assignmentNotification.
void AudioSourceComponent::clearKnobAssignment()
{
    badgeColour = juce::Colour (noFaderColour);
    item->assignedFader = 0;
    faderAssignmentChanged();
}

void AudioSourceComponent::faderAssignmentChanged()
{
    setKnobAssignmentIcon();
    repaint();
    resized();
}

void AudioSourceComponent::setKnobAssignmentIcon()
{
    // Built anew each time, because a badge already recoloured no longer holds the colour that
    // replaceColour looks for.
    assignmentBadge = badgeFor (item->assignedFader);
    assignmentBadge->replaceColour (badgeOriginalColour, badgeColour);
}

void AudioSourceComponent::updateDisplayName (const juce::String& internalName)
{
    if (internalName == item->name && sourceNameList != nullptr)
        nameLabel.setText (sourceNameList->getDisplayName (item->name), juce::dontSendNotification);
}

void AudioSourceComponent::updateTooltip()
{
    // The internal name is shown as a tooltip only while the label hides it behind a different
    // display name.
    setTooltip (nameLabel.getText() != item->name ? item->name : juce::String());
}

void AudioSourceComponent::renamed()
{
    // The label already holds the typed text, so the name before the edit has to come from the
    // list.
    const auto shown = sourceNameList != nullptr ? sourceNameList->getDisplayName (item->name) : item->name;
    const auto text = nameLabel.getText();
    // A blank name would leave the row without a visible name.
    if (text.trim().isEmpty())
    {
        nameLabel.setText (shown, juce::dontSendNotification);
        return;
    }
    // An unchanged name skips the list and its file write, but displayNameListener below is told
    // either way.
    if (text != shown && sourceNameList != nullptr)
        sourceNameList->setDisplayName (item->name, text);
    if (displayNameListener != nullptr)
        displayNameListener->sourceDisplayNameChanged (item->name, AudioSourceNameChangeDestination::MixerPages);
    updateTooltip();
}

// With "Game" in both the label and the editor, renamed() runs from here; with "Game 2" typed it
// is left to onTextChange, so it runs once per edit.
void AudioSourceComponent::EditorCloseWatch::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    // Runs before the label takes the editor's text: a changed text comes through onTextChange.
    if (editor.getText() == row.nameLabel.getText())
        row.renamed();
}

//==============================================================================
juce::PopupMenu AudioSourceComponent::buildContextMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (look);
    // Reset is offered only while there is a different display name to undo.
    if (nameLabel.getText() != item->name)
        menu.addItem (resetNameItem, TRANS ("Reset Source Name"));
    return menu;
}

// Static, so that it can be called after the row has gone; the pointer is then null and nothing
// happens.
void AudioSourceComponent::contextMenuResult (int result, juce::Component::SafePointer<AudioSourceComponent> row)
{
    if (result != resetNameItem || row == nullptr)
        return;
    const auto& name = row->item->name;
    row->nameLabel.setText (name, juce::dontSendNotification);
    if (row->sourceNameList != nullptr)
        row->sourceNameList->setDisplayName (name, name);
    if (row->displayNameListener != nullptr)
        row->displayNameListener->sourceDisplayNameChanged (name, AudioSourceNameChangeDestination::MixerPages);
    row->updateTooltip();
    row->repaint();
}

//==============================================================================
void AudioSourceComponent::paint (juce::Graphics& g)
{
    g.fillAll (rowFill);
    if (hovered)
    {
        g.setColour (hoverFill);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    }
    if (assignmentBadge != nullptr)
    {
        // At a height of 30, s is 10.5, which gives a badge 21 wide at 5.75 from the left and top.
        const float s = (float) getHeight() / 3.0f + 0.5f;
        assignmentBadge->drawWithin (g, { s / 2.0f + 0.5f, s / 2.0f + 0.5f, 2.0f * s, 2.0f * s }, juce::RectanglePlacement::stretchToFit, 1.0f);
    }
}

void AudioSourceComponent::resized()
{
    const int h = getHeight();
    // The square of side h on the left is kept for the badge.
    nameLabel.setBounds (h, 0, getWidth() - h, h);
    // The text follows the row height, 27 for a row of 30, and replaces the 16 set in the
    // constructor.
    nameLabel.setFont (nameLabel.getFont().withHeight (0.9f * (float) h));
}

void AudioSourceComponent::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void AudioSourceComponent::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void AudioSourceComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;
    // The row itself is the drag source. The null image makes JUCE draw a snapshot of it, and
    // without a drag container above the row nothing starts.
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        container->startDragging ("moose", this, juce::ScaledImage (juce::Image(), 1.0), false, nullptr, nullptr);
}

void AudioSourceComponent::mouseUp (const juce::MouseEvent& e)
{
    // In mouseUp the modifiers still include the button being released.
    if (! e.mods.isRightButtonDown())
        return;
    buildContextMenu().showMenuAsync (juce::PopupMenu::Options(),
                                      [row = juce::Component::SafePointer<AudioSourceComponent> (this)] (int result) {
                                          contextMenuResult (result, row);
                                      });
}

void AudioSourceComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        nameLabel.showEditor();
}
