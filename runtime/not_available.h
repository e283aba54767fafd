// The log of calls into parts of the program that are not available.
//
// A command no part of the program carries out and a score dialog nobody
// opens report themselves here: a line on the standard error, "Tunewright:
// <name> is not available yet.", and an entry in a log that the shell's
// end-to-end tests read to see that a click or a key reached its owner.
#pragma once

#include <string>
#include <vector>

// Notes that the entry point `name` (with any arguments that tell its calls
// apart, "FileOpen 25101") was called but is not available.
void NotAvailable(const std::string& name);

// Every call noted so far, oldest first; and forgetting them.
std::vector<std::string> NotAvailable_Calls();
void NotAvailable_ClearCalls();
