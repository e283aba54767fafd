// The program's entry point: the shell's start-up takes over (the toolbox's
// presenter or headless running, the script of an end-to-end test named by
// TW_SCRIPT, and the files named on the command line, which arrive as an
// open-documents event).
#include <csignal>

#include "shell/shell.h"

int main(int argc, char** argv) {
  // A write beyond the file-size limit then fails like a full disc, and the
  // save that made it says so and keeps the old file, instead of the signal
  // ending the program with its work unsaved.
  std::signal(SIGXFSZ, SIG_IGN);
  return TunewrightMain(argc, argv);
}
