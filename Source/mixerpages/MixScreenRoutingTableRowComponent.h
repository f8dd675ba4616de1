#pragma once
// One output's row of the routing table: its name, then one toggle cell per mixer input saying
// whether that input is heard in this output (on: cut). The chat row also copies the chat mix to
// an output device of the user's choice. Message thread.
#include "common/HardwareType.h"
#include "mixer/MixerRecords.h"
#include "systemaudio/IAudioRouter.h"
#include "systemaudio/SystemAudioControl.h"

#include <JuceHeader.h>

#include <memory>
#include <utility>
#include <vector>

class CustomLookAndFeel;

class MixScreenRoutingTableRowComponent : public juce::Component, public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** muted: the input is not heard in this output. */
        virtual void routingTableItemClicked (olvexMixerKnobTypes const& input, mixerRecordingDevice output, bool muted) = 0;
    };

    MixScreenRoutingTableRowComponent (CustomLookAndFeel* look, mixerRecordingDevice output, Listener* listener,
                                       std::shared_ptr<routingTableRowData> rowData, HardwareType hardwareType);
    ~MixScreenRoutingTableRowComponent() override;

    void addColumn (olvexMixerKnobTypes const& kind);
    void removeColumn (olvexMixerKnobTypes const& kind);
    void reorderColumns (const std::vector<olvexMixerKnobTypes>& order);
    void updateFromData (bool);
    void setNewHWType (HardwareType type);
    std::vector<juce::String> getNonMixScreenOutputDeviceNames();

    void buttonClicked (juce::Button*) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The width the row's cells and font are scaled for; the table gives its rows the width of
        their cells only (0: the row's own width), so the two blocks of rows sit side by side. */
    void setLayoutWidth (int width);
    /** What a row scaled for layoutWidth covers with n cells: its name cell and its cells. */
    static int usedWidth (int layoutWidth, int n);

    /** The copy menu, and what a result does; the handler acts on the names the menu showed and
        drops results of a row gone. */
    juce::PopupMenu buildOptionsMenu (const std::vector<juce::String>& outputs);
    std::function<void (int)> optionsResultHandler (std::vector<juce::String> outputs);
    void optionsMenuResult (int result, const std::vector<juce::String>& outputs);

    /** The route flag of a column kind; null for kinds without one. */
    static bool routingTableRowData::*flagFor (olvexMixerKnobTypes kind);
    static juce::String rowName (mixerRecordingDevice output);

    using Column = std::pair<olvexMixerKnobTypes, std::shared_ptr<juce::DrawableButton>>;
    std::vector<Column> columns; // the routing table reads and resets the cells
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    juce::DrawableButton* getOptionsButton() noexcept { return optionsButton.get(); }

private:
    friend struct RoutingTableRowTestAccess;
    void applyChatCopyTarget();
    void dataChanged();

    juce::Label nameLabel { "rownameLabel" };
    const mixerRecordingDevice output;
    Listener* listener;
    juce::Rectangle<int> labelBounds;
    int layoutWidth = 0;
    std::shared_ptr<routingTableRowData> rowData;
    std::unique_ptr<IAudioRouter> router;
    std::unique_ptr<juce::DrawableButton> optionsButton;
    std::unique_ptr<SystemAudioControl> audioControl;
    HardwareType hardwareType;
    CustomLookAndFeel* look;

    JUCE_DECLARE_NON_COPYABLE (MixScreenRoutingTableRowComponent)
};
