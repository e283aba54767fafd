// The score window's page management: which page of the score is shown,
// the page counter in the score toolbar, the shading of the items that
// need pages, the window's title (file name, zoom, unsaved mark), its
// extent at the current zoom, and deleting the shown page or the whole
// score. The score document's loader, score generation, the renderer's
// zoom and the shell's commands and page buttons call it; what it needs of
// the renderer, the editor and the shell goes through score_calls.h.
#include "score/doc/page_management.h"

#include <algorithm>
#include <cstring>

#include "FileExporting/score_playback.h"
#include "platform/alerts.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/window.h"
#include "runtime/dialog_items.h"
#include "runtime/managed_windows.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/runtime_calls.h"
#include "runtime/strings.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/page_data.h"
#include "score/doc/page_state.h"
#include "score/doc/pointer_tracking.h"
#include "score/doc/save_commands.h"
#include "score/doc/score_backup.h"
#include "score/doc/score_calls.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"

double mm0_1topix = 24.0 / 30, mm0_5topix = 5 * 24.0 / 30;
int32_t WinSizeX = 0, WinSizeY = 0;

namespace {

// Messages and strings of the window.
constexpr short kMsgDeletePageQuestion = 513;
constexpr short kMsgScoreWindowName = 522;
constexpr short kMsgZoomLabel = 525;
constexpr short kMsgPageBeingRead = 1202;
constexpr short kMsgScoreBeingRead = 1203;
constexpr short kMsgSaveScoreQuestion = 3475;
constexpr short kStrTitleSeparator = 614;  // on both sides of the file name
constexpr short kStrZoomBefore = 615, kStrZoomAfter = 620;
constexpr short kStrNoPage = 625, kStrNoPageCount = 626;
constexpr short kStrUnsavedMark = 627;
constexpr int kAlertSaveQuestion = 131;

// The score toolbar's items: the page counter and the buttons that need
// pages (previous and next page, save, the two transfers, print, zoom,
// transpose, performance mode).
constexpr int kPageCountItem = 10, kPageFieldItem = 11;
constexpr int kPreviousPageItem = 19, kNextPageItem = 20;
constexpr int kSendNotationItem = 22, kSendGuitarItem = 23;
constexpr int kItemsNeedingPages[] = {21, 24, 26, 27, 28, 29, 39, 30};
constexpr int kAlwaysShadedItems[] = {29, 39, 24};
constexpr int kFirstPaletteItem = 2, kLastPaletteItem = 8;

// Menu commands that need pages (print among them: File > Print…).
constexpr int kCommandSave = 25204, kCommandSaveAs = 25205;
constexpr int kCommandSendNotation = 24301, kCommandSendGuitar = 24302;
constexpr int kCommandDeletePage = 25411;
constexpr int kCommandPrint = 25215;
constexpr int kScoreMenu = 209;


// Placeholder image name that tells the pointer tracking the page's boxes
// are not valid yet (12 bytes and the terminator).

// The window layer treats handles of 10 or less as placeholders.
bool Exists(tb::WindowRef w) { return w && reinterpret_cast<uintptr_t>(w) > 10 && WindowExists(w); }

std::u16string Text(short id) {
  char16_t text[512] = {};
  Msgs_Lookup(id, text, 512);
  return text;
}

// The leaf name of a path: what follows its last colon.
const char16_t* Leaf(const char16_t* path) {
  const char16_t* leaf = path;
  for (const char16_t* p = path; *p; ++p)
    if (*p == u':' || *p == u'/') leaf = p + 1;
  return leaf;
}

}  // namespace

void writePageCounter() {
  if (CurrentPage > 0) {
    Icon_SetInteger(outputBar, kPageFieldItem, CurrentPage);
    Icon_SetInteger(outputBar, kPageCountItem, NumPages);
  } else {
    Icon_SetText(outputBar, kPageFieldItem, Text(kStrNoPage).c_str());
    Icon_SetText(outputBar, kPageCountItem, Text(kStrNoPageCount).c_str());
  }
}

namespace {

// Empties the score in memory: channels, pages and page ids, no page shown.
void emptyChannels() {
  StopMIDI();
  uneditable = true;
  imageexists = false;
  for (int c = 0; c < kUsedChannels; ++c) {
    DisposeManHandle(c);
    manuscriptPtr[c] = 0;
  }
  for (int p = 0; p < std::min<int>(NumPages, kPageIdSlots); ++p) pageids[p] = -1;
  NumPages = 0;
  openScan.numStaves = 0;
  CurrentPage = 0;
  fillPageNum();
  redobarlinex = true;
}

// The page and stave sizes of an empty score.
void resetSizes() {
  DocPageSizeX = DocPageSizeY = 0;
  openScan.pageWidth = openScan.pageHeight = 0;
  openScan.originX = openScan.originY = 0;
  FirstRedraw = true;
  StaveSize = StaveWidth = 1;
}

// Shows and selects the score window (made first when it does not exist);
// its activation brings the toolbar and the strip along.
void showAndSelect() {
  Window_Show(outputWin);
  if (!Exists(outputWin)) return;
  FW_ShowWindow(outputWin);
  FW_SelectWindow(outputWin);
}

bool isActive(tb::WindowRef w) { return Exists(w) && tb::FrontNonFloatingWindow() == w; }

}  // namespace

// ---- Showing a page ----

bool DisplayPageInScore(int page, bool backup, bool open) {
  if (NumPages <= 0) return false;
  if (open) openOutput();
  page = std::clamp(page, 1, std::min<int>(NumPages, kMaxPages));
  if (page == CurrentPage) return false;
  Icon_SetInteger(outputBar, kPageFieldItem, page);
  if (NotEverSaved) makeBackup(true, backup);
  Wimp_CloseWindow(scannedWin);
  CurrentPage = page;
  fillPageNum();
  redobarlinex = true;
  FirstRedraw = true;
  setPTimeSig();
  dispWinSizeY = -1;
  Score_Calls().ReCalculateOutimageHeight(true);
  return true;
}

void fillPageNum() {
  Score_Calls().clearDrawnObjects();
  writePageCounter();
  Score_Calls().dropPageSelection();
  currStave = -1;
  updatePageIcons();
}

void fillPageNum2() {
  openScan.nBoxes = 0;
  Score_Calls().clearDrawnObjects();
  imageexists = false;
  if (CurrentPage >= 1 && CurrentPage <= kMaxPages)
    std::memcpy(openScan.imageName, kWaitImageName, sizeof kWaitImageName);
  updateOutImage(true, false);
  writePageCounter();
}

void updatePageIcons() {
  const bool empty = NumPages <= 0;
  if (Exists(outputBar)) {
    for (int item : kItemsNeedingPages) Icon_SetShade(outputBar, item, empty);
    Icon_SetShade(outputBar, kSendNotationItem, empty && OrvandelInstalled());
    Icon_SetShade(outputBar, kSendGuitarItem, empty && V4Installed());
    Icon_SetShade(outputBar, kPreviousPageItem, empty || CurrentPage <= 1);
    Icon_SetShade(outputBar, kNextPageItem, empty || CurrentPage >= NumPages);
    for (int item : kAlwaysShadedItems) Icon_SetShade(outputBar, item, true);
  }
  if (Exists(paletteWin))
    for (int item = kFirstPaletteItem; item <= kLastPaletteItem; ++item) Icon_SetShade(paletteWin, item, empty);
  if (Score_Calls().scoreMenusInstalled()) {
    EnableMenuItem(kCommandSave, !empty);
    EnableMenuItem(kCommandSaveAs, !empty);
    EnableMenuItem(kCommandSendNotation, !empty && OrvandelInstalled());
    EnableMenuItem(kCommandSendGuitar, !empty && V4Installed());
    EnableMenuItem(kCommandDeletePage, !empty);
    EnableMenuItem(kCommandPrint, !empty);
    EnableMenuItem(kScoreMenu, !empty);
    tb::DrawMenuBar();
  }
  if (empty) {
    for (tb::WindowRef w : {paletteWin, detailWin, rhythmerrorWin})
      if (Exists(w)) FW_HideWindow(w);
  }
}

// ---- Title ----

std::u16string ScoreWindowTitle(const char16_t* path) {
  std::u16string title = Text(kMsgScoreWindowName);
  const std::u16string separator = Text(kStrTitleSeparator);
  title += separator + Leaf(path ? path : u"") + separator;
  title += Text(kMsgZoomLabel) + Text(kStrZoomBefore);
  // The zoom as the user sees it: 1.33 absolute is 100 per cent.
  const auto percent = static_cast<int>(Score_Calls().zoomFactor() * 100);
  for (char c : std::to_string(percent)) title += char16_t(c);
  title += Text(kStrZoomAfter);
  if (!outputSaved) title += Text(kStrUnsavedMark);
  return title;
}

void setOutputWindowTitle(const char16_t* path) { Window_SetTitle(outputWin, ScoreWindowTitle(path).c_str()); }

void setSaved(bool saved) {
  outputSaved = saved;
  const char16_t* path = SaveFilter == 3 ? qtmPath : SaveFilter == 2 ? midiPath : manscrptPath;
  setOutputWindowTitle(path);
}

// ---- Opening and sizing ----

void openOutput() {
  if (!isActive(outputWin)) showAndSelect();
  if (!Exists(outputWin)) return;
  setSaved(outputSaved);
  Score_Calls().scrollScoreWindowHome();
}

void showScoreWindowAfterOpen() {
  showAndSelect();
  if (Exists(rhythmerrorWin)) Window_ForceWholeRedraw(rhythmerrorWin);
}

void setOutputSize(bool show) {
  if (StaveSize > 0) {
    const double scale = 24.0 / StaveSize;
    // Barline positions aligned at another scale no longer hold.
    if (scale != mm0_1topix) redobarlinex = true;
    mm0_1topix = scale;
    mm0_5topix = 5 * mm0_1topix;
  }
  if (!Exists(outputWin)) return;
  const double zoom = Score_Calls().absoluteZoomFactor();
  WinSizeX = static_cast<int32_t>(openScan.pageWidth * mm0_1topix * zoom);
  WinSizeY = static_cast<int32_t>(openScan.pageHeight * mm0_1topix * zoom);
  const int32_t w = WinSizeX;
  int32_t h = WinSizeY;
  if (dispWinSizeY == -1) dispWinSizeY = WinSizeY;
  h = std::max(h, dispWinSizeY);
  const bool performance = Score_Calls().performanceMode();
  if (performance) {
    RECT client{};
    GetClientRect(outputWin, &client);
    WinSizeX += client.right - client.left;
    WinSizeY += client.bottom - client.top;
    h += client.bottom - client.top;
    outputRect = tb::Rect{0, 0, int16_t(std::min(h + 1, 32767)), int16_t(std::min(w + 2, 32767))};
  } else {
    // The page, with room on the right for the instrument buttons.
    Window_SetExtent(outputWin, 0, -(h + 1), w + 104, 0);
    if (Exists(outimageWin)) {
      tb::Rect r{};
      tb::GetWindowBounds(outputWin, tb::kWindowContentRgn, &r);
      SetWindowPos(outimageWin, 0, r.left, r.top + kToolbarHeight, r.right - r.left - kScrollBarWidth,
                   Runtime_Calls().GetScanWinHeight() + 2, SWP_NOZORDER | SWP_NOACTIVATE);
      Window_ForceWholeRedraw(outimageWin);
    }
  }
  if (!show) return;
  if (performance)
    FW_ShowWindow(outputWin);
  else if (!isActive(outputWin))
    showAndSelect();
}

// ---- Deleting ----

void DeletePage(bool quiet, bool) {
  if (NumPages <= 0 || CurrentPage < 1 || CurrentPage > std::min<int>(NumPages, kMaxPages)) return;
  if (CurrentPage == 1 && ReadingThread) {
    Msgs_Report(0, kMsgPageBeingRead);
    return;
  }
  if (NumPages == 1) {
    if (!quiet) DeleteScore(0, true);
    return;
  }
  if (!quiet && Msgs_ReportErrorR(kMsgDeletePageQuestion) != 1) return;

  StopMIDI();
  if (!quiet) imageexists = false;
  const int c = CurrentPage;
  const int32_t uid = pageids[c - 1];
  for (int i = 0; i < std::min<int>(nScans, kMaxScans); ++i)
    if (ScanList[i].uid == uid) {
      imageexists = true;
      ScanList[i].note[0] = 0;
      ScanList[i].mark = 0;
    }
  const int16_t scanId = PageList[c - 1].scanId;
  if (openScan.nBoxes != 0 && scanId != -1) {
    char16_t path[kPathMax] = {};
    makePageDataPath(path, scanId, true);
    if (File_Exists(path)) File_Delete(path);
  }

  for (int k = 0; k < kUsedChannels; ++k) {
    int32_t& used = manuscriptPtr[k];
    char* area = manuscriptArea[k];
    const int32_t start = std::clamp(PagePtr[c - 1][k], 0, std::max(used, 0));
    int32_t removed = 0;
    if (c < NumPages) {
      const int32_t next = std::clamp(PagePtr[c][k], start, std::max(used, 0));
      removed = next - start;
      if (area && removed > 0) std::memmove(area + start, area + next, size_t(used - next));
      for (int r = c; r < NumPages; ++r) PagePtr[r - 1][k] = PagePtr[r][k] - removed;
      used -= removed;
    } else {
      removed = used - start;
      used = start;
      if (area) {
        area[start] = static_cast<char>(kEndOfScore);
        used = start + 1;
        --removed;
      }
    }
    if (removed > 0) MoreManMem(k, -removed);
  }
  for (int r = c; r < NumPages && r < kPageIdSlots; ++r) {
    ScoreId[r - 1] = ScoreId[r];
    pageids[r - 1] = pageids[r];
    if (r < kMaxPages) PageList[r - 1] = PageList[r];
  }
  if (ReadingThread && CurrentPage >= readPage - 1) --readPage;
  --NumPages;
  if (!quiet) {
    CurrentPage = std::min(CurrentPage, NumPages);
    redobarlinex = true;
    fillPageNum();
    Score_Calls().ReCalculateOutimageHeight(true);
    updatePageIcons();
    FirstRedraw = true;
    setPTimeSig();
    if (Exists(outimageWin)) Window_ForceWholeRedraw(outimageWin);
    if (Exists(outputWin)) Window_ForceWholeRedraw(outputWin);
  }
  if (Exists(rhythmerrorWin)) Window_ForceWholeRedraw(rhythmerrorWin);
}

bool DeleteScore(int question, bool resetUndo) {
  if (NumPages <= 0) return true;
  if (ReadingThread) {
    Msgs_Report(0, kMsgScoreBeingRead);
    return false;
  }
  if (!outputSaved && question != -1) {
    const std::u16string text = Text(short(question != 0 ? question : kMsgSaveScoreQuestion));
    tb::InitCursor();
    const int answer = Alert_Run(AlertKind::Caution, kAlertSaveQuestion, text);
    if (answer == 2) return false;
    if (answer == 1) {
      if (!FileSave(kCommandFileSave)) FileSaveAs(kCommandFileSave);
      if (!outputSaved) return false;
    } else {
      outputSaved = true;
    }
  }
  emptyChannels();
  deleteTempData();
  updatePageIcons();
  setSaved(true);
  resetSizes();
  WinSizeX = WinSizeY = dispWinSizeY = 0;
  setPTimeSig();
  if (Exists(outputWin)) Window_ForceWholeRedraw(outputWin);
  if (Exists(outimageWin)) Window_ForceWholeRedraw(outimageWin);
  if (Exists(outputWin)) Wimp_CloseWindow(outputWin);
  Uni_strncpy(lastScName, kDefaultScoreName, kPathMax);
  ManFileChecked[0] = 0;
  // The bars with rhythm errors were this score's.
  Score_Calls().ResetBadBars();
  if (resetUndo) Score_Calls().resetUndoBuffer();
  return true;
}

void NoManscrpt() {
  emptyChannels();
  if (Exists(outputWin)) {
    Window_ForceWholeRedraw(outputWin);
    deleteTempData();
    Window_SetTitle(outputWin, Text(kMsgScoreWindowName).c_str());
    updatePageIcons();
  }
  resetSizes();
  outputSaved = true;
  setPTimeSig();
  ManFileChecked[0] = 0;
  if (Exists(outimageWin)) Window_ForceWholeRedraw(outimageWin);
  Score_Calls().resetUndoBuffer();
}

void deleteTempData() {
  char16_t path[kPathMax] = {};
  MakeMusicPagesFileName(path, u"TDir");
  File_WipeNumberedDirs(path);
  MakeMusicPagesFileName(path, u"ScanData");
  if (File_Exists(path)) File_Delete(path);
  MakeMusicPagesFileName(path, u"Transfers");
  File_WipeDirectory(path);
  MakeMusicPagesFileName(path, u"TDir");
  File_Wipe(path);
}
