#include "common/SettingsFile.h"

#include "common/XmlFiles.h"

#include <cstdio>
#include <sys/stat.h>

namespace
{
/** The framework reads the settings file whole, waits on a FIFO, and stops at the root's end; a
    file it cannot read it replaces at the next save. So a file that does not read within the
    bounds of the application's files is moved aside under a free name ("OLVEX App (2).settings")
    before the framework sees it, and the settings start afresh. A file once found readable is
    looked at again only when it changed. */
void moveAsideIfUnreadable (const juce::File& file)
{
    struct Seen
    {
        juce::String path;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        struct timespec modified {};
    };
    static Seen lastReadable;   // under SettingsFile::lock()

    struct stat info {};
    const auto path = file.getFullPathName();
    if (::lstat (path.toRawUTF8(), &info) != 0 || S_ISDIR (info.st_mode))
        return;
    if (S_ISREG (info.st_mode) && path == lastReadable.path && info.st_dev == lastReadable.device && info.st_ino == lastReadable.inode
        && info.st_size == lastReadable.size && info.st_mtim.tv_sec == lastReadable.modified.tv_sec
        && info.st_mtim.tv_nsec == lastReadable.modified.tv_nsec)
        return;

    // The framework also drops a document whose root is not its own.
    const auto read = olvex::xml::readDocument (file);
    if ((read && read.element->hasTagName ("PROPERTIES")) || read.problem == olvex::xml::Problem::empty
        || read.problem == olvex::xml::Problem::missing)
    {
        if (S_ISREG (info.st_mode))
            lastReadable = { path, info.st_dev, info.st_ino, info.st_size, info.st_mtim };
        return;
    }

    auto aside = file.getSiblingFile (file.getFileNameWithoutExtension() + " (2)" + file.getFileExtension());
    for (int n = 3; aside.exists() || aside.isSymbolicLink(); ++n)
        aside = file.getSiblingFile (file.getFileNameWithoutExtension() + " (" + juce::String (n) + ")" + file.getFileExtension());
    std::rename (path.toRawUTF8(), aside.getFullPathName().toRawUTF8());
}

/** The document the framework's own save makes of the properties, byte for byte: a VALUE per
    key, a value that parses as XML kept as a child element. */
juce::XmlElement propertiesDocument (juce::PropertiesFile& file)
{
    juce::XmlElement document ("PROPERTIES");
    const juce::ScopedLock sl (file.getLock());
    auto& properties = file.getAllProperties();
    for (int i = 0; i < properties.size(); ++i)
    {
        auto* value = document.createNewChildElement ("VALUE");
        value->setAttribute ("name", properties.getAllKeys()[i]);
        if (auto child = juce::parseXML (properties.getAllValues()[i]))
            value->addChildElement (child.release());
        else
            value->setAttribute ("val", properties.getAllValues()[i]);
    }
    return document;
}
} // namespace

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
    auto options = staticGetStorageOptions();
    target = options.getDefaultFile();
    moveAsideIfUnreadable (target);
    // The framework's save trusts a short write; this access saves through the application's
    // writer instead, when it ends or when asked.
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    file = std::make_unique<juce::PropertiesFile> (options);
}

SettingsFile::~SettingsFile()
{
    (void) save();   // a failure was logged by the writer; a caller that cares saved already
}

bool SettingsFile::save()
{
    if (! file->needsToBeSaved())
        return true;

    target.getParentDirectory().createDirectory();
    if (! olvex::xml::writeAtomically (propertiesDocument (*file), target))
        return false;

    file->setNeedsToBeSaved (false);
    return true;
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
