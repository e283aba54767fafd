// Where the desktop keeps a user's special folders, as the path layer
// (runtime/paths.h) asks for them in place of the Mac's FSFindFolder:
// application data in $XDG_DATA_HOME, shared application data in the first
// entry of $XDG_DATA_DIRS, temporary items in $TMPDIR, and the desktop and
// documents folders from the XDG user folders (~/.config/user-dirs.dirs).
#pragma once

#include <string>

namespace folders {

enum class Special { UserData, SharedData, Temporary, Desktop, Documents };

// The folder's absolute POSIX path (UTF-8, no trailing "/"); empty when it
// cannot be told.
std::string SpecialFolderPath(Special which);

}  // namespace folders
