#pragma once

#include <JuceHeader.h>

/** Hands out the application command id of every profile, stable across runs and renames, and
    keeps them in "profileCommandIds.xml" (Documents/OLVEX/keyMappings):

        <ProfileCommandID CommandIDGlobalHighestValue="172">
          <profileCommandInfo SerialNumber="1234" profileName="Live" commandID="170"/>
          ...

    Ids start at 170 and are never reused; entries are never removed. A profile row also answers
    to its id + 1000000 (its snapshot command), which is not kept here. Message thread. */
class ProfileCommandIDXmlManagement
{
public:
    static constexpr int firstCommandID = 170;
    static constexpr int snapshotCommandOffset = 1000000;

    /** The file, created empty with its folders when missing. */
    static juce::File getFileForSavingAndLoadingProfileCommandIDs();

    /** The id of (serial, profile name), exact and case-sensitive; a new one, written to the file,
        when the pair is new; -1 when its entry lacks an id. A file that cannot be read is kept
        aside under a numbered name and a new one started. */
    static int getCommandIDForProfile (juce::String serialNumber, juce::String profileName);

    /** The first entry of (serial, old name) takes the new name, so the id and its key binding
        follow the profile. False when there is no such entry or the file was not written. */
    static bool renameProfile (const juce::String& serialNumber, const juce::String& oldName, const juce::String& newName);

private:
    /** The next id to hand out between calls. */
    static int offsetForDeviceProfileCommandIDs;

    friend struct ProfileCommandIDTestAccess;
};
