// The control around reading a page image into music (the reading itself
// is not part of this program): loading the stored image of the page to be
// read, the score name made from a page's name, and the row length of a
// scanned image. Main thread.
#pragma once

#include <cstdint>

#include "platform/toolbox/port.h"

// 1 while the reading task is finding staves; the page is read from its
// grey image; the page has dotted stave lines.
extern int32_t FindingStaves;
extern int32_t ReadingGrey;
extern bool g_ReadingDottedStavelinePaper;

// The event the reading task posts when it ends (class 'TRdr', kind 1).
inline constexpr uint32_t kReadingEventClass = 0x54526472;
inline constexpr uint32_t kReadingFinished = 1;

// Starts the reading task for ScanList entry ReadingPage (ReadingThread
// 1 until it ends). The task only sets the reading flags and ends: it
// touches no window and reports its end by posting kReadingFinished, on
// which the main thread calls FinishedRead. False, with a message, when
// the task cannot be started.
bool BeginMultitasking();
// On the main thread after a read: the score window's pages and the
// rhythm-error window are brought up to date.
void FinishedRead();

// Loads the stored image of ScanList entry ReadingPage into readScan with
// its staves and a clear frame; false, readScan unchanged, when its scan
// file is missing or damaged.
bool getScannedToRead();
// The score name of a page: up to the end of the digits after the prefix
// of string 1188 when it starts with it, else without extension, page
// word and trailing numbers; the name itself when that leaves nothing.
const char16_t* ScoreNameOnly(const char16_t* name);
// Bytes in a row of width pixels at 1, 4, 8 or 24 bits, rounded up to a
// multiple of 4; 0 for any other depth.
int calcRowBytes(int width, int bits);

// A reading method chosen for the whole program and for the current read
// (both stay clear in this program).
extern bool g_ReadUsingHNP;
extern bool g_ReadingUsingHNP;

// ---- Scanning ----
// There is no scanner interface in this program: the entry points the
// commands and dialogs reach answer as a scanner that never scans.

// A scan is in progress; scans go through the TWAIN interface rather than
// the system's.
extern bool ScanningThread;
extern bool g_UsingTWAIN;

int twainselect();
int twainacquire();
void SetupScannerControls();
void updateScanIcons();
void EndMultitaskingScan();
int ScanPage_TWAIN(bool preview, int dpi, const tb::Rect& area, int16_t mode);
int ScanPage_System(bool preview, int dpi, const tb::Rect& area, int16_t mode);
// Scans through the chosen interface with the busy cursor up; false for a
// resolution of 0.
bool ScanPage(bool preview, int dpi, const tb::Rect& area, int16_t mode);

// TWAIN's fixed-point numbers: a whole part and 1/65536ths.
struct TW_FIX32 {
  int16_t Whole;
  uint16_t Frac;
};
TW_FIX32 FloatToFIX32(float value);
float FIX32ToFloat(const TW_FIX32& value);
