// Splitting the lines of the toolbox's resource blocks (MENU, MBAR, DLOG,
// DITL, ALRT, CURS) into words: bare words, numbers, "quoted texts" (with
// the escapes of resources/README.md) and key=value options.
#pragma once

#include <string>
#include <vector>

namespace tb {

struct ResToken {
  std::string text;  // unescaped for a quoted text
  bool quoted = false;
};

// False with a message when a quote is not closed or an escape is unknown.
bool TokenizeResLine(const std::string& line, std::vector<ResToken>& out, std::string& error);
// The value of key=value among the tokens, or fallback.
std::string ResOption(const std::vector<ResToken>& tokens, const std::string& key, const std::string& fallback = "");
bool ResHasWord(const std::vector<ResToken>& tokens, const std::string& word);
// Parses a whole decimal number (optionally signed); false otherwise.
bool ResNumber(const std::string& text, int& value);

}  // namespace tb
