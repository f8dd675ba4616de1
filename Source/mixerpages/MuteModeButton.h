#pragma once
// The two-part mute control of a knob strip: a label naming the mute mode, whose click toggles the
// mute, and an arrow opening the menu of modes. It keeps only what it shows; every user change goes
// to its listener (the strip), which stores it and sets the button back. Message thread.
#include "MixerKnobAppUIBase.h"
#include "mixer/MixerTypes.h"

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <optional>

class CustomLookAndFeel;

/** The mode of the other mute control of the same strip. */
class IOtherMuteButtonStateProvider
{
public:
    virtual ~IOtherMuteButtonStateProvider() = default;
    virtual MuteModes getMuteButtonMode() = 0;
};

/** Whether the routing table keeps the strip's input out of a mix. */
class IRoutingTableStateChecker
{
public:
    virtual ~IRoutingTableStateChecker() = default;
    virtual bool isThisItemBlockedInTheRoutingTable (const mixerRecordingDevice& output) = 0;
};

class MuteModeButton : public juce::Component, public juce::Button::Listener, public IOtherMuteButtonStateProvider
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void muteModeChanged (MuteModes mode, MuteButtonType type) = 0;
        virtual void muteStateChanged (bool muted, MuteButtonType type) = 0;
    };

    MuteModeButton (CustomLookAndFeel* look, Listener* listener, MuteButtonType type, IRoutingTableStateChecker* checker);
    ~MuteModeButton() override;

    /** Builds the mode menu (asked anew each time) and opens it. */
    void showMenu();
    /** The menu of modes as it would open now. */
    juce::PopupMenu buildMenu();
    /** Acts on a menu result while this button exists. */
    std::function<void (int)> menuResultHandler();
    void menuResult (int result);

    void updateLabelText();
    MuteModes getMuteButtonMode() override { return currentMode; }

    /** The owner's setters: none tells the listener. */
    void setMuteMode (MuteModes mode);
    void setMuted (bool muted);
    bool isMuted() const noexcept { return muted; }
    void setPartnerButton (IOtherMuteButtonStateProvider* other) noexcept { partner = other; }

    /** The label's text for a mode and button type; empty for mode 47, none for unknown modes. */
    static std::optional<juce::String> labelTextFor (MuteModes mode, MuteButtonType type);

    juce::Label& getModeLabel() noexcept { return modeLabel; }
    juce::DrawableButton& getMenuButton() noexcept { return menuButton; }
    juce::Rectangle<int> getLabelArea() const noexcept { return labelArea; }
    juce::Rectangle<int> getArrowArea() const noexcept { return arrowArea; }

    void buttonClicked (juce::Button*) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void showMutedLook();

    juce::DrawableButton menuButton { "mutemenubutton", juce::DrawableButton::ImageFitted };
    juce::Label modeLabel;
    bool muted = false;
    MuteModes currentMode = MuteModes::MuteToAll;
    Listener* listener;
    juce::Rectangle<int> labelArea, arrowArea;
    const MuteButtonType buttonType;
    IRoutingTableStateChecker* routingTableChecker;
    IOtherMuteButtonStateProvider* partner = nullptr;
    CustomLookAndFeel* look;

    JUCE_DECLARE_NON_COPYABLE (MuteModeButton)
};
