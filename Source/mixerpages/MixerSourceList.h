#pragma once
// The rows of one Mix fader's sources, in the fader record's order: reordered by dragging a row
// onto the upper or lower half of another, kept numbered 1 ... n in the record, and shown on the
// device screen's source pane (connected rows only). Message thread.
#include "MixerSourceListItem.h"

#include <JuceHeader.h>

#include <memory>
#include <utility>
#include <vector>

class ITitleSourceColourPaneChangeListener;

class MixerSourceList : public juce::Component, public MixerSourceListItem::Listener, public juce::DragAndDropTarget
{
public:
    /** The Mix strip. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void removeThisSource (const juce::String& name, bool notify) = 0;
        virtual void audioSourceDisplayNameChanged (const juce::String& name) = 0;
        virtual void sourceListOrderChanged() = 0;
    };

    using Sources = std::vector<std::shared_ptr<sourceData>>;
    using Items = std::vector<std::shared_ptr<MixerSourceListItem>>;

    /** One row per source, in the order of their places; the places are made 1 ... n first. */
    MixerSourceList (Sources* sources, Listener* listener, juce::DragAndDropContainer* dragContainer,
                     ITitleSourceColourPaneChangeListener* titlePane, std::shared_ptr<SourceNameList> sourceNameList);
    ~MixerSourceList() override;

    /** Appends the row of a source the strip added, and tells the pane. */
    MixerSourceListItem& appendItem (std::shared_ptr<sourceData> source, bool connected);

    void removeThisSource (MixerSourceListItem* item, bool notify) override;
    void sourceNameChange (const juce::String& internalName) override;

    /** Takes away the row of that name, when there is one, without announcing it unassigned: the
        fader that took the source announces it. */
    virtual bool removeSourceIfAssigned (const juce::String& name, int faderIndex);

    std::vector<std::pair<juce::String, AudioSourceType>> getListOfSourcesAndTypes() const;
    const Items& getItems() const noexcept { return items; }
    MixerSourceListItem* findItem (const juce::String& name) const;

    /** Marks the rows present or not and moves the absent ones, in their order, behind the rest. */
    void setConnectivity (const std::vector<juce::String>& presentNames, bool listeningDevicePresent);

    /** Gives the pane the connected rows' names in row order. */
    void tellPane();

    /** Row height for the list's width. */
    float rowHeight() const noexcept { return (float) getWidth() / 6.87f; }

    /** Sorts the sources by place (stable) and numbers them 1 ... n. */
    static void renumber (Sources& sources);

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::shared_ptr<MixerSourceListItem> makeItem (std::shared_ptr<sourceData> source);

    Items items;
    Sources* sources;
    Listener* listener;
    juce::DragAndDropContainer* dragContainer;
    ITitleSourceColourPaneChangeListener* titlePane;
    std::shared_ptr<SourceNameList> sourceNameList;

    JUCE_DECLARE_NON_COPYABLE (MixerSourceList)
};
