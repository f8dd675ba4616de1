/*
 * Builds the tutorial's explanations as styled text. A function lists its parts, a style and a
 * string each, and build() appends them in order with the font of their style, then colours the
 * whole. Nothing is cached or shared: a call returns a fresh AttributedString that the scene may
 * move and justify anew. Parts are joined without separators, so the spaces around key words and
 * the blank lines between paragraphs have to be written into the strings.
 */
#include "ui/TutorialTexts.h"

#include <initializer_list>

namespace olvex::tutorialtexts
{

namespace
{
    // Left unscoped so that the rows below can use the bare letters; the unnamed namespace keeps
    // such short names out of other source files.
    enum Style
    {
        T, // title
        S, // step counter
        B, // body
        K  // key word: a control or a value
    };

    struct Part
    {
        Style style;
        // Not owned. String literals last for the whole program; any other buffer would have to
        // live until build() has copied it into a juce::String.
        const char* text;
    };

    juce::Font fontFor (Style style)
    {
        switch (style)
        {
            case T: return juce::FontOptions (25.0f, juce::Font::plain);
            case S: return juce::FontOptions (15.0f, juce::Font::plain);
            // Same height as the body text, so a key word inside a sentence differs by weight
            // alone.
            case K: return juce::FontOptions (18.0f, juce::Font::bold);
            // Body text leaves the switch and takes the final return, which also gives a value
            // outside the enum a font.
            case B: break;
        }
        return juce::FontOptions (18.0f, juce::Font::plain);
    }

    juce::AttributedString build (std::initializer_list<Part> parts)
    {
        juce::AttributedString text;
        // These settings travel with the text, since setText() replaces the scene's whole
        // AttributedString. The justification is a default: scenes above a panel change it to
        // bottom left.
        text.setLineSpacing (0.0f);
        text.setJustification (juce::Justification::left);
        text.setWordWrap (juce::AttributedString::byWord);
        // The strings are read as UTF-8, so accented letters or typographic quotes can be put in a
        // part without being garbled.
        for (const auto& part : parts)
            text.append (juce::String::fromUTF8 (part.text), fontFor (part.style));
        // Colours the ranges that exist at this moment, so it has to follow the loop; a part
        // appended later would keep the default colour.
        text.setColour (juce::Colour (0xffeeeef3));
        return text;
    }
} // namespace

juce::AttributedString micGain()
{
    // The body parts carry the spaces: "slide the " + "MIC GAIN" + " slider until" reads as one
    // sentence, and the bold run covers the control's name alone.
    return build ({
        { T, "SETTING UP YOUR MICROPHONE GAIN\n\n" },
        { B, "Setting up your microphone gain is easy. Simply slide the " },
        { K, "MIC GAIN" },
        { B, " slider until the majority of your speaking voice is in the green.\n\n" },
        { B, "Everyone's voice is different, but most users will fall into the " },
        { K, "7dB" },
        { B, " to " },
        { K, "12dB" },
        { B, " range.\n\n" },
        { B, "Remember: Try to speak as if you were creating content, don't be shy!" },
    });
}

juce::AttributedString noiseSuppression0()
{
    // The title has no line break, so the smaller counter stays on its line and brings the blank
    // line itself. The body's literals have no commas between them and are joined into one part,
    // which is why each but the last ends with a space.
    return build ({
        { T, "SETTING UP NOISE SUPPRESSION " },
        { S, "(1/3)\n\n" },
        { B, "OLVEX Noise Suppression is designed to do one simple thing - increase your signal to noise "
             "ratio by removing consistent noises like computer fans, air conditioners, and other ambient "
             "noises while keeping your voice sounding crisp and clear." },
    });
}

juce::AttributedString noiseSuppression1()
{
    // The counter is plain text, not computed: adding or removing a step means editing the numbers
    // in all three functions of this topic. The key word is a part of its own at each mention,
    // since a style applies to a whole part.
    return build ({
        { T, "SETTING UP NOISE SUPPRESSION " },
        { S, "(2/3)\n\n" },
        { B, "Increase / decrease the " },
        { K, "AMOUNT" },
        { B, " to control how much of your background noise is removed. The higher the " },
        { K, "AMOUNT" },
        { B, " , the lower your noise floor. However, higher amounts will affect the sound of your natural "
             "voice more. For best results, we recommend an " },
        { K, "AMOUNT" },
        { B, " between 60 to 83." },
    });
}

juce::AttributedString noiseSuppression2()
{
    // The names of the two modes are literal copies, not read from the page, so a control that is
    // renamed there has to be renamed here by hand.
    return build ({
        { T, "SETTING UP NOISE SUPPRESSION " },
        { S, "(3/3)\n\n" },
        { B, "By default, " },
        { K, "ADAPTIVE NOISE SUPPRESSION" },
        { B, " is selected allowing it to change with your environment. Choose " },
        { K, "SNAPSHOT" },
        { B, " if you don't want your noise floor to adapt to changes. This is great if you have a noise "
             "floor that doesn't change much in the first place." },
    });
}

juce::AttributedString equalizer0()
{
    // The counters of the equalizer texts run from 1 to 5, matching the five table rows from
    // TopicPlace::first to TopicPlace::last. Where a step has two variants, both carry the same
    // number.
    return build ({
        { T, "SETTING UP THE EQUALIZER" },
        { S, "(1/5)\n\n" },
        { B, "Setting up your EQ for the first time can be difficult, so we've added some tools to help you "
             "get started!\n" },
    });
}

juce::AttributedString equalizer1 (bool isHeadset)
{
    // EqualizerTutorialScene1 uses one flag for this choice, for the outlines and for the
    // clickable controls. A headset page has no outline round the transport panel, so its text
    // leaves out the Record and Playback paragraph; the other paragraphs are repeated in both
    // variants and need the same edits.
    if (isHeadset)
        return build ({
            { T, "SETTING UP THE EQUALIZER" },
            { S, "(2/5)\n\n" },
            { B, "The EQ can operate in simple and advanced mode depending on your needs and experience. First, "
                 "let us introduce you to some tools to help you set up your EQ.\n\nIn advanced mode, we've added "
                 "a guide, highlighted above, that briefly describes the different frequency ranges impact on "
                 "your voice.\n\nIf you are unsure on where to start, try listening to your voice through the "
                 "presets in the preset list highlighted above. Once you find one that sounds nice on your voice, "
                 "you can modify it to make it perfect / your own." },
        });
    // Also used when the scene finds no equalizer page, as its flag is then false. "Highlighted
    // below" and "highlighted above" point at outlines the scene draws, so the wording depends on
    // where those controls lie.
    return build ({
        { T, "SETTING UP THE EQUALIZER" },
        { S, "(2/5)\n\n" },
        { B, "The EQ can operate in simple and advanced mode depending on your needs and experience. First, "
             "let us introduce you to some tools to help you set up your EQ.\n\nRecord and Playback, "
             "highlighted below, lets you record your voice and will loop the audio until stopped. This makes "
             "it easier to make adjustments to the EQ and hear them in real time.\n\nIn advanced mode, we've "
             "added a guide, highlighted above, that briefly describes the different frequency ranges impact "
             "on your voice.\n\nIf you are unsure on where to start, try listening to your voice through the "
             "presets in the preset list highlighted above. Once you find one that sounds nice on your voice, "
             "you can modify it to make it perfect / your own." },
    });
}

juce::AttributedString equalizer2 (bool pageIsHeadset)
{
    // The variants differ only in "or record a loopback", which the headset text omits. Both
    // describe the three bands of the simple mode, which EqualizerTutorialScene2 switches on as it
    // enters, and the control points it outlines.
    if (pageIsHeadset)
        return build ({
            { T, "SETTING UP THE EQUALIZER" },
            { S, "(3/5)\n\n" },
            { B, "In simple mode, we've limited the number of EQ bands to Bass, Mid, and Treble. You can change "
                 "the amount of Bass, Mid, and Treble by clicking the control points highlighted above and "
                 "dragging them up or down.\n\nSpeak into the mic to hear the difference!\n\nDouble clicking a "
                 "control point will reset it to zero." },
        });
    return build ({
        { T, "SETTING UP THE EQUALIZER" },
        { S, "(3/5)\n\n" },
        { B, "In simple mode, we've limited the number of EQ bands to Bass, Mid, and Treble. You can change "
             "the amount of Bass, Mid, and Treble by clicking the control points highlighted above and "
             "dragging them up or down.\n\nSpeak into the mic or record a loopback to hear the "
             "difference!\n\nDouble clicking a control point will reset it to zero." },
    });
}

juce::AttributedString equalizer3()
{
    // One text serves both kinds of page because it does not mention recording. The round brackets
    // about FREQ belong to the body parts on either side, so they are not bold. The limit of 9
    // bands is only wording here and must be kept equal to the page's real limit.
    return build ({
        { T, "SETTING UP THE EQUALIZER" },
        { S, "(4/5)\n\n" },
        { B, "In advanced mode, you're given the full power of the EQ. You can add and remove bands using the " },
        { K, "ADD BAND" },
        { B, " and " },
        { K, "-" },
        { B, " buttons highlighted above. You can add up to 9 bands.\n\n" },
        { B, "Adding a band will create an EQ band control point. You can change the frequency (" },
        { K, "FREQ" },
        { B, ") of the band by dragging the control point left or right. Dragging the control point up or "
             "down will change the " },
        { K, "GAIN" },
        { B, " of the selected EQ band.The mouse scroll wheel controls the frequency width of the band, also "
             "known as the " },
        { K, "Q" },
        { B, "." },
    });
}

juce::AttributedString equalizer4()
{
    // The list is made by hand: an item starts with two spaces and a dash and ends with a line
    // break, except the last, which nothing follows. The indent is just characters, so an item
    // that wraps continues at the left margin.
    return build ({
        { T, "SETTING UP THE EQUALIZER" },
        { S, "(5/5)\n\n" },
        { B, "You can make small adjustments to individual control points by using the highlighted control "
             "panel. These values reflect the currently selected control point. The type of filter can be "
             "chosen by pressing one of the six types: Bell, Notch, Low Shelf, High Shelf, Low Pass, and High "
             "Pass. Selecting an already selected type will toggle the band off, but still remember its other "
             "settings.\n\n" },
        { B, "In order to change " },
        { K, "FREQ" },
        { B, ", " },
        { K, "GAIN" },
        { B, ", and " },
        { K, "Q" },
        { B, " you can:\n\n" },
        { B, "  - Double click and type in the value.\n" },
        { B, "  - Use the mouse scroll wheel when moused over.\n" },
        { B, "  - Click and drag.\n" },
        { B, "  - Click on the individual arrows to nudge the value by a small amount." },
    });
}

juce::AttributedString deesser()
{
    // A topic of one step has no counter, so the title part ends with the blank line itself. The
    // closing Pro-Tip is repeated word for word in bassEnhance() and exciter(); a change to it
    // belongs in all three.
    return build ({
        { T, "SETTING UP THE DE-ESSER\n\n" },
        { B, "If you notice that your sibilances are harsh when saying words with \"S,\" \"Th,\" or \"Sh\" "
             "words, you may benefit from using a de-esser. This will reduce the harshness of those sibilant "
             "sounds while maintaining most of the brightness of the highs of your voice.\n\n" },
        { B, "Pro-Tip: Use these plugins lightly to enhance your voice. Your voice is uniquely yours, so less "
             "is more!" },
    });
}

juce::AttributedString bassEnhance()
{
    // The number of styles is part of the sentence and does not follow the panel, so adding a
    // style there means editing it here.
    return build ({
        { T, "SETTING UP BASS ENHANCE\n\n" },
        { B, "The " },
        { K, "OLVEX BASS ENHANCE" },
        { B, " is a way to add a new level of deep bass to your voice even if your voice doesn't have much "
             "bass to begin with. Choose between 1 of the 4 unique styles and increase the amount to find the "
             "perfect balance.\n\n" },
        { B, "Pro-Tip: Use these plugins lightly to enhance your voice. Your voice is uniquely yours, so less "
             "is more!" },
    });
}

juce::AttributedString exciter()
{
    // Explains the effect by contrast with the de-esser, which a user on the full tour has already
    // met: its row is 9 in the scene table, the exciter's is 11.
    return build ({
        { T, "SETTING UP THE EXCITER\n\n" },
        { B, "The " },
        { K, "OLVEX EXCITER" },
        { B, " is a unique way to add a new level of clarity and definition to the highs in your voice. An "
             "Exciter is the opposite of a De-Esser in that an Exciter helps your highs have that smooth "
             "\"sizzle\" effect.\n\n" },
        { B, "Pro-Tip: Use these plugins lightly to enhance your voice. Your voice is uniquely yours, so less "
             "is more!" },
    });
}

juce::AttributedString expander()
{
    // Has no title part and opens straight with body text. "The graph below" relies on the layout
    // above the panel, and the arrows it mentions are among the controls ExpanderTutorialScene
    // outlines. That layout takes the text's height from the panel's position, so a longer text
    // gets no more room.
    return build ({
        { B, "An expander is a natural approach to reducing the level of unwanted audio when you are not "
             "speaking into the microphone. It is similar to a noise gate, but where a noise gate is either "
             "open of fully closed, an expander is flexible on how much sound is reduced when the expander is "
             "active.\n\nThe graph below indicates the level of the audio coming into the microphone.\n\nThe "
             "horizontal white line on the graph indicates the level of your " },
        { K, "THRESHOLD" },
        { B, ". The " },
        { K, "EXPAND AMOUNT" },
        { B, " controls how much the sound is attenuated when it drops below the " },
        { K, "THRESHOLD" },
        { B, ".\n\nStart by setting the " },
        { K, "THRESHOLD" },
        { B, ". Do this by dragging the arrows on the " },
        { K, "THRESHOLD" },
        { B, " line to a level above the waveform when you are " },
        { K, "NOT" },
        { B, " speaking. Be sure to have any active room noise present when setting your threshold, this "
             "includes keyboard noise and any other ambient noise.\n\nAdjust the " },
        { K, "EXPAND AMOUNT" },
        { B, " if your room noise is below the threshold but is still audible." },
    });
}

juce::AttributedString compressor()
{
    // The figures are advice for the reader; nothing here sets a control. The last step cancels
    // the average reduction: a meter that hovers around -4dB calls for about 4dB of makeup gain.
    return build ({
        { T, "SETTING UP THE COMPRESSOR\n\n" },
        { B, "A " },
        { K, "COMPRESSOR" },
        { B, " is used to control the loudness of your voice by reducing the loud parts to be closer in level "
             "to the quiter parts.\n\n" },
        { B, "A good starting point is to set the " },
        { K, "AMOUNT" },
        { B, " to 33% or the " },
        { K, "RATIO" },
        { B, " to 4:1 and adjust the " },
        { K, "THRESHOLD" },
        { B, " so the " },
        { K, "ATTENUATION" },
        { B, " meter is -3dB to -6dB when speaking.\n\n" },
        { B, "To compensate for the reduction on loudness, turn up the " },
        { K, "MAKEUP GAIN" },
        { B, " to the same level as the average ATTENUATION meter value." },
    });
}

juce::AttributedString headsetHeadphones()
{
    // The key words open their paragraphs, so the blank line before HEADPHONES has to come from
    // the end of the body part ahead of it. There is no counter, in line with the table row, whose
    // noNavigation leaves the scene without Prev and Next.
    return build ({
        { T, "HEADPHONES\n\n" },
        { K, "MIC MONITOR" },
        { B, " controls how much of your own voice you hear back in the headphones. This is useful for "
             "monitoring yourself while recording or streaming.\n\n" },
        { K, "HEADPHONES" },
        { B, " controls the overall output volume to the headset.\n\n" },
        { B, "Use the link button to lock both sliders together." },
    });
}
} // namespace olvex::tutorialtexts
