/*
 * Runs boot animation uploads from a queue. updateSplashScreen() files a request, startNext()
 * moves the front entry into current, builds its dialog and window and starts its worker, and the
 * dialog's finished call releases the entry, informs the completion listener and starts the next.
 * The queue and current have no lock, so calls belong on the message thread.
 */
#include "registry/SplashScreenUpdateManager.h"

SplashScreenUpdateManager::SplashScreenUpdateManager (juce::Component* p, ISplashScreenUpdateCompletionListener& l) : parent (p), completionListener (l) {}

SplashScreenUpdateManager::~SplashScreenUpdateManager()
{
    if (current != nullptr)
        current->worker.reset(); // before the dialog it reports to
}

unsigned SplashScreenUpdateManager::getSplashVersion (std::shared_ptr<MixParameterInterface> device, HardwareType type)
{
    if ((type != HardwareType::Mix && type != HardwareType::MixScreen) || device == nullptr)
        return 666;
    return (juce::uint16) device->getSplashAnimationVersion();
}

void SplashScreenUpdateManager::updateSplashScreen (std::shared_ptr<MixParameterInterface> device, HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if ((type != HardwareType::Mix && type != HardwareType::MixScreen) || device == nullptr)
        return;
    // Shared pointers compare by address, so two aliases made separately for one device's
    // interface count as the same request. A device already uploading or waiting is not queued
    // twice.
    if (current != nullptr && current->device == device)
        return;
    for (const auto& waiting : queue)
        if (waiting.device == device)
            return;
    queue.push_back ({ std::move (device), type, nullptr, nullptr, nullptr });
    if (current == nullptr)
        startNext();
}

void SplashScreenUpdateManager::startNext()
{
    if (queue.empty())
        return;
    current = std::make_unique<Upload> (std::move (queue.front()));
    queue.pop_front();

    auto& upload = *current;
    upload.dialog = std::make_unique<SplashScreenUpdateDialog> (upload.type, static_cast<SplashScreenUpdateDialog::Listener&> (*this));
    upload.window = std::make_unique<juce::DocumentWindow> ("Updating Animation...", juce::Colour (background), 0, false);
    upload.window->setUsingNativeTitleBar (false);

    const auto parentArea = parent != nullptr ? parent->getScreenBounds() : juce::Rectangle<int> (0, 0, 960, 700);
    // With the fallback area of 960 by 700, a is 175: the window is 350 by 175 at x = 480 - 175 =
    // 305 and y = 350 - 87 = 263.
    const auto a = parentArea.getHeight() / 4;
    upload.dialog->setSize (2 * a, a);
    upload.window->setOpaque (true);
    // The upload keeps ownership of the dialog. Its members are destroyed in reverse order, so the
    // worker goes first, then the window, then the dialog both refer to.
    upload.window->setContentNonOwned (upload.dialog.get(), true);
    upload.window->setResizable (false, false);
    upload.window->setBounds (parentArea.getX() + parentArea.getWidth() / 2 - a,
                              parentArea.getY() + parentArea.getHeight() / 2 - parentArea.getHeight() / 8, 2 * a, a);
    upload.window->setVisible (true);
    upload.window->setAlwaysOnTop (true);

    upload.worker = std::make_unique<SplashScreenUpdateThread> (*upload.dialog, upload.device, upload.dialog->sharedProgress());
    upload.dialog->startUpdatingProgress();
    upload.worker->startThread (juce::Thread::Priority::normal);
}

void SplashScreenUpdateManager::splashScreenUpdateFinished (SplashScreenUpdateDialog* dialog, HardwareType type, bool succeeded)
{
    if (current == nullptr || current->dialog.get() != dialog)
        return;
    // Called from the dialog's own update: the upload's parts go once that has returned.
    std::shared_ptr<Upload> finished (std::move (current));
    finished->window->setVisible (false);
    juce::MessageManager::callAsync ([finished] {});
    if (succeeded)
        completionListener.notifySplashUpdateComplete (type);
    else
        completionListener.splashUpdateFailed (finished->device);
    startNext();
}
