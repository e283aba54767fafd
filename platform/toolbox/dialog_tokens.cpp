// Words of resource block lines (see dialog_tokens.h).
#include "platform/toolbox/dialog_tokens.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace tb {

// Cuts a resource line into words and looks things up among them: TokenizeResLine fills the token
// list, ResOption and ResHasWord search it, and ResNumber converts a text to an int. Each token
// remembers whether it began with a quote, so the title "visible" cannot pass for the bare word.
// After a failure, out may still hold the words read before the error.
bool TokenizeResLine(const std::string& line, std::vector<ResToken>& out, std::string& error) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    // Tested only where a word would start, so a # inside a bare word or a quoted text is kept.
    if (line[i] == '#') break;
    ResToken t;
    if (line[i] == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          // A backslash ending the line leaves closed false, so the line fails as an unclosed
          // quote.
          if (i >= line.size()) break;
          char e = line[i++];
          switch (e) {
            case '"': t.text += '"'; break;
            case '\\': t.text += '\\'; break;
            case 'n': t.text += '\n'; break;
            case 'r': t.text += '\r'; break;
            case 't': t.text += '\t'; break;
            default: error = std::string("unknown escape \\") + e; return false;
          }
          continue;
        }
        t.text += c;
      }
      if (!closed) {
        error = "unclosed quote";
        return false;
      }
    } else {
      // A bare word; key="quoted value" keeps its quotes' content.
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
        if (line[i] == '"') {
          std::vector<ResToken> rest;
          size_t end = line.find('"', i + 1);
          if (end == std::string::npos) {
            error = "unclosed quote";
            return false;
          }
          // Copied without decoding escapes; the word then continues after the closing quote.
          t.text += line.substr(i + 1, end - i - 1);
          i = end + 1;
          continue;
        }
        t.text += line[i++];
      }
    }
    out.push_back(t);
  }
  return true;
}

// The first match wins: among ditl=9200 center, the key ditl gives 9200.
std::string ResOption(const std::vector<ResToken>& tokens, const std::string& key, const std::string& fallback) {
  std::string prefix = key + "=";
  for (const auto& t : tokens)
    if (!t.quoted && t.text.compare(0, prefix.size(), prefix) == 0) return t.text.substr(prefix.size());
  return fallback;
}

bool ResHasWord(const std::vector<ResToken>& tokens, const std::string& word) {
  for (const auto& t : tokens)
    if (!t.quoted && t.text == word) return true;
  return false;
}

bool ResNumber(const std::string& text, int& value) {
  // The longest int, -2147483648, has 11 characters.
  if (text.empty() || text.size() > 11) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end || v < INT_MIN || v > INT_MAX) return false;
  value = int(v);
  return true;
}

}  // namespace tb
