// Stored page images: the scan files of the music-pages folder ("Dir" +
// H(id / 32) + ":Scan" + H(id), in the program's own run-length code or as
// an uncompressed BMP), the list of them (ScanList, page_state.h) and its
// mirror on disc, the scan index "!Index"; the ids and uids of scans, pages
// and page stamps; and the status bookkeeping after a score is saved.
#pragma once

#include <cstdint>

#include "runtime/paths.h"
#include "score/doc/page_state.h"

inline constexpr uint32_t kScanIndexMagic = 0x0FFFFFFE;
inline constexpr uint8_t kScanIndexVersion = 4;
inline constexpr int kScanIndexHeaderBytes = 13;
inline constexpr int kScanIndexEntryBytes = 815;

// Globals of storing and loading page images.
extern char16_t scannedFile[kPathMax];
extern bool justscanned;
extern int32_t g_ImageNumberInFile;
extern bool g_AutoReadAfterScan;
extern bool g_DottedStaves;
extern char16_t bmpPath[kPathMax];
extern char16_t tiffPath[kPathMax];
extern bool rescan;
extern int32_t origCurrScan;
extern bool PreviewMode;
extern int32_t DodgyPage[kMaxScans];
extern int32_t nDodgyPages;

// A fresh 32-bit uid from the wall clock, unused by any page or scan.
int32_t createUniqueGlobalScanId();
// The ScanList entry holding the stored image of the shown page
// (CurrentPage), -1 when it has none.
int shownPageScan();

// Run-length code. *capacity holds the limit on entry and the encoded length
// on success; dest holds the limit + 1024 bytes.
bool CompressData(const char* source, int length, char* dest, int* capacity);
// Decodes length bytes of code into dest, which holds destSize bytes; false
// when the code is damaged or would write beyond destSize bytes.
bool DecompressData(const char* source, int length, char* dest, int destSize);

void storeScanned(bool newEntry);
void removeScanned(int index, bool ask);
void updateScanned();
void setScanStatusOutputSaved();
void deleteFilePages();
void clearReadnextFlags();
// Loads the placeholder "WaitImage.tif" of the resources into the shown
// page, its sprite named kWaitImageName (page_state.h).
bool getWaitScanned();
void displayScanned(int index);
// Leaves the preview of a scanner: there is no scanner in this program.
void PreviewOff(bool);
void LoadScan();
bool LoadStvFile(const char16_t* path);
// Loads an image file (grey TIFF or BMP) as the shown page's image; false,
// with a message, when it cannot be loaded (the page keeps its image).
bool LoadMainSprite(const char16_t* path);
// Reads the stored image of ScanList entry index (its scan file, run-length
// coded or BMP) into the page's image; the file is outside input, checked
// against its length before anything is allocated. False, with a message
// and the page unchanged, when it is missing or damaged.
bool loadScanFile(int index, readscanattr* page);
// Loads the 8-bit grey copy kept beside entry index's scan file (its name
// followed by ".tif") into the page's altImage; false, the page without a
// grey copy, when there is none or it cannot be loaded (with its message).
bool loadScanGreyCopy(int index, readscanattr* page);
// The resolution (dots per inch) of the page whose image area this is (the
// shown page's or the page being built); false for another area.
bool pageImageResolution(const void* area, double* dpi);
// Fetches the stored image of entry index into the shown page (openScan).
bool getScanned(int index, bool keepStaves);

void setDpi();

// The pixel rows of the sprite named `name` in a one-sprite area.
struct SpriteView {
  uint8_t* pixels;      // first pixel row
  int32_t rowBytes;     // (width in words + 1) x 4
  int32_t height;       // rows
  int32_t widthPixels;  // from the bits used
  int32_t mode;
  int64_t areaBytes;  // the area from its start to the end of the pixel rows
};
bool selectSprite(sprite_areainfo* area, const char* name, SpriteView* out);
// A new one-sprite area (Mem_Alloc2) holding a clear sprite of the size and
// mode given, named as the shown page's image; null, with message 446, when
// it cannot be had.
char* newPageSprite(int width, int height, int mode);
