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
// shell/startup.cpp) with what the layers above answer; until then, and for
// whatever they do not answer yet, every call answers as a program without
// those layers would: nothing to reset or refill, no drag, no score window.
#pragma once

#include <cstdint>

class IScoreCalls {
 public:
  virtual ~IScoreCalls() = default;

  // ---- Score generation ----
  // Resets the clef memory of score generation (lastclef 2, lastclefshift
  // 0 for every channel).
  virtual void resetClefMemory() {}

  // ---- The score renderer ----
  // Recomputes the height of the page-image strip above the score
  // (ReCalculateOutimageHeight) and redraws what depends on it.
  virtual void ReCalculateOutimageHeight(bool /*force*/) {}
  // Forgets the objects the renderer drew on the shown page (its
  // drawn-object count becomes 0).
  virtual void clearDrawnObjects() {}
  // The zoom the score is drawn at (CScoreRenderer::GetAbsoluteZoomFactor)
  // and as the user sees it (GetZoomFactor, 1 at the normal size); without
  // the renderer, the normal size (1.33 absolute).
  virtual double absoluteZoomFactor() { return 1.33; }
  virtual double zoomFactor() { return 1.0; }

  // ---- The score editor ----
  // Empties the score's undo ring.
  virtual void resetUndoBuffer() {}
  // Empties the editor's list of bars with rhythm errors (ResetBadBars):
  // the list belongs to the score being deleted.
  virtual void ResetBadBars() {}
  // g_PerformanceMode: the score is shown full screen, page by page.
  virtual bool performanceMode() { return false; }
  // Drops the editor's state that belongs to the page that was shown: an
  // object waiting to be placed, a selection (redrawn away when the score
  // window exists) and the stave under the pointer.
  virtual void dropPageSelection() {}
  // The abbreviation of an instrument name into out (at most size units).
  // Without the score editor there is none: the empty text is stored.
  virtual void instAbbr(const char16_t* name, char16_t* out, int size);
  // True while the editor drags an object, a selection or a page
  // (draggingObject, DragSel, DraggingPage).
  virtual bool scoreIsBeingDragged() { return false; }

  // ---- The score's MIDI writer ----
  // SaveMIDIFile (FileExporting/midi_writer.h): the score, or the ranges
  // of the staves given (null: all of it), as a MIDI file at the path;
  // false when it was not written. Without the writer it is not available.
  virtual bool SaveMIDIFile(const char16_t* path, const int32_t* starts, const int32_t* ends, const uint8_t* staves,
                            bool forPlayback);
  // SaveMusicXMLFile (FileExporting/musicxml_writer.h): the score as a
  // MusicXML file at the path; false when it was not written (the writer
  // has said why). Without the writer it is not available.
  virtual bool SaveMusicXMLFile(const char16_t* path);
  // SaveNIFFFile (FileExporting/Niff/niff_export.h): the score as a NIFF
  // file at the path; false when it was not written (the writer has said
  // why). Without the writer it is not available.
  virtual bool SaveNIFFFile(const char16_t* path);

  // ---- Pointer tracking in the score window (the editor's) ----
  // A tracking pass, the pointer entering and leaving the window, and the
  // window's idle hook (true when the sub-toolbar took the pointer); see
  // pointer_tracking.h. Without the editor nothing is tracked.
  virtual void updateOutImage(bool /*forced*/, bool /*load*/) {}
  virtual void enterOutput() {}
  virtual void leaveOutput() {}
  virtual bool OutputHandler() { return false; }

  // ---- The dialogs ----
  // Refills the scan list dialog's list when the dialog is open.
  virtual void refreshScanListDialog(bool /*keepSelection*/, bool /*clearFlags*/) {}
  // Warns, when the user still wants it, that a black-and-white scan reads
  // less well than a grey one.
  virtual void showBlackAndWhiteWarning() {}
  // Finishes any pointer drag and shows the dotted-staves warning when the
  // user still wants it; false when it is not wanted.
  virtual bool showDottedStavesWarning() { return false; }

  // ---- The editor ----
  // True, with the page's stored image flagged, when too many bars of the
  // page just read are badly timed.
  virtual bool isExcessiveErrors() { return false; }

  // ---- The shell ----
  // True when the score window exists.
  virtual bool scoreWindowExists() { return false; }
  // True while the score window's menu bar is installed (outputMenuOn).
  virtual bool scoreMenusInstalled() { return false; }
  // Scrolls the score window to the top left, as a drag of both scroll
  // bars' thumbs to 0 does.
  virtual void scrollScoreWindowHome() {}
};

// Installs the calls; null puts back the answers of a program without the
// layers above.
void Score_InstallCalls(IScoreCalls* calls);
IScoreCalls& Score_Calls();
