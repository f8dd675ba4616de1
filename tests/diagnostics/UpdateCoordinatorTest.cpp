/*
 * Drives an app update from manifest to hand-off against a loopback server: an entry in the
 * manifest leads to a prompt, an accepted prompt to a download with a signature, and a verified
 * package to the installer opener and a quit request. The opener, the quit and the failure message
 * are replaced by lambdas that record into the fixture, so tests read counters instead of effects.
 * Network traffic and windows progress while the real message loop is pumped, whereas the hand-off
 * delay is crossed by advancing the manual clock. The server's answers have to be in place before
 * the first check runs in startUp(). The last tests exercise the prompt, the progress dialog and
 * the package verifier without a coordinator.
 */
#include "UpdateFixture.h"
#include "common/AppGlobals.h"
#include "diagnostics/AppUpdateCoordinator.h"
#include "diagnostics/UpdatePackageVerifier.h"
#include "support/ComponentImages.h"
#include "support/ScratchHome.h"

#include <AppEnvironment/EnvironmentTesting.h>
#include <sodium.h>
#include <sys/stat.h>

using olvex::test::LoopbackHttpServer;
using olvex::test::UpdateFixture;

namespace
{
    // Counts the coordinator's callbacks. The tests below expect `completed` to rise when the user
    // postpones or skips and when an update fails, but not after a closed prompt, a cancelled
    // download or a successful hand-off.
    struct RecordingListener : AppUpdateCoordinator::Listener
    {
        int completed = 0, preClose = 0;
        void appUpdateRoutineComplete() override { ++completed; }
        void performPreAppCloseStepsForUpdate() override { ++preClose; }
    };

    // Takes an explicit size because keys and signatures are raw bytes that may contain zeros.
    std::string base64 (const unsigned char* data, size_t size)
    {
        return juce::Base64::toBase64 (data, size).toStdString();
    }

    // The coordinator receives plain pointers to `parent` and `listener`, so both are declared
    // before it and outlive it.
    struct Coordinator : UpdateFixture
    {
        // Each test gets a fresh key pair: the public half goes into the settings, the secret half
        // signs the served packages.
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
        juce::Component parent;
        RecordingListener listener;
        std::unique_ptr<AppUpdateCoordinator> coordinator;
        std::shared_ptr<SoftwareManager> service;
        // Files handed to the opener, in call order, whether or not the opener then reports
        // success.
        std::vector<juce::File> opened;
        int quits = 0, failureMessages = 0;

        void SetUp() override
        {
            UpdateFixture::SetUp();
            // sodium_init() returns 0 the first time and 1 when the library is already
            // initialised, so later tests in the same process pass as well; only a negative value
            // is a failure.
            ASSERT_GE (sodium_init(), 0);
            crypto_sign_keypair (publicKey, secretKey);
            SettingsFile::set ("updateSigningPublicKey", juce::String (base64 (publicKey, sizeof publicKey)));
            // The height matters: CancelStopsQuietly expects a download dialog of 360 by 180, half
            // and a quarter of 720.
            parent.setSize (1280, 720);
        }

        void TearDown() override
        {
            // The coordinator goes before the service it was built on, and both go before the base
            // class shuts the log down.
            coordinator.reset();
            service.reset();
            // These switches are globals, so a value left on would change the channel chosen in
            // the next test.
            internalTestOTAMode = publicTestOTAMode = false;
            UpdateFixture::TearDown();
        }

        // Signs the whole content and returns the raw signature bytes, not text. The string is
        // built with an explicit length so that a zero byte does not cut it short.
        std::string signatureOf (const std::string& content)
        {
            unsigned char sig[crypto_sign_BYTES];
            crypto_sign_detached (sig, nullptr, reinterpret_cast<const unsigned char*> (content.data()), content.size(), secretKey);
            return std::string (reinterpret_cast<char*> (sig), sizeof sig);
        }

        // Replaces the whole manifest with one entry, since serve() overwrites what was stored
        // under the same path. The channel becomes the element name, so it has to match the
        // channel the coordinator will choose. The values are pasted into the XML unescaped and
        // must not contain quotes or ampersands.
        void offer (const std::string& version, const std::string& file = "mac/OLVEX App.pkg", const char* channel = "release")
        {
            serveManifest (manifestWith (std::string ("<") + channel + "><appInfo version=\"" + version + "\" file=\"" + file + "\"/></" + channel + ">"));
        }

        /** Builds the service and the coordinator and lets the first check run. */
        void startUp()
        {
            // Returns once the service has finished its start and its notice has been pumped, so
            // the coordinator is built on a service that is already running.
            service = startService();
            coordinator = std::make_unique<AppUpdateCoordinator> (nullptr, service, &parent);
            // The listener and the hooks are set before the loop below turns, so that whatever it
            // delivers is recorded.
            coordinator->listener = &listener;
            coordinator->openInstaller = [this] (const juce::File& f) { opened.push_back (f); return true; };
            coordinator->quitApplication = [this] { ++quits; };
            coordinator->showDownloadFailed = [this] { ++failureMessages; };
            ASSERT_TRUE (olvex::test::runMessageLoopUntil ([this] { return coordinator->firstCheckDone; }));
        }

        // Looks the prompt up anew on each call and returns null when no window is open or its
        // content is of another type. Call it again after pumping the loop instead of keeping the
        // pointer, because the window may be gone by then.
        UpdateAppYesNoDialog* prompt()
        {
            auto* w = coordinator->promptWindow.getComponent();
            return w != nullptr ? dynamic_cast<UpdateAppYesNoDialog*> (w->getContentComponent()) : nullptr;
        }

        // Takes a pointer to member so that one helper can press whichever button the test names.
        void answer (juce::TextButton UpdateAppYesNoDialog::* button)
        {
            auto* p = prompt();
            // A fatal gtest assertion leaves only the current function: without a prompt this
            // helper returns, but the calling test carries on.
            ASSERT_NE (p, nullptr);
            (p->*button).triggerClick();
            // triggerClick() posts the click, so the button acts only when the loop turns. Waiting
            // for the window to go keeps the next step from seeing the old prompt.
            olvex::test::runMessageLoopUntil ([this] { return coordinator->promptWindow == nullptr; });
        }

        // Removes the prompt without pressing a button. Does nothing when no prompt is open, so
        // table-driven tests can call it after every case.
        void closeAll()
        {
            if (auto* w = coordinator->promptWindow.getComponent())
                delete w;
        }

        /** Answers "Update Now" and waits until the download has failed, or has completed and
            its signature has come (the pre-close steps have run). */
        void updateNow()
        {
            // The counters add up over a test, so the wait compares with their values before the
            // click. Compared with zero, a second call in the same test would return at once.
            const int preCloseBefore = listener.preClose, failuresBefore = failureMessages;
            answer (&UpdateAppYesNoDialog::updateNowButton);
            olvex::test::runMessageLoopUntil ([&] { return listener.preClose > preCloseBefore || failureMessages > failuresBefore; }, 10000);
        }

        /** Serves a signed package under /public/<file>. */
        void servePackage (const std::string& file, const std::string& content)
        {
            serve ("/public/" + file, { 200, content, {}, -1 });
            // The signature is expected beside the package, under the same path with .sig
            // appended.
            serve ("/public/" + file + ".sig", { 200, signatureOf (content), {}, -1 });
        }
    };
}

TEST_F (Coordinator, OffersOnlyNewerVersionsNotSkipped)
{
    struct Case { const char* entry; const char* skip; bool publicTest; bool internalTest; const char* file; bool prompt; bool newer; };
    const Case cases[] = {
        { "1.4.5.6", nullptr,   false, false, "a.pkg", false, false },
        { "1.4.6.0", nullptr,   false, false, "a.pkg", true,  true },
        { "1.4.6.0", "1.4.6.0", false, false, "a.pkg", false, true },
        { "1.4.6.1", "1.4.6.0", false, false, "a.pkg", true,  true },
        { "1.0.0.0", "9.9.9.9", true,  false, "a.pkg", true,  false },
        { "1.0.0.0", nullptr,   false, true,  "a.pkg", true,  false },
        { "9.0.0.0", nullptr,   false, true,  "",      false, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.entry) + " skip " + (c.skip ? c.skip : "-"));
        // The setting outlasts a round, so it is cleared first; otherwise a case without a skip
        // would inherit the one before.
        SettingsFile::remove ("appVersionToSkip");
        if (c.skip != nullptr)
            SettingsFile::set ("appVersionToSkip", c.skip);
        publicTestOTAMode = c.publicTest;
        internalTestOTAMode = c.internalTest;
        // Follows the order of chooseChannel(), where the internal switch wins over the public
        // one, so the entry sits in the channel that will be read.
        offer (c.entry, c.file, c.internalTest ? "internal-test" : c.publicTest ? "test" : "release");

        startUp();
        EXPECT_EQ (prompt() != nullptr, c.prompt);
        EXPECT_EQ (coordinator->newerVersionAvailable, c.newer);
        closeAll();
        // startUp() builds the new coordinator before it releases the old one. Resetting here
        // keeps two of them from existing at once.
        coordinator.reset();
    }
}

// Pins the precedence: internal test, then public test, then beta, then release. The closed-beta
// setting counts only together with the beta setting, which is why the first row, with closed
// alone, still expects release.
TEST_F (Coordinator, ChannelFollowsSwitchesAndBeta)
{
    struct Case { bool internal, publicTest, beta, closed; SoftwareManager::Release expected; };
    for (auto c : { Case { false, false, false, true, SoftwareManager::release }, Case { false, false, true, false, SoftwareManager::publicBeta },
                    Case { false, false, true, true, SoftwareManager::privateBeta }, Case { false, true, true, true, SoftwareManager::test },
                    Case { true, true, false, false, SoftwareManager::internalTest } })
    {
        internalTestOTAMode = c.internal;
        publicTestOTAMode = c.publicTest;
        SettingsFile::set ("participateInBeta", c.beta);
        SettingsFile::set ("participateInClosedBeta", c.closed);
        EXPECT_EQ (AppUpdateCoordinator::chooseChannel(), c.expected);
    }
}

// Leaves the same prompt in three ways. Later reports completion and stores nothing, closing the
// window reports nothing, and Skip reports completion and stores the version, after which a
// further check stays silent.
TEST_F (Coordinator, SkipStoresFourPartsLaterStoresNothingCloseReportsNothing)
{
    offer ("1.4.6.0");
    startUp();
    answer (&UpdateAppYesNoDialog::updateLaterButton);
    EXPECT_EQ (listener.completed, 1);
    EXPECT_FALSE (SettingsFile::contains ("appVersionToSkip"));

    coordinator->checkAppVersionAndIrritateCustomer();   // asked again from the settings page
    // The loop does not turn between the check and this line, so the prompt has to open within the
    // call itself.
    ASSERT_NE (prompt(), nullptr);
    coordinator->promptWindow->closeButtonPressed();
    olvex::test::runMessageLoopUntil ([this] { return coordinator->promptWindow == nullptr; });
    EXPECT_EQ (listener.completed, 1);

    coordinator->checkAppVersionAndIrritateCustomer();
    answer (&UpdateAppYesNoDialog::skipButton);
    EXPECT_EQ (listener.completed, 2);
    EXPECT_EQ (SettingsFile::getString ("appVersionToSkip"), "1.4.6.0");

    coordinator->checkAppVersionAndIrritateCustomer();
    EXPECT_EQ (prompt(), nullptr);
}

TEST_F (Coordinator, SignedDownloadIsHandedToTheOpenerAfterTheDelay)
{
    const std::string package (300000, 'p');
    offer ("1.4.6.0", "mac/OLVEX App 1.4.6.pkg");
    // Spaces in the manifest's file name are requested as plus signs, so the package is registered
    // under the encoded path. servePackage() would use the name as it stands and the request would
    // get a 404.
    serve ("/public/mac/OLVEX+App+1.4.6.pkg", { 200, package, {}, -1 });
    serve ("/public/mac/OLVEX+App+1.4.6.pkg.sig", { 200, signatureOf (package), {}, -1 });
    startUp();

    updateNow();
    // The pre-close steps run once the signature has come, ahead of the delay, while the opener
    // has not yet been called.
    EXPECT_EQ (listener.preClose, 1);
    EXPECT_TRUE (opened.empty());

    const juce::File target (coordinator->getFullAppUpdateFileString());
    // The local name keeps its spaces and drops the mac/ folder of the manifest entry.
    EXPECT_EQ (target.getFileName(), "OLVEX App 1.4.6.pkg");
    EXPECT_EQ (target.getParentDirectory(), AppUpdateCoordinator::privateDownloadFolder());
    struct stat st {};
    ASSERT_EQ (::stat (target.getParentDirectory().getFullPathName().toRawUTF8(), &st), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits: full access
    // for the owner, none for others.
    EXPECT_EQ (st.st_mode & 0777, 0700u);
    EXPECT_EQ (target.getSize(), (juce::int64) package.size());

    // Checks both sides of the boundary: one millisecond short opens nothing, the next one opens
    // the package. The loop is not pumped in between, so the hand-off has to run from the clock's
    // advance.
    clock.advance (AppUpdateCoordinator::handOffDelayMs - 1);
    EXPECT_TRUE (opened.empty());
    clock.advance (1);
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], target);
    EXPECT_EQ (quits, 1);
    EXPECT_EQ (failureMessages, 0);
    EXPECT_EQ (listener.completed, 0);
}

TEST_F (Coordinator, BadDownloadsNeverReachTheOpener)
{
    const std::string package (50000, 'g');
    // An empty signature here means that the .sig request gets a 404, not that an empty body is
    // served.
    struct Case { const char* name; LoopbackHttpServer::Response body; std::string signature; };
    // The tampered body has the signed package's length, so its size gives nothing away. The
    // truncated one sends 1000 bytes but announces 50000. The 404 page and the empty body come
    // with signatures that match them, so a refusal there must rest on something other than the
    // signature.
    const Case cases[] = {
        { "tampered",  { 200, std::string (50000, 'x'), {}, -1 }, signatureOf (package) },
        { "unsigned",  { 200, package, {}, -1 }, "" },
        { "base64 of another file", { 200, package, {}, -1 }, base64 (reinterpret_cast<const unsigned char*> (signatureOf ("other").data()), crypto_sign_BYTES) },
        { "truncated", { 200, package.substr (0, 1000), {}, (long long) package.size() }, signatureOf (package) },
        { "not found", { 404, "<html>missing</html>", {}, -1 }, signatureOf ("<html>missing</html>") },
        { "empty",     { 200, "", {}, -1 }, signatureOf ("") },
    };

    offer ("1.4.6.0", "a.pkg");
    startUp();

    int expectedFailures = 0;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        serve ("/public/a.pkg", c.body);
        if (c.signature.empty())
            serve ("/public/a.pkg.sig", { 404, "", {}, -1 });
        else
            serve ("/public/a.pkg.sig", { 200, c.signature, {}, -1 });

        // The answer in the previous round closed the prompt, so another check is needed to bring
        // it back.
        coordinator->checkAppVersionAndIrritateCustomer();
        updateNow();
        // Crossing the delay after a failure shows that no hand-off was left pending.
        clock.advance (AppUpdateCoordinator::handOffDelayMs);
        olvex::test::pumpMessageLoop (10);

        // The expected count goes up inside this check and the next line uses the new value, so
        // the two must stay in this order.
        EXPECT_EQ (failureMessages, ++expectedFailures);
        EXPECT_EQ (listener.completed, expectedFailures);
        EXPECT_TRUE (opened.empty());
        EXPECT_EQ (quits, 0);
        EXPECT_FALSE (juce::File (coordinator->getFullAppUpdateFileString()).exists());
    }
}

TEST_F (Coordinator, AnInstallerThatCannotBeOpenedLeavesTheAppRunning)
{
    const std::string package (1000, 'p');
    offer ("1.4.6.0", "a.pkg");
    servePackage ("a.pkg", package);
    startUp();
    // Set after startUp(), which installs an opener that reports success and would overwrite this
    // one.
    coordinator->openInstaller = [this] (const juce::File& f) { opened.push_back (f); return false; };

    updateNow();
    clock.advance (AppUpdateCoordinator::handOffDelayMs);
    EXPECT_EQ (opened.size(), 1u);
    // The pre-close steps have already run by now, yet a refused installer must not end the app:
    // the failure is shown once and the routine reports completion.
    EXPECT_EQ (quits, 0);
    EXPECT_EQ (failureMessages, 1);
    EXPECT_EQ (listener.completed, 1);
    EXPECT_TRUE (log().contains ("update: the installer could not be opened"));
}

TEST_F (Coordinator, TheSignatureIsFetchedWithoutHoldingTheMessageThread)
{
    const std::string package (1000, 'p');
    offer ("1.4.6.0", "a.pkg");
    servePackage ("a.pkg", package);
    // Atomic because the server's handler writes them while the test reads them.
    std::atomic<bool> requested { false }, answeredInTime { false };
    juce::WaitableEvent release;
    const auto signature = signatureOf (package);
    // Replaces the fixture's own handler, so it repeats the locked lookup for the manifest and the
    // package and holds back only the signature.
    server.setHandler ([&] (const LoopbackHttpServer::Request& r) -> LoopbackHttpServer::Response {
        if (r.path != "/public/a.pkg.sig")
        {
            std::lock_guard<std::mutex> l (objectsLock);
            auto it = objects.find (r.path);
            return it != objects.end() ? it->second : LoopbackHttpServer::Response { 404, "", {}, -1, {} };
        }
        requested = true;
        // Yields false after 10 seconds. If the fetch blocked the message thread, the test could
        // not reach release.signal() in time and `answeredInTime` would stay false.
        answeredInTime = release.wait (10000);
        return { 200, signature, {}, -1, {} };
    });
    startUp();
    answer (&UpdateAppYesNoDialog::updateNowButton);

    // The message loop keeps turning while the signature request waits at the server.
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return requested.load(); }));
    EXPECT_EQ (listener.preClose, 0);
    release.signal();
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return listener.preClose == 1; }));
    EXPECT_TRUE (answeredInTime);

    clock.advance (AppUpdateCoordinator::handOffDelayMs);
    EXPECT_EQ (opened.size(), 1u);
    EXPECT_EQ (quits, 1);
}

TEST_F (Coordinator, ASecondDownloadEndsTheFirstBeforeItBegins)
{
    // The first transfer sends part of the package and then waits. Its window is closed (the
    // transfer goes on), the user checks again and answers "Update Now" once more.
    const std::string package (200000, 'q');
    const auto signature = signatureOf (package);
    std::atomic<int> downloads { 0 };
    // Starts at a value the test does not expect, so a second request that never came cannot pass
    // for a count of 1.
    std::atomic<size_t> closedBeforeSecond { 99 };
    server.setHandler ([&] (const LoopbackHttpServer::Request& r) -> LoopbackHttpServer::Response {
        if (r.path == "/bucket/manifest.xml")
            return { 200, manifestWith ("<release><appInfo version=\"2.0\" file=\"big.pkg\"/></release>"), {}, -1, {} };
        // The counter goes up only for the package path, because the comparison before it
        // short-circuits. The first request gets 50000 of 200000 bytes and is then held open by
        // the callback; the second fails this condition and falls through to the next branch.
        if (r.path == "/public/big.pkg" && ++downloads == 1)
            return { 200, package.substr (0, 50000), {}, (long long) package.size(), [] { return true; } };
        if (r.path == "/public/big.pkg")
        {
            // Read at the moment the second request arrives: the client must have closed its first
            // connection by then, not some time later.
            closedBeforeSecond = server.closedByClient();
            return { 200, package, {}, -1, {} };
        }
        if (r.path == "/public/big.pkg.sig")
            return { 200, signature, {}, -1, {} };
        return { 404, "", {}, -1, {} };
    });
    startUp();
    answer (&UpdateAppYesNoDialog::updateNowButton);
    // Waits for received bytes, so the first transfer is known to be under way before its window
    // closes.
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([this] { return coordinator->downloadDialog->progressValue > 0.0; }));
    coordinator->downloadWindow->closeButtonPressed();
    olvex::test::runMessageLoopUntil ([this] { return coordinator->downloadWindow == nullptr; });
    // The dialog outlives its window, which is what lets the transfer go on unseen.
    EXPECT_NE (coordinator->downloadDialog, nullptr);

    coordinator->checkAppVersionAndIrritateCustomer();
    updateNow();
    EXPECT_EQ (downloads.load(), 2);
    EXPECT_EQ (closedBeforeSecond.load(), 1u) << "the first transfer still ran when the second began";

    clock.advance (AppUpdateCoordinator::handOffDelayMs);
    ASSERT_EQ (opened.size(), 1u);
    // The full 200000 bytes show that nothing of the partial first transfer is left in the file.
    EXPECT_EQ (opened[0].getSize(), (juce::int64) package.size());
    EXPECT_EQ (failureMessages, 0);
    EXPECT_EQ (quits, 1);
}

TEST_F (Coordinator, CancelStopsQuietly)
{
    // A server that sends part of the package and then waits: the transfer is still running.
    std::atomic<bool> release { false };
    server.setHandler ([&] (const LoopbackHttpServer::Request& r) -> LoopbackHttpServer::Response {
        if (r.path == "/bucket/manifest.xml")
            return { 200, manifestWith ("<release><appInfo version=\"2.0\" file=\"big.pkg\"/></release>"), {}, -1 };
        // Announces ten times what it sends and stays open until `release` is set, so the download
        // cannot finish before it is cancelled.
        if (r.path == "/public/big.pkg")
            return { 200, std::string (100000, 'p'), {}, 1000000, [&] { return ! release.load(); } };
        return { 404, "", {}, -1, {} };
    });
    startUp();
    answer (&UpdateAppYesNoDialog::updateNowButton);
    ASSERT_NE (coordinator->downloadDialog, nullptr);
    ASSERT_NE (coordinator->downloadWindow.getComponent(), nullptr);
    EXPECT_EQ (coordinator->downloadDialog->getBounds().getWidth(), 360);   // parent 720 high: 2q by q
    EXPECT_EQ (coordinator->downloadDialog->getBounds().getHeight(), 180);

    // The first bytes show on the bar while the rest is still on its way.
    EXPECT_TRUE (olvex::test::runMessageLoopUntil ([this] { return coordinator->downloadDialog->progressValue > 0.0; }));
    // The server sends 100000 of 1000000 bytes, so the bar can reach 0.1 at most.
    EXPECT_LT (coordinator->downloadDialog->progressValue, 0.2);

    coordinator->downloadDialog->cancelButton.triggerClick();
    release = true;
    olvex::test::runMessageLoopUntil ([this] { return coordinator->downloadWindow == nullptr; });
    // Gives late callbacks of the stopped transfer time to arrive; they would show up in the
    // counters below.
    olvex::test::pumpMessageLoop (50);
    EXPECT_EQ (failureMessages, 0);
    EXPECT_EQ (listener.completed, 0);
    EXPECT_TRUE (opened.empty());
}

TEST_F (Coordinator, NoUpdateServiceAnswerMeansNoPrompt)
{
    service = std::make_shared<SoftwareManager>();   // never started
    // Built by hand because startUp() would start the service and wait for its first check.
    coordinator = std::make_unique<AppUpdateCoordinator> (nullptr, service, &parent);
    coordinator->checkAppVersionAndIrritateCustomer();
    EXPECT_EQ (coordinator->promptWindow.getComponent(), nullptr);
    EXPECT_FALSE (coordinator->newerVersionAvailable);
}

TEST_F (Coordinator, PromptShowsVersionsAndFindsReleaseNotes)
{
    // The four-part address is missing and the three-part one redirects to a page that exists, so
    // the search has to go past a 404 and accept a redirect.
    serve ("/notes/mac-version-1-5-0-3", { 404, "", {}, -1 });
    serve ("/notes/mac-version-1-5-0", { 302, "", { { "Location", server.baseUrl() + "/notes/moved" } }, -1 });
    serve ("/notes/moved", { 200, "<html>notes</html>", {}, -1 });
    // Puts the coordinator on the public-beta channel, where the entry below is offered.
    SettingsFile::set ("participateInBeta", true);
    offer ("1.5.0.3", "b.pkg", "public-beta");
    startUp();

    auto* p = prompt();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->appText.getText(), "Would you like to download and install it?  Current version: 1.4.5.6  New Version: 1.5.0.3");
    EXPECT_EQ (p->dialogTitle.getText(), "A new version of OLVEX App is available!");
    // The addresses are probed over the network, so the link appears some time after the prompt.
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return prompt() != nullptr && prompt()->releaseNotesLink.isVisible(); }));
    // The link keeps the address that was tried, not the redirect's target.
    EXPECT_EQ (prompt()->releaseNotesAddress, juce::String (server.baseUrl()) + "/notes/mac-version-1-5-0");

    // The link opens the browser through the system opener, never a shell.
    olvex::appenv::FakeURLOpener browser;
    prompt()->releaseNotesLink.triggerClick();
    // The click is posted, so the opener is reached only once the loop has turned.
    olvex::test::pumpMessageLoop (20);
    ASSERT_EQ (browser.opened().size(), 1u);
    EXPECT_EQ (browser.opened()[0], prompt()->releaseNotesAddress.toStdString());
    closeAll();
}

namespace
{
    // The prompt probes its release-notes addresses at once: keep them on this machine.
    void releaseNotesNowhere() { SettingsFile::set ("releaseNotesBase", "http://127.0.0.1:1/"); }
}

TEST (UpdatePrompt, VersionTextsAndCandidates)
{
    releaseNotesNowhere();
    UpdateAppYesNoDialog a (nullptr);
    a.initializeComponents (AppVersion::fromString ("1.4.5.6"), AppVersion::fromString ("1.4.6.0"), true);
    // The versions already differ in their third part, so the fourth is left out.
    EXPECT_TRUE (a.appText.getText().endsWith ("Current version: 1.4.5  New Version: 1.4.6"));

    UpdateAppYesNoDialog b (nullptr);
    b.initializeComponents (AppVersion::fromString ("1.4.5.6"), AppVersion::fromString ("1.4.5.9"), true);
    // Cut to three parts, both versions would read 1.4.5, so the fourth is shown.
    EXPECT_TRUE (b.appText.getText().endsWith ("Current version: 1.4.5.6  New Version: 1.4.5.9"));

    // Candidates run from the most specific address to the bare base. With the flag true the
    // four-part form is left out; with false it comes first.
    EXPECT_EQ (UpdateAppYesNoDialog::releaseNotesCandidates ("https://n/", AppVersion::fromString ("1.4.6.0"), true),
               juce::StringArray ("https://n/mac-version-1-4-6", "https://n/"));
    EXPECT_EQ (UpdateAppYesNoDialog::releaseNotesCandidates ("https://n/", AppVersion::fromString ("1.5.0.3"), false),
               juce::StringArray ("https://n/mac-version-1-5-0-3", "https://n/mac-version-1-5-0", "https://n/"));
}

TEST (UpdatePrompt, Layout)
{
    releaseNotesNowhere();
    UpdateAppYesNoDialog d (nullptr);
    d.initializeComponents ({}, AppVersion::fromString ("2.0"), true);
    d.setSize (800, 600);
    EXPECT_EQ (d.dialogTitle.getBounds(), juce::Rectangle<int> (10, 10, 780, 36));
    EXPECT_EQ (d.appText.getBounds(), juce::Rectangle<int> (10, 46, 780, 18));
    // A button takes a fifth of the width inside the 10-pixel margins: (800 - 20) / 5 = 156. From
    // the right edge, Update Now starts at 800 - 10 - 156 = 634 and Later at 634 - 10 - 156 = 468.
    EXPECT_EQ (d.skipButton.getBounds(), juce::Rectangle<int> (10, 563, 156, 24));
    EXPECT_EQ (d.updateNowButton.getBounds(), juce::Rectangle<int> (634, 563, 156, 24));
    EXPECT_EQ (d.updateLaterButton.getBounds(), juce::Rectangle<int> (468, 563, 156, 24));
    olvex::test::saveSnapshot (olvex::test::renderComponent (d, 800, 600), "update_prompt");

    // The same rule at a width of 200 gives (200 - 20) / 5 = 36.
    d.setSize (200, 100);
    for (auto* b : { &d.skipButton, &d.updateNowButton, &d.updateLaterButton })
        EXPECT_EQ (b->getWidth(), 36);
}

TEST (UpdateDownloadDialog, LayoutAndProgress)
{
    UpdateDownloadProgressDialog d ("mac/OLVEX App.pkg");
    d.setSize (360, 180);
    EXPECT_EQ (d.label.getText(), "mac/OLVEX App.pkg");
    // The parts scale with the dialog: the label fills the upper half, the bar takes 80 percent of
    // the width (288 of 360) and the button the middle third (120).
    EXPECT_EQ (d.label.getBounds(), juce::Rectangle<int> (0, 0, 360, 90));
    EXPECT_EQ (d.progressBar.getBounds(), juce::Rectangle<int> (36, 99, 288, 27));
    EXPECT_EQ (d.cancelButton.getBounds(), juce::Rectangle<int> (120, 135, 120, 27));

    struct Outcome : UpdateDownloadProgressDialog::Listener
    {
        std::vector<int> got;
        void updateDownloadReturn (UpdateDownloadProgressDialog::updateDownloadDialogReturns const& o) override { got.push_back (o); }
    } outcome;
    d.setListener (&outcome);

    d.progress (nullptr, 250, 1000);
    // progress() leaves the bar to an asynchronous update. No message loop runs here, so the
    // pending update is carried out by hand; 250 of 1000 gives 0.25.
    d.handleUpdateNowIfNeeded();
    EXPECT_DOUBLE_EQ (d.progressValue, 0.25);
    d.progress (nullptr, 300, -1);   // no length: the bar stays
    d.handleUpdateNowIfNeeded();
    EXPECT_DOUBLE_EQ (d.progressValue, 0.25);
    olvex::test::saveSnapshot (olvex::test::renderComponent (d, 360, 180), "update_download");
    // Progress alone must not report an outcome to the listener.
    EXPECT_TRUE (outcome.got.empty());
}

TEST (UpdatePackageVerifier, RejectsLinksAndKeysOfTheWrongSize)
{
    ASSERT_GE (sodium_init(), 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair (pk, sk);
    const auto dir = olvex::test::scratchHome().getChildFile ("pkgs");
    dir.createDirectory();
    const auto file = dir.getChildFile ("a.pkg");
    file.replaceWithText ("installer");
    unsigned char sig[crypto_sign_BYTES];
    // Signs the nine characters without the terminating zero, matching what replaceWithText()
    // wrote to the file.
    crypto_sign_detached (sig, nullptr, reinterpret_cast<const unsigned char*> ("installer"), 9, sk);
    const juce::MemoryBlock signature (sig, sizeof sig);
    const auto key = juce::Base64::toBase64 (pk, sizeof pk);

    juce::String error;
    // The baseline: file, signature and key verify together, so each refusal below comes from the
    // one thing that was changed.
    EXPECT_TRUE (UpdatePackageVerifier::verify (file, signature, key, error)) << error;
    EXPECT_FALSE (UpdatePackageVerifier::verify (file, signature, {}, error));
    EXPECT_EQ (error, "no valid signing key configured");

    const auto link = dir.getChildFile ("link.pkg");
    ASSERT_TRUE (file.createSymbolicLink (link, true));
    // The link leads to the very file that verified above, so it is refused for being a link and
    // not for its content.
    EXPECT_FALSE (UpdatePackageVerifier::verify (link, signature, key, error));

    // A FIFO in the package's place is refused without waiting for a writer.
    const auto fifo = dir.getChildFile ("fifo.pkg");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (UpdatePackageVerifier::verify (fifo, signature, key, error));
    EXPECT_EQ (error, "package is not a regular, non-empty file");

    // A signature may also arrive as base64 text: 64 bytes become 22 groups of four characters,
    // hence 88, with the terminator left out.
    EXPECT_EQ (UpdatePackageVerifier::decodeSignature (juce::MemoryBlock (juce::Base64::toBase64 (sig, sizeof sig).toRawUTF8(), 88)), signature);
}
