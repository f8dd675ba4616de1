/*
 * Shows one installer download and passes its outcome to the listener. The transfer callbacks
 * store their figures in atomics and trigger an async update; handleAsyncUpdate then moves the bar
 * and, once the transfer has finished, reports complete or failed. Cancel reports directly from
 * buttonClicked, and the reported flag keeps a later update from adding a second outcome.
 */
#include "diagnostics/UpdateDownloadProgressDialog.h"
#include "ui/DialogFonts.h"

UpdateDownloadProgressDialog::UpdateDownloadProgressDialog (const juce::String& fileText)
{
    progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff23bcba));
    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff0e0e11));
    addAndMakeVisible (progressBar);

    label.setName ("appText");
    label.setText (fileText, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffe4e0eb));
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0));
    label.setEditable (false);
    addAndMakeVisible (label);

    cancelButton.setButtonText ("Cancel");
    cancelButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff272629));
    cancelButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff272629));
    cancelButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff74717a));
    cancelButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff74717a));
    cancelButton.addListener (this);
    addAndMakeVisible (cancelButton);
}

UpdateDownloadProgressDialog::~UpdateDownloadProgressDialog()
{
    // Drops an update already queued, but cannot hold off a later callback: the download task
    // keeps a plain pointer to this dialog, so it must have ended before.
    cancelPendingUpdate();
    cancelButton.removeListener (this);
}

void UpdateDownloadProgressDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff272629));
}

void UpdateDownloadProgressDialog::resized()
{
    // Everything scales with the window: at 400 by 200 the font is 20 high, the label fills the
    // top 100, the bar is 320 by 30 at (40, 110) and Cancel is 133 by 30 at (134, 150).
    const int w = getWidth(), h = getHeight();

    const auto font = dialogBoldFont (*this, (float) (0.1 * h));
    if (label.getFont() != font)
        label.setFont (font);

    label.setBounds (0, 0, w, (int) (0.5 * h));
    progressBar.setBounds ((int) (0.1 * w), (int) (0.55 * h), (int) (0.8 * w), (int) (0.15 * h));
    cancelButton.setBounds (w / 2 - w / 6, (int) (0.75 * h), w / 3, (int) (0.15 * h));
}

void UpdateDownloadProgressDialog::buttonClicked (juce::Button* button)
{
    if (button != &cancelButton)
        return;

    auto* window = findParentComponentOfClass<juce::DialogWindow>();
    if (window == nullptr)
        return;

    // A cancelled transfer reports nothing more, even if it ends in an error before the
    // coordinator has stopped it.
    reported = true;
    if (listener != nullptr)
        listener->updateDownloadReturn (cancelled);
    window->exitModalState (0);
}

void UpdateDownloadProgressDialog::progress (juce::URL::DownloadTask*, juce::int64 bytes, juce::int64 total)
{
    bytesDownloaded = bytes;
    totalLength = total;
    // Triggers merge while one is pending, so a burst of calls leads to one update with the latest
    // figures.
    triggerAsyncUpdate();
}

void UpdateDownloadProgressDialog::finished (juce::URL::DownloadTask* task, bool success)
{
    // The framework calls a transfer a success whatever the server answered; only a 200 with
    // the whole body is one.
    succeeded = success && task != nullptr && task->statusCode() == 200;
    if (task != nullptr)
    {
        bytesDownloaded = task->getLengthDownloaded();
        totalLength = task->getTotalLength();
    }
    // Stored last because handleAsyncUpdate tests it first: an update that sees it true also sees
    // the final result and byte counts.
    isFinished = true;
    triggerAsyncUpdate();
}

void UpdateDownloadProgressDialog::handleAsyncUpdate()
{
    // An unknown length is not above zero, so the bar stays put and nothing is divided by it. With
    // 50 of 200 bytes the value is 0.25.
    if (const auto total = totalLength.load(); total > 0)
    {
        progressValue = juce::jlimit (0.0, 1.0, (double) bytesDownloaded.load() / (double) total);
        repaint();
    }

    if (isFinished && ! reported)
    {
        // Set before the listener is called, so an update handled during that call cannot report
        // again.
        reported = true;
        if (succeeded)
        {
            // Fills the bar even when the total length was never known.
            progressValue = 1.0;
            repaint();
        }
        if (listener != nullptr)
            listener->updateDownloadReturn (succeeded ? complete : failed);
    }
}
