#pragma once

#include <JuceHeader.h>

/** The binding editor of the settings page: the framework's editor without its reset button,
    listing the categories "MUTES", "LISTENING DEVICE" and "MIXER PROFILES" first. The framework's
    editor lists categories in the command manager's order and rebuilds its list whenever a
    binding changes, so the list is put in order again after each rebuild. Message thread. */
class OlvexKeyMappingEditorComponent : public juce::KeyMappingEditorComponent,
                                       private juce::ChangeListener
{
public:
    explicit OlvexKeyMappingEditorComponent (juce::KeyPressMappingSet& mappings);
    ~OlvexKeyMappingEditorComponent() override;

    /** "MUTES", "LISTENING DEVICE", "MIXER PROFILES" when present, then the others in the
        command manager's order, each once. */
    juce::StringArray getCategoriesInDisplayOrder() const;

    /** The categories as the list shows them. */
    juce::StringArray getShownCategories() const;

    void parentHierarchyChanged() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void putCategoriesInOrder();
    juce::TreeView* findTree() const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OlvexKeyMappingEditorComponent)
};
