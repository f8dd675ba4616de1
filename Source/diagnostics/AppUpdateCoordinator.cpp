/*
 * Takes an application update from the version check to the running installer. Once the update
 * service is ready, a short timer triggers the check, which may open the prompt; the answer either
 * ends the routine or starts a download. The transfer's outcome comes back through the async
 * updater, then the signature is fetched on a worker thread, and after a delay the package is
 * verified, opened and the application quits. A failure after the user accepts ends in
 * downloadFailed(), which removes the file and tells the listener. The steps share entry, which
 * supplies the version, the remote address and the local file name.
 */
#include "diagnostics/AppUpdateCoordinator.h"
#include "common/AppGlobals.h"
#include "common/SettingsFile.h"
#include "diagnostics/OlvexLog.h"
#include "diagnostics/ReleaseChannel.h"
#include "diagnostics/UpdatePackageVerifier.h"
#include "diagnostics/UpdateSettings.h"
#include "diagnostics/WebRequestThread.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    const juce::Colour background { 0xff272629 };

    juce::String runningVersion()
    {
        return olvexBuildVersion;
    }

    // Applied to both the package and the signature address. A refused package address ends as a
    // failed download; a refused signature address leads to the hand-off with an empty signature.
    bool isLoopbackOrHttps (const juce::URL& url)
    {
        const auto scheme = url.getScheme();
        if (scheme == "https")
            return true;
        const auto host = url.getDomain();
        return scheme == "http" && (host == "localhost" || host.startsWith ("127.") || host == "[::1]");
    }

    bool openWithSystemOpener (const juce::File& package)
    {
        // An argument vector, never a shell: the path cannot change what runs.
        juce::ChildProcess opener;
        if (! opener.start (juce::StringArray { "xdg-open", package.getFullPathName() }, 0))
            return false;
        // A timeout after 60 seconds counts as failure just like a non-zero exit code, and the
        // caller then keeps the application running.
        return opener.waitForProcessToFinish (60000) && opener.getExitCode() == 0;
    }

    // Both update windows: our own title bar, fixed size, Escape closes.
    void setUpUpdateWindow (juce::DialogWindow::LaunchOptions& options, const juce::String& title,
                            juce::Component* centreAround)
    {
        options.dialogTitle = title;
        options.dialogBackgroundColour = background;
        options.componentToCentreAround = centreAround;
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = false;
        options.resizable = false;
    }
}

/** Reads the detached signature served next to the package on its own thread and posts it to
    the message thread (empty when there is none). Owned by the coordinator, which cancels the
    request in flight and waits for the thread when it goes. */
class AppUpdateCoordinator::SignatureFetch final : public WebRequestThread
{
public:
    SignatureFetch (juce::URL addressToRead, AppUpdateCoordinator& owner, std::shared_ptr<juce::File> packageToCheck)
        : WebRequestThread ("update signature"), address (std::move (addressToRead)), coordinator (&owner),
          package (std::move (packageToCheck))
    {
        // Started in the body, after the initialiser list has set the members that run() reads
        // from the new thread.
        startThread();
    }

    // Must happen in this destructor, not a base one: run() still uses the members declared here,
    // and they are destroyed as soon as this body ends.
    ~SignatureFetch() override { stopRequests(); }

    void run() override
    {
        juce::MemoryBlock served;
        juce::WebInputStream request (address, false);
        request.withConnectionTimeout (10000);
        // An unreachable server or a status other than 200 leaves the block empty, and that empty
        // block is still posted, so the routine goes on instead of waiting forever. At most 4096
        // bytes are read.
        const bool ran = whileCancellable (request, [&]
        {
            if (request.connect (nullptr) && request.getStatusCode() == 200)
                request.readIntoMemoryBlock (served, 4096);
        });
        // The lambda carries its own copies because this object may be gone when it runs. The
        // coordinator is looked up only on the message thread, where components are destroyed, so
        // a pointer that is not null there stays valid for the call.
        if (ran && ! threadShouldExit())
            juce::MessageManager::callAsync ([c = coordinator, p = package, served]
            {
                if (auto* target = c.getComponent())
                    target->handOff (p, served);
            });
    }

private:
    const juce::URL address;
    const juce::Component::SafePointer<AppUpdateCoordinator> coordinator;
    const std::shared_ptr<juce::File> package;
};

// The service must not be null, as it is used at once. If it is already initialised the check is
// scheduled here; otherwise SWManagerAWSInitComplete() does the same two steps later.
AppUpdateCoordinator::AppUpdateCoordinator (juce::LookAndFeel* lnf, std::shared_ptr<SoftwareManager> service, juce::Component* parentComponent)
    : lookAndFeel (lnf), updateService (std::move (service)), parent (parentComponent)
{
    openInstaller = openWithSystemOpener;
    quitApplication = [] { juce::MessageManager::getInstance()->stopDispatchLoop(); };
    showDownloadFailed = []
    {
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Download Failed",
                                                     "The OLVEX App update could not be downloaded. Please check your connection and try again.");
    };

    if (updateService->awsInitComplete)
    {
        entry = updateService->getOlvexAppInfo (chooseChannel());
        // The timer fires from the message loop, so the check runs after construction and the
        // owner has time to set listener.
        startTimer (100);
    }
    else
    {
        updateService->addListener (this);
    }
}

// Order matters: the transfer reports to the download dialog and the fetch thread refers to this
// object, so both stop before the windows and the dialog go. Deleting through the safe pointers
// does nothing for windows that have already closed.
AppUpdateCoordinator::~AppUpdateCoordinator()
{
    downloadTask.reset();   // cancels a transfer and waits for its thread
    signatureFetch.reset();
    cancelPendingUpdate();
    stopTimer();
    pendingHandOff.reset();

    // The windows point back at this object (listener, non-owned content).
    delete promptWindow.getComponent();
    delete downloadWindow.getComponent();
    downloadDialog.reset();
}

SoftwareManager::Release AppUpdateCoordinator::chooseChannel()
{
    return olvex::chooseReleaseChannel();
}

void AppUpdateCoordinator::SWManagerAWSInitComplete()
{
    entry = updateService->getOlvexAppInfo (chooseChannel());
    startTimer (100);
}

void AppUpdateCoordinator::timerCallback()
{
    // Makes the timer fire once; later checks come from direct calls.
    stopTimer();
    checkAppVersionAndIrritateCustomer();
    firstCheckDone = true;
}

void AppUpdateCoordinator::checkAppVersionAndIrritateCustomer()
{
    const auto running = AppVersion::fromString (runningVersion());
    const auto skipped = AppVersion::fromString (SettingsFile::getString ("appVersionToSkip", "0.0.0.0"));

    // Set before the early returns and without regard to the skipped version, so it is true even
    // when no prompt appears.
    newerVersionAvailable = entry.version > running;

    if (entry.file.isEmpty())
        return;

    const bool testMode = publicTestOTAMode || internalTestOTAMode;
    if (! testMode && ! (entry.version > running && entry.version > skipped))
        return;

    auto* prompt = new UpdateAppYesNoDialog (this);
    prompt->setLookAndFeel (lookAndFeel);
    prompt->initializeComponents (running, entry.version, entry.release == SoftwareManager::release);
    prompt->setSize (800, 600);

    juce::DialogWindow::LaunchOptions options;
    setUpUpdateWindow (options, "Update OLVEX App?", parent);
    // The window owns the prompt, unlike the download dialog, which this object keeps.
    options.content.setOwned (prompt);
    promptWindow = options.launchAsync();
}

// Choosing the update does not report completion yet; that waits for the outcome. "Later" stores
// nothing, so the next check offers the same version again, while skipping stores the version that
// the check compares against.
void AppUpdateCoordinator::updateAppYesNoReturn (UpdateAppYesNoDialog::updateAppDialogReturns const& answer)
{
    switch (answer)
    {
        case UpdateAppYesNoDialog::updateNow:
            startDownload();
            break;

        case UpdateAppYesNoDialog::updateLater:
            if (listener != nullptr)
                listener->appUpdateRoutineComplete();
            break;

        case UpdateAppYesNoDialog::skipThisVersion:
            if (listener != nullptr)
                listener->appUpdateRoutineComplete();
            if (! SettingsFile::set ("appVersionToSkip", entry.version.toString()))
                OlvexLog::write ("update", "skipped version could not be saved");
            break;
    }
}

// The results of creating the folder and changing its mode are not tested because the lstat below
// judges the final state. lstat does not follow a link, so a link in place of the folder fails the
// directory test. Any group or other permission bit also fails: 0755 & 0077 leaves 0055.
juce::File AppUpdateCoordinator::privateDownloadFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getChildFile (".cache").getChildFile ("OLVEX").getChildFile ("updates");
    folder.createDirectory();

    const auto path = folder.getFullPathName().toRawUTF8();
    ::chmod (path, 0700);

    struct stat st {};
    if (::lstat (path, &st) != 0 || ! S_ISDIR (st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0)
        return {};
    return folder;
}

// Only the last path component is used, so directories in the entry cannot move the file out of
// the private folder: "builds/1.5/OLVEX App.deb" becomes "OLVEX App.deb". An empty result means
// there is no usable target, and callers must test for it. Each call also creates and checks the
// folder.
juce::String AppUpdateCoordinator::getFullAppUpdateFileString() const
{
    const auto localName = entry.file.fromLastOccurrenceOf ("/", false, false);
    const auto folder = privateDownloadFolder();
    if (folder == juce::File() || localName.isEmpty() || localName == "." || localName == "..")
        return {};
    return folder.getFullPathName() + "/" + localName;
}

juce::URL AppUpdateCoordinator::downloadAddress() const
{
    // Spaces become "+" only in the address; the local file name keeps them.
    return juce::URL (UpdateSettings::downloadBase() + entry.file.replace (" ", "+"));
}

// The task goes before the dialog because it holds the dialog as its raw listener pointer. The
// file is deleted last, when the transfer no longer writes to it.
void AppUpdateCoordinator::endDownload()
{
    cancelPendingUpdate();   // an outcome of that transfer not acted on yet
    downloadTask.reset();    // cancels the transfer and waits for its thread
    delete downloadWindow.getComponent();
    downloadDialog.reset();
    const auto target = getFullAppUpdateFileString();
    if (target.isNotEmpty())
        juce::File (target).deleteFile();
}

void AppUpdateCoordinator::startDownload()
{
    // A transfer whose window was closed may still be running: it ends, and its partial file
    // goes, before the dialog it reports to and its target path are reused.
    endDownload();

    // A parent 800 pixels high gives q = 200 and a dialog of 400 x 200.
    const int q = parent != nullptr ? parent->getHeight() / 4 : 0;

    downloadDialog = std::make_shared<UpdateDownloadProgressDialog> (entry.file);
    downloadDialog->setLookAndFeel (lookAndFeel);
    downloadDialog->setListener (this);
    downloadDialog->setSize (2 * q, q);

    juce::DialogWindow::LaunchOptions options;
    setUpUpdateWindow (options, "Downloading", parent);
    // Not owned by the window, so closing the window leaves the dialog alive for a transfer that
    // still reports to it.
    options.content.setNonOwned (downloadDialog.get());
    downloadWindow = options.launchAsync();

    const auto address = downloadAddress();
    const auto target = getFullAppUpdateFileString();
    std::unique_ptr<juce::URL::DownloadTask> task;

    if (target.isNotEmpty() && isLoopbackOrHttps (address))
    {
        const juce::File targetFile (target);
        targetFile.deleteFile();
        task = juce::URL (address).downloadToFile (targetFile, juce::URL::DownloadTaskOptions().withListener (downloadDialog.get()));
    }

    downloadTask = std::move (task);
    // Covers an unusable target, a refused address and a transfer that could not start. All three
    // take the same asynchronous route as a failure during the transfer.
    if (downloadTask == nullptr)
        updateDownloadReturn (UpdateDownloadProgressDialog::failed);
}

// Only records the outcome. Handling it here would destroy the dialog and the task while their own
// call may still be running, so handleAsyncUpdate() does that later on the message thread.
void AppUpdateCoordinator::updateDownloadReturn (UpdateDownloadProgressDialog::updateDownloadDialogReturns const& outcome)
{
    lastOutcome = (int) outcome;
    triggerAsyncUpdate();
}

// Also reached from the hand-off, when the package is rejected or the opener fails, so a complete
// package is removed as well.
void AppUpdateCoordinator::downloadFailed()
{
    const auto target = getFullAppUpdateFileString();
    if (target.isNotEmpty())
        juce::File (target).deleteFile();

    if (showDownloadFailed)
        showDownloadFailed();
    if (listener != nullptr)
        listener->appUpdateRoutineComplete();
}

void AppUpdateCoordinator::handleAsyncUpdate()
{
    switch (lastOutcome)
    {
        case UpdateDownloadProgressDialog::complete:
            if (auto* w = downloadWindow.getComponent())
                w->exitModalState (0);
            // The transfer is finished with before its listener, the dialog, is released. The path
            // is then computed again from entry, which gives the same file that startDownload()
            // wrote.
            downloadTask.reset();
            downloadDialog.reset();
            downloadedPackage = std::make_shared<juce::File> (getFullAppUpdateFileString());
            openInstallerAndCloseApp (downloadedPackage);
            break;

        case UpdateDownloadProgressDialog::cancelled:
            downloadTask.reset();
            break;

        case UpdateDownloadProgressDialog::failed:
            downloadTask.reset();
            if (auto* w = downloadWindow.getComponent())
                w->exitModalState (0);
            downloadDialog.reset();
            downloadFailed();
            break;

        default:
            break;
    }
}

void AppUpdateCoordinator::openInstallerAndCloseApp (std::shared_ptr<juce::File> package)
{
    // The detached signature is served next to the package; it is fetched off the message
    // thread so the interface stays responsive for as long as the request takes.
    const auto signatureAddress = juce::URL (downloadAddress().toString (false) + ".sig");
    if (! isLoopbackOrHttps (signatureAddress))
    {
        handOff (package, {});
        return;
    }

    signatureFetch = std::make_unique<SignatureFetch> (signatureAddress, *this, std::move (package));
}

void AppUpdateCoordinator::handOff (std::shared_ptr<juce::File> package, const juce::MemoryBlock& servedSignature)
{
    // Destroying the fetch here is possible because the posted lambda owns its copies of the
    // package pointer and the signature bytes.
    signatureFetch.reset();   // its thread has posted its last call
    const auto signature = UpdatePackageVerifier::decodeSignature (servedSignature);

    if (listener != nullptr)
        listener->performPreAppCloseStepsForUpdate();

    // Let the pre-close steps settle, then check the package once more, right before the
    // hand-off, and open it.
    pendingHandOff = olvex::Clock::get().callAfter (handOffDelayMs, [this, package, signature]
    {
        juce::String error;
        if (! UpdatePackageVerifier::verify (*package, signature, UpdateSettings::signingPublicKey(), error))
        {
            OlvexLog::write ("update", "installer rejected: " + error);
            package->deleteFile();
            downloadFailed();
            return;
        }

        OlvexLog::write ("update", "opening installer " + package->getFileName());
        if (! openInstaller || ! openInstaller (*package))
        {
            // The application stays: quitting now would leave the user with no update at all.
            OlvexLog::write ("update", "the installer could not be opened");
            downloadFailed();
            return;
        }
        if (quitApplication)
            quitApplication();
    });
}
