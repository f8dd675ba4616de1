#pragma once
// One draggable row of the source panel: the source's display name, renamed by a double click,
// and a round badge with the number and colour of the fader the source is on. Message thread.
#include "mixer/AudioSourceListBase.h"
#include "mixer/MixerSourceInterfaces.h"
#include "mixer/SourceNameList.h"

#include <JuceHeader.h>

#include <memory>

class CustomLookAndFeel;

class AudioSourceComponent : public juce::Component, public AudioSourceListItem::Listener, public juce::SettableTooltipClient
{
public:
    AudioSourceComponent (std::shared_ptr<AudioSourceListItem> item, CustomLookAndFeel* look,
                          IAudioSourceAssignmentNotification* assignmentNotification, std::shared_ptr<SourceNameList> sourceNameList,
                          IAudioSourceDisplayNameChangeListener* displayNameListener);
    ~AudioSourceComponent() override;

    /** The source goes onto fader index (from 0), or comes off with -1; the page is told either way. */
    void setKnobAssignment (int faderIndex, const juce::Colour& colour);
    /** Shows the stored display name again when the name is this row's. */
    void updateDisplayName (const juce::String& internalName);
    /** Puts the badge colour back to none and the item on no fader, without telling the page. */
    void clearKnobAssignment();

    void faderAssignmentChanged() override;
    void updateTooltip();
    void setKnobAssignmentIcon();

    const std::shared_ptr<AudioSourceListItem>& getItem() const noexcept { return item; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }

    /** The context menu and what a choice does; a choice after the row went does nothing. */
    juce::PopupMenu buildContextMenu() const;
    static void contextMenuResult (int result, juce::Component::SafePointer<AudioSourceComponent> row);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    static constexpr juce::uint32 noFaderColour = 0xff7b797f;
    static constexpr int resetNameItem = 2;

private:
    friend struct AudioSourceComponentTestAccess;
    void renamed();

    /** Hears the name editor close: closed on the text the row already shows, the label reports
        no change, yet the rename is told all the same. */
    struct EditorCloseWatch final : juce::Label::Listener
    {
        explicit EditorCloseWatch (AudioSourceComponent& r) : row (r) {}
        void labelTextChanged (juce::Label*) override {}
        void editorHidden (juce::Label*, juce::TextEditor& editor) override;
        AudioSourceComponent& row;
    };

    bool hovered = false;
    juce::Label nameLabel;
    EditorCloseWatch editorCloseWatch { *this };
    std::unique_ptr<juce::Drawable> assignmentBadge;
    std::shared_ptr<AudioSourceListItem> item;
    const juce::Colour badgeOriginalColour { noFaderColour };
    juce::Colour badgeColour { noFaderColour };
    IAudioSourceAssignmentNotification* assignmentNotification;
    std::shared_ptr<SourceNameList> sourceNameList;
    IAudioSourceDisplayNameChangeListener* displayNameListener;
    CustomLookAndFeel* look;

    JUCE_DECLARE_NON_COPYABLE (AudioSourceComponent)
};
