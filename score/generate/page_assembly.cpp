// Adding a generated page to the score's channels and page table; see
// page_assembly.h.
#include "score/generate/page_assembly.h"

#include <cstring>

#include "runtime/errors.h"
#include "score/doc/page_state.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_records.h"
#include "score/generate/generate_messages.h"

namespace {

// Room a page's opening needs in each channel: its end-of-score marker
// goes and comes back, and the score's own page start needs a margin.
constexpr int kPageOpeningRoom = 128;
// Room for the end-of-page marker in a temporary channel.
constexpr int kPageEndRoom = 32;
// Room beyond a page's bytes when they join a channel.
constexpr int kPageJoinMargin = 128;
// Resolution of a generated page, dots per inch.
constexpr int16_t kGeneratedPageDpi = 300;

void emptyTemporaryChannels() {
  for (int c = 0; c < kUsedChannels; ++c) {
    DisposeManHandleT(c);
    manuscriptPtrT[c] = 0;
  }
}

}  // namespace

bool prepareGeneratedPage(GeneratedPageStart* start) {
  start->numPages = NumPages;
  start->currentPage = CurrentPage;
  start->docPageSizeX = DocPageSizeX;
  start->docPageSizeY = DocPageSizeY;
  for (int c = 0; c < kUsedChannels; ++c) start->channelLength[c] = manuscriptArea[c] ? manuscriptPtr[c] : 0;
  // Growing never changes a channel's bytes, so a failure here leaves the
  // score as it was.
  for (int c = 0; c < kUsedChannels; ++c)
    if (!MoreManMem(c, kPageOpeningRoom)) return false;
  return true;
}

void abandonGeneratedPage(const GeneratedPageStart& start) {
  // The page's opening only shortened the channels by their end-of-score
  // marker, whose byte is still in place; the page's own bytes never
  // reached them.
  for (int c = 0; c < kUsedChannels; ++c)
    if (manuscriptArea[c]) manuscriptPtr[c] = start.channelLength[c];
  emptyTemporaryChannels();
  NumPages = start.numPages;
  CurrentPage = start.currentPage;
  DocPageSizeX = start.docPageSizeX;
  DocPageSizeY = start.docPageSizeY;
}

bool moveTemporaryPageIntoScore(const GeneratedPageStart& start) {
  for (int c = 0; c < kUsedChannels; ++c)
    if (!MoreManMemT(c, kPageEndRoom)) {
      abandonGeneratedPage(start);
      return false;
    }
  for (int c = 0; c < kUsedChannels; ++c) manuscriptAreaT[c][manuscriptPtrT[c]++] = static_cast<char>(kEndOfPage);

  // Every channel takes the page or none does.
  for (int c = 0; c < kUsedChannels; ++c) {
    const int64_t room = int64_t(manuscriptPtrT[c]) + kPageJoinMargin;
    if (room > INT32_MAX || !MoreManMem(c, static_cast<int>(room))) {
      Msgs_Report(0, kMsgNoPageChannelMemory, c);
      abandonGeneratedPage(start);
      return false;
    }
  }

  const int row = CurrentPage - 1;
  for (int c = 0; c < kUsedChannels; ++c) {
    const int32_t n = manuscriptPtrT[c];
    char* area = manuscriptArea[c];
    const int32_t at = PagePtr[row][c];
    std::memmove(area + at + n, area + at, static_cast<size_t>(manuscriptPtr[c] - at));
    std::memcpy(area + at, manuscriptAreaT[c], static_cast<size_t>(n));
    manuscriptPtr[c] += n;
    for (int r = row + 1; r < NumPages; ++r) PagePtr[r][c] += n;
    DisposeManHandleT(c);
    manuscriptPtrT[c] = 0;
    area[manuscriptPtr[c]++] = static_cast<char>(kEndOfScore);
  }
  return true;
}

void addGeneratedPageEntry(int page) {
  const int slot = page - 1;
  ScoreId[slot] = -1;
  pageids[slot] = -1;
  PageListEntry& entry = PageList[slot];
  entry.dpi = kGeneratedPageDpi;
  entry.pageUid = createUniqueGlobalScanId();
  int16_t id = kFirstGeneratedScanId;
  for (int k = 0; k < NumPages; ++k) {
    if (k != slot && PageList[k].scanId == id) {
      ++id;
      k = -1;  // look through every page again
    }
  }
  entry.scanId = id;
}
