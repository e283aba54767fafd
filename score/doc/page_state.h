// The page state of the score: per page the staves found on (or laid out
// for) it with their line tables, its object boxes and its page image
// (readscanattr, StaveData), the per-page table (PageList, pageids,
// ScoreId), and the list of stored page images (ScanList). openScan is the
// page shown, readScan the page score generation builds. The files that
// carry these are in page_data.h (page-data and stave-data files) and
// scan_store.h (scan files and the scan index).
#pragma once

#include <cstdint>

struct sprite_areainfo;  // a one-sprite image area of the runtime's sprites

inline constexpr int kMaxPages = 20;         // pages of a score
inline constexpr int kPageIdSlots = 24;      // slots of pageids and ScoreId
inline constexpr int kMaxPageStaves = 15;    // StaveData entries of a page
inline constexpr int kMaxLoadedStaves = 12;  // staves kept when a page is loaded
inline constexpr int kMaxStaveLines = 6;
inline constexpr int kLineColumns = 1024;  // columns of a stave's line table
inline constexpr int kBoxSlots = 4112;
inline constexpr int kMaxBoxes = 4096;
inline constexpr int kMaxScans = 4096;  // entries of ScanList
inline constexpr int16_t kFirstGeneratedScanId = 0x1000;

// One stave of a page state (also the element of pagestaves).
struct StaveData {
  int16_t x1;
  int16_t y1;  // top line at the left end
  int16_t x2;
  int16_t y2;        // bottom line at the left end
  int16_t topSlope;  // 1/4096 pixel per pixel
  int16_t group;     // system number
  int16_t nlines;
  int16_t lineThickness;
  int16_t bendX, bendY;
  int16_t rightY;
  int16_t kind;          // 0 normal, 1 tablature, 2 fewer than 4 lines
  double lineGap;        // image pixels
  int16_t gapX1, gapX2;  // x range drawn grey; -1, -1 for none
};

// Width, height and mode of the page image.
struct PageImageInfo {
  int32_t width;
  int32_t height;
  int32_t mode;
};

// The state of one page.
struct readscanattr {
  int16_t boxes[kBoxSlots][4];  // x1, x2, y1, y2
  float boxSeconds[kBoxSlots];
  int16_t nBoxes;
  sprite_areainfo* image;
  sprite_areainfo* altImage;
  PageImageInfo imageInfo;
  char imageName[13];
  StaveData staves[kMaxPageStaves];
  int32_t nstaves;
  int32_t numStaves;  // channels in use, system stave included; not stored with the page
  int32_t dpi;
  uint8_t lineTableValid[kMaxPageStaves];
  uint8_t irregularLines[kMaxPageStaves];
  int16_t lineY[kMaxPageStaves][kMaxStaveLines][kLineColumns];  // relative to the stave's y1
  int32_t pageWidth, pageHeight;
  int32_t originX, originY;
};

// The name of the page image while the page waits for its image:
// "waitimage!" and the pound sign in UTF-8, twelve bytes that fill a
// sprite's name field.
inline constexpr char kWaitImageName[13] = "waitimage!\xC2\xA3";

extern readscanattr openScan;
extern readscanattr readScan;

// The staves of the page shown.
extern StaveData pagestaves[kMaxPageStaves];
extern int32_t pagenstaves;

// One page of the score and its page-data file.
struct PageListEntry {
  int16_t scanId;  // -1: no page state
  int16_t dpi;
  int32_t pageUid;
};
extern PageListEntry PageList[kMaxPages];
extern int32_t pageids[kPageIdSlots];
extern int32_t ScoreId[kPageIdSlots];

// A stored page image.
struct ScanListEntry {
  int16_t id;
  char16_t name[256];
  int16_t dpi;
  uint8_t status;
  int32_t flags;
  int32_t uid;
  uint64_t extra[3];
  char16_t note[260];
  int16_t mark;
};
inline constexpr int32_t kScanFlagReadNext = 0x2001;
inline constexpr int32_t kScanFlagDotted = 0x1000;
inline constexpr int32_t kScanFlagFromStaveFile = 0x0002;

extern ScanListEntry ScanList[kMaxScans];
extern int32_t nScans;
extern int32_t currScan;  // entry shown, -1 for none
extern int32_t topId;

// Page-shown bookkeeping shared with the score window.
extern bool uneditable;   // the page shown has no valid link to its image
extern bool imageexists;  // openScan holds an image
extern int32_t selrectn;
extern int32_t dispWinSizeY;
extern double outimageZoom;
// The page-image point (image pixels) the page-image strip shows at its
// vertical middle.
extern int32_t outimageDispx, outimageDispy;
extern int32_t readPage;     // page being read or built
extern int32_t ReadingPage;  // ScanList index of the page being read
extern int32_t currStave;    // drawn stave under the pointer, -1 none
// Pointer tracking's view of the object under the pointer (selrectn): its
// box in window units (crect, y upward as drawn) and the insertion box in
// document units widened for the page-image strip (irect); -1 while
// nothing is tracked. inoutput: the pointer is over the score window.
extern int32_t crectx1, crectx2, crecty1, crecty2;
extern int32_t irectx1, irectx2, irecty1, irecty2;
extern bool inoutput;
// Palette entries of the markers over the score and the page image:
// spritecol the page image's ink, cursor_colour the object box (and the
// image's ink inside the insertion box), cursor_colour2 the caret.
extern int16_t spritecol, cursor_colour, cursor_colour2;
// Asks of the renderer: rebuild its barline positions, and treat the next
// redraw as the first of a page (both set when a page is turned).
extern bool redobarlinex;
extern int32_t FirstRedraw;
