#pragma once
// One row of the application list: the application's display name (renamed by double-click) and
// the channel it is assigned to, as a pill; dragged onto a knob, or assigned from its menu.
#include "MixScreenAppListInterfaces.h"
#include "common/ClockTimer.h"
#include "mixer/SourceNameList.h"
#include "systemaudio/SystemAudioControl.h"

#include <JuceHeader.h>

#include <functional>
#include <memory>

class CustomLookAndFeel;

class MixScreenAppAssignmentListItem : public juce::Component,
                                       public juce::SettableTooltipClient,
                                       public IMixScreenAppListDragDropItem,
                                       private juce::Label::Listener,
                                       private olvex::ClockTimer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void appAssignedFromAppListItem (juce::String application, olvexMixerKnobTypes type, juce::String text) {}
    };

    MixScreenAppAssignmentListItem (CustomLookAndFeel* look, const juce::String& application, std::shared_ptr<SourceNameList> sourceNames,
                                    juce::DragAndDropContainer* dragContainer, IMixScreenColourProvider* colours,
                                    std::shared_ptr<SystemAudioControl> systemAudio, IVisibleMixerKnobListProvider* knobs,
                                    Listener* listener, olvexMixerKnobTypes type, bool secondComputer);
    ~MixScreenAppAssignmentListItem() override;

    juce::String getItemName() override { return applicationName; }
    bool isThisItemASecondPCApp() override { return secondComputer; }

    void setKnobAssignmentLabelText();
    void setTheTooltip();
    void updateDisplayName();
    static juce::String getKnobAssignmentString (olvexMixerKnobTypes type);
    /** The channel label of a knob type with a fixed one; empty for the others. */
    static juce::String fixedKnobLabel (olvexMixerKnobTypes type);

    /** Shows a knob type: its label and the name's tint. */
    void setKnobType (olvexMixerKnobTypes type);
    olvexMixerKnobTypes getKnobType() const noexcept { return knobType; }
    /** Tints the name in the colour of the row's knob type. */
    void tintName();

    /** The right-click menu, and what a result does; the handler drops results of a row gone. */
    juce::PopupMenu buildMenu();
    std::function<void (int)> menuResultHandler();
    void menuResult (int result);

    juce::Label& getNameLabel() noexcept { return nameLabel; }
    juce::Label& getKnobLabel() noexcept { return knobLabel; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int resetMenuId = 230479;
    static constexpr const char* dragDescription = "mixScreenAppListItem";
    static constexpr int refreshIntervalMs = 1000;

private:
    void labelTextChanged (juce::Label*) override;
    void timerCallback() override;
    juce::String displayName() const;
    juce::Colour knobColour (olvexMixerKnobTypes type) const;

    CustomLookAndFeel* look;
    const juce::String applicationName;
    olvexMixerKnobTypes knobType;
    juce::Label nameLabel { "name" };
    juce::Label knobLabel { "knob" };
    std::shared_ptr<SourceNameList> sourceNames;
    juce::DragAndDropContainer* dragContainer;
    IMixScreenColourProvider* colourProvider;
    std::shared_ptr<SystemAudioControl> systemAudio;
    IVisibleMixerKnobListProvider* knobListProvider;
    Listener* rowListener;
    bool hovered = false;
    const bool secondComputer;

    JUCE_DECLARE_NON_COPYABLE (MixScreenAppAssignmentListItem)
};
