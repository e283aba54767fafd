// The settings store (see settings.h): forms the key of every value anew and
// reads or writes it through the preferences domain.
#include "runtime/settings.h"

#include "platform/preferences.h"

#include <algorithm>
#include <string>

// Keeps named values in the preferences domain under a key formed afresh for each call. Reads and
// writes both pass through formKey, so a value is found again only while regSuffix holds the text
// it held at the write. A read that the preferences layer reports as failed gives the caller's
// default. Text results share one buffer, so a caller must use or copy one before reading the
// next.
char16_t regSuffix[256] = {};
int32_t g_AutoSavePeriod = 8;

namespace {

// ReadRegString's result; the next call overwrites it.
char16_t g_readBuffer[kRegStringSize];

// Null becomes an empty view, because building a string view from a null pointer is undefined.
std::u16string_view view(const char16_t* text) {
  return text == nullptr ? std::u16string_view{} : std::u16string_view{text};
}

std::u16string formKey(const char16_t* name) {
  char16_t key[kRegKeyMax + 1];
  RegFormKey(name, key);
  return key;
}

}  // namespace

void RegFormKey(const char16_t* name, char16_t* out) {
  std::u16string key(view(name));
  key += u'.';
  key += view(regSuffix);
  // A 300-unit name makes a 301-unit key, which is cut to 255 and leaves out[255] for the
  // terminator, so out must hold kRegKeyMax + 1 units.
  const std::size_t n = std::min<std::size_t>(key.size(), kRegKeyMax);
  std::copy_n(key.begin(), n, out);
  out[n] = 0;
}

OMKey OpenOMKey(const char16_t* section, int flag) {
  (void)section;  // sections never reach the keys
  (void)flag;
  regSuffix[0] = 0;
  return 1;
}

const char16_t* ReadRegString(OMKey, const char16_t* name, const char16_t* def, bool) {
  std::u16string value;
  if (!prefs::CopyString(formKey(name), value)) return def;
  // Longer text is cut at 511 units to keep the last of the 512 for the terminator.
  const std::size_t n = std::min<std::size_t>(value.size(), kRegStringSize - 1);
  std::copy_n(value.begin(), n, g_readBuffer);
  g_readBuffer[n] = 0;
  return g_readBuffer;
}

void SetRegString(OMKey, const char16_t* name, const char16_t* text, bool) {
  prefs::SetString(formKey(name), view(text));
}

std::int32_t ReadRegInt(OMKey, const char16_t* name, std::int32_t def, bool) {
  std::int32_t value = 0;
  return prefs::CopyInteger(formKey(name), value) ? value : def;
}

void SetRegInt(OMKey, const char16_t* name, std::int32_t value, bool) { prefs::SetInteger(formKey(name), value); }

int ReadRegBytes(OMKey, const char16_t*, void*, int, const void*, bool) { return 0; }

void SetRegBytes(OMKey, const char16_t*, const void*, int, bool) {}

void* GetRegistryData() { return nullptr; }

bool MacOSIsLion() { return true; }

const char16_t* RegBoolText(bool value) { return value ? u"True" : u"False"; }

bool RegTextIsTrue(const char16_t* text) {
  static constexpr char16_t kTrue[] = u"true";
  if (text == nullptr) return false;
  // A shorter text fails inside the loop, since its terminator matches no letter, so text[4] is
  // read only after four matches.
  for (int i = 0; i < 4; ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kTrue[i]) return false;
  }
  return text[4] == 0;
}
