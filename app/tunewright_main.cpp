// The program's entry point. Documents named on the command line are queued
// as if they had been dropped on the program; everything else is the shell's.
#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::puts("Tunewright: nothing to run yet.");
    return 0;
}
