/*
 * Draws the record and play buttons with the counter and passes clicks to the active recorder. A
 * click acts on the recorder, writes the playback row to the device and ends in update, which
 * reads the recorder's state back into the buttons and text. The panel keeps no recording state of
 * its own.
 */
#include "micpages/TransportPanel.h"

#include "micpages/AudioProcess.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
constexpr MicAudioParameters testPlayback { 5 };
constexpr float imageSize = 17.28f;

/** A path drawn in a frame of the image's size. */
std::unique_ptr<juce::Drawable> image (const juce::Path& path, juce::Colour fill, juce::Colour stroke, float thickness)
{
    auto drawn = std::make_unique<juce::DrawablePath>();
    drawn->setPath (path);
    drawn->setFill (fill);
    drawn->setStrokeFill (stroke);
    drawn->setStrokeThickness (thickness);
    auto frame = std::make_unique<juce::DrawableComposite>();
    frame->setBoundingBox (juce::Rectangle<float> (imageSize, imageSize));
    // Ownership passes to the frame: a DrawableComposite deletes its children.
    frame->addAndMakeVisible (drawn.release());
    return frame;
}

std::unique_ptr<juce::Drawable> recordImage()
{
    juce::Path circle;
    // Centred: 17.28 / 2 - 4.32 = 4.32, so the circle spans 4.32 to 12.96 both ways.
    circle.addEllipse (imageSize / 2 - 4.32f, imageSize / 2 - 4.32f, 8.64f, 8.64f);
    return image (circle, juce::Colour (0xffef383e), juce::Colour (0xffef383e), 1.0f);
}

std::unique_ptr<juce::Drawable> playImage()
{
    juce::Path triangle;
    triangle.addTriangle (4.32f, 12.96f, 12.96f, 8.64f, 4.32f, 4.32f);
    return image (triangle, juce::Colours::transparentBlack, juce::Colour (0xff00ff00), 2.0f);
}

void styleButton (juce::DrawableButton& button, std::unique_ptr<juce::Drawable> image)
{
    // DrawableButton keeps a copy, so the image may go when this function returns.
    button.setImages (image.get());
    // A click flips the button by itself; update then sets it to what the recorder is doing.
    button.setClickingTogglesState (true);
    button.setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0xff0e0e11));
    button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xffa5a2a9));
    button.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
}
} // namespace

TransportPanel::TransportPanel (AudioProcess& audioProcess, CustomLookAndFeel* lookAndFeel) : process (audioProcess)
{
    styleButton (recordButton, recordImage());
    styleButton (playButton, playImage());
    recordButton.onClick = [this] { recordClicked(); };
    playButton.onClick = [this] { playClicked(); };
    addAndMakeVisible (recordButton);
    addAndMakeVisible (playButton);

    counter.setJustificationType (juce::Justification::verticallyCentred);
    if (lookAndFeel != nullptr && lookAndFeel->boldFont != nullptr)
        counter.setFont (lookAndFeel->boldFont->withHeight (18.0f));
    else
        counter.setFont (juce::Font (18.0f));
    addAndMakeVisible (counter);
}

TransportPanel::~TransportPanel() = default;

juce::String TransportPanel::counterText (int position, double sampleRate, bool playing)
{
    // 64 bits, because position * 1000 leaves the int range beyond 2147483 samples, about 45 s at
    // 48 kHz. The minimum of 1 keeps a zero rate from dividing by zero.
    const auto p = (int) ((juce::int64) position * 1000 / (juce::int64) juce::jmax (1.0, sampleRate));
    // 120000 samples at 48000 give p = 2500: 2.5s while playing, 7.5s otherwise.
    auto t = playing ? p : 10000 - p;
    // Catches negative values too, when a position runs past ten seconds.
    if (t < 100)
        t = 0;
    return juce::String (t / 1000) + "." + juce::String ((t / 100) % 10) + "s / 10.0s";
}

void TransportPanel::update()
{
    auto* c = process.getActiveCallback();
    if (c == nullptr)
    {
        recordButton.setToggleState (false, juce::dontSendNotification);
        playButton.setToggleState (false, juce::dontSendNotification);
        // Position 0 and not playing reads "10.0s / 10.0s", the full time left.
        counter.setText (counterText (0, 1.0, false), juce::dontSendNotification);
        return;
    }
    const auto playing = c->isPlaying();
    recordButton.setToggleState (c->isRecording(), juce::dontSendNotification);
    playButton.setToggleState (playing, juce::dontSendNotification);
    counter.setText (counterText (c->getPosition(), c->getSampleRate(), playing), juce::dontSendNotification);
}

void TransportPanel::writePlayback (unsigned value)
{
    if (auto* device = process.getDevice())
        device->setParameterU (testPlayback, value);
}

void TransportPanel::recordClicked()
{
    if (auto* c = process.getActiveCallback())
    {
        c->recordClicked();
        writePlayback (0);
    }
    update();
}

void TransportPanel::playClicked()
{
    if (auto* c = process.getActiveCallback())
    {
        if (c->isRecording())
            writePlayback (0);
        c->playClicked();
        // Asked after the click, which may have started or stopped the take.
        writePlayback (c->isPlaying() ? 1u : 0u);
    }
    update();
}

// Brings the panel up to date as it appears, without waiting for the next tick.
void TransportPanel::visibilityChanged()
{
    if (isVisible())
        update();
}

void TransportPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3a383d));
}

void TransportPanel::resized()
{
    const auto w = getWidth();
    recordButton.setBounds (w / 2, 3, 24, 24);
    playButton.setBounds (w / 2 + 29, 3, 24, 24);
    counter.setBounds (0, 0, w / 2, getHeight());
}
