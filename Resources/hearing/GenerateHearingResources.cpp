// Builds the setup wizard's artwork and music as C++ data: the five SVG drawings rendered to JPEG at
// their sizes, and a 15 s stereo piece at 48 kHz synthesised here and written as Ogg Vorbis. No
// recording or photograph of anyone else's ships with the program.
// Usage: generate_hearing_resources <output folder> <folder of the drawings>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>

namespace
{
// Turns a fixed list of drawings and one computed piece of music into a pair of C++ files that
// carry them as byte arrays. For each picture main calls render and hands the JPEG to emit; then
// compose fills a float buffer, encode compresses it and emit adds it last. emit appends to a
// header text and a source text side by side, so each array gets its declaration. Both texts stay
// in memory until every item has succeeded, so a drawing that fails leaves earlier output files as
// they were.
struct Picture
{
    // drawing is a file name without its .svg ending; symbol is pasted unchanged into the
    // generated code, so it has to be a valid C++ identifier that no other entry uses.
    const char* drawing;
    const char* symbol;
    int width, height;
};
constexpr Picture kPictures[] = { { "temp_welcome", "temp_welcome_jpg", 480, 253 },
                                  { "temp_fit", "temp_fit_jpg", 480, 253 },
                                  { "temp_headset_desk", "temp_headset_desk_jpg", 480, 253 },
                                  { "howitworks_tones", "howitworks_tones_jpg_data", 480, 253 },
                                  { "temp_headset_render", "temp_headset_render_jpg", 480, 480 } };

constexpr double kRate = 48000.0;
constexpr int kFrames = 720000; // 15 s

bool render (const juce::File& svg, int width, int height, juce::MemoryBlock& jpeg)
{
    auto xml = juce::XmlDocument::parse (svg);
    auto drawable = xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
    if (drawable == nullptr)
        return false;
    juce::Image image (juce::Image::RGB, width, height, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        drawable->drawWithin (g, { 0.0f, 0.0f, (float) width, (float) height }, juce::RectanglePlacement::stretchToFit, 1.0f);
    }
    // false replaces the block's contents instead of appending. The stream trims the block to the
    // written length when it is destroyed, so the caller sees the right size after the return.
    juce::MemoryOutputStream out (jpeg, false);
    juce::JPEGImageFormat format;
    format.setQuality (0.85f);
    return format.writeImageToStream (image, out);
}

/** A calm progression: a soft pad of each chord, a plucked arpeggio over it and a bass note,
    four chords of 3.75 s, the pad a little to the left and the arpeggio a little to the right. */
juce::AudioBuffer<float> compose()
{
    juce::AudioBuffer<float> music (2, kFrames);
    music.clear();
    // C major, A minor, F major, G major, as MIDI notes.
    const int chords[4][3] = { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
    const auto hz = [] (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); };
    const int chordFrames = kFrames / 4;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    for (int c = 0; c < 4; ++c)
    {
        const int start = c * chordFrames;
        for (int i = 0; i < chordFrames; ++i)
        {
            const double t = i / kRate;
            // Rises over the first 0.6 s and falls over the last 0.4 s of a chord. t restarts with
            // each chord and the sines jump there, so both sides of the join have to be close to
            // silence to avoid a click.
            const double swell = std::min (1.0, t / 0.6) * std::min (1.0, (chordFrames - i) / (0.4 * kRate));
            double pad = 0.0;
            for (int n : chords[c])
                pad += std::sin (twoPi * hz (n) * t) + 0.3 * std::sin (twoPi * 2.0 * hz (n) * t + 0.5);
            pad *= 0.06 * swell;
            const double bass = 0.18 * swell * std::sin (twoPi * hz (chords[c][0] - 24) * t);

            // Eighth notes at 96 beats a minute walk up and down the chord.
            const double step = 60.0 / 96.0 / 2.0;
            // A step lasts 0.3125 s, so a 3.75 s chord holds 12 of them and the four-note pattern
            // runs three times.
            const int k = (int) (t / step);
            const double local = t - k * step;
            const int pattern[] = { 0, 1, 2, 1 };
            const int note = chords[c][pattern[k % 4]] + 12;
            const double pluck = 0.22 * std::exp (-local * 6.0) * std::min (1.0, local / 0.004)
                                 * (std::sin (twoPi * hz (note) * local) + 0.25 * std::sin (twoPi * 3.0 * hz (note) * local));

            // The sum cannot clip: it is at most 0.234 x 0.65 + 0.18 + 0.275 x 0.4, about 0.44, on
            // the left and about 0.43 on the right.
            music.addSample (0, start + i, (float) (pad * 0.65 + bass + pluck * 0.4));
            music.addSample (1, start + i, (float) (pad * 0.35 + bass + pluck * 0.6));
        }
    }
    return music;
}

bool encode (const juce::AudioBuffer<float>& music, juce::MemoryBlock& ogg)
{
    juce::OggVorbisAudioFormat format;
    // createWriterFor takes over the stream only when it succeeds, hence the raw pointer and the
    // delete in the null branch. Destroying the writer at the return finishes the Ogg data, so the
    // block is complete only once encode has returned.
    auto* stream = new juce::MemoryOutputStream (ogg, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, kRate, 2, 16, {}, 4));
    if (writer == nullptr)
    {
        delete stream;
        return false;
    }
    return writer->writeFromAudioSampleBuffer (music, 0, music.getNumSamples());
}

void emit (juce::MemoryOutputStream& source, juce::MemoryOutputStream& header, const char* symbol, const juce::MemoryBlock& data)
{
    header << "    extern const char " << symbol << "[];\n    const int " << symbol << "Size = " << (int) data.getSize() << ";\n";
    source << "const char " << symbol << "[] = {";
    // Bytes are printed as signed values, because 255 in a braced char list is a narrowing error
    // where char is signed: the first byte of a JPEG, 0xFF, comes out as -1.
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    for (size_t i = 0; i < data.getSize(); ++i)
        source << (i % 24 == 0 ? "\n    " : "") << (int) (signed char) bytes[i] << ",";
    source << "\n};\n";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <output folder> <folder of the drawings>\n", argv[0]);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File outputs { juce::String (argv[1]) };
    const juce::File drawings { juce::String (argv[2]) };

    juce::MemoryOutputStream header, source;
    header << "// Generated by generate_hearing_resources: the setup wizard's pictures (JPEG) and music (Ogg Vorbis).\n"
              "#pragma once\n\nnamespace HearingAssessmentImages\n{\n";
    // The source includes the header so that the extern declarations come first; without them the
    // const arrays would have internal linkage and other files could not link to them.
    source << "// Generated by generate_hearing_resources.\n#include \"HearingAssessmentImages.h\"\n\nnamespace HearingAssessmentImages\n{\n";
    for (const auto& picture : kPictures)
    {
        juce::MemoryBlock jpeg;
        const auto svg = drawings.getChildFile (juce::String (picture.drawing) + ".svg");
        if (! render (svg, picture.width, picture.height, jpeg))
        {
            std::fprintf (stderr, "%s: not a drawable SVG\n", svg.getFullPathName().toRawUTF8());
            return 1;
        }
        emit (source, header, picture.symbol, jpeg);
    }
    juce::MemoryBlock ogg;
    if (! encode (compose(), ogg))
    {
        std::fprintf (stderr, "the music could not be encoded\n");
        return 1;
    }
    emit (source, header, "comfort_music_ogg_data", ogg);
    header << "} // namespace HearingAssessmentImages\n";
    source << "} // namespace HearingAssessmentImages\n";

    outputs.createDirectory();
    if (! outputs.getChildFile ("HearingAssessmentImages.h").replaceWithData (header.getData(), header.getDataSize())
        || ! outputs.getChildFile ("HearingAssessmentImages.cpp").replaceWithData (source.getData(), source.getDataSize()))
    {
        std::fprintf (stderr, "cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
