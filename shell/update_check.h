// The pieces of an update check against the maker's update service: the
// query string, version comparison, reading the service's answer and
// remembering the newest version seen. Nothing starts a check; there is no
// transport here.
#pragma once

#include <cstddef>
#include <cstdint>

extern const char* const g_UpdateCheckProtocolVersion;  // "TUCv2"
extern char* g_UpdateRequestString;                     // 256 bytes, or null
extern uint8_t* g_UpdateCheckBuffer;
extern size_t g_UpdateCheckBufferSize;
extern bool g_UserCheck;
extern bool DoingUpdateCheck;

constexpr size_t kUpdateRequestSize = 256;

void UpdateCheck();
// Formats the query; false (and no query string) when the encoded query
// would not fit in 255 characters.
bool UpdateCheckCreateRequestString(const char* product, const char* version, bool manual, int time, int extra);
void UpdateCheckSplitVersion(const char16_t* text, int parts[3]);
bool UpdateCheckNewerVersion(const char16_t* a, const char16_t* b);
void UpdateCheckParseResponse();
void UpdateCheckDisplayNoUpdate();
void UpdateCheckDisplayError();
void UpdateCheckCleanupCrossPlatform();
void UpdateCheckCleanup();
// Hands the check the service's answer (copied) as a transport would.
void UpdateCheckSetResponse(const void* bytes, size_t size);
