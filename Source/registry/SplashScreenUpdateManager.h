#pragma once

#include "registry/SplashScreenUpdateDialog.h"
#include "usb/IDeviceConnectionManagement.h"
#include "usb/RegistryFamilyContracts.h"

#include <deque>
#include <memory>

/** Uploads the built-in boot animation to a Mix or Mix Screen whose stored one is missing or
    outdated, in a small window titled "Updating Animation..." over the main component, and tells
    the registry when it has ended. Uploads run one at a time, each with its own worker and
    window: a device asked for while another uploads waits its turn. Message thread. */
class SplashScreenUpdateManager : public ISplashScreenUpdateManager,
                                  private SplashScreenUpdateDialog::Listener
{
public:
    /** The listener rescans after a good upload (the device restarts) and lists the device as it
        is after a failed one. */
    SplashScreenUpdateManager (juce::Component* parent, ISplashScreenUpdateCompletionListener& listener);
    ~SplashScreenUpdateManager() override;

    /** The device's animation version cut to 16 bits; 666 for another family. */
    unsigned getSplashVersion (std::shared_ptr<MixParameterInterface> device, HardwareType type) override;
    void updateSplashScreen (std::shared_ptr<MixParameterInterface> device, HardwareType type) override;

    /** The window of the upload running now, if any. */
    juce::DocumentWindow* getWindow() const { return current != nullptr ? current->window.get() : nullptr; }
    int queuedUploads() const { return (int) queue.size(); }

    static constexpr juce::uint32 background = 0xff272629;

private:
    struct Upload
    {
        std::shared_ptr<MixParameterInterface> device;
        HardwareType type;
        std::unique_ptr<SplashScreenUpdateDialog> dialog;
        std::unique_ptr<juce::DocumentWindow> window;
        std::unique_ptr<SplashScreenUpdateThread> worker;
    };

    void startNext();
    void splashScreenUpdateFinished (SplashScreenUpdateDialog* dialog, HardwareType type, bool succeeded) override;

    juce::Component* parent;
    ISplashScreenUpdateCompletionListener& completionListener;
    std::deque<Upload> queue;
    std::unique_ptr<Upload> current;

    JUCE_DECLARE_NON_COPYABLE (SplashScreenUpdateManager)
};
