// The external notation programs the score is handed to: Orvandel (target
// 1) and its guitar program V4 (target 2). Programs have no creator codes
// here, so a program counts as installed only when the settings name its
// executable ("Orvandel program", "V4 program" in the settings store) and
// that file can be run. The program is then started with the transferred
// file as its one argument, by argument vector, never through a shell.
// Main thread only.
#pragma once

#include <string>

// The installed programs' versions (0: unknown), which decide the version
// of the documents written for them (OrvandelV4FileFormatVersion).
extern double g_OrvandelVersionInstalled;
extern double g_V4VersionInstalled;

inline constexpr unsigned kTransferOrvandel = 1;
inline constexpr unsigned kTransferV4 = 2;

// Whether the program is installed; looked up once per run.
bool OrvandelInstalled();
bool V4Installed();
// Forgets what was looked up, so that the next question reads the
// settings again (for tests).
void NotationPrograms_ForgetForTesting();

// The result of LaunchNotationProgram.
enum class LaunchResult {
  Started,
  NotInstalled,  // no program is set, or it cannot be run
  NoMemory,      // the start failed for lack of memory
  Failed,        // the start failed otherwise
};
// Starts the program of target with the file (a colon path) as its
// argument and returns without waiting for it.
LaunchResult LaunchNotationProgram(unsigned target, const char16_t* file);
