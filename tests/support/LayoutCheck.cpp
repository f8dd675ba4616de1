/*
 * Finds layout faults in a tree of JUCE components from their bounds and from the glyphs they
 * draw. A Walker goes down from the root, compares each shown child with its parent and siblings,
 * and has each component it visits paint into a GlyphRecorder. The recorder turns glyph numbers
 * back into characters through GlyphCharacters and notes where they land; the text checks work on
 * that list, not on pixels. The rules name the exceptions, and what is left is gathered as one
 * line of text per fault.
 */
#include "LayoutCheck.h"

#include <cxxabi.h>
#include <map>
#include <memory>

namespace olvex::test
{

namespace
{
    /** Glyph numbers of a typeface back to the characters they draw (printable ASCII, the
        typographic ellipsis and a few symbols our texts use). */
    class GlyphCharacters
    {
    public:
        struct Entry
        {
            juce::juce_wchar character;
            float advance; // at a height of 1
        };

        // Returns null for a glyph outside the table, which drawGlyph() then passes over, so such
        // characters take no part in the text checks.
        const Entry* find (const juce::Font& font, int glyph)
        {
            auto& map = mapOf (font);
            auto entry = map.find (glyph);
            return entry != map.end() ? &entry->second : nullptr;
        }

        /** The height of the typeface's capitals at a font height of 1 (its "H", else its "0"). */
        float capitalHeight (const juce::Font& font)
        {
            auto it = capitals.find (keyOf (font));
            if (it == capitals.end())
                it = capitals.emplace (keyOf (font), measureCapitals (font)).first;
            return it->second;
        }

    private:
        // Height and horizontal scale are left out of the key: the tables are measured at 1 for
        // both, so one table serves a typeface and style at any size.
        static juce::String keyOf (const juce::Font& font) { return font.getTypefaceName() + "/" + font.getTypefaceStyle(); }

        std::map<int, Entry>& mapOf (const juce::Font& font)
        {
            auto it = maps.find (keyOf (font));
            if (it == maps.end())
                it = maps.emplace (keyOf (font), build (font)).first;
            return it->second;
        }

        static float measureCapitals (const juce::Font& font)
        {
            // At height 1 the result is a share of the font height, which the caller multiplies by
            // the height as drawn.
            auto unit = font.withHeight (1.0f).withHorizontalScale (1.0f);
            auto face = unit.getTypefacePtr();
            for (auto c : { 'H', '0' })
            {
                juce::Array<int> glyphs;
                juce::Array<float> xs;
                unit.getGlyphPositions (juce::String::charToString (c), glyphs, xs);
                juce::Path outline;
                // A font may lack the letter or give it no outline, in which case the digit is
                // tried next.
                if (face != nullptr && glyphs.size() == 1 && face->getOutlineForGlyph (glyphs[0], outline) && ! outline.isEmpty())
                    return outline.getBounds().getHeight();
            }
            // Without an outline the capitals are taken as 0.7 of the ascent: a font of height 20
            // with an ascent of 16 gives 0.56. The lower bound keeps a height of 0 from dividing
            // by zero.
            return 0.7f * font.getAscent() / juce::jmax (font.getHeight(), 0.001f);
        }

        static std::map<int, Entry> build (const juce::Font& font)
        {
            std::map<int, Entry> map;
            auto unit = font.withHeight (1.0f).withHorizontalScale (1.0f);
            juce::String characters;
            for (juce::juce_wchar c = 32; c < 127; ++c)
                characters += juce::String::charToString (c);
            characters += juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6\xc2\xb0\xc3\xa9"));
            for (auto c : characters)
            {
                juce::Array<int> glyphs;
                juce::Array<float> xs;
                unit.getGlyphPositions (juce::String::charToString (c), glyphs, xs);
                // The positions hold one more entry than the glyphs, the end of the text, so the
                // difference is the advance. A character that yields no glyph or several cannot be
                // mapped back. Where characters share a glyph, the first one keeps it.
                if (glyphs.size() == 1 && xs.size() >= 2 && map.count (glyphs[0]) == 0)
                    map[glyphs[0]] = { c, xs[1] - xs[0] };
            }
            return map;
        }

        // std::map leaves its entries in place as it grows, so the pointers from find() and the
        // references from mapOf() stay valid when another typeface is added.
        std::map<juce::String, std::map<int, Entry>> maps;
        std::map<juce::String, float> capitals;
    };

    /** A font's height in points for each pixel of its height (for the framework's faces made
        from a file, the ascent's share of the height, not the em's). */
    float pointsPerHeight (const juce::Font& font)
    {
        // A font of height 20 whose height in points is 16 gives 0.8. Without a height the factor
        // is 1.
        return font.getHeight() > 0.0f ? font.getHeightInPoints() / font.getHeight() : 1.0f;
    }

    /** A software context that notes each glyph drawn, where it lands in the painted component. */
    class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        struct Glyph
        {
            juce::juce_wchar character;
            juce::Rectangle<float> core; // from the baseline up half the ascent, the advance wide
            float height;                // of the font as it lands
            float glyphHeight;           // the font's height in points as it lands (the framework's face: its ascent)
            float capitalHeight;         // the ink of its font's capitals as it lands
        };

        GlyphRecorder (const juce::Image& image, GlyphCharacters& c) : juce::LowLevelGraphicsSoftwareRenderer (image), characters (c) {}

        // Notes the glyph without passing it on to the base class, so the text itself is not
        // painted into the image. The clip region is not looked at, which lets checkText() see
        // text that runs past the edge.
        void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
        {
            const auto& font = getFont();
            auto* entry = characters.find (font, glyphNumber);
            if (entry == nullptr)
                return;
            // Joins the glyph's own placing with the context's transform, so the results are in
            // the coordinates of the painted component.
            const auto full = stack->transform.getTransformWith (t);
            const auto height = font.getHeight();
            // An advance of 0.5 at height 20 and horizontal scale 0.9 is 9 pixels.
            const auto advance = entry->advance * height * font.getHorizontalScale();
            // With an ascent of 16 and the baseline start at (10, 30), an advance of 9 gives the
            // corners (10, 22) and (19, 30). Taking only half the ascent keeps closely set lines
            // from counting as overlapping.
            auto a = juce::Point<float> (0.0f, -0.5f * font.getAscent()).transformedBy (full);
            auto b = juce::Point<float> (advance, 0.0f).transformedBy (full);
            // Subtracting the transformed origin removes the shift and leaves the scale: a height
            // of 20 under a scale of 0.75 lands as 15. The vector is vertical, so text squeezed
            // only in width does not count as smaller.
            const auto up = juce::Point<float> (0.0f, height).transformedBy (full) - juce::Point<float> (0.0f, 0.0f).transformedBy (full);
            const auto landed = up.getDistanceFromOrigin();
            glyphs.push_back ({ entry->character, juce::Rectangle<float> (a, b), landed, landed * pointsPerHeight (font),
                                landed * characters.capitalHeight (font) });
        }

        std::vector<Glyph> glyphs;

    private:
        GlyphCharacters& characters;
    };

    juce::String withoutSpaces (const juce::String& s)
    {
        juce::String out;
        for (auto c : s)
            if (! juce::CharacterFunctions::isWhitespace (c))
                out += juce::String::charToString (c);
        return out;
    }

    juce::String tooltipOf (const juce::Component* c)
    {
        // Asks the component and then its parent, so a tooltip set on the control around a label
        // counts for the label. The first one with text wins.
        for (int up = 0; c != nullptr && up < 2; ++up, c = c->getParentComponent())
            if (auto* client = dynamic_cast<const juce::TooltipClient*> (c))
                if (auto tip = const_cast<juce::TooltipClient*> (client)->getTooltip(); tip.isNotEmpty())
                    return tip;
        return {};
    }

    /** The text a component is known to show, where JUCE says. */
    juce::String declaredText (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            return label->getText();
        if (auto* button = dynamic_cast<juce::Button*> (&c))
            return button->getButtonText();
        // An empty answer means the text is unknown, and checkText() then judges by the dots
        // alone.
        return {};
    }

    /** The height the look and feel asks for a label's or a text button's text. */
    float askedTextHeight (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            return c.getLookAndFeel().getLabelFont (*label).getHeight();
        if (auto* button = dynamic_cast<juce::TextButton*> (&c))
            return c.getLookAndFeel().getTextButtonFont (*button, button->getHeight()).getHeight();
        // With 0 the squeeze test in checkInk() cannot fire, as no height is below 0.8 times 0.
        return 0.0f;
    }

    bool isInk (const GlyphRecorder::Glyph& g) { return ! juce::CharacterFunctions::isWhitespace (g.character); }

    /** Two glyphs over each other: their cores share more than a third of the smaller one (kerned
        neighbours touch, they do not share that much). */
    bool inkOverlaps (const juce::Rectangle<float>& a, const juce::Rectangle<float>& b)
    {
        const auto shared = a.getIntersection (b);
        const auto smaller = std::min (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight());
        // Two cores of 9 by 8 have an area of 72, so more than 24 must be shared: 2 pixels of
        // width (16) pass, 4 (32) count as an overlap. A core without area cannot overlap.
        return ! shared.isEmpty() && smaller > 0.0f && shared.getWidth() * shared.getHeight() > smaller / 3.0f;
    }

    // A rule of "*" fits any name; otherwise the whole name must be equal, case included.
    bool matches (const char* rule, const juce::String& name) { return juce::String (rule) == "*" || name == rule; }

    class Walker
    {
    public:
        Walker (const LayoutRules& r) : rules (r) {}

        void walk (juce::Component& c, const juce::String& path)
        {
            checkText (c, path);
            const auto children = c.getChildren();
            // A component directly inside a Viewport holds the scrolled content, which may be
            // larger than its holder, so its children may reach out.
            const bool scrolls = dynamic_cast<juce::Viewport*> (c.getParentComponent()) != nullptr;
            std::vector<juce::Component*> shown;
            // A drawable's shapes are one picture, not controls.
            if (dynamic_cast<juce::Drawable*> (&c) != nullptr)
                return;
            // Hidden and empty children are dropped here, so neither they nor anything below them
            // is checked.
            for (auto* child : children)
                if (child->isVisible() && ! child->getBounds().isEmpty())
                    shown.push_back (child);

            for (size_t i = 0; i < shown.size(); ++i)
            {
                auto* child = shown[i];
                const auto childPath = path + "/" + layoutNameOf (*child);
                // getBounds() leaves out a child's own transform, so for a transformed child it
                // does not tell where the child appears.
                if (! scrolls && ! child->isTransformed() && ! c.getLocalBounds().contains (child->getBounds()) && ! outOfParentOnPurpose (*child))
                    faults.add (childPath + ": " + child->getBounds().toString() + " reaches out of its parent (" + c.getLocalBounds().toString() + ")");
                // Starting at i + 1 visits each pair of siblings once, so an overlap is reported
                // once.
                for (size_t j = i + 1; j < shown.size(); ++j)
                {
                    auto* other = shown[j];
                    const auto overlap = child->getBounds().getIntersection (other->getBounds());
                    if (overlap.isEmpty() || stacked (*child, *other))
                        continue;
                    faults.add (childPath + " (" + child->getBounds().toString() + ") overlaps " + layoutNameOf (*other) + " ("
                                + other->getBounds().toString() + ")");
                }
                walk (*child, childPath);
            }
        }

        juce::StringArray faults;

    private:
        // The class name is tried as well, so a rule can name a class even when its components
        // have names of their own.
        static bool is (const char* rule, const juce::Component& c) { return matches (rule, layoutNameOf (c)) || matches (rule, classNameOf (c)); }

        bool stacked (const juce::Component& a, const juce::Component& b) const
        {
            // Tried both ways round, as the order of the children decides which one arrives as a.
            for (auto& s : rules.stacks)
                if ((is (s.a, a) && is (s.b, b)) || (is (s.a, b) && is (s.b, a)))
                    return true;
            return false;
        }

        bool outOfParentOnPurpose (const juce::Component& child) const
        {
            for (auto& o : rules.outOfParent)
                if (is (o.child, child))
                    return true;
            return false;
        }

        bool smallOnPurpose (const juce::Component& c) const
        {
            for (auto& t : rules.smallTexts)
                if (is (t.component, c))
                    return true;
            return false;
        }

        bool ellipsisOnPurpose (const juce::String& drawn) const
        {
            // The caller has already taken the spaces out of the drawn text, so the rule's text
            // loses its own before the two are compared.
            for (auto& e : rules.ellipses)
                if (drawn.contains (withoutSpaces (e.text)))
                    return true;
            return false;
        }

        void checkText (juce::Component& c, const juce::String& path)
        {
            if (c.getWidth() <= 0 || c.getHeight() <= 0)
                return;
            // While a label is being edited, its text is shown by the editor and not by the label.
            if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && label->isBeingEdited())
                return;
            juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
            GlyphRecorder recorder (image, characters);
            {
                juce::Graphics g (recorder);
                g.setFont (juce::Font (12.0f));
                // paint() is called directly and not through paintEntireComponent(), so the record
                // holds this component's own text. walk() comes to the children one by one.
                c.paint (g);
                c.paintOverChildren (g);
            }
            if (recorder.glyphs.empty())
                return;

            juce::String drawn;
            bool outside = false;
            // One pixel of tolerance for rounding: in a component 100 wide, a core may reach from
            // -1 to 101.
            const auto bounds = c.getLocalBounds().toFloat().expanded (1.0f);
            for (auto& glyph : recorder.glyphs)
            {
                drawn += juce::String::charToString (glyph.character);
                if (! juce::CharacterFunctions::isWhitespace (glyph.character) && ! bounds.contains (glyph.core))
                    outside = true;
            }
            // Spaces are removed from both texts before comparing, so wrapping or spaces that are
            // not drawn do not make equal texts differ.
            drawn = withoutSpaces (drawn);
            // Called before the cut is judged, since overlapping or small text is a fault even
            // where nothing is missing.
            checkInk (c, recorder.glyphs, path);
            const auto declared = withoutSpaces (declaredText (c));
            const auto ellipsis = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
            bool cut = outside;
            // A button called "Load..." and drawn in full equals its text and is not cut; drawn as
            // "Lo..." it differs and has dots, so it is. A difference without dots is not
            // reported.
            if (declared.isNotEmpty())
                cut = cut || (drawn != declared && (drawn.contains ("...") || drawn.contains (ellipsis)));
            else
                cut = cut || ((drawn.contains ("...") || drawn.contains (ellipsis)) && ! ellipsisOnPurpose (drawn));
            if (! cut)
                return;

            const auto tip = withoutSpaces (tooltipOf (&c));
            // The part before the dots, "Volt" for a drawn "Volt...". If there are no dots, the
            // whole text remains.
            const auto shownPart = drawn.upToFirstOccurrenceOf ("...", false, false).upToFirstOccurrenceOf (ellipsis, false, false);
            // A tooltip excuses shortened text but not text drawn outside the bounds. If the full
            // text is known, the tooltip must contain all of it; otherwise the part still shown is
            // enough.
            const bool explained = ! outside && tip.isNotEmpty() && (declared.isNotEmpty() ? tip.contains (declared) : tip.startsWith (shownPart) || tip.contains (shownPart));
            if (! explained)
                faults.add (path + ": text " + (outside ? "drawn outside its " + c.getLocalBounds().toString() : juce::String ("cut"))
                            + " \"" + drawn + "\"" + (declared.isNotEmpty() ? " of \"" + declaredText (c) + "\"" : juce::String())
                            + (tip.isNotEmpty() ? " (tooltip \"" + tooltipOf (&c) + "\")" : juce::String (", no tooltip")));
        }

        /** Texts a component paints over each other, a label's or button's text drawn smaller
            than asked (squeezed in), and a text too small to read. */
        void checkInk (juce::Component& c, const std::vector<GlyphRecorder::Glyph>& glyphs, const juce::String& path)
        {
            const auto around = [&] (size_t i) {
                juce::String s;
                // Up to six characters on either side for the message: i 10 gives 4 to 16, i 2
                // gives 0 to 8. The test for 6 keeps the unsigned index from wrapping below zero.
                for (size_t k = i >= 6 ? i - 6 : 0; k < std::min (glyphs.size(), i + 7); ++k)
                    s += juce::String::charToString (glyphs[k].character);
                return "\"" + s.trim() + "\"";
            };
            for (size_t i = 0; i < glyphs.size(); ++i)
            {
                // A space has an advance and so a core, but nothing visible that could overlap.
                if (! isInk (glyphs[i]))
                    continue;
                for (size_t j = i + 1; j < glyphs.size(); ++j)
                    if (isInk (glyphs[j]) && inkOverlaps (glyphs[i].core, glyphs[j].core))
                    {
                        faults.add (path + ": text " + around (i) + " drawn over " + around (j));
                        // The first fault ends the check, so one component gets at most one line
                        // from here and the size checks below are skipped.
                        return;
                    }
            }
            const auto asked = askedTextHeight (c);
            // For an asked height of 15, ink below 12 is reported; smaller differences pass.
            for (auto& glyph : glyphs)
                if (isInk (glyph) && glyph.height < 0.8f * asked)
                {
                    faults.add (path + ": text \"" + declaredText (c) + "\" drawn at " + juce::String (glyph.height, 1) + " px of the "
                                + juce::String (asked, 1) + " asked, squeezed into " + c.getLocalBounds().toString());
                    return;
                }
            // A limit of 0 or less turns its check off. With only one of them set, the other
            // comparison below cannot be true, as heights are not negative.
            if ((rules.legibleHeight <= 0.0f && rules.legibleCapitals <= 0.0f) || smallOnPurpose (c))
                return;
            for (size_t i = 0; i < glyphs.size(); ++i)
            {
                if (! isInk (glyphs[i]))
                    continue;
                if (glyphs[i].glyphHeight < rules.legibleHeight)
                {
                    faults.add (path + ": text " + around (i) + " drawn at " + juce::String (glyphs[i].glyphHeight, 1)
                                + " px of glyph height, under the " + juce::String (rules.legibleHeight, 0) + " px a user reads");
                    return;
                }
                if (glyphs[i].capitalHeight < rules.legibleCapitals)
                {
                    faults.add (path + ": text " + around (i) + " drawn with capitals " + juce::String (glyphs[i].capitalHeight, 2)
                                + " px high, under the " + juce::String (rules.legibleCapitals, 2) + " px a user reads");
                    return;
                }
            }
        }

        // Held by reference, so the rules must outlive the walker.
        const LayoutRules& rules;
        // Kept for the whole walk, so each typeface is measured once and not again for each
        // component.
        GlyphCharacters characters;
    };
} // namespace

juce::String layoutNameOf (const juce::Component& c)
{
    return c.getName().isNotEmpty() ? c.getName() : classNameOf (c);
}

juce::String classNameOf (const juce::Component& c)
{
    int status = 0;
    // The demangled name is allocated with malloc, so it must be released with free and not
    // delete.
    std::unique_ptr<char, void (*) (void*)> name (abi::__cxa_demangle (typeid (c).name(), nullptr, nullptr, &status), std::free);
    // If demangling fails, the pointer is null and the raw type name is used.
    juce::String full = status == 0 ? juce::String (name.get()) : juce::String (typeid (c).name());
    // "olvex::ui::Meter" becomes "Meter"; a name without "::" is kept whole.
    return full.fromLastOccurrenceOf ("::", false, false);
}

std::vector<juce::String> findLayoutFaults (juce::Component& root, const LayoutRules& rules)
{
    Walker walker (rules);
    // Paths start with the root's name, and the faults come in the order of the walk. An empty
    // result means none was found.
    walker.walk (root, layoutNameOf (root));
    std::vector<juce::String> out;
    for (auto& f : walker.faults)
        out.push_back (f);
    return out;
}

} // namespace olvex::test
