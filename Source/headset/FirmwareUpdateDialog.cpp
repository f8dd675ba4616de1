/*
 * Keeps progress values per key for firmware updates and shows error notices that close
 * themselves. The progress map is guarded by a lock, whereas the dialog registries and the closing
 * hook belong to the message thread alone. An error notice is built by makeErrorNotice, placed in
 * a modal window by showErrorDialog, and counted down by its timer until it closes its own window.
 * Such notices are not entered in the registries, so they don't affect allDialogsClosed.
 */
#include "headset/FirmwareUpdateDialog.h"

#include "headset/FirmwareDialogLook.h"
#include "ui/DialogFonts.h"

#include <map>
#include <mutex>

namespace
{
using DialogRegistry = std::map<juce::String, juce::Component::SafePointer<juce::DialogWindow>>;

struct Shared
{
    std::recursive_mutex progressLock;
    std::map<juce::String, double> sharedProgressMap; // under progressLock

    // Message thread. Nothing opens progress or success dialogs yet, so both stay empty.
    DialogRegistry activeIndefiniteDialogs, activeSuccessDialogs;
    std::function<void()> onAllDialogsClosed;
};

Shared& shared()
{
    // Created on first use, so it does not depend on the order in which static objects of other
    // files are initialised.
    static Shared s;
    return s;
}
} // namespace

FirmwareUpdateDialog::FirmwareUpdateDialog()
{
    progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (olvex::firmware::accentColour));
    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff1c1a1f));
    for (auto* label : { &titleLabel, &statusLabel })
    {
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        label->setJustificationType (juce::Justification::centred);
    }
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe4e0eb));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (olvex::firmware::accentColour));
    addAndMakeVisible (progressBar);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (statusLabel);
}

FirmwareUpdateDialog::~FirmwareUpdateDialog()
{
    stopTimer();
}

double FirmwareUpdateDialog::getSharedProgress (const juce::String& key)
{
    auto& s = shared();
    std::lock_guard<std::recursive_mutex> g (s.progressLock);
    // A key with no progress yet reads as 0. Using find rather than the index operator keeps a
    // read from adding an entry.
    const auto it = s.sharedProgressMap.find (key);
    return it != s.sharedProgressMap.end() ? it->second : 0.0;
}

void FirmwareUpdateDialog::setSharedProgress (const juce::String& key, double value)
{
    auto& s = shared();
    std::lock_guard<std::recursive_mutex> g (s.progressLock);
    s.sharedProgressMap[key] = value;
}

void FirmwareUpdateDialog::closeIndefiniteDialog (const juce::String& key)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& s = shared();
    if (const auto it = s.activeIndefiniteDialogs.find (key); it != s.activeIndefiniteDialogs.end())
    {
        // The safe pointer is null when the window has already been deleted, for instance after
        // the user closed it; the entry still has to go.
        if (auto* window = it->second.getComponent())
            window->exitModalState (0);
        // Erased before the check, or the dialog just closed would still count as open and the
        // hook would not run.
        s.activeIndefiniteDialogs.erase (it);
        if (allDialogsClosed() && s.onAllDialogsClosed)
            s.onAllDialogsClosed();
    }
    // The lock is taken only after the hook has run, so the hook is not called with it held. The
    // progress is dropped even if no dialog was open for the key, and a later update starts from
    // 0.
    std::lock_guard<std::recursive_mutex> g (s.progressLock);
    s.sharedProgressMap.erase (key);
}

bool FirmwareUpdateDialog::allDialogsClosed()
{
    JUCE_ASSERT_MESSAGE_THREAD
    return shared().activeIndefiniteDialogs.empty() && shared().activeSuccessDialogs.empty();
}

void FirmwareUpdateDialog::setOnAllDialogsClosed (std::function<void()> hook)
{
    JUCE_ASSERT_MESSAGE_THREAD
    shared().onAllDialogsClosed = std::move (hook);
}

std::unique_ptr<FirmwareUpdateDialog> FirmwareUpdateDialog::makeErrorNotice (const juce::String& message)
{
    std::unique_ptr<FirmwareUpdateDialog> d (new FirmwareUpdateDialog());
    // The countdown starts when the notice is made, not when its window appears.
    d->startTimer (tickMs);
    d->isError = true;
    d->closeAfterMs = errorCloseAfterMs;
    d->elapsedMs = 0;
    d->titleLabel.setText (message, juce::dontSendNotification);
    d->titleLabel.setColour (juce::Label::textColourId, juce::Colour (olvex::firmware::errorColour));
    d->progressBar.setVisible (false);
    d->statusLabel.setText ("Closing in 15 seconds...", juce::dontSendNotification);
    d->statusLabel.setColour (juce::Label::textColourId, juce::Colour (olvex::firmware::greyColour));
    return d;
}

void FirmwareUpdateDialog::showErrorDialog (const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Without a primary display there is nowhere to place the notice, so the message is dropped.
    if (display == nullptr)
        return;

    auto notice = makeErrorNotice (message);
    notice->setSize (errorWidth, errorHeight);
    // The notice is moved into the window, so its size has to be set beforehand. Both Escape and
    // the close button can dismiss it before the countdown ends.
    auto* window = olvex::firmware::launchWindow (std::move (notice), {}, true, true);
    if (window == nullptr)
        return;
    const auto area = display->totalArea;
    const int w = area.getWidth(), h = area.getHeight();
    // Centred across the display and raised by an eighth of its height: on a 1080 high display at
    // y = 0 the notice's middle is at 405. The display's own origin is added because it need not
    // be zero.
    window->setTopLeftPosition (area.getX() + w / 2 - errorWidth / 2, area.getY() + h / 2 - h / 8 - errorHeight / 2);
}

void FirmwareUpdateDialog::timerCallback()
{
    elapsedMs += tickMs;
    const int remaining = closeAfterMs - elapsedMs;
    if (remaining <= 0)
    {
        // Stopped first so that no further tick asks the window to close again while it is being
        // dismissed.
        stopTimer();
        olvex::firmware::closeWindowOf (*this, 0);
        return;
    }
    // Rounded up, so 14200 ms left still reads 15 seconds and the text doesn't reach 0 before the
    // window closes.
    const int seconds = (remaining + 999) / 1000;
    statusLabel.setText ("Closing in " + juce::String (seconds) + " seconds...", juce::dontSendNotification);
}

void FirmwareUpdateDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (olvex::firmware::backgroundColour));
    g.setColour (juce::Colour (olvex::firmware::accentColour));
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), 3));
}

void FirmwareUpdateDialog::setLabelFont (juce::Label& label, float height)
{
    const auto font = dialogBoldFont (*this, height);
    // Setting the font only when it differs avoids needless label updates on each resize.
    if (label.getFont() != font)
        label.setFont (font);
}

void FirmwareUpdateDialog::resized()
{
    // H is the height still free; each row takes at most what is left, so a small window gives
    // empty rows rather than negative sizes.
    const int W = juce::jmax (0, getWidth() - 60);
    int H = juce::jmax (0, getHeight() - 40);

    const int top = 20 + juce::jmin (H, 8);
    H -= juce::jmin (H, 8);

    setLabelFont (titleLabel, 18.0f);
    const int t = juce::jmin (H, 50);
    titleLabel.setBounds (30, top, W, t);
    H -= t;

    // A hidden bar (the error use) takes no room, or the status line would be squeezed out.
    const bool bar = progressBar.isVisible();
    const int gap = bar ? juce::jmin (H, 10) : 0;
    const int b = bar ? juce::jmin (H - gap, 22) : 0;
    progressBar.setBounds (30, top + t + gap, W, b);
    H -= gap + b;

    const int gap2 = juce::jmin (H, 8);
    setLabelFont (statusLabel, 15.6f);
    statusLabel.setBounds (30, top + t + gap + b + gap2, W, juce::jmin (H - gap2, 20));
}
