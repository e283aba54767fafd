// The settings store under both halves' preferences.
//
// Values are named; the key of a value is "%s.%s" of the name and the section
// suffix, which is always empty, so every key is the value name followed by a
// full stop ("Splash screen."). Strings are stored as strings, numbers as
// 32-bit integers; booleans are stored by their callers as "True" and
// "False" (RegBoolText / RegTextIsTrue). Every write goes to disc at once
// through the preferences stand-in (platform/preferences.h). Main thread
// only.
#pragma once

#include <cstdint>

// The key handle OpenOMKey hands out (ignored by the other calls).
using OMKey = short;

// Longest key (units, terminator not counted) and the size of
// ReadRegString's buffer (units, terminator included).
inline constexpr int kRegKeyMax = 255;
inline constexpr int kRegStringSize = 512;

// The current section suffix; OpenOMKey empties it.
extern char16_t regSuffix[256];
// Minutes between the periodic crash backups of the score and of the song
// while idle (0 counts as 1); one setting for both halves of the program.
extern int32_t g_AutoSavePeriod;

// Section names the loaders pass.
inline constexpr const char16_t* kRegGeneralSettings = u"General settings";
inline constexpr const char16_t* kRegGlobalSettings = u"Global settings";

// Empties the suffix (section and flag are ignored) and returns 1.
OMKey OpenOMKey(const char16_t* section, int flag);

// The stored text of the value (in a buffer that the next call overwrites),
// or def itself when the value is missing.
const char16_t* ReadRegString(OMKey key, const char16_t* name, const char16_t* def, bool currentUser);
// Stores the text and writes the store out.
void SetRegString(OMKey key, const char16_t* name, const char16_t* text, bool currentUser);
// The stored number, or def when the value is missing.
std::int32_t ReadRegInt(OMKey key, const char16_t* name, std::int32_t def, bool currentUser);
// Stores a 32-bit number and writes the store out.
void SetRegInt(OMKey key, const char16_t* name, std::int32_t value, bool currentUser);

// Binary values are not kept: these do nothing (ReadRegBytes leaves the
// buffer as it is and returns 0).
int ReadRegBytes(OMKey key, const char16_t* name, void* buffer, int length, const void* def, bool currentUser);
void SetRegBytes(OMKey key, const char16_t* name, const void* data, int length, bool currentUser);
void* GetRegistryData();

// Always true here: the store is always the current user's.
bool MacOSIsLion();

// Forms the key of a value into out (kRegKeyMax units and a terminator):
// name and regSuffix joined by "%s.%s", cut at kRegKeyMax units.
void RegFormKey(const char16_t* name, char16_t* out);

// The stored form of a boolean: "True" or "False".
const char16_t* RegBoolText(bool value);
// True when a text read back equals "True" without regard to case.
bool RegTextIsTrue(const char16_t* text);
