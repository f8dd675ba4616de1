#pragma once

// The watch that follows a driver-mode change until the system's device list agrees with it: per
// family a poller that compares the listed endpoints with what the new mode should give, and a
// small progress dialog shown while they differ. The change action hears when the endpoints have
// settled, or when the watch gave up.

#include "common/HardwareType.h"
#include "shell/OLVEXDocumentWindow.h"
#include "usb/RegistryListeners.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CustomLookAndFeel;

/** One family's poller ("deviceEnumProgress"): once a second it fetches the device lists on the main
    queue, updates the progress and tells its listener on the message thread. It parks once the
    watch is over (done or timed out) until it is stopped. */
class DeviceEnumerationProgressThread : public juce::Thread,
                                        private juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void updateProgress (double progress) = 0;
        virtual void noProgressTimeout() = 0;
    };

    DeviceEnumerationProgressThread (HardwareType type, Listener* listener);
    /** Stops the poller (500 ms, then until it has left: it waits on nothing that needs the caller). */
    ~DeviceEnumerationProgressThread() override;

    void run() override;

    /** Asks the poller to leave and waits up to timeoutMs; answers whether it has left. A poller
        in its main-queue fetch gives the fetch up, so it leaves without the message thread. */
    bool stop (int timeoutMs);

    // The watch's arming, also done by the change queue's worker while the poller is not running.
    void populateMaps();
    void updateMapsForEnumeration();
    void updateDeEnumerationProgress();
    void resetProgress();

    /** A poller that did not leave in time is replaced; from then on it tells its listener nothing. */
    void detachFromListener();

    void setEnumerating (bool shouldEnumerate) { enumerating = shouldEnumerate; }
    bool isEnumerating() const { return enumerating; }
    void setOneStereo (bool one) { oneStereo = one; }
    bool isOneStereo() const { return oneStereo; }
    void setProgress (double value) { progress = value; }
    double getProgress() const { return progress; }
    int getPollCount() const { return pollCount; }
    HardwareType getHardwareType() const { return hardwareType; }

    /** "de-enumerate no progress after 10 s, progress 0%, 14 endpoints matched[, missing: ...]". */
    juce::String timeoutDetail() const;

    /** Whether the watch gave up: no progress after 10 polls, or 20 polls without change. */
    bool hasTimedOut() const;

    /** The family's endpoints c (no-mixer mode) and d (mixer mode); the Studio's depend on its layout. */
    static std::pair<int, int> endpointCounts (HardwareType type, bool oneStereo);
    static juce::String kindOf (HardwareType type);
    /** Whether a listed name is one of the family's endpoints. */
    static bool countsFor (HardwareType type, const juce::String& name);

private:
    void handleAsyncUpdate() override;
    /** The lists, fetched on the main queue; false when the poller was stopped before the fetch ran. */
    bool fetchDevices (std::vector<juce::String>& captures, std::vector<juce::String>& renders);

    mutable std::mutex lock; // the maps and counts, which the message thread reads for the detail
    std::map<juce::String, bool> expectedOutputs, expectedInputs;
    std::atomic<double> progress { 0.0 };
    const HardwareType hardwareType;
    Listener* const listener;
    std::atomic<bool> detached { false };
    std::atomic<int> pollCount { 0 };
    std::atomic<bool> oneStereo { true };
    std::atomic<bool> enumerating { true };
    std::atomic<int> unchangedCount { 0 };
    double lastProgress = 0.0;
    double firstCount = -1.0;
    int matchedCount = 0;
    juce::WaitableEvent wake;

    JUCE_DECLARE_NON_COPYABLE (DeviceEnumerationProgressThread)
};

/** "Getting Your Audio Devices Ready..." with a progress bar. */
class DeviceEnumerationProgressDialog : public juce::Component,
                                        public DeviceEnumerationProgressThread::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void deviceEnumerationProgressFinished (DeviceEnumerationProgressDialog* dialog, HardwareType type) = 0;
        virtual void deviceEnumerationProgressTimedOut (DeviceEnumerationProgressDialog* dialog, HardwareType type) = 0;
    };

    DeviceEnumerationProgressDialog (HardwareType type, CustomLookAndFeel* lookAndFeel, Listener* listener);
    ~DeviceEnumerationProgressDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void updateProgress (double value) override;
    void noProgressTimeout() override;

    void setDisplayedProgress (double value) { displayedProgress = value; }
    double getDisplayedProgress() const { return displayedProgress; }
    const juce::Label& getLabel() const { return label; }

private:
    double displayedProgress = 0.0;
    juce::ProgressBar progressBar { displayedProgress };
    juce::Label label { "appText", "Getting Your Audio Devices Ready..." };
    const HardwareType hardwareType;
    CustomLookAndFeel* const lookAndFeel;
    Listener* const listener;
};

class DeviceEnumerationProgress : public DeviceEnumerationProgressDialog::Listener
{
public:
    /** Message thread. The pollers are made, not started. */
    DeviceEnumerationProgress (juce::Component* parent, CustomLookAndFeel* lookAndFeel, IDeviceEnumerationProgressListener* listener);
    ~DeviceEnumerationProgress() override;

    /** Arms the family's watch and answers whether the system shows the target already. Off the
        main thread (it waits for the main queue); other families answer false. */
    bool isDeviceEnumerationAsExpected (HardwareType type, bool oneStereo, bool enumerating);

    /** Message thread: shows the family's window centred on the parent and starts its poller. */
    void showProgressDialog (HardwareType type);
    /** Message thread: stops and resets the family's watch and takes its window away, silently. */
    void cancelProgress (HardwareType type);
    void removeDialogAndResetThread (DeviceEnumerationProgressDialog* dialog, HardwareType type);

    void deviceEnumerationProgressFinished (DeviceEnumerationProgressDialog* dialog, HardwareType type) override;
    void deviceEnumerationProgressTimedOut (DeviceEnumerationProgressDialog* dialog, HardwareType type) override;

    /** The family's poller (Mix Screen, Mic, Studio, Headset, Dongle); null for any other. */
    DeviceEnumerationProgressThread* getThread (HardwareType type);
    DeviceEnumerationProgressDialog* getDialog (HardwareType type);
    const std::vector<std::shared_ptr<OLVEXDocumentWindow>>& getWindows() const { return windows; }

private:
    struct Family
    {
        std::unique_ptr<DeviceEnumerationProgressThread> thread;
        std::shared_ptr<DeviceEnumerationProgressDialog> dialog;
    };
    Family* familyOf (HardwareType type);
    /** Stops the family's poller; one that has not left within the time-out (a busy machine) is set
        aside to leave by itself, and a fresh poller with the same watch settings takes its place. */
    void stopPoller (Family& family, int timeoutMs);
    void removeWindowsShowing (const juce::Component* dialog);

    std::array<Family, 5> families; // Mix Screen, Mic, Studio, Headset, Dongle
    std::vector<std::unique_ptr<DeviceEnumerationProgressThread>> leaving;
    std::vector<std::shared_ptr<OLVEXDocumentWindow>> windows;
    juce::Component* const parent;
    CustomLookAndFeel* const lookAndFeel;
    IDeviceEnumerationProgressListener* const listener;

    JUCE_DECLARE_NON_COPYABLE (DeviceEnumerationProgress)
};
