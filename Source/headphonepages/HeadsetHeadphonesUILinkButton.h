#pragma once

#include <JuceHeader.h>

/** The small framed toggle between the two headphone EQ plots that links or unlinks the EQ of
    the two ears. A click flips it and tells the editor the new state; the editor sets the state
    itself, without a report, when it loads or forces the link. Message thread. */
class HeadsetHeadphonesUILinkButton : public juce::Component, private juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** True: the ears are now linked. */
        virtual void linkButtonClicked (bool linked) = 0;
    };

    /** The listener (the editor) is not owned. */
    HeadsetHeadphonesUILinkButton (Listener* listener, juce::LookAndFeel* lookAndFeel);
    ~HeadsetHeadphonesUILinkButton() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The editor's own setting of the state: no report follows. */
    void setLinked (bool linked) { linkToggle.setToggleState (linked, juce::dontSendNotification); }
    bool isLinked() const { return linkToggle.getToggleState(); }

    juce::DrawableButton& getToggle() { return linkToggle; }

private:
    void buttonClicked (juce::Button*) override;

    juce::DrawableButton linkToggle { "MixerLink", juce::DrawableButton::ImageFitted };
    Listener* listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetHeadphonesUILinkButton)
};
