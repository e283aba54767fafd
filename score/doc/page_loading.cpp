// Loading a page and its image (see page_loading.h).
#include "score/doc/page_loading.h"

#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "score/doc/page_data.h"
#include "score/doc/page_image_window.h"
#include "score/doc/page_state.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_channels.h"

bool LSHOn = false;
int64_t loadScannedTime = 0;
bool lSUseScanStaves = false;
int32_t currRotation = 0;

namespace {

// The image file names exported beside a scan: the entry's name without
// a three-letter extension.
void copyWithoutExtension(char16_t* out, const char16_t* name) {
  Uni_strncpy(out, name, kPathMax);
  const size_t n = Uni_strlen(out);
  if (n > 4 && out[n - 4] == u'.') out[n - 4] = 0;
}

}  // namespace

bool loadScanned(int index, bool deferred, bool useScanStaves) {
  if (index < 0 || index >= nScans) return false;
  const ScanListEntry& entry = ScanList[index];
  if (deferred) {
    currScan = index;
    Uni_strncpy(scannedFile, entry.name, kPathMax);
    openScan.dpi = entry.dpi;
    loadPageData(useScanStaves, useScanStaves, nullptr, nullptr);
    if (!LSHOn) {
      // The placeholder only fills the page-image window while the wait
      // lasts. No image file can be loaded here, so it is always missing:
      // the window then stays empty and the wait goes ahead all the same,
      // or the page's image would never be looked for.
      if (getWaitScanned()) ScaleScanned(nullptr, nullptr);
      if (!Event_Claim(kEventNull, event_ANY, event_ANYI, loadScannedHandler)) return false;
      LSHOn = true;
    }
    loadScannedTime = Time_Monotonic();
    currRotation = 0;
    lSUseScanStaves = useScanStaves;
    return true;
  }
  currRotation = 0;
  currScan = index;
  copyWithoutExtension(bmpPath, entry.name);
  copyWithoutExtension(tiffPath, entry.name);
  loadStaveData(nullptr, nullptr);
  return RotateImage(0, useScanStaves);
}

bool loadScannedHandler(event_pollblock*, void*) {
  const int found = shownPageScan();
  imageexists = found >= 0;
  if (Time_Monotonic() - loadScannedTime <= kScanLoadDelay) return true;  // still waiting
  LSHOn = false;
  Event_Release(kEventNull, event_ANY, event_ANYI, loadScannedHandler);
  if (found >= 0) loadScanned(found, false, lSUseScanStaves);
  Window_ForceWholeRedraw(scannedWin);
  Window_ForceWholeRedraw(outimageWin);
  Window_ForceWholeRedraw(detailWin);
  return true;
}
