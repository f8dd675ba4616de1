/*
 * Runs a sequence of explanatory scenes over a host page. Pages register controls by name; scenes
 * look them up through this class to choose what is highlighted and what stays clickable. Both
 * setScene overloads lead to updateScene, which leaves the old scene, enters the new one and lays
 * it out over the host, except that the exit option ends the run and hides the tutorial. While it
 * is visible, hitTest decides whether a click stays here or falls through to the page. The host
 * should be set before a scene starts, because areas are measured from it.
 */
#include "ui/Tutorial.h"

#include "common/SettingsFile.h"
#include "ui/TutorialOverlay.h"
#include "ui/TutorialScenes.h"
#include "ui/TutorialTexts.h"

#include <optional>

namespace
{
/** Every registered component of the process. Safe pointers, so a page that goes takes its
    entries with it. */
juce::Array<juce::Component::SafePointer<juce::Component>>& registry()
{
    static juce::Array<juce::Component::SafePointer<juce::Component>> components;
    return components;
}

/** A component's origin in its top-level component's space. */
juce::Point<int> originInTopLevel (const juce::Component& component)
{
    juce::Point<int> p;
    // Walks up the parents, adding each position and then applying that level's transform. The
    // top-level component's own position is left out: a control at (5, 5) in a panel at (10, 20)
    // of the window gives (15, 25).
    for (auto* level = &component; level->getParentComponent() != nullptr; level = level->getParentComponent())
    {
        p += level->getPosition();
        if (level->isTransformed())
            p = p.transformedBy (level->getTransform());
    }
    return p;
}

/** Sets the bounds and lays the component out even when its size stays, since what it shows
    follows the page's controls, which may have moved. */
void placeAndLayOut (juce::Component& component, juce::Rectangle<int> area)
{
    // Compared before setBounds, which calls resized() by itself only when the size changes.
    const auto sameSize = component.getLocalBounds() == area.withZeroOrigin();
    component.setBounds (area);
    if (sameSize)
        component.resized();
}

/** The help page of each topic, from the settings (placeholders until set); the scenes of one
    topic share it. */
struct HelpPages
{
    // Read once while the scenes are built, so a later change of these settings does not reach
    // existing scenes.
    HelpPages()
    {
        SettingsFile settings;
        const auto read = [&settings] (const char* key, const char* topic) {
            return juce::URL (settings->getValue (key, juce::String ("https://www.olvex.invalid/help/") + topic));
        };
        micGain = read ("helpPageMicGain", "mic-gain");
        noiseSuppression = read ("helpPageNoiseSuppression", "noise-suppression");
        micEq = read ("helpPageMicEQ", "microphone-eq");
        deesser = read ("helpPageDeEsser", "de-esser");
        bassEnhance = read ("helpPageBassEnhance", "bass-enhance");
        exciter = read ("helpPageExciter", "exciter");
        expander = read ("helpPageExpander", "expander");
        compressor = read ("helpPageCompressor", "compressor");
    }

    juce::URL micGain, noiseSuppression, micEq, deesser, bassEnhance, exciter, expander, compressor;
};
} // namespace

Tutorial::Tutorial()
{
    // Added before any scene, so scenes added later lie in front of the overlay.
    overlay = std::make_unique<TutorialOverlay> (*this);
    overlay->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*overlay);
    initializeScenes();
}

// Defined here, where the overlay and scene types are complete; the header only forward-declares
// them.
Tutorial::~Tutorial() = default;

void Tutorial::addComponent (const juce::String& name, juce::Component* component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (component == nullptr)
        return;

    // The registry stores no names: lookup compares component IDs, so this replaces any ID the
    // component had, and changing the ID later changes the name it is found by.
    component->setComponentID (name);
    auto& components = registry();
    // Drops entries of destroyed components, so the process-wide list does not keep growing as
    // pages come and go.
    components.removeIf ([] (const auto& entry) { return entry == nullptr; });
    components.add (component);
}

void Tutorial::initializeScenes()
{
    namespace texts = olvex::tutorialtexts;
    // Deletes the old scenes, so the index must be reset with them.
    scenes.clear();
    currentScene = -1;

    const HelpPages pages;
    // A missing text or help page leaves the scene's own setting untouched. The array takes
    // ownership of the scene.
    const auto add = [this] (olvex::TutorialTextScene* scene, std::optional<juce::AttributedString> text,
                             std::optional<juce::URL> helpPage) {
        if (text.has_value())
            scene->setText (std::move (*text));
        if (helpPage.has_value())
            scene->setHelpLink (*helpPage);
        scenes.add (scene);
    };

    // The order of these calls is the order in which next and back move; the strings are the names
    // setScene looks for.
    add (new MicGainTutorialScene ("MicGain", this), texts::micGain(), pages.micGain);
    add (new NoiseSuppressionTutorialScene0 ("NoiseSuppression", this), texts::noiseSuppression0(), pages.noiseSuppression);
    add (new NoiseSuppressionTutorialScene1 ("NoiseSuppression::1", this), texts::noiseSuppression1(), pages.noiseSuppression);
    add (new NoiseSuppressionTutorialScene2 ("NoiseSuppression::2", this), texts::noiseSuppression2(), pages.noiseSuppression);
    add (new EqualizerTutorialScene0 ("Equalizer", this), texts::equalizer0(), pages.micEq);
    // These two write their text when entered: it depends on the page.
    add (new EqualizerTutorialScene1 ("Equalizer::1", this), std::nullopt, pages.micEq);
    add (new EqualizerTutorialScene2 ("Equalizer::2", this), std::nullopt, pages.micEq);
    add (new EqualizerTutorialScene3 ("Equalizer::3", this), texts::equalizer3(), pages.micEq);
    add (new EqualizerTutorialScene4 ("Equalizer::4", this), texts::equalizer4(), pages.micEq);
    add (new DeesserTutorialScene ("De-Esser", this), texts::deesser(), pages.deesser);
    add (new BassEnhanceTutorialScene ("BassEnhance", this), texts::bassEnhance(), pages.bassEnhance);
    add (new ExciterTutorialScene ("Exciter", this), texts::exciter(), pages.exciter);
    add (new ExpanderTutorialScene ("Expander", this), texts::expander(), pages.expander);
    add (new CompressorTutorialScene ("Compressor", this), texts::compressor(), pages.compressor);
    add (new HeadsetHeadphonesTutorialScene ("HeadsetHeadphones", this), texts::headsetHeadphones(), std::nullopt);
}

juce::Component* Tutorial::getComponent (const juce::String& name)
{
    juce::Component* first = nullptr;
    for (const auto& entry : registry())
    {
        auto* c = entry.getComponent();
        if (c == nullptr || c->getComponentID() != name)
            continue;
        // Several pages may register the same name, so the one on screen wins; otherwise the first
        // match is returned, or null when there is none.
        if (c->isShowing())
            return c;
        if (first == nullptr)
            first = c;
    }
    return first;
}

juce::Rectangle<int> Tutorial::getComponentBounds (juce::Component* component)
{
    if (component == nullptr)
        return {};

    auto origin = originInTopLevel (*component);
    // Only registered (named) components are measured from the page's corner.
    if (component->getComponentID().isNotEmpty() && host != nullptr)
        origin -= originInTopLevel (*host);
    return { origin.x, origin.y, component->getWidth(), component->getHeight() };
}

juce::Rectangle<int> Tutorial::getComponentBounds (const juce::String& name)
{
    return getComponentBounds (getComponent (name));
}

void Tutorial::setComponentsInFocus (juce::StringArray names)
{
    overlay->setComponentsInFocus (std::move (names));
}

void Tutorial::addComponentInFocus (juce::Component* component)
{
    overlay->addComponentInFocus (component);
}

void Tutorial::setActiveComponents (juce::StringArray names)
{
    // Names are resolved now, not at click time. Unknown names are dropped, and a list that ends
    // up empty makes hitTest block the whole page.
    activeComponents.clear();
    for (const auto& name : names)
        if (auto* c = getComponent (name))
            activeComponents.add (c);
}

juce::Array<juce::Component*> Tutorial::getActiveComponents() const
{
    return olvex::liveComponents (activeComponents);
}

void Tutorial::setScene (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (int i = 0; i < scenes.size(); ++i)
    {
        // An unknown name falls out of the loop and leaves the current scene running.
        if (scenes.getUnchecked (i)->getName() == name)
        {
            updateScene (i);
            return;
        }
    }
}

void Tutorial::setScene (SceneOption option)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (option == SceneOption::exit)
    {
        if (auto* scene = getCurrentScene())
        {
            scene->exit();
            // Only detaches the scene; the array still owns it, so it can be entered again.
            removeChildComponent (scene);
        }
        // Without this reset, starting the same scene again would hit the early return in
        // updateScene.
        currentScene = -1;
        startedFromHelp = false;
        setVisible (false);
        return;
    }

    if (scenes.isEmpty())
        return;
    const auto step = option == SceneOption::next ? 1 : -1;
    // Clamped at both ends: next on the last of the 15 scenes gives index 14 again and changes
    // nothing. When no scene is running, -1 + 1 starts the first one.
    updateScene (juce::jlimit (0, scenes.size() - 1, currentScene + step));
}

void Tutorial::updateScene (int index)
{
    if (index == currentScene)
        return;

    // Null while the index is -1, because OwnedArray returns null for an index out of range.
    if (auto* scene = getCurrentScene())
    {
        scene->exit();
        removeChildComponent (scene);
    }

    setVisible (true);
    // Set before enter(), so a scene that asks for the current scene while entering gets itself.
    currentScene = index;

    if (auto* scene = getCurrentScene())
    {
        addAndMakeVisible (scene);
        scene->enter (startedFromHelp);
        if (host != nullptr)
            setBounds (hostArea());
        // Laid out after enter(), so the layout sees what the scene set there, and explicitly,
        // because setBounds does nothing when the area is unchanged.
        placeAndLayOut (*scene, getLocalBounds());
    }
    repaint();
}

juce::Rectangle<int> Tutorial::hostArea() const
{
    if (host == nullptr)
        return getBounds();
    auto* parent = getParentComponent();
    // As a child of the host, the tutorial starts at (0, 0). As its sibling, with the host at (20,
    // 30), it starts at (20, 30).
    if (parent == host)
        return host->getLocalBounds();
    return parent != nullptr ? parent->getLocalArea (host, host->getLocalBounds()) : host->getBounds();
}

void Tutorial::resized()
{
    if (host != nullptr)
    {
        const auto area = hostArea();
        // Must be worked out before setBounds, after which the sizes match. A mere move does not
        // call resized() again, so it continues to the layout below.
        const auto resizes = area.getWidth() != getWidth() || area.getHeight() != getHeight();
        setBounds (area);
        if (resizes)
            return; // setBounds came back here with the new size
    }

    placeAndLayOut (*overlay, getLocalBounds());
    if (auto* scene = getCurrentScene())
        placeAndLayOut (*scene, getLocalBounds());
}

// True keeps the click here and so blocks the page; false lets it through to the control beneath.
// The coordinates can be compared with getComponentBounds because the tutorial covers the host
// from its corner.
bool Tutorial::hitTest (int x, int y)
{
    auto* scene = getCurrentScene();
    // The scene's own buttons always take their clicks, so Exit is reachable whatever lies below.
    if (scene != nullptr && scene->isOwnControlAt (scene->getLocalPoint (this, juce::Point<int> (x, y))))
        return true;

    if (activeComponents.isEmpty())
        return true;

    for (auto* c : getActiveComponents())
    {
        if (! getComponentBounds (c).contains (x, y))
            continue;
        // A click let through never arrives here as a mouse event, so the scene is told now. Hit
        // tests also run on plain mouse moves, hence the button check.
        if (scene != nullptr && juce::ModifierKeys::currentModifiers.isLeftButtonDown())
            scene->mouseClicked (c);
        return false;
    }
    return true;
}
