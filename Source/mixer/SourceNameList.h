#pragma once

#include <JuceHeader.h>

#include <vector>

/** One audio source's pair of names: the internal name the system knows it by (an application's
    or a device's name) and the display name the user gave it. */
class SourceNameDisplayAndFunctional
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void displayNameChanged (const juce::String& internalName) {}
    };

    /** Starts with the internal name as display name, then takes the stored one from
        SourceNameMap.xml, telling the listener when there is one. */
    SourceNameDisplayAndFunctional (const juce::String& internalName, Listener* listener);

    juce::String displayName;
    juce::String internalName;
    Listener* listener = nullptr; // the owning list
};

/** The application's one table of source display names, shared by the mixer pages, the source
    rows, the assignment items and the knob widgets. The user's names live in SourceNameMap.xml
    in the OLVEX folder of the application-data folder; a name once stored is changed but never
    removed (a reset stores the internal name). Names compare exactly. Message thread only. */
class SourceNameList : public SourceNameDisplayAndFunctional::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void audioSourceDisplayNameChanged (const juce::String& internalName) {}
    };

    SourceNameList();
    ~SourceNameList() override;

    /** Adds a pair for a name not met before; its stored display name is read at once. */
    void addSourceToList (const juce::String& internalName);

    /** The user's rename, stored in the file; the internal name as display name resets it. A
        file that cannot be parsed is kept aside under another name and reported, and the names
        start afresh, rather than being overwritten. */
    void setDisplayName (const juce::String& internalName, const juce::String& displayName);

    /** Registrations are kept in order; a listener added twice hears every change twice. */
    void addListener (Listener* listener);

    /** Takes away the first registration of that listener. */
    void removeListener (Listener* listener);

    /** The display name of the first pair with that internal name; the internal name itself when
        the list holds none. */
    juce::String getDisplayName (const juce::String& internalName) const;

    /** Tells every registered listener, in registration order. */
    void displayNameChanged (const juce::String& internalName) override;

    /** The pairs in the order they were met. */
    const std::vector<SourceNameDisplayAndFunctional>& getPairs() const noexcept { return pairs; }

    /** SourceNameMap.xml in the application-data folder's "OLVEX" folder. */
    static juce::File getSourceNameMapFile();

private:
    bool contains (const juce::String& internalName) const;
    void storeDisplayName (const juce::String& internalName, const juce::String& displayName);

    std::vector<SourceNameDisplayAndFunctional> pairs;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (SourceNameList)
};
