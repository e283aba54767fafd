// The Printing Manager and the print dialog, in our own small form: a
// printing session prints to a PDF file through Cairo. A page format
// describes the paper (A4, with a printable area a quarter inch inside
// each edge) at a resolution the caller sets; print settings hold the page
// range and the output file that the print dialog asks for. Each page is
// drawn into a port of the whole paper at the page format's resolution,
// whose local (0, 0) is the printable area's top-left corner, as the
// printer's port of the Carbon Printing Manager is. The port records the
// page's drawing instead of painting pixels; ending the page puts the
// recording onto the PDF page as vectors: lines and shapes as paths, text
// as glyphs of embedded fonts (the music font's among them), copied bits
// (page images) as images. The port is an indexed one, whose pixels are
// never printed: the CoreGraphics-style layer (platform/toolbox/cg.h),
// whose drawing a picture cannot record, refuses to draw on it.
//
// The document is written into a temporary file beside the chosen one and
// renamed over it when the document ends with every page written; a
// document that could not be written leaves no file and keeps the one that
// was there, and its calls answer kPMWriteFailed (PMSessionError keeps it).
//
// The print dialog asks for the first and last page and the file to write.
// A script (or a test) may answer the next dialog beforehand; headless with
// nothing to answer, the dialog is cancelled. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/toolbox/events.h"
#include "platform/toolbox/port.h"

namespace tb {

struct PMPrintSessionRec;
struct PMPageFormatRec;
struct PMPrintSettingsRec;
using PMPrintSession = PMPrintSessionRec*;
using PMPageFormat = PMPageFormatRec*;
using PMPrintSettings = PMPrintSettingsRec*;

// Rectangles in the page format's resolution units (dots), y downward.
struct PMRect {
  double top = 0, left = 0, bottom = 0, right = 0;
};
struct PMResolution {
  double hRes = 72, vRes = 72;  // dots per inch
};

inline constexpr uint32_t kPMPrintAllPages = 0xFFFFFFFFu;  // "to the last page"
inline constexpr OSStatus kPMInvalidParameter = -30099;    // a null or misused object
inline constexpr OSStatus kPMNoDocument = -30100;          // a page outside a document
inline constexpr OSStatus kPMWriteFailed = -30101;         // the output file could not be written
// The graphics context kind of a QuickDraw port.
inline constexpr const char* kPMGraphicsContextQuickDraw = "com.apple.graphicscontext.quickdraw";

// Making and releasing the objects (PMRelease of null does nothing).
OSStatus PMCreateSession(PMPrintSession* session);
OSStatus PMCreatePageFormat(PMPageFormat* format);
OSStatus PMCreatePrintSettings(PMPrintSettings* settings);
OSStatus PMRelease(PMPrintSession session);
OSStatus PMRelease(PMPageFormat format);
OSStatus PMRelease(PMPrintSettings settings);
OSStatus PMCopyPrintSettings(PMPrintSettings source, PMPrintSettings dest);

// Print settings: the range the dialog offers and the pages chosen.
OSStatus PMSetPageRange(PMPrintSettings settings, uint32_t minPage, uint32_t maxPage);
OSStatus PMGetPageRange(PMPrintSettings settings, uint32_t* minPage, uint32_t* maxPage);
OSStatus PMSetFirstPage(PMPrintSettings settings, uint32_t first, bool lock);
OSStatus PMSetLastPage(PMPrintSettings settings, uint32_t last, bool lock);
OSStatus PMGetFirstPage(PMPrintSettings settings, uint32_t* first);
OSStatus PMGetLastPage(PMPrintSettings settings, uint32_t* last);
// The PDF file a session of these settings writes.
OSStatus PMSetOutputPath(PMPrintSettings settings, const std::string& path);
std::string PMGetOutputPath(PMPrintSettings settings);

// Defaults and validation within a session.
OSStatus PMSessionDefaultPrintSettings(PMPrintSession session, PMPrintSettings settings);
OSStatus PMSessionDefaultPageFormat(PMPrintSession session, PMPageFormat format);
OSStatus PMSessionValidatePrintSettings(PMPrintSession session, PMPrintSettings settings, bool* changed);
OSStatus PMSessionValidatePageFormat(PMPrintSession session, PMPageFormat format, bool* changed);

// Page format: resolution and the paper and printable rectangles in dots
// at that resolution (the paper's corner negative, the printable area's at
// 0, 0).
OSStatus PMSetResolution(PMPageFormat format, const PMResolution* resolution);
OSStatus PMGetResolution(PMPageFormat format, PMResolution* resolution);
OSStatus PMGetAdjustedPaperRect(PMPageFormat format, PMRect* rect);
OSStatus PMGetAdjustedPageRect(PMPageFormat format, PMRect* rect);

// The print dialog: accepted is true when the user chose to print.
OSStatus PMSessionPrintDialog(PMPrintSession session, PMPrintSettings settings, PMPageFormat format, bool* accepted);

// The document and its pages. The port of the page being printed is the
// graphics context of kind kPMGraphicsContextQuickDraw (null outside a page).
OSStatus PMSessionBeginDocument(PMPrintSession session, PMPrintSettings settings, PMPageFormat format);
OSStatus PMSessionBeginPage(PMPrintSession session, PMPageFormat format, const PMRect* pageFrame);
OSStatus PMSessionEndPage(PMPrintSession session);
OSStatus PMSessionEndDocument(PMPrintSession session);
OSStatus PMSessionGetGraphicsContext(PMPrintSession session, const char* kind, GrafPtr* context);
// The last error of the session's calls, noErr when none.
OSStatus PMSessionError(PMPrintSession session);

// An answer for the next print dialog: a page range and the file to write,
// or a cancel.
struct PrintAnswer {
  bool cancel = false;
  uint32_t first = 1, last = kPMPrintAllPages;
  std::string path;
};
void PrintQueueAnswer(const PrintAnswer& answer);
void PrintClearAnswers();

}  // namespace tb
