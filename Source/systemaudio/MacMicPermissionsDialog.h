#pragma once

#include <JuceHeader.h>

class CustomLookAndFeel;

/** Tells the user that the application needs microphone access and offers the system's
    microphone privacy settings. The window it is launched in owns it. Message thread. */
class MacMicPermissionsDialog final : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr const char* title = "Microphone Access Required";

    /** Launches the dialog, half as high as wide, a quarter of the parent's height, centred on the
        parent; returns at once. */
    static void Show (juce::Component* parent, CustomLookAndFeel* lookAndFeel);

    /** The address of the microphone privacy pane on the running system's version. */
    static juce::String microphoneSettingsAddress();

    explicit MacMicPermissionsDialog (CustomLookAndFeel* lookAndFeel);
    ~MacMicPermissionsDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    friend struct MacMicPermissionsDialogTestAccess;

    juce::Label appText { "appText" };
    juce::TextButton openSettingsButton { "Open Settings" };
    juce::TextButton okButton { "OK" };

    JUCE_DECLARE_NON_COPYABLE (MacMicPermissionsDialog)
};
