// The external notation programs (see notation_programs.h).
#include "runtime/notation_programs.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "runtime/paths.h"
#include "runtime/settings.h"
#include "runtime/text.h"

extern char** environ;

double g_OrvandelVersionInstalled = 0;
double g_V4VersionInstalled = 0;

namespace {

struct Lookup {
  bool tested = false;
  bool found = false;
};
Lookup s_orvandel, s_v4;

// The executable the settings name for target; empty when none is named
// or it cannot be run.
std::string ProgramPath(unsigned target) {
  const char16_t* setting = target == kTransferV4 ? u"V4 program" : u"Orvandel program";
  OpenOMKey(kRegGlobalSettings, 1);
  const std::string path = Uni_ToUTF8(ReadRegString(1, setting, u"", true));
  if (path.empty() || access(path.c_str(), X_OK) != 0) return "";
  return path;
}

bool Installed(Lookup& lookup, unsigned target, double& version) {
  if (!lookup.tested) {
    lookup.tested = true;
    version = 0;  // a program here does not say which version it is
    lookup.found = !ProgramPath(target).empty();
  }
  return lookup.found;
}

}  // namespace

bool OrvandelInstalled() { return Installed(s_orvandel, kTransferOrvandel, g_OrvandelVersionInstalled); }
bool V4Installed() { return Installed(s_v4, kTransferV4, g_V4VersionInstalled); }

void NotationPrograms_ForgetForTesting() { s_orvandel = s_v4 = Lookup{}; }

LaunchResult LaunchNotationProgram(unsigned target, const char16_t* file) {
  if (!(target == kTransferV4 ? V4Installed() : OrvandelInstalled())) return LaunchResult::NotInstalled;
  const std::string program = ProgramPath(target);
  if (program.empty()) return LaunchResult::NotInstalled;
  std::string argument = Filename_SemiPosixToPosix(file);
  if (argument.empty()) return LaunchResult::Failed;
  std::vector<char*> argv{const_cast<char*>(program.c_str()), argument.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error == ENOMEM) return LaunchResult::NoMemory;
  if (error != 0) return LaunchResult::Failed;
  // The program runs on its own; a waiting thread collects its end so that
  // no finished child is left behind.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return LaunchResult::Started;
}
