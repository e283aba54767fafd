// Running an outside tool from a test (a reader of what the program wrote,
// such as poppler's pdfinfo): the standard output of a shell command.
#pragma once

#include <cstdio>
#include <string>

inline std::string RunTool(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}
