// A private settings and data folder, so that runs in parallel processes
// (tests, benchmarks) never share the settings store or the crash backups.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/preferences.h"

// Makes a fresh folder under the temporary directory with config/ and
// data/ in it, points the settings and data locations and HOME there and
// reloads the settings; gives the folder.
inline std::string MakePrivateFolders() {
  std::string base = std::filesystem::temp_directory_path().string() + "/shell-test-XXXXXX";
  char* made = mkdtemp(base.data());
  std::string root = made ? made : base;
  std::filesystem::create_directories(root + "/config");
  std::filesystem::create_directories(root + "/data");
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("HOME", root.c_str(), 1);
  prefs::ReloadForTesting();
  return root;
}
