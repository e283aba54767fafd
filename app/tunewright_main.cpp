// The program's entry point. It starts the runtime (the resources every
// message and window is built from) and hands over to the shell's start-up;
// until the shell is part of the build it checks the runtime and exits.
// Documents named on the command line are the shell's to open.
#include <cstdio>

#include "platform/resources.h"

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    if (!Res_Load()) {
        std::fprintf(stderr, "Tunewright cannot start: its resources in %s are missing or damaged.\n",
                     Res_FolderPath().c_str());
        for (const std::string& line : Res_LoadErrors())
            std::fprintf(stderr, "  %s\n", line.c_str());
        return 1;
    }
    std::puts("Tunewright: the runtime started; the application shell is not built yet.");
    return 0;
}
