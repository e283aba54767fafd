// The old score's page texts on the first page of a rescored score (see
// renderAbsoluteText in page_rendering.h). The texts come as a copy of the
// old score's system stave, in the record layout of the score being made;
// each absolutely placed text keeps its place relative to the page's size.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_records.h"
#include "score/generate/page_rendering.h"

namespace {

// The payload of a text record with an absolute position, in the 16-bit
// layout, and its first character.
constexpr int kPayload = miscPayloadOffset(kFirstUnicodeScoreVersion);
constexpr int kAbsoluteText = kPayload + kAbsoluteTextHeader;
// Texts shorter than this go to the short-text list.
constexpr int kShortTextLimit = 16;
constexpr int kLongTextUnits = 159;  // a long-text entry keeps this many characters
constexpr double kMmPerInch = 25.4;
constexpr double kPageUnitsPerInch = 127.0;  // units of 0.2 mm

// The page-text kind of a misc record, or 0 for a record that carries none:
// title, composer, lyricist, copyright, general text and subtitle.
int16_t pageTextType(int miscType) {
  switch (miscType) {
    case kMiscTitle: return 1;
    case kMiscComposer: return 2;
    case kMiscLyricist: return 3;
    case kMiscCopyright: return 4;
    case kMiscGeneralText: return 18;
    case kMiscSubtitle: return 17;
    default: return 0;
  }
}

int16_t toPixels(double v) { return static_cast<int16_t>(std::clamp(v, double(INT16_MIN), double(INT16_MAX))); }


template <typename Entry>
void fillText(Entry& e, int16_t type, const uint8_t* units, int count, int16_t x, int16_t y, double dpi) {
  for (int i = 0; i < count; ++i) e.text[i] = static_cast<char16_t>(payloadWord(units + 2 * i));
  e.text[count] = 0;
  e.type = type;
  e.left = x;
  e.right = toPixels(x + std::trunc(count * dpi / kMmPerInch));
  e.top = toPixels(y - std::trunc(2 * dpi / kMmPerInch));
  e.bottom = y;
  e.y = y;
  e.barsSpanned = 0;
}

}  // namespace

void renderAbsoluteText(QuilloraObjects* objects, const AbsolutePageData* oldPage, int pageNumber) {
  if (pageNumber != 1 || !oldPage || !oldPage->texts || oldPage->length <= 0) return;
  if (oldPage->pageWidth <= 0 || oldPage->pageHeight <= 0) return;
  const double dpi = openScan.dpi;
  // Old page units to pixels of this page, scaled by the pages' sizes.
  const double scaleX = double(openScan.pageWidth) * dpi / (double(oldPage->pageWidth) * kPageUnitsPerInch);
  const double scaleY = double(openScan.pageHeight) * dpi / (double(oldPage->pageHeight) * kPageUnitsPerInch);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(oldPage->texts);
  for (int32_t at = 0; at < oldPage->length;) {
    const uint8_t* r = bytes + at;
    if (r[0] == kEndOfPage) break;
    const int32_t n = getnumbytesBounded(reinterpret_cast<const char*>(r), oldPage->length - at, CurrentScoreVersion);
    if (n == 0) break;  // a damaged record ends the texts
    at += n;
    if (recordKind(r) != kBlockMisc || n < kAbsoluteText) continue;
    const int16_t type = pageTextType(miscRecordType(r));
    if (type == 0) continue;
    const int16_t x = toPixels(std::round(absoluteTextX(r + kPayload) * scaleX));
    const int16_t y = toPixels(std::round(absoluteTextY(r + kPayload) * scaleY));
    const int count = (n - kAbsoluteText) / 2;
    const uint8_t* units = r + kAbsoluteText;
    if (count < kShortTextLimit && *objects->nTexts16 < kMaxTexts16) {
      fillText(objects->texts16[(*objects->nTexts16)++], type, units, count, x, y, dpi);
    } else if (*objects->nTexts256 < kMaxTexts256) {
      fillText(objects->texts256[(*objects->nTexts256)++], type, units, std::min(count, kLongTextUnits), x, y, dpi);
    }
  }
}
