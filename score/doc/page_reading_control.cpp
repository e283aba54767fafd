// Control of page reading (see page_reading_control.h).
#include "score/doc/page_reading_control.h"

#include <string>

#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/strings.h"
#include "runtime/text.h"
#include "score/doc/page_cleanup.h"
#include "score/doc/page_data.h"
#include "score/doc/page_image_window.h"
#include "score/doc/page_loading.h"
#include "score/doc/page_state.h"
#include "score/doc/scan_store.h"

namespace {

constexpr short kStrScorePrefix = 1188;
constexpr int kPrefixUnits = 33;

}  // namespace

bool getScannedToRead() {
  if (ReadingPage < 0 || ReadingPage >= nScans) return false;
  PreviewOff(true);
  if (!loadScanFile(ReadingPage, &readScan)) return false;
  currRotation = 0;
  makewhiteborder(&readScan);
  loadStaveData(&readScan, &ReadingPage);
  return true;
}

const char16_t* ScoreNameOnly(const char16_t* name) {
  static char16_t buffer[kPathMax];
  if (!name) return u"";
  Uni_strncpy(buffer, name, kPathMax);
  char16_t prefix[kPrefixUnits] = {};
  UniLoadString(0, kStrScorePrefix, prefix, kPrefixUnits);
  const size_t n = Uni_strlen(prefix);
  if (n > 0 && std::u16string(buffer).compare(0, n, prefix) == 0) {
    size_t end = n;
    while (buffer[end] >= u'0' && buffer[end] <= u'9') ++end;
    buffer[end] = 0;
  } else {
    Uni_strncpy(buffer, LoseEndPageAndNumbers(name), kPathMax);
  }
  return buffer[0] ? buffer : name;
}

int calcRowBytes(int width, int bits) {
  int n;
  switch (bits) {
    case 1: n = (width + 7) / 8; break;
    case 4: n = (width + 7) / 8 * 4; break;
    case 8: n = width; break;
    case 24: n = 3 * width; break;
    default: return 0;
  }
  return (n + 3) / 4 * 4;
}
