// score_calls.h - what the score document asks of the layers above it.
//
// The score document is the lowest layer of the score side: score
// generation, the renderer, the editor, the dialogs and the shell build on
// it, so it cannot call them. When a score is opened it resets the editor's
// undo ring, the renderer's drawn objects and score generation's clef
// memory and abbreviates the staves' instrument names; the automatic backup
// waits while the editor drags; a change of the stored page images resizes
// the renderer's page-image strip and refills the scan list dialog. The
// shell installs an IScoreCalls here at start-up (ShellStartUp in
// shell/startup.cpp) with what the layers above answer; test programs get
// the null answers (score_calls_null.h).
#pragma once

#include <cstdint>

class IScoreCalls {
 public:
  virtual ~IScoreCalls() = default;

  // ---- Score generation ----
  // Resets the clef memory of score generation (lastclef 2, lastclefshift
  // 0 for every channel).
  virtual void resetClefMemory() = 0;

  // ---- The score renderer ----
  // Recomputes the height of the page-image strip above the score
  // (ReCalculateOutimageHeight) and redraws what depends on it.
  virtual void ReCalculateOutimageHeight(bool /*force*/) = 0;
  // Forgets the objects the renderer drew on the shown page (its
  // drawn-object count becomes 0).
  virtual void clearDrawnObjects() = 0;
  // The zoom the score is drawn at (CScoreRenderer::GetAbsoluteZoomFactor)
  // and as the user sees it (GetZoomFactor, 1 at the normal size).
  virtual double absoluteZoomFactor() = 0;
  virtual double zoomFactor() = 0;

  // ---- The score editor ----
  // Empties the score's undo ring.
  virtual void resetUndoBuffer() = 0;
  // Empties the editor's list of bars with rhythm errors (ResetBadBars):
  // the list belongs to the score being deleted.
  virtual void ResetBadBars() = 0;
  // g_PerformanceMode: the score is shown full screen, page by page.
  virtual bool performanceMode() = 0;
  // Drops the editor's state that belongs to the page that was shown: an
  // object waiting to be placed, a selection (redrawn away when the score
  // window exists) and the stave under the pointer.
  virtual void dropPageSelection() = 0;
  // The abbreviation of an instrument name into out (at most size units).
  virtual void instAbbr(const char16_t* name, char16_t* out, int size) = 0;
  // True while the editor drags an object, a selection or a page
  // (draggingObject, DragSel, DraggingPage).
  virtual bool scoreIsBeingDragged() = 0;

  // ---- The score's MIDI writer ----
  // SaveMIDIFile (FileExporting/midi_writer.h): the score, or the ranges
  // of the staves given (null: all of it), as a MIDI file at the path;
  // false when it was not written.
  virtual bool SaveMIDIFile(const char16_t* path, const int32_t* starts, const int32_t* ends, const uint8_t* staves,
                            bool forPlayback) = 0;
  // SaveMusicXMLFile (FileExporting/musicxml_writer.h): the score as a
  // MusicXML file at the path; false when it was not written (the writer
  // has said why).
  virtual bool SaveMusicXMLFile(const char16_t* path) = 0;
  // SaveNIFFFile (FileExporting/Niff/niff_export.h): the score as a NIFF
  // file at the path; false when it was not written (the writer has said
  // why).
  virtual bool SaveNIFFFile(const char16_t* path) = 0;

  // ---- Pointer tracking in the score window (the editor's) ----
  // A tracking pass, the pointer entering and leaving the window, and the
  // window's idle hook (true when the sub-toolbar took the pointer); see
  // pointer_tracking.h.
  virtual void updateOutImage(bool /*forced*/, bool /*load*/) = 0;
  virtual void enterOutput() = 0;
  virtual void leaveOutput() = 0;
  virtual bool OutputHandler() = 0;

  // ---- The dialogs ----
  // Refills the scan list dialog's list when the dialog is open.
  virtual void refreshScanListDialog(bool /*keepSelection*/, bool /*clearFlags*/) = 0;
  // Warns, when the user still wants it, that a black-and-white scan reads
  // less well than a grey one.
  virtual void showBlackAndWhiteWarning() = 0;
  // Finishes any pointer drag and shows the dotted-staves warning when the
  // user still wants it; false when it is not wanted.
  virtual bool showDottedStavesWarning() = 0;

  // ---- The editor ----
  // True, with the page's stored image flagged, when too many bars of the
  // page just read are badly timed.
  virtual bool isExcessiveErrors() = 0;

  // ---- The shell ----
  // True when the score window exists.
  virtual bool scoreWindowExists() = 0;
  // True while the score window's menu bar is installed (outputMenuOn).
  virtual bool scoreMenusInstalled() = 0;
  // Scrolls the score window to the top left, as a drag of both scroll
  // bars' thumbs to 0 does.
  virtual void scrollScoreWindowHome() = 0;
};

// Installs the calls; null puts back the null answers of a test program,
// or leaves the program's slot empty.
void Score_InstallCalls(IScoreCalls* calls);
IScoreCalls& Score_Calls();
