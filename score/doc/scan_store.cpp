// Stored page images, the run-length code, the scan index and the uids of
// scans and pages; see scan_store.h.
#include "score/doc/scan_store.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

#include "platform/tiff_image.h"
#include "runtime/byte_reader.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "score/doc/open_queue.h"
#include "score/doc/page_data.h"
#include "score/doc/page_image_window.h"
#include "score/doc/score_calls.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_messages.h"

// Keeps the page images of a score on disk and the list that describes them, and moves images
// between those files and the page state openScan. A scan is tied to its files by a small reusable
// id and to a score page by a uid, which pageids holds too. An image normally comes in through
// LoadMainSprite, setDpi passes it to storeScanned, and getScanned brings it back through
// loadScanFile. ScanList, nScans and currScan are shared by nearly all of this, so whatever shifts
// the list must also adjust currScan and DodgyPage, which hold positions in it. The index file is
// a full copy of the list, rewritten by updateScanned.
char16_t scannedFile[kPathMax];
bool justscanned = false;
int32_t g_ImageNumberInFile = 0;
bool g_AutoReadAfterScan = false;
bool g_DottedStaves = false;
char16_t bmpPath[kPathMax];
char16_t tiffPath[kPathMax];
bool rescan = false;
// Position in ScanList that setDpi puts back into currScan when rescan is set, so that the new
// image replaces that entry's files instead of adding an entry.
int32_t origCurrScan = -1;
bool PreviewMode = false;
// Positions in ScanList, not ids; removeScanned drops and renumbers them when an entry goes.
int32_t DodgyPage[kMaxScans];
int32_t nDodgyPages = 0;

namespace {

constexpr int kFileSetTypeNone = 0xFFD;
constexpr char kCompressedMagic[] = "Compressed";  // followed by a zero byte

// A page image is one of the runtime's sprite areas, written by its BMP and
// TIFF writers.
sprite_area* spriteArea(sprite_areainfo* image) { return reinterpret_cast<sprite_area*>(image); }

// Saving, loading and deleting all build the path here from the entry's id, so a change of the
// pattern cuts existing scans off from their files. The second image has the same path with ".tif"
// added.
void makeScanPath(char16_t* out, int id) {
  makePageDataFolder(out, id, false);
  Uni_strncat(out, u":Scan", kPathMax);
  char16_t hex[8];
  HexIntToString(hex, id);
  Uni_strncat(out, hex, kPathMax);
}

void makeIndexPath(char16_t* out) { MakeMusicPagesFileName(out, u"!Index"); }

// Reads four bytes, lowest first, at any alignment. The upper two are widened to unsigned before
// the shift, because a byte of 128 or more shifted by 24 would not fit a signed int.
int32_t readInt(const uint8_t* p) {
  return int32_t(p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

// A page's uid can stand in pageids or in PageList, so both are searched, as well as the scans.
bool uidInUse(int32_t uid) {
  for (int k = 0; k < NumPages && k < kMaxPages; ++k)
    if (pageids[k] == uid || PageList[k].pageUid == uid) return true;
  for (int j = 0; j < nScans; ++j)
    if (ScanList[j].uid == uid) return true;
  return false;
}

// Each hit raises the candidate and starts the search again, since an entry already passed may
// hold the next number. With ids 1, 0, 3 the candidate goes 0, 1, 2 and 2 is returned. The list
// need not be sorted, and an empty one gives 0.
int16_t smallestFreeId() {
  int id = 0;
  for (int j = 0; j < nScans;) {
    if (ScanList[j].id == id) {
      ++id;
      j = 0;
    } else {
      ++j;
    }
  }
  return static_cast<int16_t>(id);
}

// The name's copy for export names: cut at a "." fourth from the end.
void exportName(char16_t* out, const char16_t* name) {
  // "a.tif" has 5 characters and becomes "a"; ".tif" alone has only 4 and stays whole, so the
  // result is not emptied. A longer ending such as ".tiff" is kept.
  Uni_strncpy(out, name, kPathMax);
  const size_t n = Uni_strlen(out);
  if (n > 4 && out[n - 4] == u'.') out[n - 4] = 0;
}

}  // namespace

int32_t createUniqueGlobalScanId() {
  // The time gives 64 ids a second, so ids asked for close together would
  // repeat (a page's new stamp equal to its old one): each id handed out is
  // at least one past the last, compared across the 32-bit wrap.
  static std::mutex lock;
  static uint32_t last = 0;
  static bool issued = false;
  std::lock_guard<std::mutex> guard(lock);
  const uint64_t seconds = static_cast<uint64_t>(_time64());
  uint32_t uid = (static_cast<uint32_t>(seconds) << 6) + static_cast<uint32_t>(clock() % 64);
  // The signed difference keeps the order right over the wrap: with last at 0xFFFFFFFF a new value
  // of 0 is 1 ahead and is accepted, where a plain comparison would call it older.
  if (issued && static_cast<int32_t>(uid - last) <= 0) uid = last + 1;
  while (uidInUse(static_cast<int32_t>(uid))) ++uid;
  // Recorded after the search for an unused value, so that the next call starts beyond the uids
  // skipped here.
  last = uid;
  issued = true;
  return static_cast<int32_t>(uid);
}

// Goes from the page to its scan by uid, because positions in ScanList shift on removal.
// CurrentPage counts from 1 and pageids from 0; -1 means no page is shown or the page has no scan.
int shownPageScan() {
  if (CurrentPage < 1 || CurrentPage > kPageIdSlots) return -1;
  for (int j = 0; j < nScans; ++j)
    if (ScanList[j].uid == pageids[CurrentPage - 1]) return j;
  return -1;
}

// Checks the first sprite of an area against the area's own size word and fills in the view only
// when all its rows lie inside. The view points into the area, so it is valid only as long as the
// area is. The sprite must carry the given name; no later sprite is looked at.
bool selectSprite(sprite_areainfo* area, const char* name, SpriteView* out) {
  if (!area) return false;
  uint8_t* a = reinterpret_cast<uint8_t*>(area);
  // A placeholder block of 4 bytes holds only its size word, 0.
  const int64_t areaSize = readInt(a);
  if (areaSize < 16 + 44) return false;
  const int64_t first = readInt(a + 8);
  if (first < 16 || first + 44 > areaSize) return false;
  uint8_t* header = a + first;
  // The name field is 12 bytes and may be full, with no zero at its end; the 13th byte here ends
  // it.
  char spriteName[13] = {0};
  std::memcpy(spriteName, header + 4, 12);
  if (std::strncmp(spriteName, name, 12) != 0) return false;
  // The header stores the width in words and the number of rows each less one, so a stored 0 means
  // 1.
  const int64_t widthWords = int64_t(readInt(header + 16)) + 1;
  const int64_t rows = int64_t(readInt(header + 20)) + 1;
  // The header's word after the first bit counts the bits at the end of
  // each row that hold no pixel (as Sprite_Create writes it).
  const int64_t firstBit = readInt(header + 24), trailingBits = readInt(header + 28);
  const int64_t imageOffset = readInt(header + 32);
  const int32_t mode = readInt(header + 40);
  // Each factor is held to the area before the rows' size is worked out,
  // so that the product cannot overflow.
  if (widthWords <= 0 || rows <= 0 || imageOffset < 44) return false;
  if (widthWords > areaSize / 4 || rows > areaSize || imageOffset > areaSize) return false;
  // The image offset counts from the sprite's header, not from the area, hence the added first.
  // With the limits above the product stays below 2^63: at most 2^29 words times 4 times 2^31
  // rows.
  const int64_t bytes = first + imageOffset + widthWords * 4 * rows;
  if (bytes > areaSize) return false;
  if (firstBit < 0 || trailingBits < 0 || firstBit + trailingBits >= widthWords * 32) return false;
  // Modes other than the four named here are measured as one bit per pixel.
  int bpp = 1;
  if (mode == 20 || mode == 27) bpp = 4;
  if (mode == 21 || mode == 28) bpp = 8;
  out->pixels = header + imageOffset;
  out->rowBytes = static_cast<int32_t>(widthWords * 4);
  out->height = static_cast<int32_t>(rows);
  // A row of 4 words has 128 bits; with 28 unused at the end it is 100 pixels wide at one bit
  // each.
  out->widthPixels = static_cast<int32_t>((widthWords * 32 - firstBit - trailingBits) / bpp);
  out->mode = mode;
  // The end of the pixel rows counted from the start of the area, which may be less than the size
  // word. storeScanned writes just this many bytes.
  out->areaBytes = bytes;
  return true;
}

// Makes an area with one sprite that bears the open page's image name, so that selectSprite finds
// it under that name. The caller owns the block and frees it with Mem_Free; null means no memory
// or a failed creation.
char* newPageSprite(int width, int height, int mode) {
  const int64_t rowBytes = Sprite_RowBytes(width, Sprite_BitsPerPixel(mode));
  const size_t size = static_cast<size_t>(kSpriteImageOffset + rowBytes * height);
  char* area = nullptr;
  if (!Mem_Alloc2(area, size, kMsgScanFileDamaged, 0)) return nullptr;
  auto* a = reinterpret_cast<sprite_area*>(area);
  // The size and the offset of the first sprite are filled in before Sprite_Create, which is given
  // only the area and so has to take its room from there.
  a->size = static_cast<int32_t>(size);
  a->first_sprite = kSpriteHeaderOffset;
  char name[13] = {};
  std::memcpy(name, openScan.imageName, 11);
  if (Sprite_Create(a, name, width, height, mode)) {
    Mem_Free(area);
    return nullptr;
  }
  return area;
}

// Codes the source as byte pairs: a value and a count from 1 to 255 for a run, or a count and 0
// followed by that many plain bytes. On entry capacity is the length at which coding is given up,
// on success the length written. The limit is tested before a step writes, so the result can pass
// it a little; dest must therefore have 1024 bytes more than capacity.
bool CompressData(const char* source, int length, char* dest, int* capacity) {
  const int64_t limit = *capacity;
  const int64_t room = limit + 1024;
  const uint8_t* in = reinterpret_cast<const uint8_t*>(source);
  uint8_t* out = reinterpret_cast<uint8_t*>(dest);
  int64_t n = 0;
  if (length <= 0) {
    *capacity = 0;
    return true;
  }
  auto put = [&](uint8_t b) {
    if (n >= room) return false;
    out[n++] = b;
    return true;
  };
  // The count has to fit one byte, so a long literal is split: 300 bytes go out as 255 and 45,
  // each with its own two-byte head. A count of 0 writes nothing.
  auto flushLiteral = [&](int64_t start, int64_t count) {
    while (count > 0) {
      const int64_t c = std::min<int64_t>(count, 255);
      if (n + 2 + c > room) return false;
      out[n++] = static_cast<uint8_t>(c);
      out[n++] = 0;
      std::memcpy(out + n, in + start, c);
      n += c;
      start += c;
      count -= c;
    }
    return true;
  };
  // The bytes not yet written are a literal followed directly by the current run. For "ABBBBC" the
  // C ends a run of 4: the output is 1, 0, A for the literal, then B, 4, and the C is left as a
  // new run of 1.
  uint8_t runValue = in[0];
  int64_t runLength = 1;
  int64_t literalStart = 0, literalLength = 0;
  for (int64_t i = 1; i < length; ++i) {
    if (n >= limit) return false;
    const uint8_t b = in[i];
    if (b == runValue) {
      // The 256th equal byte does not fit the count, so 255 are written and this byte opens a new
      // run. 300 equal bytes thus become runs of 255 and 45.
      if (++runLength == 256) {
        if (!flushLiteral(literalStart, literalLength) || !put(b) || !put(255)) return false;
        runLength = 1;
        literalStart = i;
        literalLength = 0;
      }
    } else if (runLength <= 3) {
      // A run of up to 3 joins the literal: as a run it would take 2 bytes and mostly force
      // another 2-byte head for the literal after it.
      literalLength += runLength;
      runValue = b;
      runLength = 1;
    } else {
      if (!flushLiteral(literalStart, literalLength) || !put(runValue) || !put(static_cast<uint8_t>(runLength)))
        return false;
      runValue = b;
      runLength = 1;
      literalStart = i;
      literalLength = 0;
    }
  }
  if (n >= limit) return false;
  // The last run is written as a run even when it is 1 byte long, which spares a special case at
  // the end.
  if (!flushLiteral(literalStart, literalLength) || !put(runValue) || !put(static_cast<uint8_t>(runLength)))
    return false;
  *capacity = static_cast<int>(n);
  return true;
}

// Reverses CompressData, testing both buffers before each copy. True means that the code was used
// up without a cut-off pair or literal and without passing destSize; it does not say that dest was
// filled.
bool DecompressData(const char* source, int length, char* dest, int destSize) {
  const uint8_t* in = reinterpret_cast<const uint8_t*>(source);
  int64_t i = 0, o = 0;
  while (i < length) {
    if (i + 2 > length) return false;
    const uint8_t a = in[i], b = in[i + 1];
    i += 2;
    if (b != 0) {  // run of b copies of a
      if (o + b > destSize) return false;
      std::memset(dest + o, a, b);
      o += b;
    } else if (a != 0) {  // literal of a bytes
      if (i + a > length || o + a > destSize) return false;
      std::memcpy(dest + o, in + i, a);
      i += a;
      o += a;
    }
  }
  return true;
}

// Writes the open page's image to the files of a new entry or of the entry currScan. When an
// existing entry is stored again, its id, uid and name stay, so pages that refer to it still find
// it.
void storeScanned(bool newEntry) {
  SpriteView sprite{};
  if (newEntry && nScans > kMaxScans - 1) {
    Msgs_Report(0, kMsgScanListFull, kMaxScans);
    return;
  }
  if (!selectSprite(openScan.image, openScan.imageName, &sprite)) return;
  if (!newEntry && (currScan < 0 || currScan >= nScans)) return;

  ScanListEntry& e = newEntry ? ScanList[nScans] : ScanList[currScan];
  if (newEntry) {
    e = ScanListEntry{};
    e.id = smallestFreeId();
    if (justscanned) {
      Uni_strncpy(e.name, scannedFile, 256);
    } else {
      const char16_t* leaf = Str_LeafName(scannedFile);
      // The name is cut shorter when a number follows, to leave room for it. The number counts
      // from 1: the second image of a file, g_ImageNumberInFile 1, gets " 2", and the first gets
      // none.
      Uni_strncpy(e.name, leaf, g_ImageNumberInFile != 0 ? 253 : 256);
      if (g_ImageNumberInFile != 0) {
        char16_t number[16];
        _Uni_sprintf(number, 16, u" %d", g_ImageNumberInFile + 1);
        Uni_strncat(e.name, number, 256);
      }
    }
    e.name[255] = 0;
    exportName(bmpPath, e.name);
    exportName(tiffPath, e.name);
    e.dpi = static_cast<int16_t>(openScan.dpi);
    e.status = 0;
    e.flags = g_AutoReadAfterScan ? kScanFlagReadNext : 0;
    e.uid = createUniqueGlobalScanId();
  }

  char16_t folder[kPathMax], path[kPathMax];
  makePageDataFolder(folder, e.id, false);
  if (!File_Exists(folder)) File_NewDir(folder);
  makeScanPath(path, e.id);

  // Only the part of the area up to the end of the pixel rows is coded; the size written to the
  // file is this one, not the area's size word.
  const int64_t size = sprite.areaBytes;
  char* code = nullptr;
  // The extra 1024 bytes are the room CompressData may use beyond its limit. Without memory, or
  // when coding does not make the image smaller, the sprite is saved as a plain image file, which
  // loadScanFile also reads.
  if (!Mem_Alloc2(code, static_cast<size_t>(size + 1024), kMsgNoCompressionMemory, 0)) {
    Sprite_Save(spriteArea(openScan.image), path);
  } else {
    int capacity = static_cast<int>(size);
    if (CompressData(reinterpret_cast<const char*>(openScan.image), static_cast<int>(size), code, &capacity)) {
      if (FILE* f = File_Open(path, kFileAccessWrite, true, 0)) {
        // loadScanFile expects this order: text with zero byte, 4 bytes of uncoded size, then the
        // code up to the end of the file.
        File_WriteBytes(f, kCompressedMagic, sizeof kCompressedMagic);  // the text and its zero byte
        File_Write32(f, static_cast<uint32_t>(size));
        File_WriteBytes(f, code, capacity);
        File_Close(f);
      }
    } else {
      Sprite_Save(spriteArea(openScan.image), path);
    }
    Mem_Free(code);
  }
  if (openScan.altImage) {
    char16_t tif[kPathMax];
    Uni_strncpy(tif, path, kPathMax);
    Uni_strncat(tif, u".tif", kPathMax);
    Sprite_SaveTIFF(spriteArea(openScan.altImage), tif);
  }
  if (newEntry) {
    // The entry counts only from here on. The index is written after the increase so that it
    // includes the new entry, and currScan then names it for the lines below.
    ++nScans;
    updateScanned();
    currScan = nScans - 1;
  }
  ScanList[currScan].note[0] = 0;
  ScanList[currScan].mark = 0;
  Score_Calls().refreshScanListDialog(true, false);
}

// Deletes an entry with its files and closes the gap in the list. Positions above index move down
// by one, so a caller that holds some must adjust them or search again.
void removeScanned(int index, bool ask) {
  if (index < 0 || index >= nScans) return;
  if (ask && Msgs_ReportErrorR(kMsgDeleteScanQuestion) != 1) return;
  // Taken before the entries move, as the slot holds another scan afterwards.
  const int id = ScanList[index].id;
  char16_t path[kPathMax], other[kPathMax];
  makeScanPath(path, id);
  File_Delete(path);
  makePageDataPath(other, id, false);
  if (File_Exists(other)) File_Delete(other);
  Uni_strncpy(other, path, kPathMax);
  Uni_strncat(other, u".tif", kPathMax);
  if (File_Exists(other)) File_Delete(other);

  std::memmove(&ScanList[index], &ScanList[index + 1], sizeof(ScanListEntry) * (nScans - index - 1));
  --nScans;
  int kept = 0;
  // Removing position 2 turns the list 1, 2, 5 into 1, 4: the entry itself drops out and later
  // ones follow their scans.
  for (int k = 0; k < nDodgyPages; ++k) {
    if (DodgyPage[k] == index) continue;
    DodgyPage[kept++] = DodgyPage[k] > index ? DodgyPage[k] - 1 : DodgyPage[k];
  }
  nDodgyPages = kept;

  const bool wasShown = index == currScan;
  // If the removed scan is the one shown, its images are freed and nothing is left selected;
  // currScan must not stay, since it would name the next scan.
  if (wasShown) {
    if (Score_Calls().scoreWindowExists()) Score_Calls().ReCalculateOutimageHeight(true);
    Mem_Free(openScan.image);
    Mem_Free(openScan.altImage);
    closePageImageWindow();
    imageexists = false;
    currScan = -1;
  } else if (index < currScan) {
    // The shown entry moved down one place; follow it even without a
    // score window, so that currScan keeps naming the image shown.
    --currScan;
  }
}

// Rewrites the whole index: a head with magic, version, count and topId, then one record per scan.
// The order and widths of these writes are the file format, so any change here needs the same
// change in whatever reads it. If the file cannot be opened, the function returns without a
// message.
void updateScanned() {
  char16_t path[kPathMax];
  makeIndexPath(path);
  FILE* f = File_Open(path, kFileAccessWrite, true, 0);
  if (!f) return;
  File_Write32(f, kScanIndexMagic);
  File_Write8(f, kScanIndexVersion);
  File_Write32(f, static_cast<uint32_t>(nScans));
  File_Write32(f, static_cast<uint32_t>(topId));
  for (int j = 0; j < nScans; ++j) {
    const ScanListEntry& e = ScanList[j];
    File_Write32(f, static_cast<uint32_t>(static_cast<int32_t>(e.id)));
    // Name and note go through different 16-bit writers, File_Write16R and File_Write16; they are
    // not interchangeable in the format.
    for (int u = 0; u < 256; ++u) File_Write16R(f, e.name[u]);
    File_Write32(f, static_cast<uint32_t>(static_cast<int32_t>(e.dpi)));
    File_Write8(f, e.status);
    File_Write32(f, static_cast<uint32_t>(e.flags));
    File_Write32(f, static_cast<uint32_t>(e.uid));
    for (uint64_t x : e.extra) File_Write64(f, x);
    for (int u = 0; u < 130; ++u) File_Write16(f, e.note[u]);
    File_Write16(f, static_cast<uint16_t>(e.mark));
  }
  File_Close(f);
  File_SetType(path, kFileSetTypeNone);
}

// Gives status 4 to the scan of each page of the open score, matched by uid; pages without a scan
// are passed over. The index is written once, after all pages.
void setScanStatusOutputSaved() {
  for (int k = 0; k < NumPages && k < kMaxPages; ++k)
    for (int j = 0; j < nScans; ++j)
      if (ScanList[j].uid == pageids[k]) {
        ScanList[j].status = 4;
        break;
      }
  updateScanned();
  Score_Calls().refreshScanListDialog(true, false);
}

void deleteFilePages() {
  for (int k = 0; k < NumPages && k < kMaxPages; ++k)
    for (int j = 0; j < nScans; ++j)
      if (ScanList[j].uid == pageids[k]) {
        // Removed without a question. The inner loop must stop here, because the removal has
        // shifted the list and lowered nScans; the next page searches again from the start.
        removeScanned(j, false);
        break;
      }
  Score_Calls().ReCalculateOutimageHeight(true);
}

// The flags are cleared and the index rewritten only when automatic reading is on, but the list of
// dodgy pages is emptied in either case.
void clearReadnextFlags() {
  if (g_AutoReadAfterScan) {
    for (int j = 0; j < nScans; ++j) ScanList[j].flags &= ~kScanFlagReadNext;
    updateScanned();
    Score_Calls().refreshScanListDialog(true, true);
  }
  nDodgyPages = 0;
}

namespace {

constexpr int64_t kMaxScanAreaBytes = int64_t(1) << 30;  // a 300-dpi A4 page in 8 bits is 9 MB

// Puts a new image area (its sprite already checked) into the page state:
// the old image and second image are freed, the name and size read back.
void takeImage(readscanattr& page, char* area) {
  Mem_Free(page.image);
  Mem_Free(page.altImage);
  // From here the page state owns the area; the caller must not free it.
  page.image = reinterpret_cast<sprite_areainfo*>(area);
  // The name is read back from the area because selectSprite later compares openScan.imageName
  // with it.
  Sprite_GetName(spriteArea(page.image), page.imageName, 1);
  page.imageName[12] = 0;
  sprite_info info{};
  Sprite_ReadInfo(spriteArea(page.image), page.imageName, &info);
  page.imageInfo.width = info.width;
  page.imageInfo.height = info.height;
  page.imageInfo.mode = info.mode;
}

// Loads an image file (TIFF or BMP) into a new area; null, with the
// loader's message or message 470, when it cannot be loaded.
char* loadImageArea(const char16_t* path, int* mode) {
  int size = 0;
  if (sp_error* e = Sprite_PreLoad(path, &size, mode, nullptr, nullptr, nullptr, 0)) {
    Error_Report(0, e->errmess);
    return nullptr;
  }
  char* area = nullptr;
  if (!Mem_Alloc2(area, static_cast<size_t>(size) + 1024, kMsgNoImageMemory, 0)) return nullptr;
  // Set before the load, since Sprite_Load receives only the area and the path and has no other
  // way to learn the room.
  reinterpret_cast<sprite_area*>(area)->size = size + 8;
  if (sp_error* e = Sprite_Load(reinterpret_cast<sprite_area*>(area), path)) {
    Error_Report(0, e->errmess);
    Mem_Free(area);
    return nullptr;
  }
  return area;
}

// The name of the one sprite of an area whose size word is known good.
bool areaSpriteName(char* area, char* name) {
  if (Sprite_GetName(spriteArea(reinterpret_cast<sprite_areainfo*>(area)), name, 1) <= 0) return false;
  name[12] = 0;
  return true;
}

}  // namespace

// Reads a scan's file into a page state. The file may be run-length coded or a plain image, as
// storeScanned left it. The page is touched only at the end, by takeImage, so a failure leaves its
// former image in place. A file that cannot be opened gives no message here.
bool loadScanFile(int index, readscanattr* page) {
  if (index < 0 || index >= nScans || !page) return false;
  char16_t path[kPathMax];
  makeScanPath(path, ScanList[index].id);
  FILE* f = File_Open(path, kFileAccessRead, false, 0);
  if (!f) return false;
  std::vector<uint8_t> file;
  const int64_t length = File_ReadExtent(f);
  // The length is bounded before the buffer is sized by it.
  bool read = length > 0 && length <= kMaxScanAreaBytes;
  if (read) {
    file.resize(static_cast<size_t>(length));
    read = File_ReadBytes(f, file.data(), static_cast<long>(file.size())) == 0;
  }
  File_Close(f);
  if (!read) {
    Msgs_Report(0, kMsgScanFileDamaged);
    return false;
  }
  char* area = nullptr;
  ByteReader r(file.data(), file.size());
  char magic[sizeof kCompressedMagic] = {};
  if (r.bytes(magic, sizeof magic) && std::memcmp(magic, kCompressedMagic, sizeof magic) == 0) {
    // The whole area run-length coded: its size is checked before anything
    // is allocated, the code may not write beyond it, and the area must
    // hold one sprite whose rows lie inside it.
    const int64_t size = r.u32();
    if (!r.ok() || size < kSpriteImageOffset || size > kMaxScanAreaBytes) {
      Msgs_Report(0, kMsgScanFileDamaged);
      return false;
    }
    if (!Mem_Alloc2(area, static_cast<size_t>(size) + 1024, kMsgNoImageMemory, 0)) return false;
    const int64_t code = static_cast<int64_t>(r.left());
    if (!DecompressData(reinterpret_cast<const char*>(file.data() + r.pos()), static_cast<int>(code), area,
                        static_cast<int>(size))) {
      Mem_Free(area);
      Msgs_Report(0, kMsgScanFileDamaged);
      return false;
    }
    sprite_area* a = reinterpret_cast<sprite_area*>(area);
    // The decoded size word is the one the area had when stored, which can exceed the bytes kept,
    // so it is replaced before anything relies on it.
    a->size = static_cast<int32_t>(size);
    char name[13] = {};
    SpriteView view{};
    // A page image is no larger than an image file the program takes in.
    if (a->first_sprite != kSpriteHeaderOffset || !areaSpriteName(area, name) ||
        !selectSprite(reinterpret_cast<sprite_areainfo*>(area), name, &view) || view.widthPixels <= 0 ||
        view.widthPixels > kTiffMaxWidth || view.height > kTiffMaxHeight) {
      Mem_Free(area);
      Msgs_Report(0, kMsgScanFileDamaged);
      return false;
    }
  } else {
    int mode = 0;
    area = loadImageArea(path, &mode);
    if (!area) return false;
  }
  takeImage(*page, area);
  page->dpi = ScanList[index].dpi;
  return true;
}

// Loads the ".tif" beside a scan as the page's second image. The page's own image must be loaded
// first, since its size and name are used here. The old copy is freed at once, so a failure does
// not leave one from another scan.
bool loadScanGreyCopy(int index, readscanattr* page) {
  if (index < 0 || index >= nScans || !page) return false;
  Mem_Free(page->altImage);
  char16_t path[kPathMax];
  makeScanPath(path, ScanList[index].id);
  Uni_strncat(path, u".tif", kPathMax);
  if (!File_Exists(path)) return false;
  g_ImageNumberInFile = 0;
  int mode = 0;
  char* area = loadImageArea(path, &mode);
  if (!area) return false;
  // The copy is drawn in place of the page's image: it must be a grey
  // picture of its size, and it takes its name.
  char name[13] = {};
  sprite_header* header = nullptr;
  sprite_info info{};
  sprite_area* grey = reinterpret_cast<sprite_area*>(area);
  if (Sprite_BitsPerPixel(mode) != 8 || !areaSpriteName(area, name) || Sprite_Select(grey, name, &header) || !header ||
      Sprite_ReadInfo(grey, name, &info) || info.width != page->imageInfo.width ||
      info.height != page->imageInfo.height) {
    Mem_Free(area);
    return false;
  }
  // With the page image's name the copy can be selected by the same name as the image it stands in
  // for.
  std::memset(header->name, 0, sizeof header->name);
  std::memcpy(header->name, page->imageName, std::min(sizeof header->name - 1, std::strlen(page->imageName)));
  page->altImage = reinterpret_cast<sprite_areainfo*>(area);
  return true;
}

// Recognises an area by its address in the open or the read page. When it belongs to neither, or
// the page has no positive dpi, false is returned and *dpi is left as it was.
bool pageImageResolution(const void* area, double* dpi) {
  for (const readscanattr* page : {&openScan, &readScan})
    if (area && (area == page->image || area == page->altImage) && page->dpi > 0) {
      *dpi = page->dpi;
      return true;
    }
  return false;
}

bool getScanned(int index, bool) {
  if (index < 0 || index >= nScans) return false;
  char16_t path[kPathMax];
  makeScanPath(path, ScanList[index].id);
  // Tested here to give a message, because loadScanFile returns silently when it cannot open the
  // file.
  if (!File_Exists(path)) {
    Msgs_Report(0, kMsgScanFileDamaged);
    return false;
  }
  if (!loadScanFile(index, &openScan)) return false;
  imageexists = true;
  return true;
}

bool getWaitScanned() {
  g_ImageNumberInFile = 0;
  char16_t path[kPathMax];
  MakeResourcesFileName(path, u"WaitImage.tif");
  int mode = 0;
  char* area = loadImageArea(path, &mode);
  if (!area) {
    imageexists = false;
    return false;
  }
  // Has to precede the renaming below: it reads the name from the area and would otherwise
  // overwrite openScan.imageName afterwards.
  takeImage(openScan, area);
  // The placeholder's twelve-byte name fills the sprite's name field.
  std::memcpy(reinterpret_cast<uint8_t*>(area) + kSpriteHeaderOffset + 4, kWaitImageName, kSpriteNameSize);
  std::memcpy(openScan.imageName, kWaitImageName, sizeof kWaitImageName);
  currStave = -1;
  return true;
}

// Clears rescan, so a following setDpi stores the image as a new entry, and notes the path from
// which storeScanned makes the entry's name. On failure the old image stays in memory but
// imageexists is false.
bool LoadMainSprite(const char16_t* path) {
  rescan = false;
  Uni_strncpy(scannedFile, path, kPathMax);
  int mode = 0;
  char* area = loadImageArea(path, &mode);
  if (!area) {
    imageexists = false;
    return false;
  }
  PreviewOff(true);
  takeImage(openScan, area);
  imageexists = true;
  return true;
}

// Finishes taking in an image: load it unless a scan has just put it in memory, then either show
// it as a preview, which stores nothing, or store it.
void setDpi() {
  if (!justscanned && !LoadMainSprite(fileBeingOpened())) return;
  if (PreviewMode) {
    openImage(true);
    return;
  }
  if (rescan) currScan = origCurrScan;
  storeScanned(!rescan);
  // Done after storing, because only then does currScan name the new entry; the index is written
  // again to include the flag.
  if (g_DottedStaves && currScan >= 0 && currScan < nScans) {
    ScanList[currScan].flags |= kScanFlagDotted;
    updateScanned();
  }
  // Stores an empty set of staves, so that none from an earlier image are kept for this one.
  openScan.nstaves = 0;
  storeStaveData(false, nullptr);
}

void displayScanned(int) {}
void PreviewOff(bool) {}
void LoadScan() {}

// Replaces the open page's staves by those of a file: a count, then six 32-bit values per stave,
// namely line count, joined flag, left, top, width and height. The page image, if there is one,
// helps to decide which staves belong together.
bool LoadStvFile(const char16_t* path) {
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path, bytes, true)) return false;
  ByteReader r(bytes);
  const int32_t count = r.i32();
  // A negative count becomes 0 and a large one is held to the size of the stave table.
  const int n = std::clamp<int32_t>(count, 0, kMaxLoadedStaves);
  SpriteView image{};
  const bool haveImage = selectSprite(openScan.image, openScan.imageName, &image);
  const int tol = openScan.dpi / 8;
  int group = 0;
  int i = 0;
  // A file that ends early yields the complete records before the break; i then is the number of
  // staves.
  for (; i < n && r.has(24); ++i) {
    StaveData& s = openScan.staves[i];
    const int lines = std::clamp<int32_t>(r.i32(), 0, kMaxStaveLines);
    const bool joined = r.i32() != 0;
    const int left = r.i32(), top = r.i32(), width = r.i32(), height = r.i32();
    s = StaveData{};
    s.nlines = static_cast<int16_t>(lines);
    s.x1 = static_cast<int16_t>(left);
    s.y1 = static_cast<int16_t>(top);
    s.x2 = static_cast<int16_t>(left + width);
    s.y2 = static_cast<int16_t>(top + height);
    // A joined stave keeps the group of the one before it. Otherwise the gap above it is searched
    // for ink near its left edge, and a new group starts unless enough is found.
    if (!joined) {
      bool sameSystem = false;
      if (i > 0) {
        const int prevBottom = openScan.staves[i - 1].y2;
        if (s.y1 > prevBottom && haveImage) {
          int inked = 0;
          // Rounded down to a multiple of 8 because the search tests whole bytes of 8 pixels. At
          // 300 dpi tol is 37, so a left edge of 100 starts at 56.
          const int from = std::max(0, (s.x1 - tol) / 8 * 8);
          for (int y = prevBottom + 1; y <= s.y1; ++y) {
            if (y < 0 || y >= image.height) continue;
            const uint8_t* row = image.pixels + int64_t(y) * image.rowBytes;
            bool any = false;
            for (int x = from; x < s.x1 + tol && x < image.widthPixels && !any; x += 8)
              if (x / 8 < image.rowBytes && row[x / 8]) any = true;
            if (any) ++inked;
          }
          // In a gap of 50 rows at least 45 must have ink. Rows outside the image count as blank,
          // and the test above ensures that the divisor is positive.
          sameSystem = inked * 100 / (s.y1 - prevBottom) >= 90;
        }
      }
      if (!sameSystem) ++group;
    }
    s.group = static_cast<int16_t>(group);
    s.topSlope = 0;
    s.lineThickness = 1;
    s.bendX = static_cast<int16_t>((s.x1 + s.x2) / 2);
    s.bendY = s.rightY = s.y1;
    s.kind = (lines == 4 || lines == 6) ? 1 : lines <= 3 ? 2 : 0;
    s.lineGap = 0.0;
    s.gapX1 = s.gapX2 = -1;
    for (int j = 0; j < lines; ++j) {
      // Line positions are offsets from the stave's top, evenly spaced and rounded: 5 lines over a
      // height of 80 give 0, 20, 40, 60, 80. A single line gets 0, which avoids dividing by zero.
      // Every column takes the same value, so the lines are level.
      const int16_t y = lines > 1 ? static_cast<int16_t>((s.y2 - s.y1) * j / double(lines - 1) + 0.5) : 0;
      for (int col = 0; col < kLineColumns; ++col) openScan.lineY[i][j][col] = y;
    }
    openScan.lineTableValid[i] = 1;
    openScan.irregularLines[i] = 0;
  }
  openScan.nstaves = i;
  storeStaveData(false, nullptr);
  if (currScan >= 0 && currScan < nScans) ScanList[currScan].flags |= kScanFlagFromStaveFile;
  updateScanned();
  return true;
}
