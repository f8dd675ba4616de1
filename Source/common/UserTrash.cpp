/*
 * Claims a name in the trash by creating its information file, then renames the file into place.
 * Both trash folders are made first when absent. When writing or renaming fails, the claim is
 * deleted again, so that no entry is left without its file.
 */
#include "common/UserTrash.h"

#include "common/Clock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace olvex
{

namespace
{
    /** The path as the information file wants it: UTF-8, every byte but ASCII letters, digits
        and "/-_.~" written as %XX. */
    juce::String escapedPath (const juce::String& path)
    {
        // Works on UTF-8 bytes, not characters: a space becomes %20 and é becomes %C3%A9, one
        // escape per byte.
        juce::String out;
        for (auto* p = path.toRawUTF8(); *p != 0; ++p)
        {
            const auto c = (unsigned char) *p;
            if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 0x80)
                out << (char) c;
            else if (c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
                out << (char) c;
            else
                out << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
        }
        return out;
    }

    // Creates missing parents first by calling itself, each open to the user alone (0700). EEXIST
    // counts as success, since another program may make the folder between the check and mkdir.
    bool makeFolder (const juce::File& folder)
    {
        if (folder.isDirectory())
            return true;
        if (! makeFolder (folder.getParentDirectory()))
            return false;
        return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || errno == EEXIST;
    }

}

juce::File userTrashFolder()
{
    auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // An unset or relative XDG_DATA_HOME is passed over for the default below the home folder.
    if (! juce::File::isAbsolutePath (dataHome))
        dataHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share").getFullPathName();
    return juce::File (dataHome).getChildFile ("Trash");
}

bool moveToUserTrash (const juce::File& file)
{
    if (! file.exists())
        return true;

    const auto trash = userTrashFolder();
    const auto filesFolder = trash.getChildFile ("files");
    const auto infoFolder = trash.getChildFile ("info");
    if (! makeFolder (filesFolder) || ! makeFolder (infoFolder))
        return false;

    // The information file is created exclusively, so two trashings never claim the same name.
    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();
    juce::String name;
    int fd = -1;
    // For song.mp3 the names tried are song.mp3, song.2.mp3, song.3.mp3 and so on; only EEXIST
    // moves on to the next, other errors end the search.
    for (int n = 1; n < 10000 && fd < 0; ++n)
    {
        name = n == 1 ? file.getFileName() : stem + "." + juce::String (n) + extension;
        if (filesFolder.getChildFile (name).exists())
            continue;
        fd = ::open (infoFolder.getChildFile (name + ".trashinfo").getFullPathName().toRawUTF8(),
                     O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    const auto info = infoFolder.getChildFile (name + ".trashinfo");
    const auto text = "[Trash Info]\nPath=" + escapedPath (file.getFullPathName())
                      + "\nDeletionDate=" + Clock::get().now().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
    const auto* bytes = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    const bool written = ::write (fd, bytes, size) == (ssize_t) size;
    ::close (fd);

    // rename works only within one file system, so a file on another one stays put and the call
    // fails.
    if (! written || std::rename (file.getFullPathName().toRawUTF8(),
                                  filesFolder.getChildFile (name).getFullPathName().toRawUTF8()) != 0)
    {
        info.deleteFile();
        return false;
    }
    return true;
}

} // namespace olvex
