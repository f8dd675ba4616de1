#pragma once

#include <JuceHeader.h>

/** The explanations of the tutorial scenes, word for word, in scene order. Each is built from
    parts in four fonts of the default typeface (title 25, step counter 15, body 18, key words 18
    bold), coloured 0xffeeeef3 as a whole, left-justified and wrapped by word. */
namespace olvex::tutorialtexts
{

juce::AttributedString micGain();
juce::AttributedString noiseSuppression0();
juce::AttributedString noiseSuppression1();
juce::AttributedString noiseSuppression2();
juce::AttributedString equalizer0();
/** Pages without a record and play-back panel (isHeadset) leave its paragraph out. */
juce::AttributedString equalizer1 (bool isHeadset);
juce::AttributedString equalizer2 (bool pageIsHeadset);
juce::AttributedString equalizer3();
juce::AttributedString equalizer4();
juce::AttributedString deesser();
juce::AttributedString bassEnhance();
juce::AttributedString exciter();
juce::AttributedString expander();
juce::AttributedString compressor();
juce::AttributedString headsetHeadphones();

} // namespace olvex::tutorialtexts
