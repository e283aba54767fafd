// The score in memory: one growable byte channel of records per stave (16
// slots, 13 used), the temporary channels of a page under construction, the
// page table that says where each page starts in each channel, and the
// score-wide stave settings that travel with the score. There is one score
// at a time; it lives on the main thread and every part of the score side
// reads these globals directly.
//
// After any call that may resize a channel, manuscriptArea of that index is
// reloaded; pointers into a channel are valid only until the next resize.
#pragma once

#include <cstdint>

#include "score/doc/page_state.h"
#include "score/doc/score_records.h"

inline constexpr int kChannelSlots = 16;
inline constexpr int kUsedChannels = 13;
inline constexpr int kPageTableColumns = 15;
inline constexpr int kInstrumentNameUnits = 128;

// The memory block behind a channel.
struct ManHandle {
  char* block = nullptr;
  int32_t size = 0;
};

extern char* manuscriptArea[kChannelSlots];
extern int32_t manuscriptPtr[kChannelSlots];
extern ManHandle* manuscriptArea_H[kChannelSlots];
extern char* manuscriptAreaT[kChannelSlots];
extern int32_t manuscriptPtrT[kChannelSlots];
extern ManHandle* manuscriptAreaT_H[kChannelSlots];

// Row r, column c: offset in channel c where page r + 1 starts.
extern int32_t PagePtr[kMaxPages][kPageTableColumns];
extern int32_t NumPages;
extern int32_t CurrentPage;

extern char16_t StaveInstrument[kPageTableColumns][kInstrumentNameUnits];
extern int32_t StaveNumLines[kPageTableColumns];
extern int16_t TabStave[kPageTableColumns];
// Channel c holds a tablature stave; false outside the page table.
inline bool tabChannel(int c) { return c >= 0 && c < kPageTableColumns && TabStave[c] != 0; }
extern int16_t SmallStave[kPageTableColumns];
extern int16_t InvisibleStave[kPageTableColumns];
extern int16_t CurlyBracketId[kPageTableColumns];
extern int16_t ThickSqBracketId[kPageTableColumns];
extern int16_t ThinSqBracketId[kPageTableColumns];
extern bool g_PrintGuitarTabRhythm;

extern int32_t DocPageSizeX, DocPageSizeY;  // page units of 0.2 mm
extern int32_t StaveSize;                   // page units
extern int32_t StaveWidth;

// Page-reading flags tested by MTcheck.
extern bool StopReading;
extern bool reading;
extern int32_t ReadingThread;
extern int64_t NextTime;

// Makes room in a channel (see the score document's loader and the page
// writer): afterwards the block holds at least the channel's length + len +
// 4 bytes; a negative len shrinks the block. False, with message 494, when
// the memory cannot be had; the channel then keeps its contents.
bool MoreManMem(int index, int len);
bool MoreManMemT(int index, int len);
void DisposeManHandle(int index);
void DisposeManHandleT(int index);

// Rebuilds NumPages and PagePtr from the structural markers of channels 0-12.
void setPageStats();
// Rebuilds channel c's column of PagePtr: page 1 starts at 0, each later
// page after an end-of-page marker that does not end the score. The pages
// found; with more than a score holds, message 610, the pages that fit and
// *tooMany set.
int setPageStat(int c, bool* tooMany = nullptr);

// The cooperative cancel test of long page-reading work.
bool MTcheck(unsigned poll);

// Whether any record of the staves in use has voice 2 or 3.
bool scoreUsesVoices34();
