/*
 * Declares a component that listens both to the download and to its own Cancel button, and updates
 * itself on the message thread. Only the four atomics cross threads; the other fields have no
 * protection and belong to the message thread.
 */
#pragma once

#include <JuceHeader.h>
#include <atomic>

/** The small window that shows an installer download: its name, a progress bar and Cancel.
    The transfer thread only stores into atomics; the outcome reaches the listener on the
    message thread. */
class UpdateDownloadProgressDialog : public juce::Component,
                                     public juce::Button::Listener,
                                     public juce::URL::DownloadTaskListener,
                                     public juce::AsyncUpdater
{
public:
    enum updateDownloadDialogReturns { complete = 1, cancelled = 2, failed = 3 };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void updateDownloadReturn (updateDownloadDialogReturns const& outcome) = 0;
    };

    explicit UpdateDownloadProgressDialog (const juce::String& fileText);
    ~UpdateDownloadProgressDialog() override;

    /* The listener is not owned and must outlive the dialog or be reset to null, in which case
       outcomes go nowhere. */
    void setListener (Listener* l) { listener = l; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void progress (juce::URL::DownloadTask*, juce::int64 bytesDownloaded, juce::int64 totalLength) override;
    void finished (juce::URL::DownloadTask*, bool success) override;
    void handleAsyncUpdate() override;

    /* progressBar keeps a reference to this value and polls it, so it must be declared before the
       bar and outlive it. */
    double progressValue = 0.0;
    std::atomic<juce::int64> bytesDownloaded { 0 };
    /* -1 stands for a length not known yet. */
    std::atomic<juce::int64> totalLength { -1 };
    std::atomic<bool> isFinished { false };
    std::atomic<bool> succeeded { false };

    juce::Label label;
    juce::TextButton cancelButton;
    juce::ProgressBar progressBar { progressValue };

private:
    Listener* listener = nullptr;
    /* Set by Cancel or by the first outcome, both on the message thread, so it need not be atomic. */
    bool reported = false;

    JUCE_DECLARE_NON_COPYABLE (UpdateDownloadProgressDialog)
};
