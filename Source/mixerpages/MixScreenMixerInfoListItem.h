#pragma once
// One row of a knob's source list: an application, an input device or a listening device, shown by
// its display name, with a tick box on device rows. Renames and resets go to the shared source-name
// list. Message thread.
#include "MixScreenAppListInterfaces.h"
#include "mixer/SourceNameList.h"

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <optional>

class CustomLookAndFeel;

class MixScreenMixerInfoListItem : public juce::Component,
                                   public juce::Button::Listener,
                                   public juce::SettableTooltipClient,
                                   public IMixScreenAppListDragDropItem
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void mixScreenInfoListItemClicked (const juce::String& internalName) = 0;
        virtual void mixScreenInfoListItemDisplayNameChanged() = 0;
    };

    static constexpr juce::uint32 checkedColour = 0xff23bcba;
    static constexpr juce::uint32 uncheckedColour = 0xff74717a;

    MixScreenMixerInfoListItem (CustomLookAndFeel* look, olvexMixerKnobTypes knobType, const juce::String& internalName,
                                std::shared_ptr<SourceNameList> sourceNames, juce::DragAndDropContainer* dragContainer,
                                Listener* listener, bool secondPCApp);
    ~MixScreenMixerInfoListItem() override;

    /** Knob types whose rows carry a tick box: Mic, listening device and the two hardware inputs. */
    static bool hasTickBoxFor (olvexMixerKnobTypes type);

    juce::String getItemName() override { return internalName; }
    bool isThisItemASecondPCApp() override { return secondPCApp; }
    const juce::String& getInternalName() const noexcept { return internalName; }
    const juce::String& getDisplayName() const noexcept { return displayName; }
    olvexMixerKnobTypes getKnobType() const noexcept { return knobType; }
    bool hasTickBox() const noexcept { return tickBox != nullptr; }

    void setAccentColour (juce::Colour c);
    void setChecked (bool checked);
    bool isChecked() const;

    /** The display name from the source-name list, shown without notification. */
    void refreshDisplayName();
    /** The "Reset Source Name" menu, or none while the names are equal. */
    std::optional<juce::PopupMenu> buildResetMenu();
    /** Acts on a menu result while this row exists. */
    std::function<void (int)> menuResultHandler();
    void menuResult (int result);
    /** What an edit of the label leaves: the rename rule. */
    void renamed (const juce::String& text);

    juce::Label& getNameLabel() noexcept { return nameLabel; }
    juce::ToggleButton* getTickBox() noexcept { return tickBox.get(); }

    void buttonClicked (juce::Button*) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void applyTooltipRule();
    void colourLabelForTick();

    const juce::String internalName;
    juce::String displayName;
    juce::Label nameLabel;
    std::unique_ptr<juce::ToggleButton> tickBox;
    std::shared_ptr<SourceNameList> sourceNames;
    const olvexMixerKnobTypes knobType;
    juce::Colour accentColour { 0xff6cc16d };
    Listener* listener;
    juce::DragAndDropContainer* dragContainer;
    bool hovered = false;
    const bool secondPCApp;
    CustomLookAndFeel* look;

    JUCE_DECLARE_NON_COPYABLE (MixScreenMixerInfoListItem)
};
