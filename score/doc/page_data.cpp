// Page-data and stave-data files; see page_data.h.
#include "score/doc/page_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/byte_reader.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "score/doc/page_management.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_messages.h"

namespace {

// Writes and reads one binary file per scan: a header, the staves, the boxes, a stamp, and the
// page's size and origin. The store functions write the newest layout, and the load functions also
// take older versions, so writeStave and readStave must keep the same field order. Each file can
// exist as a working copy and as a kept one, and loading looks for the working copy first. A null
// page stands for the shown page, whose state is spread over openScan, pagestaves and other
// globals. The stamp ties a file to ScoreId and decides whether the loaded page can be edited.
constexpr int64_t kLowDiscSpace = 4 * 1024 * 1024;  // bytes
constexpr int kFileSetTypeNone = 0xFFD;

// Appends with kPathMax as the limit, so out must be a buffer of that size.
void appendHex(char16_t* out, int value) {
  char16_t hex[8];
  HexIntToString(hex, value);
  Uni_strncat(out, hex, kPathMax);
}

// Only warns; the caller goes on to write the file. A negative figure for the free space is not
// taken as low.
void warnLowDiscSpace() {
  const int64_t free = freeDiscSpace(MusicPagesPath);
  if (free >= 0 && free < kLowDiscSpace) Msgs_Report(0, kMsgLowDiscSpace);
}

void writeStave(FILE* f, const StaveData& s, const readscanattr& lines, int index) {
  // The line count written matches the line tables written after it.
  const int16_t lineCount = static_cast<int16_t>(std::clamp<int>(s.nlines, 0, kMaxStaveLines));
  const int16_t fields[11] = {s.x1,    s.x2,    s.y1,    s.y2, s.topSlope, s.group, lineCount, s.lineThickness,
                              s.bendX, s.bendY, s.rightY};
  // Widened through int32_t to keep the sign: -1 is stored as 0xFFFFFFFF, and low16 gives -1 back.
  for (int16_t v : fields) File_Write32(f, static_cast<uint32_t>(static_cast<int32_t>(v)));
  File_Write32(f, static_cast<uint32_t>(static_cast<int32_t>(s.kind)));
  File_WriteDouble(f, s.lineGap);
  // A stave beyond the line tables, or one whose table is not valid, is stored with flag 0 and
  // nothing after it. The reader takes the line rows only when the flag is set, so flag and rows
  // must agree.
  const bool valid = index < kMaxPageStaves && lines.lineTableValid[index] != 0;
  File_Write32(f, valid ? 1 : 0);
  if (valid) {
    File_Write32(f, lines.irregularLines[index]);
    for (int j = 0; j < lineCount; ++j)
      for (int col = 0; col < kLineColumns; ++col) File_Write16R(f, lines.lineY[index][j][col]);
  }
  File_Write32(f, static_cast<uint32_t>(static_cast<int32_t>(s.gapX1)));
  File_Write32(f, static_cast<uint32_t>(static_cast<int32_t>(s.gapX2)));
}

int16_t low16(ByteReader& r) { return static_cast<int16_t>(r.u32() & 0xFFFF); }

// Reads one stave record of the given version. With `into` null the record
// is consumed and dropped; line tables go to `page`'s row `index`.
void readStave(ByteReader& r, int version, StaveData* into, readscanattr* page, int index) {
  StaveData s{};
  s.x1 = low16(r);
  s.x2 = low16(r);
  s.y1 = low16(r);
  s.y2 = low16(r);
  s.topSlope = low16(r);
  s.group = low16(r);
  s.nlines = low16(r);
  s.lineThickness = low16(r);
  s.bendX = low16(r);
  s.bendY = low16(r);
  s.rightY = low16(r);
  s.kind = version >= 1 ? low16(r) : 0;
  s.lineGap = version >= 3 ? r.f64() : 0.0;
  s.gapX1 = s.gapX2 = -1;
  bool valid = false;
  uint32_t irregular = 0;
  if (version >= 4) {
    // Versions 4 and 5 hold this flag and the next in one byte each, version 6 in 32 bits. A wrong
    // width here would put every later field out of step.
    valid = (version >= 6 ? r.u32() : r.u8()) != 0;
    if (valid) {
      irregular = version >= 6 ? r.u32() : r.u8();
      const int columns = version == 4 ? 256 : kLineColumns;
      // Every stored line is consumed; only the table's six rows are kept.
      const int stored = std::max<int>(0, s.nlines);
      for (int j = 0; j < stored; ++j)
        for (int col = 0; col < columns; ++col) {
          const int16_t v = static_cast<int16_t>(r.u16be());
          if (into && page && j < kMaxStaveLines) page->lineY[index][j][col] = v;
        }
    }
  }
  if (version >= 6) {
    s.gapX1 = low16(r);
    s.gapX2 = low16(r);
  }
  // Cut down only after the line rows are consumed, since the loop above needs the count as stored
  // to reach the end of the record.
  s.nlines = static_cast<int16_t>(std::clamp<int>(s.nlines, 0, kMaxStaveLines));
  if (!into) return;
  *into = s;
  if (page) {
    page->lineTableValid[index] = valid ? 1 : 0;
    if (valid) page->irregularLines[index] = irregular ? 1 : 0;
    if (version < 4) page->irregularLines[index] = 0;
  }
}

struct PageHeader {
  int count;
  int version;
};

// The lowest byte is the stave count and the next one the version: 0x060C means 12 staves in
// version 6. A file too short for the header, or newer than this code knows, is refused.
bool readHeader(ByteReader& r, PageHeader* h) {
  const uint32_t header = r.u32();
  h->count = header & 0xFF;
  h->version = (header >> 8) & 0xFF;
  return r.ok() && h->version <= kPageDataVersion;
}

// Staves into page (and, when `shown`, into pagestaves).
void readStaves(ByteReader& r, const PageHeader& h, readscanattr* page, bool shown) {
  for (int i = 0; i < h.count; ++i) {
    // Staves past the limit are still read, because the boxes and the stamp follow them in the
    // file.
    if (i >= kMaxLoadedStaves) {
      readStave(r, h.version, nullptr, nullptr, 0);
      continue;
    }
    readStave(r, h.version, &page->staves[i], page, i);
    // Copied before shiftStaves runs, so pagestaves keeps the coordinates as stored while
    // page->staves later has the origin added.
    if (shown) pagestaves[i] = page->staves[i];
  }
  page->nstaves = std::min(h.count, kMaxLoadedStaves);
  if (shown) pagenstaves = std::min(h.count, kMaxLoadedStaves);
}

// A zero or negative count gives no boxes, and the result is never above kMaxBoxes, the same limit
// storePageData writes by.
int readBoxCount(ByteReader& r) {
  const int16_t n = static_cast<int16_t>(r.u32() & 0xFFFF);
  if (n <= 0) return 0;
  return n > kMaxBoxes - 1 ? kMaxBoxes : n;
}

// Run once after a load, when both the staves and the origin are known; a second run would add the
// origin twice.
void shiftStaves(readscanattr* page) {
  for (int i = 0; i < page->nstaves; ++i) {
    StaveData& s = page->staves[i];
    s.x1 = static_cast<int16_t>(s.x1 + page->originX);
    s.x2 = static_cast<int16_t>(s.x2 + page->originX);
    s.bendX = static_cast<int16_t>(s.bendX + page->originX);
    s.y1 = static_cast<int16_t>(s.y1 + page->originY);
    s.y2 = static_cast<int16_t>(s.y2 + page->originY);
    s.bendY = static_cast<int16_t>(s.bendY + page->originY);
  }
}

// On success path names the file found, the working copy winning over the kept one.
bool findFile(int id, char16_t* path) {
  makePageDataPath(path, id, true);
  if (File_Exists(path)) return true;
  makePageDataPath(path, id, false);
  return File_Exists(path);
}

bool validPage(int p) { return p >= 1 && p <= kMaxPages; }

}  // namespace

// Puts 32 scans in each folder: id 70 gives 70 / 32 = 2, the folder shared by ids 64 to 95.
// Working copies go to the folder of the same number with the prefix TDir.
void makePageDataFolder(char16_t* out, int id, bool working) {
  char16_t leaf[32];
  Uni_strncpy(leaf, working ? u"TDir" : u"Dir", 32);
  char16_t hex[8];
  HexIntToString(hex, id / 32);
  Uni_strncat(leaf, hex, 32);
  MakeMusicPagesFileName(out, leaf);
}

void makePageDataPath(char16_t* out, int id, bool working) {
  makePageDataFolder(out, id, working);
  Uni_strncat(out, u":Data", kPathMax);
  appendHex(out, id);
}

// Stores the shown page, with staves from pagestaves, when page is null, and otherwise the given
// page as number readPage. Nothing is written for a page without boxes or without a scan.
void storePageData(bool newStamp, bool working, readscanattr* page) {
  const bool shown = page == nullptr;
  readscanattr& src = shown ? openScan : *page;
  const StaveData* staves = shown ? pagestaves : page->staves;
  const int nstaves = std::clamp<int>(shown ? pagenstaves : page->nstaves, 0, kMaxPageStaves);
  const int p = shown ? CurrentPage : readPage;
  if (!validPage(p)) return;
  const PageListEntry& e = PageList[p - 1];
  if (src.nBoxes == 0 || e.scanId == -1) return;
  warnLowDiscSpace();

  char16_t folder[kPathMax], path[kPathMax];
  makePageDataFolder(folder, e.scanId, working);
  if (working && !File_Exists(folder)) File_NewDir(folder);
  makePageDataPath(path, e.scanId, working);
  FILE* f = File_Open(path, kFileAccessWrite, true, 0);
  if (!f) return;

  File_Write32(f, static_cast<uint32_t>(nstaves + (kPageDataVersion << 8)));
  for (int i = 0; i < nstaves; ++i) writeStave(f, staves[i], src, i);
  const int boxes = std::clamp<int>(src.nBoxes, 0, kMaxBoxes);
  File_Write32(f, static_cast<uint32_t>(boxes));
  for (int b = 0; b < boxes; ++b)
    for (int k = 0; k < 4; ++k) File_Write32(f, static_cast<uint32_t>(static_cast<int32_t>(src.boxes[b][k])));

  // The stamp belongs to the page's uid and not to its place, so the slot is looked up in pageids.
  // The page's own position serves when the uid is not listed yet.
  int slot = p - 1;
  for (int k = 0; k < NumPages && k < kPageIdSlots; ++k)
    if (pageids[k] == e.pageUid) {
      slot = k;
      break;
    }
  // Must come before the write below, so that the file and ScoreId hold the same stamp; otherwise
  // the next load would find the page uneditable.
  if (newStamp) ScoreId[slot] = createUniqueGlobalScanId();
  File_Write32(f, static_cast<uint32_t>(ScoreId[slot]));

  for (int b = 0; b < boxes; ++b) {
    const double ms = std::floor(static_cast<double>(src.boxSeconds[b]) * 1000.0);
    // Whole milliseconds, so 1.2345 s is stored as 1234 and read back as 1.234. Negative and NaN
    // times become 0 and huge ones the largest value, as converting them directly would be
    // undefined.
    const uint32_t v = ms <= 0 || std::isnan(ms) ? 0 : ms >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(ms);
    File_Write32(f, v);
  }
  File_Write32(f, static_cast<uint32_t>(src.pageWidth));
  File_Write32(f, static_cast<uint32_t>(src.pageHeight));
  // The shown page's staves come from pagestaves, which lacks the origin, so the origin is stored
  // beside them. A given page's staves had it added on loading, and storing it again would shift
  // them twice.
  File_Write32(f, static_cast<uint32_t>(shown ? src.originX : 0));
  File_Write32(f, static_cast<uint32_t>(shown ? src.originY : 0));
  File_Close(f);
  File_SetType(path, kFileSetTypeNone);
  if (newStamp) pageids[slot] = e.pageUid;
}

// Finds the file by scan index or by the current page, then fills page from it. With stateOnly
// set, pagestaves and the zoom are left as they are. Only a load into openScan touches the editing
// state.
void loadPageData(bool byScan, bool stateOnly, readscanattr* page, int* scanIndex) {
  if (!page) page = &openScan;
  if (!scanIndex) scanIndex = &currScan;
  const bool shownState = page == &openScan;
  int id;
  if (byScan) {
    if (*scanIndex < 0 || *scanIndex >= nScans) return;
    id = ScanList[*scanIndex].id;
  } else {
    if (!validPage(CurrentPage) || PageList[CurrentPage - 1].scanId == -1) return;
    id = PageList[CurrentPage - 1].scanId;
  }
  // Defaults for files before version 2, which hold neither size nor origin, and for a scan that
  // has no file.
  page->pageWidth = DocPageSizeX;
  page->pageHeight = DocPageSizeY;
  page->originX = page->originY = 0;

  char16_t path[kPathMax];
  if (!findFile(id, path)) {
    page->nstaves = 0;
    page->nBoxes = 0;
    if (shownState) {
      uneditable = true;
      pagenstaves = 0;
      selrectn = -1;
      dispWinSizeY = -1;
      setOutputSize(false);
    }
    return;
  }

  bool stampRead = false;
  int32_t stamp = 0;
  std::vector<uint8_t> bytes;
  PageHeader h{};
  if (readWholeFile(path, bytes, true)) {
    ByteReader r(bytes);
    if (readHeader(r, &h)) {
      readStaves(r, h, page, !stateOnly);
      const int boxes = readBoxCount(r);
      for (int b = 0; b < boxes; ++b) {
        for (int k = 0; k < 4; ++k) page->boxes[b][k] = low16(r);
        page->boxSeconds[b] = 0.0f;
      }
      page->nBoxes = static_cast<int16_t>(boxes);
      stamp = r.i32();
      // Noted here because a file that ends before its stamp must not count as matching, whatever
      // value the failed read gave.
      stampRead = r.ok();
      if (h.version >= 2) {
        for (int b = 0; b < boxes; ++b) page->boxSeconds[b] = static_cast<float>(r.u32() / 1000.0);
        page->pageWidth = r.i32();
        page->pageHeight = r.i32();
        page->originX = r.i32();
        page->originY = r.i32();
        shiftStaves(page);
      }
    }
  }

  if (shownState && !byScan) {
    page->dpi = PageList[CurrentPage - 1].dpi;
    if (!imageexists) {
      std::strcpy(page->imageName, "NoScan");
      *scanIndex = -1;
    }
  }
  if (!stateOnly) {
    // The zoom undoes the scan's scale, so that scale times zoom is 1200 at any resolution: at 254
    // dpi with StaveSize 60 the scale is 60 and the zoom 20. Without staves or a positive scale it
    // is 100.
    const double scale = page->dpi / 254.0 * StaveSize;
    outimageZoom = (pagenstaves != 0 && scale > 0) ? 1200.0 / scale : 100.0;
  }
  if (shownState) {
    // The page can be edited only if the file's stamp is the one ScoreId holds for it and there
    // are both boxes and staves. Otherwise the boxes are dropped, as they may belong to another
    // state of the score, but the staves stay.
    if (validPage(CurrentPage) && stampRead && stamp == ScoreId[CurrentPage - 1] && page->nBoxes != 0 &&
        pagenstaves != 0) {
      uneditable = false;
    } else {
      page->nBoxes = 0;
      selrectn = -1;
      uneditable = true;
    }
    dispWinSizeY = -1;
    setOutputSize(false);
  }
}

// Stores the staves of a scan without any boxes, so loadPageData will treat the page as
// uneditable. A null page means the scan at currScan, a given one the scan at ReadingPage.
void storeStaveData(bool working, readscanattr* page) {
  const bool shown = page == nullptr;
  readscanattr& src = shown ? openScan : *page;
  const int index = shown ? currScan : ReadingPage;
  if (index < 0 || index >= nScans) return;
  const ScanListEntry& entry = ScanList[index];

  char16_t folder[kPathMax], path[kPathMax];
  makePageDataFolder(folder, entry.id, working);
  if (working && !File_Exists(folder)) File_NewDir(folder);
  makePageDataPath(path, entry.id, working);
  FILE* f = File_Open(path, kFileAccessWrite, true, 0);
  if (!f) return;

  // findFile prefers the working copy, so an old one would hide the kept file just opened for
  // writing. It is deleted unless the scan belongs to the current page.
  if (!working && shown && (NumPages == 0 || !validPage(CurrentPage) || entry.uid != pageids[CurrentPage - 1])) {
    char16_t workingCopy[kPathMax];
    makePageDataPath(workingCopy, entry.id, true);
    if (File_Exists(workingCopy)) File_Delete(workingCopy);
  }

  const int nstaves = std::clamp<int>(src.nstaves, 0, kMaxPageStaves);
  File_Write32(f, static_cast<uint32_t>(nstaves + (kPageDataVersion << 8)));
  for (int i = 0; i < nstaves; ++i) writeStave(f, src.staves[i], src, i);
  File_Write32(f, 0);

  int32_t stamp = 0;
  if (shown) {
    bool found = false;
    for (int k = 0; k < NumPages && k < kPageIdSlots; ++k)
      if (pageids[k] == entry.uid) {
        stamp = ScoreId[k];
        found = true;
        break;
      }
    // A scan that is not among the pages takes the current page's stamp, or 0 when there is no
    // valid page.
    if (!found) stamp = validPage(CurrentPage) ? ScoreId[CurrentPage - 1] : 0;
  }
  File_Write32(f, static_cast<uint32_t>(stamp));
  // Fills the places of the page's width, height and two origin values, so a load shifts these
  // staves by nothing. No box times come before them, as the box count is 0.
  for (int k = 0; k < 4; ++k) File_Write32(f, 0);
  File_Close(f);
}

// Reads only the staves and the origin, leaving pagestaves, the boxes and the editing state alone.
// A bad index, a missing file or a refused header leaves the page with no staves.
void loadStaveData(readscanattr* page, int* scanIndex) {
  if (!page) page = &openScan;
  if (!scanIndex) scanIndex = &currScan;
  if (*scanIndex < 0 || *scanIndex >= nScans) {
    page->nstaves = 0;
    return;
  }
  char16_t path[kPathMax];
  std::vector<uint8_t> bytes;
  if (!findFile(ScanList[*scanIndex].id, path) || !readWholeFile(path, bytes, false)) {
    page->nstaves = 0;
    return;
  }
  ByteReader r(bytes);
  PageHeader h{};
  if (!readHeader(r, &h)) {
    page->nstaves = 0;
    return;
  }
  readStaves(r, h, page, false);
  const int boxes = readBoxCount(r);
  // Passes over four 32-bit edges for each box and the stamp: 3 boxes make 3 * 16 + 4 = 52 bytes.
  r.skip(uint64_t(boxes) * 16 + 4);
  if (h.version >= 2) {
    // Passes over one time for each box and the page's width and height, to reach the origin: 20
    // bytes for 3 boxes.
    r.skip(uint64_t(boxes) * 4 + 8);
    page->originX = r.i32();
    page->originY = r.i32();
    shiftStaves(page);
  }
}
