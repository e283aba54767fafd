// The Printing Manager over Cairo's PDF surface, and the print dialog (see
// printing.h). A page's drawing is recorded as a picture while the page is
// open and drawn onto the PDF page as outlines when it ends
// (platform/toolbox/picture_outlines.h).
#include "platform/printing.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>

#include "platform/toolbox/cursor.h"
#include "platform/toolbox/dialog.h"
#include "platform/toolbox/picture.h"
#include "platform/toolbox/picture_outlines.h"
#include "platform/whole_file.h"

namespace tb {

namespace {

// A4 in points, and the unprintable edge of the paper.
constexpr double kPaperWidthPoints = 595.276;
constexpr double kPaperHeightPoints = 841.890;
constexpr double kEdgePoints = 18;  // a quarter inch
constexpr double kPointsPerInch = 72;
constexpr const char* kDefaultOutputName = "Score.pdf";

// Items of the print dialog (DLOG and DITL 4803).
constexpr int16_t kPrintDialogId = 4803;
constexpr int16_t kPrintItemOK = 1, kPrintItemFrom = 4, kPrintItemTo = 6, kPrintItemFile = 8;

std::deque<PrintAnswer>& Answers() {
  static std::deque<PrintAnswer> a;
  return a;
}

}  // namespace

struct PMPrintSettingsRec {
  uint32_t minPage = 1, maxPage = kPMPrintAllPages;
  uint32_t first = 1, last = kPMPrintAllPages;
  std::string path;
};

struct PMPageFormatRec {
  PMResolution resolution;
};

// The PDF being written: Cairo's PDF surface writing through a stream into
// the whole-or-nothing file (platform/whole_file.h), which takes the
// target's place when the document ends whole.
struct PdfFile {
  WholeFile file;
  bool writeFailed = false;
  cairo_surface_t* surface = nullptr;
};

struct PMPrintSessionRec {
  OSStatus error = noErr;
  PdfFile pdf;                    // the document being written (surface null outside one)
  GrafPtr page = nullptr;         // the port pages are drawn into, made for the document
  PicHandle recording = nullptr;  // the drawing of the page being printed
  PMResolution resolution;        // of the document
  ~PMPrintSessionRec();
};

namespace {

OSStatus Note(PMPrintSession s, OSStatus e) {
  if (s) s->error = e;
  return e;
}

// Paper and printable rectangles in dots at a resolution.
PMRect PaperRect(const PMResolution& r) {
  const double sx = r.hRes / kPointsPerInch, sy = r.vRes / kPointsPerInch;
  return PMRect{-kEdgePoints * sy, -kEdgePoints * sx, (kPaperHeightPoints - kEdgePoints) * sy,
                (kPaperWidthPoints - kEdgePoints) * sx};
}
PMRect PageRect(const PMResolution& r) {
  const double sx = r.hRes / kPointsPerInch, sy = r.vRes / kPointsPerInch;
  return PMRect{0, 0, (kPaperHeightPoints - 2 * kEdgePoints) * sy, (kPaperWidthPoints - 2 * kEdgePoints) * sx};
}

bool ParsePage(const std::string& text, uint32_t* page) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || v < 0) return false;
  *page = static_cast<uint32_t>(v);
  return true;
}

// The dialog on screen; false when cancelled or not shown.
bool RunPrintDialog(PMPrintSettings settings) {
  DialogRef d = GetNewDialog(kPrintDialogId);
  if (!d) return false;
  SetDialogItemText(d, kPrintItemFrom, std::to_string(settings->minPage));
  SetDialogItemText(d, kPrintItemTo, std::to_string(settings->maxPage));
  SetDialogItemText(d, kPrintItemFile, settings->path.empty() ? kDefaultOutputName : settings->path);
  ShowWindow(GetDialogWindow(d));
  SelectWindow(GetDialogWindow(d));
  int16_t hit = 0;
  bool accepted = false;
  for (;;) {
    ModalDialog(nullptr, &hit);
    if (hit != kPrintItemOK) break;
    uint32_t first = 0, last = 0;
    const std::string path = GetDialogItemText(d, kPrintItemFile);
    if (ParsePage(GetDialogItemText(d, kPrintItemFrom), &first) &&
        ParsePage(GetDialogItemText(d, kPrintItemTo), &last) && !path.empty()) {
      settings->first = first;
      settings->last = last;
      settings->path = std::filesystem::absolute(path).lexically_normal().string();
      accepted = true;
      break;
    }
    SysBeep(1);
  }
  DisposeDialog(d);
  return accepted;
}

}  // namespace

OSStatus PMCreateSession(PMPrintSession* session) {
  if (!session) return kPMInvalidParameter;
  *session = new PMPrintSessionRec;
  return noErr;
}
OSStatus PMCreatePageFormat(PMPageFormat* format) {
  if (!format) return kPMInvalidParameter;
  *format = new PMPageFormatRec;
  return noErr;
}
OSStatus PMCreatePrintSettings(PMPrintSettings* settings) {
  if (!settings) return kPMInvalidParameter;
  *settings = new PMPrintSettingsRec;
  return noErr;
}
OSStatus PMRelease(PMPrintSession session) {
  delete session;
  return noErr;
}
OSStatus PMRelease(PMPageFormat format) {
  delete format;
  return noErr;
}
OSStatus PMRelease(PMPrintSettings settings) {
  delete settings;
  return noErr;
}
OSStatus PMCopyPrintSettings(PMPrintSettings source, PMPrintSettings dest) {
  if (!source || !dest) return kPMInvalidParameter;
  *dest = *source;
  return noErr;
}

OSStatus PMSetPageRange(PMPrintSettings settings, uint32_t minPage, uint32_t maxPage) {
  if (!settings) return kPMInvalidParameter;
  settings->minPage = minPage;
  settings->maxPage = maxPage;
  settings->first = minPage;
  settings->last = maxPage;
  return noErr;
}
OSStatus PMGetPageRange(PMPrintSettings settings, uint32_t* minPage, uint32_t* maxPage) {
  if (!settings) return kPMInvalidParameter;
  if (minPage) *minPage = settings->minPage;
  if (maxPage) *maxPage = settings->maxPage;
  return noErr;
}
OSStatus PMSetFirstPage(PMPrintSettings settings, uint32_t first, bool) {
  if (!settings) return kPMInvalidParameter;
  settings->first = first;
  return noErr;
}
OSStatus PMSetLastPage(PMPrintSettings settings, uint32_t last, bool) {
  if (!settings) return kPMInvalidParameter;
  settings->last = last;
  return noErr;
}
OSStatus PMGetFirstPage(PMPrintSettings settings, uint32_t* first) {
  if (!settings || !first) return kPMInvalidParameter;
  *first = settings->first;
  return noErr;
}
OSStatus PMGetLastPage(PMPrintSettings settings, uint32_t* last) {
  if (!settings || !last) return kPMInvalidParameter;
  *last = settings->last;
  return noErr;
}
OSStatus PMSetOutputPath(PMPrintSettings settings, const std::string& path) {
  if (!settings) return kPMInvalidParameter;
  settings->path = path;
  return noErr;
}
std::string PMGetOutputPath(PMPrintSettings settings) { return settings ? settings->path : std::string(); }

OSStatus PMSessionDefaultPrintSettings(PMPrintSession session, PMPrintSettings settings) {
  if (!session || !settings) return Note(session, kPMInvalidParameter);
  *settings = PMPrintSettingsRec{};
  return noErr;
}
OSStatus PMSessionDefaultPageFormat(PMPrintSession session, PMPageFormat format) {
  if (!session || !format) return Note(session, kPMInvalidParameter);
  *format = PMPageFormatRec{};
  return noErr;
}
OSStatus PMSessionValidatePrintSettings(PMPrintSession session, PMPrintSettings settings, bool* changed) {
  if (changed) *changed = false;
  if (!session || !settings) return Note(session, kPMInvalidParameter);
  return noErr;
}
OSStatus PMSessionValidatePageFormat(PMPrintSession session, PMPageFormat format, bool* changed) {
  if (changed) *changed = false;
  if (!session || !format) return Note(session, kPMInvalidParameter);
  return noErr;
}

OSStatus PMSetResolution(PMPageFormat format, const PMResolution* resolution) {
  if (!format || !resolution || !(resolution->hRes > 0) || !(resolution->vRes > 0)) return kPMInvalidParameter;
  format->resolution = *resolution;
  return noErr;
}
OSStatus PMGetResolution(PMPageFormat format, PMResolution* resolution) {
  if (!format || !resolution) return kPMInvalidParameter;
  *resolution = format->resolution;
  return noErr;
}
OSStatus PMGetAdjustedPaperRect(PMPageFormat format, PMRect* rect) {
  if (!format || !rect) return kPMInvalidParameter;
  *rect = PaperRect(format->resolution);
  return noErr;
}
OSStatus PMGetAdjustedPageRect(PMPageFormat format, PMRect* rect) {
  if (!format || !rect) return kPMInvalidParameter;
  *rect = PageRect(format->resolution);
  return noErr;
}

OSStatus PMSessionPrintDialog(PMPrintSession session, PMPrintSettings settings, PMPageFormat format, bool* accepted) {
  if (accepted) *accepted = false;
  if (!session || !settings || !format || !accepted) return Note(session, kPMInvalidParameter);
  if (!Answers().empty()) {
    const PrintAnswer a = Answers().front();
    Answers().pop_front();
    if (a.cancel || a.path.empty()) return noErr;
    settings->first = a.first;
    settings->last = a.last;
    settings->path = std::filesystem::absolute(a.path).lexically_normal().string();
    *accepted = true;
    return noErr;
  }
  *accepted = RunPrintDialog(settings);
  return noErr;
}

namespace {

cairo_status_t WritePdfBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* pdf = static_cast<PdfFile*>(closure);
  if (!pdf->file.stream || std::fwrite(data, 1, length, pdf->file.stream) != length) {
    pdf->writeFailed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

// Ends the surface and the temporary file; with keep, and when every byte
// was written, the file takes the target's place, flushed onto the disc.
// False when the target was not written; the temporary file is gone either
// way.
bool ClosePdf(PdfFile& pdf, bool keep) {
  bool ok = keep && pdf.surface != nullptr;
  if (pdf.surface) {
    cairo_surface_finish(pdf.surface);
    ok = ok && cairo_surface_status(pdf.surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf.surface);
    pdf.surface = nullptr;
  }
  ok = ok && !pdf.writeFailed && pdf.file.stream != nullptr;
  if (ok)
    ok = WholeFile_Finish(&pdf.file, WholeFileEnd::Whole, FileSaveSync::ToDisc).saved();
  else
    WholeFile_Abandon(&pdf.file);
  pdf = PdfFile{};
  return ok;
}

// Stops recording the page's drawing and gives the recording.
PicHandle EndRecording(PMPrintSession session) {
  PicHandle recording = session->recording;
  session->recording = nullptr;
  if (recording && session->page && session->page->recording == recording) session->page->recording = nullptr;
  return recording;
}

}  // namespace

PMPrintSessionRec::~PMPrintSessionRec() {
  KillPicture(EndRecording(this));
  if (page) DisposePort(page);
  ClosePdf(pdf, false);  // a document never ended leaves no file
}

OSStatus PMSessionBeginDocument(PMPrintSession session, PMPrintSettings settings, PMPageFormat format) {
  if (!session || !settings || !format || session->pdf.surface) return Note(session, kPMInvalidParameter);
  if (settings->path.empty()) return Note(session, kPMWriteFailed);
  PdfFile& pdf = session->pdf;
  if (!WholeFile_Begin(settings->path, &pdf.file).saved()) return Note(session, kPMWriteFailed);
  pdf.surface = cairo_pdf_surface_create_for_stream(WritePdfBytes, &pdf, kPaperWidthPoints, kPaperHeightPoints);
  if (cairo_surface_status(pdf.surface) != CAIRO_STATUS_SUCCESS) {
    ClosePdf(pdf, false);
    return Note(session, kPMWriteFailed);
  }
  session->resolution = format->resolution;
  session->error = noErr;
  return noErr;
}

OSStatus PMSessionBeginPage(PMPrintSession session, PMPageFormat, const PMRect*) {
  if (!session) return kPMInvalidParameter;
  if (!session->pdf.surface) return Note(session, kPMNoDocument);
  const PMRect paper = PaperRect(session->resolution);
  const int width = static_cast<int>(std::lround(paper.right - paper.left));
  const int height = static_cast<int>(std::lround(paper.bottom - paper.top));
  // One port of the whole paper serves every page of the document. The
  // page's drawing is recorded, not rasterised, so the port's pixels are
  // never printed: it is an indexed port, a quarter of the memory of a
  // direct one, on which the CoreGraphics-style layer (whose drawing a
  // picture cannot record) refuses to draw.
  if (session->page && (session->page->width != width || session->page->height != height)) {
    DisposePort(session->page);
    session->page = nullptr;
  }
  if (!session->page) {
    session->page = NewPort(width, height, 8);
    if (!session->page) return Note(session, kPMInvalidParameter);
  }
  KillPicture(EndRecording(session));
  // Local (0, 0) is the printable area's top-left corner.
  PortSaver current(session->page);
  SetOrigin(static_cast<int>(std::lround(paper.left)), static_cast<int>(std::lround(paper.top)));
  PenNormal();
  RGBForeColor(RGBColor{0, 0, 0});
  RGBBackColor(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  session->recording = OpenPicture(session->page->portRect);
  return noErr;
}

OSStatus PMSessionEndPage(PMPrintSession session) {
  if (!session) return kPMInvalidParameter;
  if (!session->pdf.surface || !session->page || !session->recording) return Note(session, kPMNoDocument);
  const std::unique_ptr<Picture, void (*)(PicHandle)> recording(EndRecording(session), KillPicture);
  cairo_t* cr = cairo_create(session->pdf.surface);
  // The page's user space is the port's local coordinates: one unit a
  // printer dot, the paper's corner at the port's top-left.
  const Rect bounds = session->page->portRect;
  cairo_scale(cr, kPointsPerInch / session->resolution.hRes, kPointsPerInch / session->resolution.vRes);
  cairo_translate(cr, -bounds.left, -bounds.top);
  // The paper first: Cairo keeps the area a page has painted as a set of
  // rectangles, and a page painted whole keeps that set one rectangle
  // however many small shapes and glyphs follow.
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_restore(cr);
  DrawPictureOutlines(cr, *recording, Point{bounds.top, bounds.left});
  cairo_show_page(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS && !session->pdf.writeFailed;
  cairo_destroy(cr);
  return ok ? noErr : Note(session, kPMWriteFailed);
}

OSStatus PMSessionEndDocument(PMPrintSession session) {
  if (!session) return kPMInvalidParameter;
  if (!session->pdf.surface) return Note(session, kPMNoDocument);
  KillPicture(EndRecording(session));
  // A document whose pages could not all be written is not kept.
  const bool ok = ClosePdf(session->pdf, session->error != kPMWriteFailed);
  if (session->page) DisposePort(session->page);
  session->page = nullptr;
  return ok ? noErr : Note(session, kPMWriteFailed);
}

OSStatus PMSessionGetGraphicsContext(PMPrintSession session, const char*, GrafPtr* context) {
  if (context) *context = nullptr;
  if (!session || !context) return kPMInvalidParameter;
  *context = session->page;
  return session->page ? noErr : Note(session, kPMNoDocument);
}

OSStatus PMSessionError(PMPrintSession session) { return session ? session->error : kPMInvalidParameter; }

void PrintQueueAnswer(const PrintAnswer& answer) { Answers().push_back(answer); }
void PrintClearAnswers() { Answers().clear(); }

}  // namespace tb
