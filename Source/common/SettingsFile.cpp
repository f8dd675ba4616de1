#include "common/SettingsFile.h"

juce::PropertiesFile::Options staticGetStorageOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "OLVEX App";
    options.filenameSuffix = ".settings";
    options.folderName = "OLVEX";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = true;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 500;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;

   #if JUCE_LINUX || JUCE_BSD
    // "Application Support" maps to the user application data folder here (~/.config); the
    // framework would otherwise put the folder straight into the home folder.
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("OLVEX")
                             .getFullPathName();
   #endif

    return options;
}

bool staticGetBetaParticipation()
{
    return SettingsFile::getBool ("participateInBeta", false);
}

juce::ChangeBroadcaster& staticGetBetaParticipationBroadcaster()
{
    static juce::ChangeBroadcaster broadcaster;
    return broadcaster;
}

juce::ChangeBroadcaster& staticGetClosedBetaParticipationBroadcaster()
{
    static juce::ChangeBroadcaster broadcaster;
    return broadcaster;
}

juce::CriticalSection& SettingsFile::lock()
{
    static juce::CriticalSection cs;
    return cs;
}

SettingsFile::SettingsFile() : hold (lock())
{
    properties.setStorageParameters (staticGetStorageOptions());
    file = properties.getUserSettings();
}

SettingsFile::~SettingsFile()
{
    save();
}

bool SettingsFile::save()
{
    return file->saveIfNeeded();
}

juce::String SettingsFile::getString (juce::StringRef key, const juce::String& fallback)
{
    SettingsFile s;
    return s->getValue (key, fallback);
}

bool SettingsFile::getBool (juce::StringRef key, bool fallback)
{
    SettingsFile s;
    return s->getBoolValue (key, fallback);
}

int SettingsFile::getInt (juce::StringRef key, int fallback)
{
    SettingsFile s;
    return s->getIntValue (key, fallback);
}

double SettingsFile::getDouble (juce::StringRef key, double fallback)
{
    SettingsFile s;
    return s->getDoubleValue (key, fallback);
}

bool SettingsFile::contains (juce::StringRef key)
{
    SettingsFile s;
    return s->containsKey (key);
}

bool SettingsFile::set (juce::StringRef key, const juce::var& value)
{
    SettingsFile s;
    s->setValue (key, value);
    return s.save();
}

bool SettingsFile::remove (juce::StringRef key)
{
    SettingsFile s;
    s->removeValue (key);
    return s.save();
}
