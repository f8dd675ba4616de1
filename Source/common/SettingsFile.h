#pragma once

#include <JuceHeader.h>

/** Options of the application settings file "OLVEX App.settings" (XML, keys compared without
    regard to case, saved 500 ms after a change), in ~/.config/OLVEX on this platform. */
juce::PropertiesFile::Options staticGetStorageOptions();

/** The user setting "participateInBeta", false when absent; read afresh at each call. */
bool staticGetBetaParticipation();

/** Announce changes of "participateInBeta" and "participateInClosedBeta"; created on first use. */
juce::ChangeBroadcaster& staticGetBetaParticipationBroadcaster();
juce::ChangeBroadcaster& staticGetClosedBetaParticipationBroadcaster();

/** One access to the user settings: reads the file afresh, and writes any change when it ends.
    A file that cannot be read (damaged, too large, no regular file) is moved aside under a free
    name ("OLVEX App (2).settings") first, and the settings start afresh.

    The settings file is always written whole, so two accesses that overlap would each write
    their own copy and the later one would drop the other's change. A SettingsFile therefore
    holds a process-wide lock from reading to writing: accesses from different threads run one
    after the other and every change survives. Keep one only for the few calls of one operation.

        SettingsFile settings;
        settings->setValue ("participateInBeta", true);
*/
class SettingsFile
{
public:
    SettingsFile();
    ~SettingsFile();

    juce::PropertiesFile& user()        { return *file; }
    juce::PropertiesFile* operator->()  { return file.get(); }

    /** Writes a pending change now, through the application's writer (the file's old content
        stays whole when it fails, and the failure is logged). False when the file could not be
        written; the change is then still pending. */
    [[nodiscard]] bool save();

    /** One-call forms for a single key; each is a complete access. The setters return false
        when the change could not be written to disk. */
    static juce::String getString (juce::StringRef key, const juce::String& fallback = {});
    static bool getBool (juce::StringRef key, bool fallback);
    static int getInt (juce::StringRef key, int fallback);
    static double getDouble (juce::StringRef key, double fallback);
    static bool contains (juce::StringRef key);
    static bool set (juce::StringRef key, const juce::var& value);
    static bool remove (juce::StringRef key);

    /** The process-wide lock every access holds; recursive, so nested accesses on one thread
        are fine. */
    static juce::CriticalSection& lock();

private:
    const juce::ScopedLock hold;
    juce::File target;
    std::unique_ptr<juce::PropertiesFile> file;

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};
