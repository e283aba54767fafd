// The pasteboard: one in-process clipboard of flavours (a name and bytes),
// as the program's clipboard calls use it: UTF-8 text and wave data. When
// the presenter shows a real window, text is also given to the desktop's
// clipboard. Writes happen on the main thread; reads are safe anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tb {

inline constexpr const char* kPasteboardFlavorText = "public.utf8-plain-text";
inline constexpr const char* kPasteboardFlavorWave = "com.microsoft.waveform-audio";

// Empties the pasteboard; each clear starts a new change count.
void PasteboardClear();
uint32_t PasteboardChangeCount();
// Adds or replaces one flavour. Answers false for an empty flavour name.
bool PasteboardPutFlavor(const std::string& flavor, const std::vector<uint8_t>& data);
bool PasteboardPutText(const std::string& utf8);
// Copies a flavour out; false when it is not there.
bool PasteboardCopyFlavor(const std::string& flavor, std::vector<uint8_t>& data);
bool PasteboardCopyText(std::string& utf8);
bool PasteboardHasFlavor(const std::string& flavor);

// The desktop clipboard's text, set by the presenter while it runs.
struct PasteboardDesktopHooks {
  void (*setText)(const std::string&) = nullptr;
  bool (*getText)(std::string&) = nullptr;
};
void PasteboardSetDesktopHooks(PasteboardDesktopHooks hooks);

}  // namespace tb
