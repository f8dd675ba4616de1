// The desktop's application entries (*.desktop in the XDG data folders' "applications"), beside
// Launch Services: the names programs are shown under when no application bundle has their id.
#pragma once

#include <optional>
#include <string>

namespace olvex::appenv
{

/** The Name of the entry <id>.desktop; else of the first entry whose StartupWMClass or Exec program
    is the id. Folders: $XDG_DATA_HOME (default ~/.local/share), then $XDG_DATA_DIRS (default
    /usr/local/share:/usr/share), entries in file-name order; unreadable entries are skipped. */
std::optional<std::string> desktopEntryNameForApplicationID (const std::string& applicationID);

} // namespace olvex::appenv
