// The control around reading a page image into music (the reading itself
// is not part of this program): loading the stored image of the page to be
// read, the score name made from a page's name, and the row length of a
// scanned image. Main thread.
#pragma once

#include <cstdint>

#include "platform/toolbox/port.h"
#include "score/doc/page_state.h"

namespace tb {
struct Menu;
struct Control;
}  // namespace tb

// 1 while the reading task is finding staves; the page is read from its
// grey image; the page has dotted stave lines.
extern int32_t FindingStaves;
extern int32_t ReadingGrey;
extern bool g_ReadingDottedStavelinePaper;
// The share of the reading progress bar, in per cent, that the stave-line
// removal takes: 20 on dotted stave paper, 50 otherwise, set when a read
// starts.
extern int g_HNPSLRemovalTimePerc;
// 1 once a read (or the score generation) has written music.
extern uint8_t readsome;

// The event the reading task posts when it ends (class 'TRdr', kind 1).
inline constexpr uint32_t kReadingEventClass = 0x54526472;
inline constexpr uint32_t kReadingFinished = 1;

// Starts the reading task for ScanList entry ReadingPage (ReadingThread
// 1 until it ends). The task only sets the reading flags and ends: it
// touches no window and reports its end by posting kReadingFinished, on
// which the main thread calls FinishedRead. False, with a message, when
// the task cannot be started.
bool BeginMultitasking();
// On the main thread after a read: the page is flagged when too many of its
// bars are badly timed; when the read wrote music and was not stopped, the
// page list is stored and the score window shows the new page (its only
// page) or counts it (a page placed at or before the shown one moves that
// on); then the page icons, the page list and the rhythm-error window are
// brought up to date.
void FinishedRead();

// Loads the stored image of ScanList entry ReadingPage into readScan with
// its staves and a clear frame; false, readScan unchanged, when its scan
// file is missing or damaged.
bool getScannedToRead();
// The score name of a page: up to the end of the digits after the prefix
// of string 1188 when it starts with it, else without extension, page
// word and trailing numbers; the name itself when that leaves nothing.
const char16_t* ScoreNameOnly(const char16_t* name);
// The line gap of staves[index] of the page being read, by the rules of
// calcStaveGapDbl for stave records (stave_geometry.h), readScan's dpi /
// 12 when nothing else gives one; that too for an index outside the count.
double calcStaveGapDbl(const StaveData* staves, int count, int index);
// Shows the dotted-staves warning once in a run, when the user still wants
// it; a pointer drag is finished first.
void ShowDottedStavesWarningMessage();
// A read page goes into the score window as the score generation places
// it: nothing is left to copy.
void CopyReadPageToOutput();
// The identifier of the program's settings domain.
const char16_t* keyName();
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
int twaininit();
void twainfinit();
void SetupScannerControls();
void updateScanIcons();
void UpdateScanLog();
void SetPreview(bool on);
void PreviewOn(bool on);
void ScanFinished(tb::Picture* picture);
void ScanThread();
void BeginMultitaskingScan();
void EndMultitaskingScan();
int SetupSprite(int width, int height, int dpi, int bits, int rowBytes, int mode);
struct TW_IDENTITY;
int TWCallBack(TW_IDENTITY* origin, TW_IDENTITY* destination, uint32_t dataGroup, uint16_t dataType, uint16_t message,
               void* data);
int useSystemScanning(tb::Menu* menu, tb::Control* control);
struct ScannerInformation;
void GetSystemScannerInfo(ScannerInformation* info);
int ScanPage_TWAIN(bool preview, int dpi, const tb::Rect& area, int16_t mode);
int ScanPage_System(bool preview, int dpi, const tb::Rect& area, int16_t mode);
// Scans through the chosen interface with the busy cursor up; false for a
// resolution of 0.
bool ScanPage(bool preview, int dpi, const tb::Rect& area, int16_t mode);
// The system's own scanning interface would be there: the system is newer
// than 10.1.
bool systemScanningInterfaceAvailable();

// TWAIN's fixed-point numbers: a whole part and 1/65536ths.
struct TW_FIX32 {
  int16_t Whole;
  uint16_t Frac;
};
TW_FIX32 FloatToFIX32(float value);
float FIX32ToFloat(const TW_FIX32& value);
