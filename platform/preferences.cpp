// The preferences domain on a GLib key file (see preferences.h).
//
// The file has two groups, [Texts] and [Numbers]. Key names are written with
// the characters a key file cannot hold in a key ("=", "[", "]", "%", a
// leading "#", line breaks and spaces at either end) as %XX escapes, so any
// value name round-trips.
#include "platform/preferences.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <mutex>

#include "platform/utf8.h"

namespace prefs {
namespace {

constexpr const char* kGroupTexts = "Texts";
constexpr const char* kGroupNumbers = "Numbers";
constexpr const char* kMakerFolder = "Tamberlyn";
constexpr const char* kDomainFile = "tunewright.conf";

std::mutex g_lock;
GKeyFile* g_domain = nullptr;  // loaded on first use

// UTF-8 (as GLib hands it back, already validated) to UTF-16.
std::u16string fromUTF8(const char* text) {
  std::u16string out;
  glong written = 0;
  gunichar2* units = g_utf8_to_utf16(text, -1, nullptr, &written, nullptr);
  if (units == nullptr) return out;
  out.assign(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(written));
  g_free(units);
  return out;
}

std::string escapeKey(std::u16string_view key) {
  const std::string raw = Utf8_FromUtf16(key);
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    const bool edgeSpace = c == ' ' && (i == 0 || i + 1 == raw.size());
    if (c == '=' || c == '[' || c == ']' || c == '%' || c == '\n' || c == '\r' || (c == '#' && i == 0) || edgeSpace) {
      static const char hex[] = "0123456789ABCDEF";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (out.empty()) out = "%00";  // an empty name still needs a key of its own
  return out;
}

GKeyFile* domain() {
  if (g_domain != nullptr) return g_domain;
  g_domain = g_key_file_new();
  const std::string path = DomainPath();
  if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    GError* error = nullptr;
    if (!g_key_file_load_from_file(g_domain, path.c_str(), G_KEY_FILE_NONE, &error)) {
      // Keep the unreadable file for the user instead of writing over it.
      g_clear_error(&error);
      const std::string aside = path + ".damaged";
      g_rename(path.c_str(), aside.c_str());
      g_key_file_free(g_domain);
      g_domain = g_key_file_new();
    }
  }
  return g_domain;
}

// Saves the whole domain: g_file_set_contents writes a temporary file in the
// same folder and renames it over the old one.
bool save() {
  const std::string path = DomainPath();
  gchar* folder = g_path_get_dirname(path.c_str());
  const bool haveFolder = g_mkdir_with_parents(folder, 0700) == 0;
  g_free(folder);
  if (!haveFolder) return false;
  gsize length = 0;
  gchar* data = g_key_file_to_data(domain(), &length, nullptr);
  GError* error = nullptr;
  const bool written = g_file_set_contents(path.c_str(), data, static_cast<gssize>(length), &error);
  g_clear_error(&error);
  g_free(data);
  return written;
}

}  // namespace

std::string DomainPath() {
  std::string base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : g_get_home_dir()) + "/.config";
  }
  return base + "/" + kMakerFolder + "/" + kDomainFile;
}

bool CopyString(std::u16string_view key, std::u16string& out) {
  std::lock_guard<std::mutex> hold(g_lock);
  const std::string k = escapeKey(key);
  gchar* value = g_key_file_get_string(domain(), kGroupTexts, k.c_str(), nullptr);
  if (value == nullptr) return false;
  out = fromUTF8(value);
  g_free(value);
  return true;
}

bool CopyInteger(std::u16string_view key, std::int32_t& out) {
  std::lock_guard<std::mutex> hold(g_lock);
  const std::string k = escapeKey(key);
  GError* error = nullptr;
  const gint value = g_key_file_get_integer(domain(), kGroupNumbers, k.c_str(), &error);
  if (error != nullptr) {
    g_clear_error(&error);
    return false;
  }
  out = static_cast<std::int32_t>(value);
  return true;
}

bool SetString(std::u16string_view key, std::u16string_view value) {
  std::lock_guard<std::mutex> hold(g_lock);
  const std::string k = escapeKey(key);
  g_key_file_remove_key(domain(), kGroupNumbers, k.c_str(), nullptr);
  g_key_file_set_string(domain(), kGroupTexts, k.c_str(), Utf8_FromUtf16(value).c_str());
  return save();
}

bool SetInteger(std::u16string_view key, std::int32_t value) {
  std::lock_guard<std::mutex> hold(g_lock);
  const std::string k = escapeKey(key);
  g_key_file_remove_key(domain(), kGroupTexts, k.c_str(), nullptr);
  g_key_file_set_integer(domain(), kGroupNumbers, k.c_str(), value);
  return save();
}

void ReloadForTesting() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_domain != nullptr) g_key_file_free(g_domain);
  g_domain = nullptr;
}

}  // namespace prefs
