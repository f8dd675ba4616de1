#pragma once

#include <JuceHeader.h>

#include <vector>

namespace olvex::test
{

/** Two siblings a page places over each other on purpose (an overlay on a plot, a tab on the
    drawer's edge). a and b are class names without namespace or component names; "*" stands for
    any sibling. */
struct StackedOnPurpose
{
    const char* a;
    const char* b;
    const char* why;
};

/** A text that ends in an ellipsis as written (not cut). */
struct EllipsisOnPurpose
{
    const char* text;
};

/** A child placed partly past its parent's edge on purpose (a handle riding on a sliding
    panel's edge); child is a class name or component name as in StackedOnPurpose. */
struct OutOfParentOnPurpose
{
    const char* child;
    const char* why;
};

/** A component whose small text is not one a user must read (a plot's scale under its own
    larger caption, say); component is a class name or component name as in StackedOnPurpose. */
struct SmallTextOnPurpose
{
    const char* component;
    const char* why;
};

struct LayoutRules
{
    std::vector<StackedOnPurpose> stacks;
    std::vector<EllipsisOnPurpose> ellipses;
    std::vector<OutOfParentOnPurpose> outOfParent {};
    std::vector<SmallTextOnPurpose> smallTexts {};
    /** The least glyph height of a text a user must read: its font's height in points as it
        lands on the screen (for the program's built-in faces the framework counts the ascent,
        about 7 % more than the em); 0 checks none (a window smaller than it opens may shrink
        its texts). */
    float legibleHeight = 0.0f;
    /** The least height of the ink of a readable text's capitals (its font's "H", or "0", as it
        lands): what a reader sees, whatever the face's ascent and line gap; 0 checks none. */
    float legibleCapitals = 0.0f;
};

/** Walks the visible tree under root and returns what a user would see as broken, one line each
    with the path of the component:
    - two visible siblings that overlap (unless a stack in the rules lets them),
    - a child that reaches out of its parent (a viewport's content and the rules' exceptions
      excepted),
    - a text that is cut (ellipsis or glyphs outside its component) without its full text in the
      tooltip of the component or its parent,
    - texts a component paints over each other (a glyph over another's),
    - a label's or text button's text drawn well below the height its look and feel asks for
      (shrunk to be squeezed into its box),
    - any text drawn under the rules' legible height or with capitals under their legible
      height (unless the rules' small texts name its component).
    Texts are found by painting each component alone into a context that records its glyphs, so
    a label, a button and a control drawing its own captions are read the same way. */
std::vector<juce::String> findLayoutFaults (juce::Component& root, const LayoutRules& rules);

/** The component's name, else its class without namespace (what the faults print). */
juce::String layoutNameOf (const juce::Component& c);
/** The component's class without namespace; a rule matches it or the component's name. */
juce::String classNameOf (const juce::Component& c);

} // namespace olvex::test
