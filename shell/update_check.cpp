// The update check's query, version comparison and answer reading.
#include "shell/update_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/preferences.h"

// Builds the query of an update check, compares dotted version numbers and reads an answer that
// has been handed over as bytes. The query is left in g_UpdateRequestString; an answer goes
// through UpdateCheckSetResponse into g_UpdateCheckBuffer, and UpdateCheckParseResponse then
// decides whether its version replaces g_UCLatestVersionChecked. Both buffers come from malloc,
// are freed when replaced, and are released together by the cleanup.
const char* const g_UpdateCheckProtocolVersion = "TUCv2";
char* g_UpdateRequestString = nullptr;
uint8_t* g_UpdateCheckBuffer = nullptr;
size_t g_UpdateCheckBufferSize = 0;
bool g_UserCheck = false;
bool DoingUpdateCheck = false;

namespace {

// Query values are percent-encoded: a product or version text cannot add
// parameters of its own to the query.
std::string UrlEncode(const char* text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Null counts as empty text. The bytes are read as unsigned so that one above 127 still gives
  // hex indices from 0 to 15; '&', which is 0x26, becomes %26.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '-' || *p == '.' ||
        *p == '_' || *p == '~') {
      out += char(*p);
    } else {
      out += '%';
      out += hex[*p >> 4];
      out += hex[*p & 15];
    }
  }
  return out;
}

// Stops at the first character that is not a digit, so "2b7" gives 2 and an empty range gives 0.
int ReadNumber(const char16_t* begin, const char16_t* end) {
  int n = 0;
  for (const char16_t* p = begin; p < end && *p >= u'0' && *p <= u'9'; ++p) n = n * 10 + (*p - u'0');
  return n;
}

}  // namespace

void UpdateCheck() {}

bool UpdateCheckCreateRequestString(const char* product, const char* version, bool manual, int time, int extra) {
  // The old query goes first, so every failure below leaves a null pointer and not a stale query.
  std::free(g_UpdateRequestString);
  g_UpdateRequestString = nullptr;
  char buffer[kUpdateRequestSize];
  int n = std::snprintf(buffer, sizeof buffer, "pv=%s&manual=%s&product=%s&version=%s&extra=%d&time=%d&language=GB",
                        g_UpdateCheckProtocolVersion, manual ? "true" : "false", UrlEncode(product).c_str(),
                        UrlEncode(version).c_str(), extra, time);
  // snprintf returns the length the whole text needs, so 256 or more means it was cut; 255
  // characters and the null just fit.
  if (n < 0 || size_t(n) >= sizeof buffer) return false;
  g_UpdateRequestString = static_cast<char*>(std::malloc(kUpdateRequestSize));
  if (!g_UpdateRequestString) return false;
  std::memcpy(g_UpdateRequestString, buffer, size_t(n) + 1);
  return true;
}

void UpdateCheckSplitVersion(const char16_t* text, int parts[3]) {
  parts[0] = parts[1] = parts[2] = 0;
  if (!text || !*text) return;
  // Missing parts count as 0: "7.1" is 7.1.0 and "7" is 7.0.0.
  size_t length = 0;
  while (length < 31 && text[length]) ++length;
  const char16_t* end = text + length;
  const char16_t* start = text;
  for (int part = 0; part < 3 && start <= end; ++part) {
    const char16_t* dot = start;
    while (dot < end && *dot != u'.') ++dot;
    parts[part] = ReadNumber(start, dot);
    if (dot == end) break;
    start = dot + 1;
  }
}

bool UpdateCheckNewerVersion(const char16_t* a, const char16_t* b) {
  int x[3], y[3];
  UpdateCheckSplitVersion(a, x);
  UpdateCheckSplitVersion(b, y);
  // The first part that differs decides, by number and not as text, so 7.10 is newer than 7.9.
  // Equal versions are not newer.
  for (int i = 0; i < 3; ++i)
    if (x[i] != y[i]) return x[i] > y[i];
  return false;
}

void UpdateCheckDisplayNoUpdate() {}
void UpdateCheckDisplayError() {}

// Copies the answer, so the caller keeps its own bytes. They must not lie in the current buffer,
// which is freed before the copy. If the allocation fails the size becomes 0, and the parser sees
// an empty answer.
void UpdateCheckSetResponse(const void* bytes, size_t size) {
  std::free(g_UpdateCheckBuffer);
  g_UpdateCheckBuffer = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (g_UpdateCheckBuffer && size) std::memcpy(g_UpdateCheckBuffer, bytes, size);
  g_UpdateCheckBufferSize = g_UpdateCheckBuffer ? size : 0;
}

void UpdateCheckParseResponse() {
  const size_t units = g_UpdateCheckBufferSize / 2;
  std::u16string text(units, u'\0');
  if (units) std::memcpy(text.data(), g_UpdateCheckBuffer, units * 2);
  for (size_t i = 0; i < 5; ++i)
    if (i >= text.size() || text[i] != char16_t(g_UpdateCheckProtocolVersion[i])) {
      UpdateCheckDisplayError();
      return;
    }
  size_t first = text.find(u'\n');
  // npos + 1 would wrap to 0 and search from the start again, so a missing first line break is
  // passed on as it is.
  size_t second = first == std::u16string::npos ? first : text.find(u'\n', first + 1);
  if (second == std::u16string::npos || text.find(u'\n', second + 1) == std::u16string::npos) {
    UpdateCheckDisplayError();
    return;
  }
  // In "TUCv2\n7.0.1\n\n" the breaks are at 5, 11 and 12, so this takes 5 units from index 6:
  // "7.0.1".
  std::u16string answer = text.substr(first + 1, second - first - 1);
  if (answer == u"noup") {
    UpdateCheckDisplayNoUpdate();
    return;
  }
  if (g_UserCheck || UpdateCheckNewerVersion(answer.c_str(), g_UCLatestVersionChecked)) {
    // At most 31 units are kept, and the null after them takes the 32nd place.
    size_t n = std::min<size_t>(answer.size(), 31);
    std::copy_n(answer.begin(), n, g_UCLatestVersionChecked);
    g_UCLatestVersionChecked[n] = 0;
    updateGChoices();
  }
}

// Can be called repeatedly, since the pointers are set to null and freeing null does nothing.
void UpdateCheckCleanupCrossPlatform() {
  std::free(g_UpdateRequestString);
  g_UpdateRequestString = nullptr;
  std::free(g_UpdateCheckBuffer);
  g_UpdateCheckBuffer = nullptr;
  g_UpdateCheckBufferSize = 0;
  DoingUpdateCheck = false;
}

void UpdateCheckCleanup() { UpdateCheckCleanupCrossPlatform(); }
