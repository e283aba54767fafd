// Printing the score (see printing.h): the print job over the platform's
// printing session (platform/printing.h), the fitting of the score page
// onto the printer's paper, and the loop that prints the chosen pages
// through the installed page drawer (the page walk).
#include "score/render/printing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/qd_gworld.h"
#include "runtime/errors.h"
#include "runtime/keyboard.h"
#include "runtime/progress.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/page_data.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/render/instrument_buttons.h"
#include "score/render/render_calls.h"
#include "score/render/renderer_state.h"

// Runs a print job from its dialog to the finished document, and fits the score page onto the
// printer's paper. A CPrintSession sets up its settings and page format before PrintDoc begins the
// document. PrintDoc then makes each chosen page current, loads it and has the installed drawer
// draw it into the session's port. The mapping functions work through shared renderer state: the
// zoom is replaced during a printed drawing and must be put back while the renderer is still in
// printing mode. The shown page and the drawing port are borrowed in the same way and restored
// afterwards.
bool CPrintManager::fIsPrinting = false;
double CPrintManager::OldZoomFactor = DEFAULT_ZOOM_ADJUSTMENT;
CPrintOptions* CPrintManager::StoredOptions = nullptr;

namespace {

constexpr double kPrinterDotsPerInch = 600;  // the resolution pages are printed at
constexpr short kMsgPrinting = 744;          // the progress dialog's title
constexpr short kMsgNoPrintSession = 759;    // the session could not be made
constexpr short kMsgPrintNotWritten = 7441;  // the PDF file could not be written
constexpr int kMessageUnits = 256;
constexpr double kPageHeightExtra = 3.0;  // document units added below the score page
constexpr char16_t kTitlePrefix[] = u"Quillora - ";

PrintPageDrawer g_pageDrawer = nullptr;

// The leaf name of a colon or slash path.
const char16_t* leafName(const char16_t* path) {
  // Each separator moves the start past itself, so "disk:songs/a.scr" gives "a.scr". A path
  // without separators is returned whole, and one ending in a separator gives an empty name. The
  // result points into the caller's string.
  const char16_t* leaf = path;
  for (const char16_t* p = path; *p; ++p)
    if (*p == u':' || *p == u'/') leaf = p + 1;
  return leaf;
}

// The lower bound is applied last, so an empty score (NumPages 0) still gives page 1.
int clampPage(int page) { return std::max(1, std::min<int>(NumPages, page)); }

// Says that the job's PDF file could not be written (nothing was, and a
// file already there is unchanged).
void reportNotWritten(const CPrintSession& session) {
  const std::u16string path = Uni_FromUTF8(tb::PMGetOutputPath(session.GetOptions().Settings()));
  Msgs_Report(0, kMsgPrintNotWritten, path.c_str());
}

}  // namespace

// ---- CPrintOptions ----

CPrintOptions::CPrintOptions() { Init(); }
CPrintOptions::CPrintOptions(const CPrintOptions& other) {
  Init();
  CopyFrom(other);
}
CPrintOptions& CPrintOptions::operator=(const CPrintOptions& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}
CPrintOptions::~CPrintOptions() { Release(); }

void CPrintOptions::Init() {
  // The old handle is released first because the create call overwrites it.
  Release();
  tb::PMCreatePrintSettings(&m_settings);
}

void CPrintOptions::SetPageRange(int first, int last) {
  // Negative bounds become 0 before the cast; -1 would otherwise turn into a huge unsigned page
  // number.
  tb::PMSetPageRange(m_settings, static_cast<uint32_t>(std::max(first, 0)), static_cast<uint32_t>(std::max(last, 0)));
  // "All" stands for the last page until the dialog sets another; PrintDoc later clamps it to the
  // score's real last page.
  tb::PMSetLastPage(m_settings, tb::kPMPrintAllPages, false);
}

int CPrintOptions::GetFirstPage() const {
  uint32_t first = 0;
  tb::PMGetFirstPage(m_settings, &first);
  return static_cast<int>(std::min<uint32_t>(first, INT32_MAX));
}

int CPrintOptions::GetLastPage() const {
  uint32_t last = 0;
  tb::PMGetLastPage(m_settings, &last);
  // Capped before the cast: a value above INT32_MAX, such as the one for "all pages", could turn
  // negative, and clampPage would then make it page 1.
  return static_cast<int>(std::min<uint32_t>(last, INT32_MAX));
}

void CPrintOptions::Release() {
  tb::PMRelease(m_settings);
  // Clearing the handle keeps a second call from releasing the same settings twice, as when
  // ~CPrintSession calls this and the member's own destructor follows.
  m_settings = nullptr;
}

void CPrintOptions::CopyFrom(const CPrintOptions& other) {
  // Settings that were released get a new object here. The contents are copied rather than the
  // handle, so each CPrintOptions owns and releases its own.
  if (!m_settings) tb::PMCreatePrintSettings(&m_settings);
  tb::PMCopyPrintSettings(other.m_settings, m_settings);
}

// ---- CPrintSession ----

CPrintSession::CPrintSession(int pageCount) {
  int n = 0;
  for (const char16_t* p = kTitlePrefix; *p; ++p) m_title[n++] = *p;
  // The prefix takes 11 units, so at most 249 units of the file name follow. The terminator then
  // lands at index 260 at the latest, inside the array's 276 units.
  for (const char16_t* p = leafName(manscrptPath); *p && n < kTitleUnits; ++p) m_title[n++] = *p;
  m_title[n] = 0;
  m_accepted = StartPrintSession(m_title, pageCount);
}

CPrintSession::~CPrintSession() {
  if (m_pageFormat) tb::PMRelease(m_pageFormat);
  if (m_session) tb::PMRelease(m_session);
  m_options.Release();
}

bool CPrintSession::StartPrintSession(const char16_t*, int pageCount) {
  m_session = nullptr;
  m_pageFormat = nullptr;
  // The page format is created only if the session was. After a failure, whichever handle exists
  // stays in its member for the destructor to release.
  if (tb::PMCreateSession(&m_session) != tb::noErr || tb::PMCreatePageFormat(&m_pageFormat) != tb::noErr) {
    Msgs_Report(0, kMsgNoPrintSession);
    return false;
  }
  tb::PMSessionDefaultPrintSettings(m_session, m_options.Settings());
  tb::PMSessionDefaultPageFormat(m_session, m_pageFormat);
  tb::PMSessionValidatePageFormat(m_session, m_pageFormat, nullptr);
  // Set after the defaults are filled in, so that they cannot replace the score's range, and
  // before the dialog that offers it.
  m_options.SetPageRange(1, pageCount);
  tb::PMSessionValidatePrintSettings(m_session, m_options.Settings(), nullptr);
  bool accepted = false;
  tb::PMSessionPrintDialog(m_session, m_options.Settings(), m_pageFormat, &accepted);
  // Validated again because the dialog may have changed the settings.
  tb::PMSessionValidatePrintSettings(m_session, m_options.Settings(), nullptr);
  return accepted;
}

tb::GrafPtr CPrintSession::GetDC() const {
  tb::GrafPtr port = nullptr;
  tb::PMSessionGetGraphicsContext(m_session, tb::kPMGraphicsContextQuickDraw, &port);
  return port;
}

bool CPrintSession::StartDoc() {
  const tb::PMResolution resolution{kPrinterDotsPerInch, kPrinterDotsPerInch};
  // Must precede the beginning of the document. The adjusted rectangles read by
  // MacGetPageDimensions follow this resolution: US Letter paper, 8.5 by 11 inches, measures 5100
  // by 6600 dots.
  tb::PMSetResolution(m_pageFormat, &resolution);
  tb::PMSessionValidatePageFormat(m_session, m_pageFormat, nullptr);
  return tb::PMSessionBeginDocument(m_session, m_options.Settings(), m_pageFormat) == tb::noErr;
}

bool CPrintSession::WriteFailed() const { return tb::PMSessionError(m_session) == tb::kPMWriteFailed; }

bool CPrintSession::StartPage() {
  tb::PMSessionBeginPage(m_session, m_pageFormat, nullptr);
  return true;
}
bool CPrintSession::EndPage() {
  tb::PMSessionEndPage(m_session);
  return true;
}
bool CPrintSession::EndDoc() {
  tb::PMSessionEndDocument(m_session);
  return true;
}

void CPrintSession::MacGetPageDimensions(SIZE& paper, SIZE& printable, SIZE& topLeft, SIZE& bottomRight) const {
  tb::PMRect p, g;
  tb::PMGetAdjustedPaperRect(m_pageFormat, &p);
  tb::PMGetAdjustedPageRect(m_pageFormat, &g);
  paper = {static_cast<int32_t>(p.right - p.left), static_cast<int32_t>(p.bottom - p.top)};
  printable = {static_cast<int32_t>(g.right - g.left), static_cast<int32_t>(g.bottom - g.top)};
  // Margins are differences between the two rectangles, because the paper rectangle need not start
  // at 0; its left and top are usually negative relative to the printable area.
  topLeft = {static_cast<int32_t>(g.left - p.left), static_cast<int32_t>(g.top - p.top)};
  bottomRight = {static_cast<int32_t>(p.right - g.right), static_cast<int32_t>(p.bottom - g.bottom)};
}

// ---- CPrintManager ----

void CPrintManager::SetPageDrawer(PrintPageDrawer drawer) { g_pageDrawer = drawer; }

void CPrintManager::CreateStoredOptions() {
  if (!StoredOptions) StoredOptions = new CPrintOptions;
}
void CPrintManager::ReleaseStoredOptions() {
  delete StoredOptions;
  StoredOptions = nullptr;
}

void CPrintManager::PrintDoc(CPrintSession& session) {
  const int first = clampPage(session.GetOptions().GetFirstPage());
  const int last = clampPage(session.GetOptions().GetLastPage());
  // The clamped range is written back before StartDoc, so the platform's settings name the same
  // pages as the loop below.
  tb::PMSetFirstPage(session.GetOptions().Settings(), static_cast<uint32_t>(first), false);
  tb::PMSetLastPage(session.GetOptions().Settings(), static_cast<uint32_t>(last), false);

  // Tested before any shared state changes, so a failed start can return without restoring
  // anything.
  if (!session.StartDoc()) {
    reportNotWritten(session);
    return;
  }
  fIsPrinting = true;
  const int shownPage = CurrentPage;
  char16_t title[kMessageUnits] = {};
  UniLoadString(0, kMsgPrinting, title, kMessageUnits);
  OpenProgressDialog(title, ProgressNote::ScoreBeingPrepared);
  const int count = last - first + 1;
  for (int p = first; p <= last; ++p) {
    CurrentPage = p;
    // Loads the data of the page just made current, so CurrentPage has to be set first.
    loadPageData(false, false);
    session.StartPage();
    RenderCurrentPage(session);
    session.EndPage();
    // Counts finished pages: for pages 3 to 5 the dialog shows 33, 66 and 100.
    UpdateProgressDialog(100 * (p - first + 1) / count);
    // Let the event loop see the keyboard, so that Escape and
    // Command-period can stop the job; screen redraws meanwhile draw nothing.
    tb::RunCurrentEventLoop(0);
    // A file that cannot be written stops the job: nothing more would reach it.
    if (Kbd_EscapePressed() || session.WriteFailed()) break;
  }
  // Also reached after a stop, so a document that was begun is ended in either case.
  session.EndDoc();
  fIsPrinting = false;
  CloseProgressDialog();
  // The loop left the last printed page's data loaded; the shown page is reloaded before its stave
  // buttons are rebuilt and the window redrawn.
  CurrentPage = shownPage;
  loadPageData(false, false);
  ninstbutts = 0;
  ScoreRender_Calls().doStaveButts();
  Window_ForceWholeRedraw(outputWin);
  // Asked again after EndDoc because ending the document can itself fail to write.
  if (session.WriteFailed()) reportNotWritten(session);
}

void CPrintManager::RenderCurrentPage(const CPrintSession& session) {
  tb::CGrafPtr savedWorld = nullptr;
  tb::GDHandle savedDevice = nullptr;
  // The QuickDraw world and GlobalDC are saved together and restored together below; otherwise
  // later screen drawing would go to the printer's port.
  tb::GetGWorld(&savedWorld, &savedDevice);
  const tb::GrafPtr savedDC = GlobalDC;
  tb::GrafPtr port = session.GetDC();
  // Without a port nothing is drawn, but the cleanup below still runs.
  if (port) {
    tb::SetGWorld(port, nullptr);
    GlobalDC = port;
    tb::Rect rect{1, 1, 1, 1};
    if (g_pageDrawer) g_pageDrawer(0, 0, port, &rect, true, &session);
  }
  // The page is done: screen redraws may draw again.
  CScoreRenderer::SetIsPrinting(false);
  GlobalDC = savedDC;
  tb::SetGWorld(savedWorld, savedDevice);
}

void CPrintManager::GetPageDimensionsForPrinter(tb::GrafPtr, SIZE& page, SIZE& paper, SIZE& offset,
                                                const CPrintSession& session) {
  // Zeroed first so that each early return leaves empty sizes, which SetPageMappingMode takes as
  // no mapping.
  page = paper = offset = SIZE{};
  if (StaveSize <= 0) return;
  // Scale from score measures to document units: a StaveSize of 24 gives 1 and one of 12 gives 2.
  // It is also stored globally in mm0_1topix.
  const double u = 24.0 / StaveSize;
  mm0_1topix = u;
  const int16_t* border = ScoreRender_Calls().PageBorder();
  // Half the scaled border, rounded: a border of 21 at scale 1 gives 11.
  auto units = [&](int i) { return static_cast<int>(border[i] * u * 0.5 + 0.5); };
  const int T = units(0), L = units(1), B = units(2), R = units(3);
  const double W = (openScan.pageWidth * u + 0.5) - (L + R);
  const double H = (openScan.pageHeight * u + kPageHeightExtra + 0.5) - (T + B);

  SIZE paperSize, printable, topLeft, bottomRight;
  session.MacGetPageDimensions(paperSize, printable, topLeft, bottomRight);
  const double gw = printable.cx, gh = printable.cy;
  const double ml = topLeft.cx, mt = topLeft.cy, mr = bottomRight.cx, mb = bottomRight.cy;
  // A page without extent, or a printer without a printable area, cannot
  // be fitted: nothing is mapped (a zoom of 0 is refused).
  if (W <= 0 || H <= 0 || gw <= 0 || gh <= 0) return;

  const double a = H / W;
  double fw, fh;
  // The page area without borders is fitted by its tighter side. With W 800, H 1000 and a
  // printable area of 4800 by 5400, 1.125 is below 1.25, so height decides: fh is 5400 and fw
  // 4320.
  if (gh / gw <= a) {
    fw = static_cast<int>(gh / a + 0.5);
    fh = gh;
  } else {
    fw = gw;
    fh = static_cast<int>(a * gw + 0.5);
  }
  // Printer dots per document unit, 5.4 in that example.
  const double s = fw / W;
  // Shrinks the fit, never enlarging it, until the page with both borders fits the paper, and with
  // either single border fits the printable area plus the margin on that side. If T and B are 120
  // in the example and the paper is 6600 high, the bordered page is 6696 high, so k is at most
  // about 0.986.
  const double k =
      std::min({1.0, (gw + ml + mr) / (fw + (L + R) * s), (gh + mt + mb) / (fh + (T + B) * s), (gw + mr) / (fw + R * s),
                (gh + mb) / (fh + B * s), (ml + gw) / (L * s + fw), (mt + gh) / (T * s + fh)});
  // The part of the left border that the printer's margin cannot hold and that must lie inside the
  // printable area; 0 when the margin is wide enough.
  const double ox = static_cast<int>(std::max(0.0, k * L * s - ml));
  const double oy = static_cast<int>(std::max(0.0, k * T * s - mt));
  // Centres the page in the width left over, then converts dots to document units. With k 1, s
  // 5.4, L and R 50 and side margins of 150, ox is 120 and half the free width is 120; 240 dots
  // make 44 units, and less L the offset is -6.
  offset.cx = static_cast<int>(static_cast<int>(ox + ((gw + mr) - k * (fw + R * s) - ox) / 2) / (s * k)) - L;
  // Vertically there is no centring: the page sits as high as its top border allows.
  offset.cy = static_cast<int>(oy / (s * k)) - T;
  const double precision = CScoreRenderer::GetPrecision();
  page = {static_cast<int32_t>(W * precision), static_cast<int32_t>(H * precision)};
  paper = {static_cast<int32_t>(fw * k), static_cast<int32_t>(fh * k)};
}

void CPrintManager::GetPageDimensionsForScreen(tb::GrafPtr, SIZE& page, SIZE& paper, const tb::Rect* rect) {
  // Absolute differences accept a rectangle with swapped edges; a null one gives a size of 0 by 0.
  paper = rect ? SIZE{std::abs(rect->right - rect->left), std::abs(rect->bottom - rect->top)} : SIZE{};
  const double precision = CScoreRenderer::GetPrecision();
  page = {static_cast<int32_t>(paper.cx * precision), static_cast<int32_t>(paper.cy * precision)};
}

void CPrintManager::SetPageMappingMode(tb::GrafPtr, SIZE& page, const SIZE& paper) {
  if (!CScoreRenderer::IsPrinting()) return;
  // Saved even when the sizes are refused below, so RestorePageMappingMode has a current value.
  // There is one slot, so each mapping must be restored before the next begins.
  OldZoomFactor = CScoreRenderer::GetAbsoluteZoomFactor();
  if (page.cy > 0 && paper.cy > 0)
    CScoreRenderer::SetAbsoluteZoomFactor(static_cast<double>(paper.cy) / page.cy, false);
}

void CPrintManager::RestorePageMappingMode(tb::GrafPtr) {
  // Works only while the renderer is still printing, so it must run before RenderCurrentPage
  // clears that state.
  if (!CScoreRenderer::IsPrinting()) return;
  CScoreRenderer::SetAbsoluteZoomFactor(OldZoomFactor, false);
}

bool CPrintManager::GetPrinterName(char16_t** name) {
  // No name is supplied: the caller's pointer is set to null and the result is false.
  if (name) *name = nullptr;
  return false;
}
