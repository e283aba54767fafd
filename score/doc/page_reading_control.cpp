// Control of page reading (see page_reading_control.h).
#include "score/doc/page_reading_control.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/events.h"

#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/paths.h"
#include "runtime/strings.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "score/doc/page_cleanup.h"
#include "score/doc/page_data.h"
#include "score/doc/page_image_window.h"
#include "score/doc/page_loading.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_calls.h"
#include "score/doc/score_channels.h"
#include "score/doc/stave_geometry.h"

int32_t FindingStaves = 0;
int32_t ReadingGrey = 0;
bool g_ReadingDottedStavelinePaper = false;
// Holds 20 only until the first read starts; from then on it follows the paper of the page last
// read.
int g_HNPSLRemovalTimePerc = 20;
uint8_t readsome = 0;
bool g_ReadUsingHNP = false;
bool g_ReadingUsingHNP = false;
bool ScanningThread = false;
bool g_UsingTWAIN = false;

namespace {

constexpr short kStrScorePrefix = 1188;
constexpr int kPrefixUnits = 33;
// The stave-line removal's share of the reading progress: dotted stave
// lines leave less to remove.
constexpr uint32_t kFirstSystemWithScanning = 0x1020;
constexpr int kDottedPaperRemovalPercent = 20, kPlainPaperRemovalPercent = 50;

// Owned by the main thread: the task cannot destroy its own object, so it is dropped in
// FinishedRead or when the next read begins.
std::unique_ptr<NTThread> readingTask;

// The end of reading, on the task: the flags are cleared and the main
// thread told by a posted event, the task's only way to reach it.
void EndMultitasking() {
  // Cleared before the event is posted, so the handler on the main thread already finds
  // ReadingThread at 0.
  ReadingThread = 0;
  FindingStaves = 0;
  tb::EventRef event = tb::CreateEvent(kReadingEventClass, kReadingFinished);
  tb::PostEventToQueue(event);
  tb::ReleaseEvent(event);
}

// The reading task: no music is read in this program.
void ReadManuscriptThread(void*) {
  // Both are reset at the start, as FinishedRead tests them and would otherwise act on an earlier
  // read's stop or result.
  StopReading = false;
  readsome = 0;
  FindingStaves = 1;
  const int page = ReadingPage;
  // The range is tested before ScanList is indexed; a page outside it counts as plain paper and
  // gets 50.
  g_ReadingDottedStavelinePaper =
      page >= 0 && page < nScans && (ScanList[page].flags & kScanFlagDotted) != 0;
  g_HNPSLRemovalTimePerc = g_ReadingDottedStavelinePaper ? kDottedPaperRemovalPercent : kPlainPaperRemovalPercent;
  g_ReadingUsingHNP = false;
  // Must stay last: once the event is posted, the main thread may run FinishedRead, which drops
  // this task's object.
  EndMultitasking();
}

}  // namespace

bool BeginMultitasking() {
  ReadingGrey = 0;
  // Set before the task exists. A quick task could end first, and setting the flag afterwards
  // would leave it at 1 with no task to clear it.
  ReadingThread = 1;
  FindingStaves = 0;
  readingTask.reset();  // a task before this one has ended: it posted its end
  readingTask = std::make_unique<NTThread>(ReadManuscriptThread, nullptr, nullptr, 0, kNTWeightWorker);
  if (readingTask->TaskID() == 0) {
    readingTask.reset();
    // No task will run to clear the flag, so it is taken back here.
    ReadingThread = 0;
    Error_Report(0, u"BeginMultitasking: Could not create task");
    return false;
  }
  return true;
}

void FinishedRead() {
  readingTask.reset();
  // Called for its effect on the page, its result unused, and also after a read that was stopped
  // or wrote nothing.
  Score_Calls().isExcessiveErrors();
  if (readsome && !StopReading) {
    updateScanned();
    if (NumPages == 1) {
      // The score's first page: shown with its image.
      fillPageNum();
      dispWinSizeY = -1;
      currScan = ReadingPage;
      loadPageData(false, false);
      loadScanned(currScan, false, false);
      openOutput();
      Score_Calls().ReCalculateOutimageHeight(true);
      // Off only during the immediate redraw, which is over when the call returns; the other
      // windows are redrawn with it on again.
      FirstRedraw = false;
      if (WindowExists(outimageWin)) Window_ForceWholeImmediateRedraw(outimageWin);
      FirstRedraw = true;
      if (WindowExists(outputWin)) Window_ForceWholeRedraw(outputWin);
      if (WindowExists(outputBar)) Window_ForceWholeRedraw(outputBar);
    } else {
      // A page placed at or before the shown one pushes it on.
      if (NumPages > 1 && readPage <= CurrentPage) ++CurrentPage;
      writePageCounter();
      if (WindowExists(outputBar)) Window_ForceWholeRedraw(outputBar);
      if (WindowExists(outputWin)) Window_ForceWholeRedraw(outputWin);
    }
  }
  updatePageIcons();
  if (WindowExists(viewpagesPane)) Window_ForceWholeRedraw(viewpagesPane);
  if (WindowExists(rhythmerrorWin)) Window_ForceWholeRedraw(rhythmerrorWin);
}

bool getScannedToRead() {
  if (ReadingPage < 0 || ReadingPage >= nScans) return false;
  PreviewOff(true);
  if (!loadScanFile(ReadingPage, &readScan)) return false;
  // The result is not checked: a page without a grey copy is still read, with altImage null.
  loadScanGreyCopy(ReadingPage, &readScan);
  currRotation = 0;
  makewhiteborder(&readScan);
  loadStaveData(&readScan, &ReadingPage);
  return true;
}

// The result points into a static buffer that the next call overwrites, or is name itself, so a
// caller that keeps it must copy it.
const char16_t* ScoreNameOnly(const char16_t* name) {
  static char16_t buffer[kPathMax];
  if (!name) return u"";
  Uni_strncpy(buffer, name, kPathMax);
  char16_t prefix[kPrefixUnits] = {};
  UniLoadString(0, kStrScorePrefix, prefix, kPrefixUnits);
  const size_t n = Uni_strlen(prefix);
  // An empty prefix would match every name, hence n > 0. With a prefix of "Scan ", "Scan 12 page
  // 3" is cut after the 12.
  if (n > 0 && std::u16string(buffer).compare(0, n, prefix) == 0) {
    size_t end = n;
    while (buffer[end] >= u'0' && buffer[end] <= u'9') ++end;
    buffer[end] = 0;
  } else {
    Uni_strncpy(buffer, LoseEndPageAndNumbers(name), kPathMax);
  }
  // "7" loses all its characters as a trailing number, so the name itself is returned.
  return buffer[0] ? buffer : name;
}

double calcStaveGapDbl(const StaveData* staves, int count, int index) {
  // Clamped first, so an index past the page limit also falls back to dpi / 12, which is 20 at 240
  // dpi.
  count = std::min(count, kMaxPageStaves);
  if (!staves || index < 0 || index >= count) return readScan.dpi / 12.0;
  std::vector<stave> converted(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) converted[i] = staveFromStaveData(staves[i]);
  // The fourth argument selects the overload for stave records, not this function again.
  return calcStaveGapDbl(converted.data(), count, index, &readScan);
}

void ShowDottedStavesWarningMessage() {
  static bool ShownDottedStavesWarning = false;
  if (ShownDottedStavesWarning) return;
  // Remembered only when the warning was really shown; a refusal leaves the question open for the
  // next call.
  if (Score_Calls().showDottedStavesWarning()) ShownDottedStavesWarning = true;
}

void CopyReadPageToOutput() {}

const char16_t* keyName() { return u"org.tunewright.Tunewright"; }

int calcRowBytes(int width, int bits) {
  int n;
  switch (bits) {
    case 1: n = (width + 7) / 8; break;
    // Eight pixels take 4 bytes, so width is rounded up to whole groups of eight: 10 pixels give 8
    // bytes.
    case 4: n = (width + 7) / 8 * 4; break;
    case 8: n = width; break;
    case 24: n = 3 * width; break;
    default: return 0;
  }
  // Pads to 4 bytes: 10 pixels at 24 bits are 30 bytes and become 32.
  return (n + 3) / 4 * 4;
}

int twainselect() { return 0; }
int twainacquire() { return 0; }
int twaininit() { return 0; }
void twainfinit() {}
void SetupScannerControls() {}
void updateScanIcons() {}
void UpdateScanLog() {}
void SetPreview(bool) {}
void PreviewOn(bool) {}
void ScanFinished(tb::Picture*) {}
void ScanThread() {}
void BeginMultitaskingScan() {}
void EndMultitaskingScan() { ScanningThread = false; }
int SetupSprite(int, int, int, int, int, int) { return 0; }
int TWCallBack(TW_IDENTITY*, TW_IDENTITY*, uint32_t, uint16_t, uint16_t, void*) { return 0; }
int useSystemScanning(tb::Menu*, tb::Control*) { return 0; }
void GetSystemScannerInfo(ScannerInformation*) {}
bool systemScanningInterfaceAvailable() { return kSystemVersion > kFirstSystemWithScanning; }
int ScanPage_TWAIN(bool, int, const tb::Rect&, int16_t) { return 0; }
int ScanPage_System(bool, int, const tb::Rect&, int16_t) { return 0; }

bool ScanPage(bool preview, int dpi, const tb::Rect& area, int16_t mode) {
  // Returns before the busy cursor goes up, so Hourglass_On and Hourglass_Off stay paired.
  if (dpi == 0) return false;
  Hourglass_On();
  const int scanned = g_UsingTWAIN ? ScanPage_TWAIN(preview, dpi, area, mode) : ScanPage_System(preview, dpi, area, mode);
  Hourglass_Off();
  return scanned != 0;
}

TW_FIX32 FloatToFIX32(float value) {
  // Adding a half before the cut rounds positive values to the nearest 1/65536: 1.5 becomes 98304,
  // that is Whole 1 and Frac 0x8000. The value must stay below 32768, or the product does not fit
  // 32 bits.
  const int32_t v = static_cast<int32_t>(value * 65536.0f + 0.5f);
  return TW_FIX32{static_cast<int16_t>(v >> 16), static_cast<uint16_t>(v & 0xFFFF)};
}

// Frac counts upwards from Whole for negative numbers too: Whole -1 with Frac 0xC000 is -0.25.
float FIX32ToFloat(const TW_FIX32& value) { return static_cast<float>(value.Whole) + value.Frac / 65536.0f; }
