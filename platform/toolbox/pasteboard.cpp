// The in-process pasteboard (see pasteboard.h).
#include "platform/toolbox/pasteboard.h"

#include <map>
#include <mutex>

namespace tb {

namespace {

// One mutex guards the flavours, the count and the hooks alike. It is not recursive, so a function
// holding it must not call another pasteboard function.
struct Board {
  std::mutex mutex;
  std::map<std::string, std::vector<uint8_t>> flavors;
  // Goes up only in PasteboardClear; putting a flavour leaves it as it was.
  uint32_t changeCount = 0;
  PasteboardDesktopHooks hooks;
};

Board& B() {
  static Board b;
  return b;
}

}  // namespace

void PasteboardClear() {
  std::lock_guard lock(B().mutex);
  B().flavors.clear();
  ++B().changeCount;
}

uint32_t PasteboardChangeCount() {
  std::lock_guard lock(B().mutex);
  return B().changeCount;
}

bool PasteboardPutFlavor(const std::string& flavor, const std::vector<uint8_t>& data) {
  if (flavor.empty()) return false;
  // The hooks are copied under the lock and called after it is released, so a hook may itself use
  // the pasteboard without deadlock.
  PasteboardDesktopHooks hooks;
  {
    std::lock_guard lock(B().mutex);
    B().flavors[flavor] = data;
    hooks = B().hooks;
  }
  if (flavor == kPasteboardFlavorText && hooks.setText) hooks.setText(std::string(data.begin(), data.end()));
  return true;
}

bool PasteboardPutText(const std::string& utf8) {
  return PasteboardPutFlavor(kPasteboardFlavorText, std::vector<uint8_t>(utf8.begin(), utf8.end()));
}

bool PasteboardCopyFlavor(const std::string& flavor, std::vector<uint8_t>& data) {
  std::lock_guard lock(B().mutex);
  auto it = B().flavors.find(flavor);
  if (it == B().flavors.end()) return false;
  data = it->second;
  return true;
}

bool PasteboardCopyText(std::string& utf8) {
  PasteboardDesktopHooks hooks;
  {
    std::lock_guard lock(B().mutex);
    hooks = B().hooks;
  }
  // Text copied in another program arrives through the desktop clipboard.
  if (hooks.getText && hooks.getText(utf8)) return true;
  // Reached when no getText hook is set or the hook answers false. PasteboardCopyFlavor takes the
  // mutex itself, which is why the block above has to end first.
  std::vector<uint8_t> data;
  if (!PasteboardCopyFlavor(kPasteboardFlavorText, data)) return false;
  utf8.assign(data.begin(), data.end());
  return true;
}

bool PasteboardHasFlavor(const std::string& flavor) {
  std::lock_guard lock(B().mutex);
  return B().flavors.count(flavor) > 0;
}

void PasteboardSetDesktopHooks(PasteboardDesktopHooks hooks) {
  std::lock_guard lock(B().mutex);
  B().hooks = hooks;
}

}  // namespace tb
