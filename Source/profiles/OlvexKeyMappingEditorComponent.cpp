/*
 * Keeps the framework's key binding list sorted so that three fixed categories lead. The tree's
 * top-level items are detached and added back in the wanted order, matched to categories by their
 * accessibility name. Sorting runs at construction, after a change of parent and, as a posted
 * message, after the mapping set broadcasts a change.
 */
#include "profiles/OlvexKeyMappingEditorComponent.h"

OlvexKeyMappingEditorComponent::OlvexKeyMappingEditorComponent (juce::KeyPressMappingSet& mappings)
    : juce::KeyMappingEditorComponent (mappings, false)
{
    getMappings().addChangeListener (this);
    putCategoriesInOrder();
}

OlvexKeyMappingEditorComponent::~OlvexKeyMappingEditorComponent()
{
    getMappings().removeChangeListener (this);
}

juce::StringArray OlvexKeyMappingEditorComponent::getCategoriesInDisplayOrder() const
{
    const auto all = const_cast<OlvexKeyMappingEditorComponent*> (this)->getCommandManager().getCommandCategories();
    juce::StringArray ordered;
    for (const auto* first : { "MUTES", "LISTENING DEVICE", "MIXER PROFILES" })
        if (all.contains (first))
            ordered.add (first);
    // The leading names are skipped here because they are already in the list: "GENERAL", "MUTES"
    // becomes "MUTES", "GENERAL".
    for (const auto& category : all)
        ordered.addIfNotAlreadyThere (category);
    return ordered;
}

juce::TreeView* OlvexKeyMappingEditorComponent::findTree() const
{
    // The base class keeps its tree private, so it is looked up by type among the direct children.
    for (auto* child : getChildren())
        if (auto* tree = dynamic_cast<juce::TreeView*> (child))
            return tree;
    return nullptr;
}

juce::StringArray OlvexKeyMappingEditorComponent::getShownCategories() const
{
    juce::StringArray shown;
    if (auto* tree = findTree(); tree != nullptr && tree->getRootItem() != nullptr)
        for (int i = 0; i < tree->getRootItem()->getNumSubItems(); ++i)
            shown.add (tree->getRootItem()->getSubItem (i)->getAccessibilityName());
    return shown;
}

void OlvexKeyMappingEditorComponent::putCategoriesInOrder()
{
    auto* tree = findTree();
    auto* root = tree != nullptr ? tree->getRootItem() : nullptr;
    if (root == nullptr)
        return;

    // The pointers are collected before anything is detached, because removing an item shifts the
    // indexes of the rest.
    std::vector<juce::TreeViewItem*> items;
    for (int i = 0; i < root->getNumSubItems(); ++i)
        items.push_back (root->getSubItem (i));
    // With false the items are not deleted. Until they are added back nobody owns them, so this
    // method must not return early from here on.
    while (root->getNumSubItems() > 0)
        root->removeSubItem (0, false);

    for (const auto& category : getCategoriesInDisplayOrder())
        for (auto*& item : items)
            if (item != nullptr && item->getAccessibilityName() == category)   // a category item is named by its category
                root->addSubItem (std::exchange (item, nullptr));
    for (auto* item : items)   // anything the order does not know stays, at the end
        if (item != nullptr)
            root->addSubItem (item);
}

void OlvexKeyMappingEditorComponent::parentHierarchyChanged()
{
    // The base class goes first, since its rebuild would undo the sorting.
    juce::KeyMappingEditorComponent::parentHierarchyChanged();   // rebuilds the list
    putCategoriesInOrder();
}

void OlvexKeyMappingEditorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The framework's list rebuilds on the same message; order it once that is done.
    juce::MessageManager::callAsync ([safe = juce::WeakReference<OlvexKeyMappingEditorComponent> (this)] {
        // The editor may be deleted before the posted message runs.
        if (safe != nullptr)
            safe->putCategoriesInOrder();
    });
}
