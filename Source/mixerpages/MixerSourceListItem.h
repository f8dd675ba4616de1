#pragma once
// One source on a Mix fader: its display name (renamed by a double click), a red marker while the
// source is not present in the system, a drag to another fader or within the list, and a menu to
// remove it or reset its name. Message thread.
#include "mixer/MixerRecords.h"
#include "mixer/SourceNameList.h"

#include <JuceHeader.h>

#include <memory>

class MixerSourceListItem : public juce::Component, public juce::Button::Listener, public juce::SettableTooltipClient
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void removeThisSource (MixerSourceListItem* item, bool notify) = 0;
        virtual void sourceNameChange (const juce::String& internalName) = 0;
    };

    static constexpr int removeSourceItem = 1;
    static constexpr int resetNameItem = 2;
    static constexpr const char* dragDescription = "mixerSourceListItem";

    /** source may be null until the record is known. */
    MixerSourceListItem (std::shared_ptr<sourceData> source, const juce::String& internalName, Listener* listener,
                         juce::DragAndDropContainer* dragContainer, std::shared_ptr<SourceNameList> sourceNameList);
    ~MixerSourceListItem() override;

    const juce::String& getInternalName() const noexcept { return internalName; }
    const juce::String& getDisplayName() const noexcept { return displayName; }
    AudioSourceType getKind() const noexcept { return kind; }
    bool isConnected() const noexcept { return connected; }
    /** Changes the look: marker and text colour. */
    void setConnected (bool isPresent);

    /** The right-click menu, and what a choice does; a choice after the row went does nothing. */
    juce::PopupMenu buildContextMenu() const;
    static void contextMenuResult (int result, juce::Component::SafePointer<MixerSourceListItem> row);

    void buttonClicked (juce::Button*) override {}
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    friend struct MixerSourceListItemTestAccess;
    void editorHidden();
    void updateTooltip();

    juce::String internalName;
    juce::String displayName;
    juce::Label nameLabel;
    juce::DragAndDropContainer* dragContainer;
    Listener* listener;
    bool connected = false;
    AudioSourceType kind {};
    bool isHovered = false;
    std::shared_ptr<sourceData> source;
    std::unique_ptr<juce::Drawable> disconnectedMarker;
    std::shared_ptr<SourceNameList> sourceNameList;

    JUCE_DECLARE_NON_COPYABLE (MixerSourceListItem)
};
