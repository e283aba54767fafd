// Where tests write the pictures they draw for a person to look at: beside
// the test program, in the build tree, never in the folder the tests were
// started from.
#pragma once

#include <filesystem>
#include <string>

inline std::string PictureBesideTestProgram(const std::string& name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}
