// Printing the score: a print job (CPrintSession) with its print settings
// (CPrintOptions) and dialog, and the printing of the chosen pages
// (CPrintManager) by the same page walk that draws the score window, onto
// the pages of the platform's printing session (platform/printing.h, a PDF
// file). The page walk asks CPrintManager for the fitting of the score page
// onto the printer's paper (or onto the screen's window) and the mapping
// around every drawing. The shell's print command makes a CPrintSession
// with the score's page count and, when its dialog was accepted, calls
// CPrintManager::PrintDoc. Main thread only.
#pragma once

#include <cstdint>

#include "platform/printing.h"
#include "platform/toolbox/port.h"

// A width and height (or an x and y offset).
struct SIZE {
  int32_t cx = 0, cy = 0;
};

class CPrintSession;

// The print settings of a job: the page range and the chosen pages.
class CPrintOptions {
 public:
  CPrintOptions();
  CPrintOptions(const CPrintOptions& other);
  CPrintOptions& operator=(const CPrintOptions& other);
  ~CPrintOptions();

  // Creates empty settings (the old ones are released).
  void Init();
  // The range the dialog offers; the last page to print becomes "all".
  void SetPageRange(int first, int last);
  int GetFirstPage() const;
  int GetLastPage() const;
  CPrintOptions& GetOptions() { return *this; }
  void SetDefaults(CPrintSession&) {}
  void Release();
  void CopyFrom(const CPrintOptions& other);
  tb::PMPrintSettings Settings() const { return m_settings; }

 private:
  tb::PMPrintSettings m_settings = nullptr;
};

// One print job: created (the print dialog shown), printed when accepted,
// destroyed.
class CPrintSession {
 public:
  // The job "Quillora - " and the score's file name, with pages 1 to
  // pageCount offered; IsAccepted says whether the user chose to print.
  explicit CPrintSession(int pageCount);
  ~CPrintSession();
  CPrintSession(const CPrintSession&) = delete;
  CPrintSession& operator=(const CPrintSession&) = delete;

  // Makes the platform's session and page format and shows the dialog;
  // true when the user accepted. The title is not passed on.
  bool StartPrintSession(const char16_t* title, int pageCount);
  bool IsAccepted() const { return m_accepted; }
  const char16_t* GetTitle() const { return m_title; }

  // The port of the page being printed (null outside a page).
  tb::GrafPtr GetDC() const;
  // Begins the document at 600 dots per inch; false when its file cannot
  // be written.
  bool StartDoc();
  // The document's file could not be written (by its beginning, a page or
  // its end).
  bool WriteFailed() const;
  bool StartPage();
  bool EndPage();
  bool EndDoc();
  bool EndPrintSession() { return true; }
  // The paper, its printable area and the margins around that area at the
  // top-left and bottom-right, in printer dots.
  void MacGetPageDimensions(SIZE& paper, SIZE& printable, SIZE& topLeft, SIZE& bottomRight) const;
  CPrintOptions& GetOptions() { return m_options; }
  const CPrintOptions& GetOptions() const { return m_options; }

 private:
  static constexpr int kTitleUnits = 260;
  tb::PMPrintSession m_session = nullptr;
  tb::PMPageFormat m_pageFormat = nullptr;
  bool m_accepted = false;
  CPrintOptions m_options;
  char16_t m_title[kTitleUnits + 16] = {};
};

// Draws the current page onto a printer's port: the page walk's
// RedrawOutput(x, y, port, rect, printing, session). Installed at start-up;
// until then pages are printed blank.
using PrintPageDrawer = void (*)(int x, int y, tb::GrafPtr port, tb::Rect* rect, bool printing,
                                 const CPrintSession* session);

class CPrintManager {
 public:
  CPrintManager() = delete;

  static bool fIsPrinting;              // true while PrintDoc runs
  static double OldZoomFactor;          // the screen zoom while a page is mapped onto the printer
  static CPrintOptions* StoredOptions;  // made at start-up, released at exit

  static void SetPageDrawer(PrintPageDrawer drawer);
  static void CreateStoredOptions();
  static void ReleaseStoredOptions();

  // Prints the pages the session's settings chose, clamped to the score's
  // pages; Escape or Command-period stops after the current page. The page
  // shown and the zoom are the same afterwards. When the PDF file cannot be
  // written the user is told (message 7441, with the file's path).
  static void PrintDoc(CPrintSession& session);
  static void RenderCurrentPage(const CPrintSession& session);
  // The score page fitted onto the printer's paper: page is the score
  // page in world units, paper its size in printer dots, offset the window
  // origin (document units) that places it on the paper.
  static void GetPageDimensionsForPrinter(tb::GrafPtr port, SIZE& page, SIZE& paper, SIZE& offset,
                                          const CPrintSession& session);
  // For a screen redraw of rect: the rectangle's size as paper, and page.
  static void GetPageDimensionsForScreen(tb::GrafPtr port, SIZE& page, SIZE& paper, const tb::Rect* rect);
  // While printing: the zoom becomes paper height / page height (the
  // screen zoom kept); on screen nothing changes.
  static void SetPageMappingMode(tb::GrafPtr port, SIZE& page, const SIZE& paper);
  static void RestorePageMappingMode(tb::GrafPtr port);
  static bool GetPrinterName(char16_t** name);
};
