// The Printing Manager over Cairo's PDF surface, and the print dialog (see
// printing.h).
#include "platform/printing.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include "platform/toolbox/cursor.h"
#include "platform/toolbox/dialog.h"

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

struct PMPrintSessionRec {
  OSStatus error = noErr;
  cairo_surface_t* pdf = nullptr;  // the document being written
  GrafPtr page = nullptr;          // the page being drawn
  PMResolution resolution;         // of the document
  ~PMPrintSessionRec() {
    if (page) DisposePort(page);
    if (pdf) cairo_surface_destroy(pdf);
  }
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

OSStatus PMSessionBeginDocument(PMPrintSession session, PMPrintSettings settings, PMPageFormat format) {
  if (!session || !settings || !format || session->pdf) return Note(session, kPMInvalidParameter);
  if (settings->path.empty()) return Note(session, kPMWriteFailed);
  cairo_surface_t* pdf = cairo_pdf_surface_create(settings->path.c_str(), kPaperWidthPoints, kPaperHeightPoints);
  if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(pdf);
    return Note(session, kPMWriteFailed);
  }
  session->pdf = pdf;
  session->resolution = format->resolution;
  return noErr;
}

OSStatus PMSessionBeginPage(PMPrintSession session, PMPageFormat, const PMRect*) {
  if (!session) return kPMInvalidParameter;
  if (!session->pdf) return Note(session, kPMNoDocument);
  const PMRect paper = PaperRect(session->resolution);
  const int width = static_cast<int>(std::lround(paper.right - paper.left));
  const int height = static_cast<int>(std::lround(paper.bottom - paper.top));
  if (session->page && (session->page->width != width || session->page->height != height)) {
    DisposePort(session->page);
    session->page = nullptr;
  }
  if (!session->page) {
    session->page = NewPort(width, height, 32);
    if (!session->page) return Note(session, kPMInvalidParameter);
  } else {
    std::fill(session->page->words.begin(), session->page->words.end(), 0xFFFFFFFFu);
  }
  // Local (0, 0) is the printable area's top-left corner.
  PortSaver current(session->page);
  SetOrigin(static_cast<int>(std::lround(paper.left)), static_cast<int>(std::lround(paper.top)));
  PenNormal();
  RGBForeColor(RGBColor{0, 0, 0});
  RGBBackColor(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  return noErr;
}

namespace {

// The part of a page that is not white paper, in pixels; empty for a
// blank page.
struct InkedArea {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool empty() const { return right <= left || bottom <= top; }
};

constexpr uint32_t kWhitePixel = 0xFFFFFF;

InkedArea FindInk(const GrafPort& p) {
  InkedArea a{p.width, p.height, 0, 0};
  const int stride = p.rowBytes / 4;
  for (int y = 0; y < p.height; ++y) {
    const uint32_t* row = p.words.data() + static_cast<size_t>(y) * stride;
    int first = 0, last = p.width - 1;
    while (first < p.width && (row[first] & kWhitePixel) == kWhitePixel) ++first;
    if (first == p.width) continue;
    while ((row[last] & kWhitePixel) == kWhitePixel) --last;
    a.left = std::min(a.left, first);
    a.right = std::max(a.right, last + 1);
    a.top = std::min(a.top, y);
    a.bottom = y + 1;
  }
  return a;
}

// The inked area of a page of black and greys as an 8-bit coverage mask
// (ink 255, paper 0): a quarter of the bytes of the colour picture, so the
// PDF is written faster and smaller. Null when the area holds a colour, or
// the mask cannot be made.
cairo_surface_t* GreyMask(const GrafPort& p, const InkedArea& a) {
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, a.right - a.left, a.bottom - a.top);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return nullptr;
  }
  cairo_surface_flush(mask);
  unsigned char* out = cairo_image_surface_get_data(mask);
  const int outStride = cairo_image_surface_get_stride(mask);
  const int stride = p.rowBytes / 4;
  for (int y = a.top; y < a.bottom; ++y) {
    const uint32_t* row = p.words.data() + static_cast<size_t>(y) * stride;
    unsigned char* o = out + static_cast<size_t>(y - a.top) * outStride;
    uint32_t notGrey = 0;
    for (int x = a.left; x < a.right; ++x) {
      const uint32_t v = row[x];
      const uint32_t blue = v & 0xFF;
      notGrey |= ((v >> 16) & 0xFF) ^ blue;
      notGrey |= ((v >> 8) & 0xFF) ^ blue;
      o[x - a.left] = static_cast<unsigned char>(255 - blue);
    }
    if (notGrey) {
      cairo_surface_destroy(mask);
      return nullptr;
    }
  }
  cairo_surface_mark_dirty(mask);
  return mask;
}

}  // namespace

OSStatus PMSessionEndPage(PMPrintSession session) {
  if (!session) return kPMInvalidParameter;
  if (!session->pdf || !session->page) return Note(session, kPMNoDocument);
  GrafPtr p = session->page;
  cairo_t* cr = cairo_create(session->pdf);
  cairo_scale(cr, kPointsPerInch / session->resolution.hRes, kPointsPerInch / session->resolution.vRes);
  // Only the inked part of the page goes into the document; a page in
  // black and greys goes as ink through a coverage mask, any other as a
  // colour picture.
  const InkedArea ink = FindInk(*p);
  cairo_surface_t* mask = ink.empty() ? nullptr : GreyMask(*p, ink);
  cairo_surface_t* image = nullptr;
  if (mask) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_mask_surface(cr, mask, ink.left, ink.top);
  } else if (!ink.empty()) {
    image = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(p->words.data()) + static_cast<size_t>(ink.top) * p->rowBytes + 4 * ink.left,
        CAIRO_FORMAT_RGB24, ink.right - ink.left, ink.bottom - ink.top, p->rowBytes);
    cairo_set_source_surface(cr, image, ink.left, ink.top);
    cairo_paint(cr);
  }
  cairo_show_page(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  if (mask) cairo_surface_destroy(mask);
  if (image) cairo_surface_destroy(image);
  return ok ? noErr : Note(session, kPMWriteFailed);
}

OSStatus PMSessionEndDocument(PMPrintSession session) {
  if (!session) return kPMInvalidParameter;
  if (!session->pdf) return Note(session, kPMNoDocument);
  cairo_surface_finish(session->pdf);
  const bool ok = cairo_surface_status(session->pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(session->pdf);
  session->pdf = nullptr;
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
