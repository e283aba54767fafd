// The program's entry point: the shell's start-up takes over (the toolbox's
// presenter or headless running, the script of an end-to-end test named by
// TW_SCRIPT, and the files named on the command line, which arrive as an
// open-documents event).
#include "shell/shell.h"

int main(int argc, char** argv) { return TunewrightMain(argc, argv); }
