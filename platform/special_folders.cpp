// Special folders from the environment and GLib's XDG lookups (see
// special_folders.h). The environment is read at every call, so a test that
// points $XDG_DATA_HOME or $TMPDIR elsewhere is followed at once.
#include "platform/special_folders.h"

#include <glib.h>

#include <cstdlib>

namespace folders {
namespace {

std::string home() {
  const char* value = std::getenv("HOME");
  return value != nullptr && value[0] == '/' ? value : g_get_home_dir();
}

// An absolute path from the environment variable, or fallback.
std::string fromEnvironment(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : fallback;
}

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string SpecialFolderPath(Special which) {
  switch (which) {
    case Special::UserData: return withoutTrailingSlash(fromEnvironment("XDG_DATA_HOME", home() + "/.local/share"));
    case Special::SharedData: {
      const char* dirs = std::getenv("XDG_DATA_DIRS");
      std::string first = dirs != nullptr ? std::string(dirs).substr(0, std::string(dirs).find(':')) : "";
      return withoutTrailingSlash(first.size() > 1 && first[0] == '/' ? first : "/usr/local/share");
    }
    case Special::Temporary: return withoutTrailingSlash(fromEnvironment("TMPDIR", "/tmp"));
    case Special::Desktop:
    case Special::Documents: {
      const GUserDirectory kind = which == Special::Desktop ? G_USER_DIRECTORY_DESKTOP : G_USER_DIRECTORY_DOCUMENTS;
      const gchar* dir = g_get_user_special_dir(kind);
      if (dir != nullptr && dir[0] == '/') return withoutTrailingSlash(dir);
      return home() + (which == Special::Desktop ? "/Desktop" : "/Documents");
    }
  }
  return {};
}

}  // namespace folders
