#pragma once
// The scrolling content of a Mic, Studio or Headset mixer page: the page's knob strips side by side
// in page order, then the add-source button, over a background with a glow behind each group of
// strips. Dragging a strip by its grip opens an empty slot that follows the mouse; the drop puts
// the strip there and tells the page. The three page kinds' zones differ by the strip class they
// accept and by a line along their right edge. Message thread.
#include "AddMixerComponent.h"
#include "DeviceMixerKnobUI.h"

#include <JuceHeader.h>

#include <memory>
#include <vector>

class DeviceMixerViewedComponent : public juce::Component, public juce::DragAndDropTarget
{
public:
    /** The page. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void mixersReordered() {}
        virtual bool shouldShowAddMixerComponent() { return true; }
    };

    using Strips = std::vector<std::shared_ptr<DeviceMixerKnobUI>>;

    static constexpr juce::uint32 backgroundColour = 0xff272629;
    static constexpr juce::uint32 edgeColour = 0xff0e0e11;
    static constexpr juce::uint32 stripGlowColour = 0xff23bcba;
    static constexpr juce::uint32 linkGlowColour = 0xffffca14;

    /** strips: the page's own vector, which outlives the zone and is reordered in place. */
    DeviceMixerViewedComponent (Strips* strips, std::shared_ptr<AddMixerComponent> addButton, Listener* listener, bool rightEdgeLine);
    ~DeviceMixerViewedComponent() override;

    /** The page's layout: strip width, the band above and below the strips, the space around each. */
    void setStripMetrics (int width, int margin, int gap) noexcept;
    int getStripWidth() const noexcept { return stripWidth; }
    int getStripMargin() const noexcept { return stripMargin; }
    int getStripGap() const noexcept { return stripGap; }

    bool isDragInProgress() const noexcept { return dragInProgress; }
    /** Ends a drag without putting its strip back and hands the strip over (null without a drag):
        the page's rebuild and teardown replace or release every strip anyway. */
    std::shared_ptr<DeviceMixerKnobUI> abandonDrag();

    /** Whether the component is a knob strip of this zone's page kind. */
    virtual bool isStripOfThisPage (juce::Component* c) const = 0;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    /** Puts the dragged strip before the first strip whose centre is at or right of x. */
    void reinsertDraggedStrip (int x);

    Strips* strips;
    std::shared_ptr<AddMixerComponent> addButton;
    Listener* listener;
    const bool rightEdgeLine;
    int stripWidth = 0;
    int stripMargin = 0;
    int stripGap = 0;
    bool dragInProgress = false;
    int dragX = 0;
    std::shared_ptr<DeviceMixerKnobUI> draggedStrip;
    int dragStartCentreX = 0;

    JUCE_DECLARE_NON_COPYABLE (DeviceMixerViewedComponent)
};
