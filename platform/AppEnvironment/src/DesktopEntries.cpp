/*
 * Finds a display name for an application id by reading desktop entries from disk on each call;
 * nothing is cached. A first pass tries the file named after the id in each folder, and only if
 * that yields nothing does a second pass parse the folders' entries and compare their window class
 * and program name. Both passes use the same folder list, so earlier folders win within a pass.
 */
#include <AppEnvironment/DesktopEntries.h>

#include "Internal.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace olvex::appenv
{
namespace
{
struct Entry
{
    std::string name, wmClass, execProgram;
};

std::vector<fs::path> applicationFolders()
{
    std::vector<fs::path> folders;
    // An empty variable counts as unset; without HOME as well, the list holds only the system
    // folders.
    if (const char* home = std::getenv ("XDG_DATA_HOME"); home != nullptr && *home != 0)
        folders.emplace_back (home);
    else if (const char* user = std::getenv ("HOME"); user != nullptr)
        folders.emplace_back (fs::path (user) / ".local/share");
    const char* dirs = std::getenv ("XDG_DATA_DIRS");
    std::stringstream list (dirs != nullptr && *dirs != 0 ? dirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline (list, dir, ':');)
        if (! dir.empty())
            folders.emplace_back (dir);
    for (auto& folder : folders)
        folder /= "applications";
    return folders;
}

// Reduces a command line to its bare program name: "/usr/bin/foo" %U is cut at the first space,
// loses its quotes and becomes foo.
std::string programOf (const std::string& exec)
{
    std::string first = exec.substr (0, exec.find (' '));
    first.erase (std::remove (first.begin(), first.end(), '"'), first.end());
    return fs::path (first).filename().string();
}

/** The main group's keys; none when the file cannot be read or has no Name. */
std::optional<Entry> readEntry (const fs::path& file)
{
    const auto text = olvex::appenv::detail::readRegularFile (file.string());
    if (! text)
        return std::nullopt;
    std::istringstream in (*text);
    Entry entry;
    bool inMain = false;
    for (std::string line; std::getline (in, line);)
    {
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        if (! line.empty() && line.front() == '[')
        {
            // Keys of other groups are skipped, so the Name or Exec of a desktop action cannot
            // replace the main one.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find ('=');
        if (! inMain || equals == std::string::npos)
            continue;
        auto key = line.substr (0, equals), value = line.substr (equals + 1);
        while (! key.empty() && key.back() == ' ')
            key.pop_back();
        value.erase (0, value.find_first_not_of (' '));
        // The whole key must match, so a translated key such as Name[de] is ignored.
        if (key == "Name")
            entry.name = value;
        else if (key == "StartupWMClass")
            entry.wmClass = value;
        else if (key == "Exec")
            entry.execProgram = programOf (value);
    }
    if (in.bad() || entry.name.empty())
        return std::nullopt;
    return entry;
}
} // namespace

std::optional<std::string> desktopEntryNameForApplicationID (const std::string& applicationID)
{
    // The id becomes a file name below, so it must not contain a path separator.
    if (applicationID.empty() || applicationID.find ('/') != std::string::npos)
        return std::nullopt;
    const auto folders = applicationFolders();
    for (auto& folder : folders)
        if (auto entry = readEntry (folder / (applicationID + ".desktop")))
            return entry->name;

    for (auto& folder : folders)
    {
        std::error_code error;
        std::vector<fs::path> files;
        // A folder that cannot be opened sets error and adds no files; the search goes on with the
        // next.
        for (fs::directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
            if (it->path().extension() == ".desktop")
                files.push_back (it->path());
        // Directory order is unspecified; sorting makes the chosen entry repeatable.
        std::sort (files.begin(), files.end());
        for (auto& file : files)
            if (auto entry = readEntry (file); entry && (entry->wmClass == applicationID || entry->execProgram == applicationID))
                return entry->name;
    }
    return std::nullopt;
}

} // namespace olvex::appenv
