#include "mixer/SourceNameList.h"

#include "common/XmlFiles.h"
#include "diagnostics/OlvexLog.h"

#include <algorithm>

namespace
{
const juce::Identifier internalNameAttribute ("internalName");
const juce::Identifier displayNameAttribute ("displayName");

/** The stored document, or null when the file is missing, a folder, empty, no regular file or
    unreadable within the bounds of the application's files. */
std::unique_ptr<juce::XmlElement> readStoredNames (const juce::File& file)
{
    return std::move (olvex::xml::readDocument (file).element);
}

/** The first element of any name whose "internalName" equals the name; null when none. */
juce::XmlElement* findStoredSource (juce::XmlElement& root, const juce::String& internalName)
{
    for (auto* source : root.getChildIterator())
        if (source->getStringAttribute (internalNameAttribute) == internalName)
            return source;

    return nullptr;
}

/** Moves a file that has content but cannot be parsed out of the way, so a rename never
    overwrites names that might still be recovered from it. False when it stays in place. */
bool keepUnreadableFileAside (const juce::File& file)
{
    const auto aside = file.getSiblingFile (file.getFileNameWithoutExtension() + ".unreadable" + file.getFileExtension())
                           .getNonexistentSibling();

    if (! file.moveFileTo (aside))
    {
        OlvexLog::write ("app", "source names: " + file.getFullPathName() + " cannot be read nor moved aside; the new name is not stored");
        return false;
    }

    OlvexLog::write ("app", "source names: " + file.getFullPathName() + " cannot be read; kept as " + aside.getFileName()
                                + ", stored names start afresh");
    return true;
}
} // namespace

//==============================================================================
SourceNameDisplayAndFunctional::SourceNameDisplayAndFunctional (const juce::String& name, Listener* owner)
    : displayName (name), internalName (name), listener (owner)
{
    const auto stored = readStoredNames (SourceNameList::getSourceNameMapFile());

    if (stored == nullptr)
        return;

    if (auto* source = findStoredSource (*stored, internalName))
    {
        displayName = source->getStringAttribute (displayNameAttribute);

        if (listener != nullptr)
            listener->displayNameChanged (internalName);
    }
}

//==============================================================================
SourceNameList::SourceNameList() = default;
SourceNameList::~SourceNameList() = default;

juce::File SourceNameList::getSourceNameMapFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("OLVEX")
        .getChildFile ("SourceNameMap.xml");
}

bool SourceNameList::contains (const juce::String& internalName) const
{
    return std::any_of (pairs.begin(), pairs.end(), [&] (const auto& pair) { return pair.internalName == internalName; });
}

void SourceNameList::addSourceToList (const juce::String& internalName)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (contains (internalName))
        return;

    // The pair reads its stored name as it is made; the listeners hear of it once the pair is
    // in the list, so that they find the stored name when they ask for it.
    struct StoredNameFound : SourceNameDisplayAndFunctional::Listener
    {
        void displayNameChanged (const juce::String&) override { found = true; }
        bool found = false;
    } storedName;

    SourceNameDisplayAndFunctional pair (internalName, &storedName);
    pair.listener = this;
    pairs.push_back (std::move (pair));

    if (storedName.found)
        displayNameChanged (internalName);
}

void SourceNameList::setDisplayName (const juce::String& internalName, const juce::String& newDisplayName)
{
    JUCE_ASSERT_MESSAGE_THREAD

    addSourceToList (internalName);

    // By index: a listener told of the change may meet new sources and grow the list.
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        if (pairs[i].internalName != internalName)
            continue;

        pairs[i].displayName = newDisplayName;
        storeDisplayName (internalName, newDisplayName);

        if (auto* owner = pairs[i].listener)
            owner->displayNameChanged (internalName);
    }
}

void SourceNameList::storeDisplayName (const juce::String& internalName, const juce::String& newDisplayName)
{
    const auto file = getSourceNameMapFile();
    auto document = readStoredNames (file);

    if (document == nullptr && olvex::xml::isRegularFile (file) && file.getSize() > 0 && ! keepUnreadableFileAside (file))
        return;

    if (document == nullptr)
    {
        file.getParentDirectory().createDirectory();
        document = std::make_unique<juce::XmlElement> ("SourceNames");
    }

    if (auto* source = findStoredSource (*document, internalName))
    {
        source->setAttribute (displayNameAttribute, newDisplayName);
    }
    else
    {
        auto* added = document->createNewChildElement ("source" + juce::String (document->getNumChildElements()));
        added->setAttribute (internalNameAttribute, internalName);
        added->setAttribute (displayNameAttribute, newDisplayName);
    }

    // The name still holds for this run; the next run shows the old stored one.
    if (! olvex::xml::writeAtomically (*document, file))
        OlvexLog::write ("app", "source names: \"" + newDisplayName + "\" holds for this run only");
}

void SourceNameList::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.push_back (listener);
}

void SourceNameList::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (const auto found = std::find (listeners.begin(), listeners.end(), listener); found != listeners.end())
        listeners.erase (found);
}

juce::String SourceNameList::getDisplayName (const juce::String& internalName) const
{
    for (const auto& pair : pairs)
        if (pair.internalName == internalName)
            return pair.displayName;

    return internalName;
}

void SourceNameList::displayNameChanged (const juce::String& internalName)
{
    // By index: a listener may leave (and be destroyed) while it is being told.
    for (size_t i = 0; i < listeners.size(); ++i)
        if (auto* listener = listeners[i])
            listener->audioSourceDisplayNameChanged (internalName);
}
