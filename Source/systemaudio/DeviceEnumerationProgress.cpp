/*
 * Polls the system's audio endpoint names and turns them into a progress value that drives a small
 * window and ends in a finished or timed-out report. Each family's poller thread computes the
 * value, and an async update hands it on the message thread to the family's dialog, which passes
 * the end of the watch to DeviceEnumerationProgress. That class stops and resets the poller, takes
 * the window away and tells its listener. A watch is armed by isDeviceEnumerationAsExpected while
 * the poller rests, then started by showProgressDialog, which does not reset it.
 */
#include "DeviceEnumerationProgress.h"

#include "MacAudioDeviceDiscovery.h"
#include "MainQueueCall.h"
#include "common/Clock.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"
#include "ui/CustomLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
// One poll a second makes the two limits below seconds as well; timeoutDetail prints the poll
// count as seconds and relies on this.
constexpr int pollIntervalMs = 1000;
constexpr int noProgressPolls = 10;
constexpr int stalledPolls = 20;
const juce::Colour background (0xff272629);

const char* const commonOutputs[] = { "Chat", "Music", "Game", "Browser", "System", "Aux 1 / Hardware", "Aux 2 / Hardware", "Mic Relay (Do Not Use)" };
const char* const commonInputs[] = { "Audience Mix", "LDM Relay (Do Not Use)", "Voice Chat Mic", "VOD Track" };
// These contain a family's filter but must not count: by the filter alone, "OLVEX Headset Chat"
// would count for the Headset.
const char* const excludedNames[] = { "OLVEX Headset Wireless Chat", "OLVEX Headset Chat", "OLVEX Headset Hands-Free" };

/** The name an endpoint must contain to count for the family. */
juce::String nameFilterOf (HardwareType type)
{
    switch (type)
    {
        case HardwareType::Mic: return "OLVEX Mic";
        case HardwareType::MixScreen: return "OLVEX Mix Screen";
        case HardwareType::Studio: return "OLVEX Studio";
        case HardwareType::Headset: return "OLVEX Headset";
        case HardwareType::Dongle: return "OLVEX Headset Wireless";
        case HardwareType::Mix:
        case HardwareType::None: break;
    }
    return {};
}
} // namespace

//==============================================================================
DeviceEnumerationProgressThread::DeviceEnumerationProgressThread (HardwareType type, Listener* l)
    : juce::Thread ("deviceEnumProgress"), hardwareType (type), listener (l)
{
    populateMaps();
}

DeviceEnumerationProgressThread::~DeviceEnumerationProgressThread()
{
    // Its only waits are its own event and a main-queue fetch that a stop gives up, so it leaves
    // promptly; it is never killed.
    if (! stop (500))
        waitForThreadToExit (-1);
    // Once the thread has left, nothing can trigger another update; cancelled any earlier, the
    // poller could still queue one for an object being destroyed.
    cancelPendingUpdate();
}

// The exit flag is set before the signal, so the poller finds it when it wakes. A poller that is
// not running counts as left.
bool DeviceEnumerationProgressThread::stop (int timeoutMs)
{
    signalThreadShouldExit();
    wake.signal();
    return waitForThreadToExit (timeoutMs);
}

juce::String DeviceEnumerationProgressThread::kindOf (HardwareType type)
{
    switch (type)
    {
        case HardwareType::Mic: return "OLVEX Mic";
        case HardwareType::MixScreen: return "OLVEX Mix Screen";
        case HardwareType::Studio: return "OLVEX Studio";
        case HardwareType::Headset: return "OLVEX Headset";
        case HardwareType::Dongle: return "OLVEX Wireless Dongle";
        case HardwareType::Mix:
        case HardwareType::None: break;
    }
    return "Device";
}

// The first number is where de-enumeration is complete. The Studio layouts differ by 6, as many as
// the three extra Link Out and Link In pairs in populateMaps.
std::pair<int, int> DeviceEnumerationProgressThread::endpointCounts (HardwareType type, bool oneStereo)
{
    switch (type)
    {
        case HardwareType::Mic:
        case HardwareType::Headset:
        case HardwareType::Dongle: return { 2, 14 };
        case HardwareType::MixScreen: return { 0, 12 };
        case HardwareType::Studio: return oneStereo ? std::pair { 4, 16 } : std::pair { 10, 22 };
        case HardwareType::Mix:
        case HardwareType::None: break;
    }
    return { 0, 0 };
}

bool DeviceEnumerationProgressThread::countsFor (HardwareType type, const juce::String& name)
{
    const auto filter = nameFilterOf (type);
    if (filter.isEmpty() || ! name.contains (filter))
        return false;
    for (auto* excluded : excludedNames)
        if (name.contains (excluded))
            return false;
    return true;
}

// Marks each wanted name unseen again. The Studio's names depend on oneStereo, so this has to run
// again after setOneStereo.
void DeviceEnumerationProgressThread::populateMaps()
{
    std::lock_guard<std::mutex> guard (lock);
    expectedOutputs.clear();
    expectedInputs.clear();
    for (auto* name : commonOutputs)
        expectedOutputs[name] = false;
    for (auto* name : commonInputs)
        expectedInputs[name] = false;
    if (hardwareType != HardwareType::Studio)
        return;
    expectedOutputs["Link Out"] = false;
    expectedInputs["Link In"] = false;
    if (! oneStereo)
        for (auto* n : { "2", "3", "4" })
        {
            expectedOutputs[juce::String ("Link ") + n + " Out"] = false;
            expectedInputs[juce::String ("Link ") + n + " In"] = false;
        }
}

void DeviceEnumerationProgressThread::resetProgress()
{
    // Has to come before the guard below: populateMaps takes the same mutex, which is not
    // recursive.
    populateMaps();
    progress = 0.0;
    pollCount = 0;
    unchangedCount = 0;
    std::lock_guard<std::mutex> guard (lock);
    lastProgress = 0.0;
    // Negative means no count taken yet; the next de-enumerate update of a Headset or Dongle above
    // its goal sets it.
    firstCount = -1.0;
    matchedCount = 0;
}

bool DeviceEnumerationProgressThread::fetchDevices (std::vector<juce::String>& captures, std::vector<juce::String>& renders)
{
    // The block owns what it fills, so a fetch given up by a stop writes nothing of ours.
    struct Lists
    {
        std::vector<juce::String> captures, renders;
    };
    auto lists = std::make_shared<Lists>();
    if (! olvex::systemaudio::runOnMainQueueAndWait ([lists] {
            MacAudioDeviceDiscovery discovery;
            lists->captures = discovery.getListOfCaptureDevices();
            lists->renders = discovery.getListOfRenderDevices();
        }))
        return false;
    captures = std::move (lists->captures);
    renders = std::move (lists->renders);
    return true;
}

void DeviceEnumerationProgressThread::updateMapsForEnumeration()
{
    std::vector<juce::String> captures, renders;
    if (! fetchDevices (captures, renders))
        return;
    // A name once seen stays seen until populateMaps runs, even if its endpoint goes away again.
    // For the Mic, "OLVEX Mic Music" marks "Music". Needs the lock held.
    auto mark = [this] (std::map<juce::String, bool>& expected, const std::vector<juce::String>& names) {
        for (auto& [wanted, seen] : expected)
            for (auto& name : names)
                if (! seen && countsFor (hardwareType, name) && name.contains (wanted))
                    seen = true;
    };
    std::lock_guard<std::mutex> guard (lock);
    matchedCount = 0;
    for (auto* names : { &captures, &renders })
        for (auto& name : *names)
            matchedCount += countsFor (hardwareType, name) ? 1 : 0;
    mark (expectedInputs, captures);
    mark (expectedOutputs, renders);
}

void DeviceEnumerationProgressThread::updateDeEnumerationProgress()
{
    std::vector<juce::String> captures, renders;
    if (! fetchDevices (captures, renders))
        return;
    int n = 0;
    // A name found in both lists counts twice, and endpointCounts is compared with this sum.
    for (auto* names : { &captures, &renders })
        for (auto& name : *names)
            n += countsFor (hardwareType, name) ? 1 : 0;
    const auto [c, d] = endpointCounts (hardwareType, oneStereo);

    std::lock_guard<std::mutex> guard (lock);
    matchedCount = n;
    // These two families measure from the first count seen, not from d. With c = 2 and d = 14, a
    // first count of 14 gives 0.5 at n = 8, while a first count of 10 gives 2 / 12, about 0.17,
    // and reaches 1.0 only through the n <= c case.
    if (hardwareType == HardwareType::Headset || hardwareType == HardwareType::Dongle)
    {
        if (n <= c)
        {
            progress = 1.0;
            return;
        }
        if (firstCount < 0.0)
            firstCount = n;
        progress = juce::jlimit (0.0, 1.0, (firstCount - n) / (double) (d - c));
        return;
    }
    // With c = 2 and d = 14, n = 14 gives 0, n = 8 gives 0.5 and n = 2 gives 1. The value is not
    // clamped: n = 0 gives about 1.17, which still passes the >= 1.0 tests, and n = 15 goes
    // negative, which hasTimedOut takes as no progress.
    progress = (double) (1.0f - (float) (n - c) / (float) (d - c));
}

bool DeviceEnumerationProgressThread::hasTimedOut() const
{
    // Some progress turns off the first limit but not the second: a watch that last moves at poll
    // 3, to 0.5, gives up at poll 23.
    return (pollCount >= noProgressPolls && progress < 1e-6) || unchangedCount >= stalledPolls;
}

void DeviceEnumerationProgressThread::run()
{
    wake.reset(); // a stop of the previous watch must not count as this one's first second
    while (! threadShouldExit())
    {
        olvex::Clock::get().waitFor (wake, pollIntervalMs);
        if (threadShouldExit())
            return;
        ++pollCount;
        if (enumerating)
        {
            updateMapsForEnumeration();
            // When enumerating, one poll completes the watch whatever the maps hold; they only
            // supply the missing names in timeoutDetail.
            progress = 1.0;
        }
        else
            updateDeEnumerationProgress();
        // A stop may have cut the fetch short, so this poll is neither compared nor reported.
        if (threadShouldExit())
            return;

        {
            std::lock_guard<std::mutex> guard (lock);
            const double now = progress;
            unchangedCount = std::abs (now - lastProgress) < 1e-6 ? unchangedCount + 1 : 0;
            lastProgress = now;
        }
        triggerAsyncUpdate();

        // Polling on would let the poller report the finish or time-out again before the message
        // thread stops it. The inner loop ignores a wake that comes without the exit flag.
        if (progress >= 1.0 || hasTimedOut())
            while (! threadShouldExit()) // the watch is over; only a stop ends the wait
                wake.wait (-1);
    }
}

void DeviceEnumerationProgressThread::detachFromListener()
{
    // The flag silences updates the poller triggers after this call; the cancel removes one
    // already queued.
    detached = true;
    cancelPendingUpdate();
}

void DeviceEnumerationProgressThread::handleAsyncUpdate()
{
    if (detached)
        return;
    listener->updateProgress (progress);
    if (hasTimedOut())
    {
        // The owner may replace this poller during the call. stopPoller then keeps it in leaving
        // instead of destroying it, and the lines below still write to it.
        listener->noProgressTimeout();
        pollCount = 0;
        unchangedCount = 0;
    }
}

juce::String DeviceEnumerationProgressThread::timeoutDetail() const
{
    std::lock_guard<std::mutex> guard (lock);
    juce::String detail = enumerating ? "enumerate" : "de-enumerate";
    detail << (unchangedCount >= stalledPolls ? " stalled" : " no progress") << " after " << pollCount.load() << " s"
           << ", progress " << juce::roundToInt (progress * 100.0) << "%"
           << ", " << matchedCount << " endpoints matched";
    if (enumerating)
    {
        juce::StringArray missing;
        for (auto* expected : { &expectedOutputs, &expectedInputs })
            for (auto& [name, seen] : *expected)
                if (! seen)
                    missing.add (name);
        if (! missing.isEmpty())
            detail << ", missing: " << missing.joinIntoString (",");
    }
    return detail;
}

//==============================================================================
DeviceEnumerationProgressDialog::DeviceEnumerationProgressDialog (HardwareType type, CustomLookAndFeel* laf, Listener* l)
    : hardwareType (type), lookAndFeel (laf), listener (l)
{
    progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff23bcba));
    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff0e0e11));
    addAndMakeVisible (progressBar);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffe4e0eb));
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setEditable (false);
    addAndMakeVisible (label);
}

DeviceEnumerationProgressDialog::~DeviceEnumerationProgressDialog() = default;

void DeviceEnumerationProgressDialog::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void DeviceEnumerationProgressDialog::resized()
{
    const int w = getWidth(), h = getHeight();
    if (lookAndFeel != nullptr && lookAndFeel->boldFont != nullptr)
    {
        const auto font = lookAndFeel->boldFont->withHeight ((float) h * 0.1f);
        if (font != label.getFont())
            label.setFont (font);
    }
    label.setBounds (0, 0, w, (int) (h * 0.5));
    progressBar.setBounds ((int) (w * 0.1), (int) (h * 0.55), (int) (w * 0.8), (int) (h * 0.15));
}

void DeviceEnumerationProgressDialog::updateProgress (double value)
{
    // The progress bar holds a reference to this member, so writing it is what moves the bar.
    displayedProgress = value;
    repaint();
    if (value >= 1.0 && listener != nullptr)
        listener->deviceEnumerationProgressFinished (this, hardwareType);
}

void DeviceEnumerationProgressDialog::noProgressTimeout()
{
    if (listener != nullptr)
        listener->deviceEnumerationProgressTimedOut (this, hardwareType);
}

//==============================================================================
namespace
{
// The index ties the two arrays together: families[i] belongs to familyOrder[i], both in the
// constructor and in familyOf, so a change to one needs the same change in the other.
constexpr HardwareType familyOrder[] = { HardwareType::MixScreen, HardwareType::Mic, HardwareType::Studio, HardwareType::Headset,
                                         HardwareType::Dongle };
}

DeviceEnumerationProgress::DeviceEnumerationProgress (juce::Component* p, CustomLookAndFeel* laf, IDeviceEnumerationProgressListener* l)
    : parent (p), lookAndFeel (laf), listener (l)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (size_t i = 0; i < families.size(); ++i)
    {
        families[i].dialog = std::make_shared<DeviceEnumerationProgressDialog> (familyOrder[i], laf, this);
        families[i].thread = std::make_unique<DeviceEnumerationProgressThread> (familyOrder[i], families[i].dialog.get());
    }
}

DeviceEnumerationProgress::~DeviceEnumerationProgress()
{
    // The windows go before the dialogs they show without owning. The pollers in leaving still
    // point at those dialogs, so their destructors join them before the dialogs go.
    windows.clear();
    leaving.clear();
    for (auto i = families.size(); i-- > 0;)
    {
        families[i].thread.reset(); // before its dialog, which it reports to
        families[i].dialog.reset();
    }
}

DeviceEnumerationProgress::Family* DeviceEnumerationProgress::familyOf (HardwareType type)
{
    for (size_t i = 0; i < families.size(); ++i)
        if (familyOrder[i] == type)
            return &families[i];
    return nullptr;
}

void DeviceEnumerationProgress::stopPoller (Family& family, int timeoutMs)
{
    // Destroying a poller waits until it has left, so only those already gone are erased and the
    // caller is not held up.
    leaving.erase (std::remove_if (leaving.begin(), leaving.end(), [] (auto& t) { return ! t->isThreadRunning(); }), leaving.end());
    if (family.thread->stop (timeoutMs))
        return;
    auto fresh = std::make_unique<DeviceEnumerationProgressThread> (family.thread->getHardwareType(), family.dialog.get());
    fresh->setEnumerating (family.thread->isEnumerating());
    fresh->setOneStereo (family.thread->isOneStereo());
    // The constructor filled the maps with oneStereo at its default of true, so they are refilled
    // for the copied setting. The counts and progress start afresh.
    fresh->populateMaps();
    family.thread->detachFromListener();
    // The old poller is kept, not destroyed, because its destructor would block the caller until
    // it had left.
    leaving.push_back (std::exchange (family.thread, std::move (fresh)));
}

DeviceEnumerationProgressThread* DeviceEnumerationProgress::getThread (HardwareType type)
{
    auto* family = familyOf (type);
    return family != nullptr ? family->thread.get() : nullptr;
}

DeviceEnumerationProgressDialog* DeviceEnumerationProgress::getDialog (HardwareType type)
{
    auto* family = familyOf (type);
    return family != nullptr ? family->dialog.get() : nullptr;
}

bool DeviceEnumerationProgress::isDeviceEnumerationAsExpected (HardwareType type, bool oneStereo, bool enumerating)
{
    auto* thread = getThread (type);
    if (thread == nullptr)
        return false;
    // The reset refills the maps for the previous layout, so a Studio has to fill them again once
    // the new one is set.
    thread->resetProgress();
    thread->setEnumerating (enumerating);
    if (type == HardwareType::Studio)
    {
        thread->setOneStereo (oneStereo);
        thread->populateMaps();
    }
    if (enumerating)
    {
        thread->updateMapsForEnumeration();
        thread->setProgress (1.0);
    }
    else
        thread->updateDeEnumerationProgress();
    return thread->getProgress() >= 1.0;
}

// A null dialog matches every window. The windows only leave the desktop here; they stay in the
// list until the destructor clears it.
void DeviceEnumerationProgress::removeWindowsShowing (const juce::Component* dialog)
{
    for (auto& window : windows)
        if (dialog == nullptr || window->getContentComponent() == dialog)
            window->removeFromDesktop();
}

void DeviceEnumerationProgress::showProgressDialog (HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto kind = DeviceEnumerationProgressThread::kindOf (type);
    OlvexLog::milestone ("enumeration", kind + " audio endpoint enumeration started");
    // Only one family is watched at a time, so all pollers are stopped first, even when the type
    // has no family and no window follows. At 10 ms each, the five stops wait 50 ms at most.
    removeWindowsShowing (nullptr);
    for (auto& family : families)
        stopPoller (family, 10);

    auto* family = familyOf (type);
    if (family == nullptr || parent == nullptr)
        return;

    auto window = std::make_shared<OLVEXDocumentWindow> (kind + " Setup", background, 0, false);
    window->setLookAndFeel (lookAndFeel);
    window->setUsingNativeTitleBar (true);

    const int height = parent->getHeight();
    const int q = height / 4;
    auto& dialog = *family->dialog;
    dialog.setBounds (dialog.getX(), dialog.getY(), 2 * q, q);
    dialog.setDisplayedProgress (0.0);
    window->setBackgroundColour (background);
    window->setOpaque (true);
    window->setContentNonOwned (&dialog, true);
    window->setResizable (false, false);

    const auto origin = parent->getScreenPosition();
    // Centres a window 2q wide and q high on the parent. For a 1200 by 800 parent at (100, 50), q
    // is 200 and the window is 400 by 200 at (500, 350); height / 8 is half the window's height.
    window->setBounds (origin.x + parent->getWidth() / 2 - q, origin.y + parent->getHeight() / 2 - height / 8, 2 * q, q);
    window->setVisible (true);
    window->addToDesktop (window->getDesktopWindowStyleFlags());
    window->setDropShadowEnabled (window->isDropShadowEnabled());
    windows.push_back (std::move (window));
    // startThread does nothing for a thread that is already running, so this relies on the stops
    // above.
    family->thread->startThread();
}

void DeviceEnumerationProgress::removeDialogAndResetThread (DeviceEnumerationProgressDialog* dialog, HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    removeWindowsShowing (dialog);
    if (auto* family = familyOf (type))
    {
        // Stopped before the reset, since a poller in the middle of a poll would write its
        // progress over the cleared values.
        stopPoller (*family, 10);
        family->thread->resetProgress();
    }
    if (listener != nullptr)
        listener->notifyDevicesEnumerated (type);
}

void DeviceEnumerationProgress::cancelProgress (HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* family = familyOf (type);
    if (family == nullptr)
        return;
    stopPoller (*family, 300);
    // An update the stopped poller had already queued reads the values on delivery, so after this
    // reset it reports 0 and no time-out.
    family->thread->resetProgress();
    removeWindowsShowing (family->dialog.get());
}

void DeviceEnumerationProgress::deviceEnumerationProgressFinished (DeviceEnumerationProgressDialog* dialog, HardwareType type)
{
    removeDialogAndResetThread (dialog, type);
    OlvexLog::milestone ("enumeration", DeviceEnumerationProgressThread::kindOf (type) + " audio endpoints enumerated");
    if (listener != nullptr)
        listener->notifyDevicesEnumerated (type);
}

void DeviceEnumerationProgress::deviceEnumerationProgressTimedOut (DeviceEnumerationProgressDialog* dialog, HardwareType type)
{
    const auto kind = DeviceEnumerationProgressThread::kindOf (type);
    juce::String detail;
    // The detail has to be built first: the removal below clears the counts and the seen marks it
    // is made from.
    if (auto* thread = getThread (type))
        detail = thread->timeoutDetail();
    removeDialogAndResetThread (dialog, type);
    OlvexLog::milestone ("enumeration", kind + " audio endpoint enumeration TIMED OUT: " + detail);
    CrashReporting::captureDeviceEvent (1, "Audio endpoint enumeration timed out: " + kind, juce::StringArray ("enumeration-timeout", kind),
                                        kind, {}, detail, "enum.detail", {});
    if (listener != nullptr)
        listener->notifyEnumerationTimedOut (type);
}
