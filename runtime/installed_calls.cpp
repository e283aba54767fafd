// installed_calls.cpp - the stop of a call through an empty slot (see
// installed_calls.h).
#include "runtime/installed_calls.h"

#include <cstdio>
#include <cstdlib>

void MissingInstalledCalls(const char* interfaceName) {
  std::fprintf(stderr, "tunewright: %s was called before the layer above installed it\n", interfaceName);
  std::fflush(stderr);
  std::abort();
}
