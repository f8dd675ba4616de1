#pragma once
// The Mix Screen page's scrolling area of the strips not locked to a hardware knob, followed by the
// add-source button: strips side by side, reordered by dragging with a gap opening where the
// dragged strip would land, a glow behind them, and applications dropped here sent back to the
// system's default output. It reads and reorders the page's strip sequence. Message thread.
#include "AddMixerComponent.h"
#include "MixScreenMixerKnobAppUI.h"
#include "MixerKnobAppUIBase.h"
#include "common/IAppDeviceAssignments.h"

#include <JuceHeader.h>

#include <memory>
#include <vector>

class MixScreenUnlockedMixerUIs : public juce::Component, public juce::DragAndDropTarget, public juce::DragAndDropContainer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void mixerDraggedFromLocked() {}
        virtual void unlockedMixersReordered() {}
        virtual bool shouldShowAddMixerComponent() { return true; }
        virtual void mixScreenAppUnassigned (const juce::String&) {}
    };

    using Strips = std::vector<std::shared_ptr<MixerKnobAppUIBase>>;

    /** strips: the page's sequence, which outlives the area. defaultOutput: the name of the system's
        default output device, asked when an application is dropped here. */
    MixScreenUnlockedMixerUIs (Strips* strips, std::shared_ptr<AddMixerComponent> addSourceButton, Listener* listener,
                               std::shared_ptr<IAppDeviceAssignments> appAssignments = nullptr,
                               std::function<juce::String()> defaultOutput = nullptr);

    void setLayout (int stripWidth, int verticalMargin, int stripGap);
    bool isStripDragActive() const noexcept { return stripDragActive; }

    /** A strip that counts for the area: a Mix Screen strip not locked. */
    static MixScreenMixerKnobAppUI* unlockedStrip (const std::shared_ptr<MixerKnobAppUIBase>& strip);

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    /** Where the dragged strip goes back: before the first unlocked strip matching, else at the end. */
    void insertDragged (std::function<bool (MixScreenMixerKnobAppUI&)> before);
    void endStripDrag();

    Strips* strips;
    std::shared_ptr<AddMixerComponent> addSourceButton;
    Listener* listener;
    std::shared_ptr<IAppDeviceAssignments> appAssignments;
    std::function<juce::String()> defaultOutput;
    int stripWidth = 1, verticalMargin = 1, stripGap = 1;
    bool stripDragActive = false;
    int dragX = 0;
    std::shared_ptr<MixerKnobAppUIBase> draggedStrip;
    int draggedStripCentre = 0;

    JUCE_DECLARE_NON_COPYABLE (MixScreenUnlockedMixerUIs)
};
