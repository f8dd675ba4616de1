#pragma once
// The grid of the routing table: one column per mixer input the page has a knob for, one row per
// mixer output, the personal, audience and chat mixes in a left block and the three recording
// tracks in a right block, each block under its own strip of headings. A cut cell keeps that
// input out of that output. Message thread.
#include "IRoutingTable.h"
#include "MixScreenRoutingTableRowComponent.h"
#include "mixer/MixerData.h"

#include <JuceHeader.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class MixScreenRoutingTable : public juce::Component,
                              public IRoutingTable,
                              public MixScreenRoutingTableRowComponent::Listener,
                              public MixerData::NameChangeListener
{
public:
    /** The mixer page: a cell the user toggled (true: cut). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void routingTableItemClicked (olvexMixerKnobTypes const& input, mixerRecordingDevice output, bool cut) {}
    };

    /** Takes the model's one name-change slot. */
    MixScreenRoutingTable (CustomLookAndFeel* look, Listener* listener, std::shared_ptr<MixerData> model, HardwareType hardwareType);
    ~MixScreenRoutingTable() override;

    void reorderColumns (const std::vector<olvexMixerKnobTypes>& order) override;
    void addColumn (const olvexMixerKnobTypes& kind) override;
    void removeColumn (const olvexMixerKnobTypes& kind) override;
    void setState (const olvexMixerKnobTypes&, const mixerRecordingDevice&, bool) override {}
    void resetRoutingTable() override;
    bool canUnmuteThisItem (const mixerRecordingDevice& output, const olvexMixerKnobTypes& kind) override;

    void routingTableItemClicked (olvexMixerKnobTypes const& input, mixerRecordingDevice output, bool cut) override;
    void mixerNamesChanged() override { refreshColumnNames(); }

    void refreshColumnNames();
    juce::String getLabelForKnobType (olvexMixerKnobTypes kind) const;

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    /** The sizes every layout and paint derive from the table's size and column count. */
    struct Metrics
    {
        float s;
        int c, u, y0, top, rowWidth, rightBlock;
        static Metrics of (int width, int height, int columnCount);
    };

    using Column = std::pair<olvexMixerKnobTypes, std::shared_ptr<juce::Label>>;
    const std::vector<Column>& getColumns() const noexcept { return columns; }
    MixScreenRoutingTableRowComponent& getRow (mixerRecordingDevice output) { return *rows[(size_t) output - 1]; }

private:
    juce::String headingFor (olvexMixerKnobTypes kind) const;
    juce::Font headingFont (int u) const;

    std::shared_ptr<MixerData> mixerData;
    std::vector<Column> columns;
    std::array<std::unique_ptr<MixScreenRoutingTableRowComponent>, MixerData::numRoutingRows> rows;
    Listener* listener;
    HardwareType hardwareType;
    CustomLookAndFeel* look;

    JUCE_DECLARE_NON_COPYABLE (MixScreenRoutingTable)
};
