#pragma once

#include <JuceHeader.h>
#include "common/HardwareType.h"
#include "common/SerialWorker.h"
#include "shell/BetaOptInWarningDialog.h"
#include "shell/DefaultDeviceUpkeep.h"
#include "shell/MixingStateInterfaces.h"
#include "shell/SettingsToggleComponentGroup.h"

#include <memory>

class AppUpdateCoordinator;
class CustomLookAndFeel;

namespace olvex { class ScheduledCall; }

/** The content of the application settings page: start-up, beta channels, diagnostics consent
    with the support id, the terms of service, the mixing suite and its options, the update check,
    the version and the hotkey editor. Built once; afterwards only what rows show and which are
    visible changes (on every showing and on beta-choice broadcasts). Message thread. */
class SystemSettingsViewedComponent : public juce::Component,
                                      public SettingsToggleComponentGroup::Listener,
                                      public juce::Button::Listener,
                                      public BetaOptInWarningDialog::Listener,
                                      public IHideMicMixingListener,
                                      public juce::ChangeListener
{
public:
    /** Makes the hotkey editor. The hotkeys layer gives its own editor (with its category order);
        the default is the framework's editor without its "reset to defaults" button. */
    class KeyMappingEditorFactory
    {
    public:
        virtual ~KeyMappingEditorFactory() = default;
        virtual std::unique_ptr<juce::KeyMappingEditorComponent> createKeyMappingEditor (juce::KeyPressMappingSet& mappings);
    };
    static KeyMappingEditorFactory& defaultKeyMappingEditorFactory();

    /** Also builds the beta warning, with this page as its listener, and registers with the
        open-beta broadcaster. */
    explicit SystemSettingsViewedComponent (CustomLookAndFeel* lookAndFeel);
    ~SystemSettingsViewedComponent() override;

    // Collaborators, handed over before initializeComponents (the mixer interfaces may be null:
    // then no mixing device is present and nothing mixes).
    void setDefaultDeviceResetThreadManager (std::shared_ptr<IDefaultDeviceResetThreadManager> manager);
    void setMixerInterfaces (IMixerClockSourceControl* clockSource, IMicAndStudioMixerStateControl* mixerState);
    /** The live update coordinator; "Check for Updates" is offered only through it. */
    void setAppUpdateCoordinator (std::shared_ptr<AppUpdateCoordinator> coordinator);
    std::shared_ptr<AppUpdateCoordinator> getAppUpdateCoordinator() const noexcept { return appUpdateCoordinator; }
    void setAutoDeviceSetterInterrupt (IAutoDeviceSetterInterrupt* interrupt);

    /** Builds the rows, links, labels and the hotkey editor over the command manager's keys. */
    void initializeComponents (std::shared_ptr<juce::ApplicationCommandManager> commandManager,
                               KeyMappingEditorFactory& editors = defaultKeyMappingEditorFactory());

    /** Shows the stored settings again; the container calls it each time it becomes visible. */
    void refreshOnShow();

    void paint (juce::Graphics&) override;
    void resized() override;

    void sliderToggled (bool isOn, SystemToggles id, juce::Slider* slider) override;
    void settingsButtonClicked (SystemSettingsButtonType type) override;
    void buttonClicked (juce::Button* button) override;
    void betaOptInReturn (BetaOptInWarningDialog::betaOptInDialogReturns answer) override;
    void hideMicMixing() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void refreshAppVersionLabel();
    void updateClosedBetaToggleVisibility();

    /** Lays the page out again through the scrolling frame, so the frame follows its height. */
    void relayout();

    /** The lower edge of the hotkey editor: the page's natural height. */
    int getContentBottom() const;

    // What tests and the frame read.
    SettingsToggleComponentGroup* getStartupGroup() const noexcept { return startupGroup.get(); }
    SettingsToggleComponentGroup* getBetaGroup() const noexcept { return betaGroup.get(); }
    SettingsToggleComponentGroup* getDiagnosticsGroup() const noexcept { return diagnosticsGroup.get(); }
    SettingsToggleComponentGroup* getTermsGroup() const noexcept { return termsGroup.get(); }
    SettingsToggleComponentGroup* getMixingSuiteGroup() const noexcept { return mixingSuiteGroup.get(); }
    SettingsToggleComponentGroup* getMixingSuiteSettingsGroup() const noexcept { return mixingSuiteSettingsGroup.get(); }
    juce::HyperlinkButton* getSupportIdButton() const noexcept { return supportIdButton; }
    juce::TextButton& getCheckForUpdatesButton() noexcept { return checkForUpdatesButton; }
    juce::Label& getAppVersionLabel() noexcept { return appVersionLabel; }
    juce::Label& getHotkeyLabel() noexcept { return hotkeyLabel; }
    juce::Label& getHotkeyAccessibilityNote() noexcept { return hotkeyAccessibilityNote; }
    juce::KeyMappingEditorComponent* getKeyMappingEditor() const noexcept { return keyMappingEditor.get(); }
    BetaOptInWarningDialog& getBetaOptInDialog() const noexcept { return *betaOptInDialog; }

    /** True while the automatic default-device upkeep is being stopped off the message thread. */
    bool isStoppingDefaultDeviceUpkeep() const noexcept { return upkeepStopsInFlight > 0; }

    static constexpr int supportIdRestoreMs = 1500;
    static constexpr int upkeepStopTimeoutMs = 2000;

private:
    struct StoredState;
    StoredState readStoredState() const;
    void showStoredState (const StoredState& state);
    void showMixingState();

    void setLoginItem (bool isOn);
    void openBetaOptInWarning();
    void consentToDiagnostics();
    void copySupportId();
    void setAutomaticDefaultDeviceReset (bool isOn);
    void startDefaultDeviceUpkeep();
    void defaultDeviceUpkeepStopped();

    HardwareType clockSourceType() const;
    bool mixingDevicePresent() const;
    bool offersUpdateCheck() const;
    void showLoginItemFailure (bool wanted);

    CustomLookAndFeel* lookAndFeel;
    std::unique_ptr<SettingsToggleComponentGroup> startupGroup, betaGroup, diagnosticsGroup, termsGroup, mixingSuiteGroup,
        mixingSuiteSettingsGroup;
    std::shared_ptr<BetaOptInWarningDialog> betaOptInDialog;
    juce::TextButton checkForUpdatesButton;
    juce::HyperlinkButton* supportIdButton = nullptr;
    std::shared_ptr<AppUpdateCoordinator> appUpdateCoordinator;
    std::shared_ptr<IDefaultDeviceResetThreadManager> defaultDeviceResetThreadManager;
    IMixerClockSourceControl* mixerClockSourceControl = nullptr;
    IMicAndStudioMixerStateControl* mixerStateControl = nullptr;
    IAutoDeviceSetterInterrupt* autoDeviceSetterInterrupt = nullptr;
    juce::Label appVersionLabel { "appVersionLabel" };
    juce::Label hotkeyLabel { "hotkeyLabel" };
    juce::Label hotkeyAccessibilityNote { "hotkeyAccessibilityNote" };
    // In this order: the editor listens to the manager's key mappings, so it must go first.
    std::shared_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<juce::KeyMappingEditorComponent> keyMappingEditor;

    // Stopping the upkeep threads can take 5 x 2000 ms: it runs here, in order with any start
    // that the user asks for meanwhile (which waits for the stop's result).
    olvex::SerialWorker upkeepWorker { "default-device upkeep" };
    int upkeepStopsInFlight = 0;
    bool startUpkeepWhenStopped = false;

    std::unique_ptr<olvex::ScheduledCall> supportIdRestore;
    bool supportIdRestorePending = false;

    struct EditorGrowthWatcher;
    std::unique_ptr<EditorGrowthWatcher> editorGrowthWatcher;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SystemSettingsViewedComponent)
    JUCE_DECLARE_NON_COPYABLE (SystemSettingsViewedComponent)
};
