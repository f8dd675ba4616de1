#pragma once

#include "diagnostics/IAppUpdateCheck.h"
#include "diagnostics/SoftwareManager.h"
#include "diagnostics/UpdateAppYesNoDialog.h"
#include "diagnostics/UpdateDownloadProgressDialog.h"
#include "common/Clock.h"

#include <JuceHeader.h>
#include <functional>
#include <memory>

/** Decides once per run, and whenever the user asks, whether to offer an application update;
    carries out the answer: remembers a skipped version, or downloads the installer into a
    private per-user folder, checks its signature and hands it to the system's opener. An
    invisible component held by the main component. */
class AppUpdateCoordinator : public juce::Component,
                             private juce::Timer,
                             public IAppUpdateCheck,
                             public SoftwareManager::Listener,
                             public UpdateAppYesNoDialog::Listener,
                             public UpdateDownloadProgressDialog::Listener,
                             private juce::AsyncUpdater
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void appUpdateRoutineComplete() = 0;
        virtual void performPreAppCloseStepsForUpdate() = 0;
    };

    AppUpdateCoordinator (juce::LookAndFeel* lookAndFeel, std::shared_ptr<SoftwareManager> updateService, juce::Component* parent);
    ~AppUpdateCoordinator() override;

    void timerCallback() override;
    void checkAppVersionAndIrritateCustomer() override;
    void SWManagerAWSInitComplete() override;
    void updateAppYesNoReturn (UpdateAppYesNoDialog::updateAppDialogReturns const& answer) override;
    void updateDownloadReturn (UpdateDownloadProgressDialog::updateDownloadDialogReturns const& outcome) override;
    void handleAsyncUpdate() override;

    /** Where the installer goes: the private update folder + the entry's last path component. */
    juce::String getFullAppUpdateFileString() const;

    /** Fetches the package's signature off the message thread, then checks the package and
        hands it to the opener and quits; a package that fails the check, or an opener that
        fails, ends as a failed download instead. */
    void openInstallerAndCloseApp (std::shared_ptr<juce::File> package);

    /** ~/.cache/OLVEX/updates, created owner-only (0700); an invalid file when it cannot be
        made private (a link, another owner, a file in the way). */
    static juce::File privateDownloadFolder();

    /** The channel of the command-line switches and beta settings. */
    static SoftwareManager::Release chooseChannel();

    const SoftwareManager::AppInfo& getEntry() const { return entry; }

    bool firstCheckDone = false;
    bool newerVersionAvailable = false;
    Listener* listener = nullptr;

    /** Replaceable in tests: opening the package (argument vector, no shell; waits for the
        opener; false when it could not open the package), quitting, and the failure message. */
    std::function<bool (const juce::File&)> openInstaller;
    std::function<void()> quitApplication;
    std::function<void()> showDownloadFailed;

    /** The open prompt and download windows, if any. */
    juce::Component::SafePointer<juce::DialogWindow> promptWindow, downloadWindow;
    std::shared_ptr<UpdateDownloadProgressDialog> downloadDialog;

    static constexpr int handOffDelayMs = 4000;

private:
    class SignatureFetch;

    void startDownload();
    void endDownload();
    void downloadFailed();
    void handOff (std::shared_ptr<juce::File> package, const juce::MemoryBlock& servedSignature);
    juce::URL downloadAddress() const;

    juce::LookAndFeel* lookAndFeel;
    std::shared_ptr<SoftwareManager> updateService;
    juce::Component* parent;
    SoftwareManager::AppInfo entry;

    std::unique_ptr<juce::URL::DownloadTask> downloadTask;
    int lastOutcome = 0;
    std::shared_ptr<juce::File> downloadedPackage;
    std::unique_ptr<SignatureFetch> signatureFetch;
    std::unique_ptr<olvex::ScheduledCall> pendingHandOff;

    JUCE_DECLARE_NON_COPYABLE (AppUpdateCoordinator)
};
