#pragma once
// The tile of a mixer page that adds a knob strip: a plus button opening the input kinds, those
// already on the page disabled.
#include "common/HardwareType.h"
#include "mixer/MixerTypes.h"

#include <JuceHeader.h>

#include <map>

class CustomLookAndFeel;

class AddMixerComponent : public juce::Component, public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void addMixScreenFader (olvexMixerKnobTypes, juce::String) {}
        virtual std::map<olvexMixerKnobTypes, bool> getMixerStatus() { return {}; }
    };

    AddMixerComponent (CustomLookAndFeel* look, HardwareType type);
    ~AddMixerComponent() override;

    void setListener (Listener* toTell) { listener = toTell; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** The pop-up for a status of the page. */
    juce::PopupMenu buildMenu (const std::map<olvexMixerKnobTypes, bool>& status);
    /** What choosing an entry does; 0 (dismissed) does nothing. */
    void entryChosen (int result);

    juce::DrawableButton& getAddButton() noexcept { return addButton; }
    /** The mixing device whose inputs the pop-up offers (the hand-over to another mixer). */
    void setHardwareType (HardwareType type) noexcept { hardwareType = type; }
    HardwareType getHardwareType() const noexcept { return hardwareType; }

private:
    juce::DrawableButton addButton { "addMixerButton", juce::DrawableButton::ImageOnButtonBackground };
    Listener* listener = nullptr;
    HardwareType hardwareType;

    JUCE_DECLARE_NON_COPYABLE (AddMixerComponent)
};

/** The tabs of a mixer's assignments-and-routing panel, telling the panel of each switch. */
class AssignmentAndRoutingTabComponent : public juce::TabbedComponent
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void tabChanged (int) {}
    };

    explicit AssignmentAndRoutingTabComponent (Listener* listener);
    void currentTabChanged (int newIndex, const juce::String& name) override;

private:
    Listener* const listener;
};
