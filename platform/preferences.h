// The preferences domain: the program's named settings for the current user,
// kept in one file, $XDG_CONFIG_HOME/Tamberlyn/tunewright.conf (a GLib key
// file), as the settings store (runtime/settings.h) uses it.
//
// A value is a text or a 32-bit integer under a key; the key keeps its type
// (a text key read as an integer is missing, and the other way round). Every
// write saves the whole file at once, atomically (a temporary file renamed
// over the old one), so nothing is pending at exit and a crash mid-write
// leaves the previous file. A file that cannot be read as a key file is kept
// beside the new one as tunewright.conf.damaged, not overwritten.
// Safe from any thread (one lock); the program uses it on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace prefs {

// The domain file's path (UTF-8), from $XDG_CONFIG_HOME (or ~/.config).
std::string DomainPath();

// The stored text of key; false when it is missing or not a text.
bool CopyString(std::u16string_view key, std::u16string& out);
// The stored number of key; false when it is missing or not a number.
bool CopyInteger(std::u16string_view key, std::int32_t& out);

// Store a value and save the domain; false when the file could not be
// written (the value is kept in memory all the same).
bool SetString(std::u16string_view key, std::u16string_view value);
bool SetInteger(std::u16string_view key, std::int32_t value);

// Forgets what is in memory, so that the next call reads the file again
// (for tests, and after $XDG_CONFIG_HOME changed).
void ReloadForTesting();

}  // namespace prefs
