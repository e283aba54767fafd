// app_calls.h - what the audio engine asks of the parts of the program that
// build on it: the score side (its pages, its saved mark, its document,
// score generation and export, the score editor's key transposition,
// transfers to notation programs), the dialogs (the engine's items of the
// preferences dialog, the instrument choice for a new track) and the
// shell's recent-files menu. The shell, which sees all of them, installs an
// IAppCalls at start-up; test programs get the null answers
// (app_calls_null.h).
#pragma once

#include <cstdint>

#include "song/score_save_options.h"

// Records of score generation (score/generate/layout_state.h) that a score
// made from the song may be given.
struct ReScorePageSize;
struct RSStaveTypes;
struct AbsolutePageData;

class IAppCalls {
 public:
  virtual ~IAppCalls() = default;

  // ---- The score side ----
  // Pages of the score in memory (NumPages).
  virtual int32_t NumPages() = 0;
  // The score document is saved (outputSaved), and marking it so.
  virtual bool outputSaved() = 0;
  virtual void setOutputSaved(bool saved) = 0;
  // Empties the score after a failed load (NoManscrpt).
  virtual void NoManscrpt() = 0;
  // Removes the score, with ask first offering to save it; false when the
  // user cancelled (DeleteScore).
  virtual bool DeleteScore(int question, bool ask) = 0;
  // Lays out a score from the song's tracks (makeQuillora,
  // score/generate/score_generation.h); true when a score was made.
  virtual bool makeQuillora(bool quiet, const ReScorePageSize* pageSize, bool portrait, RSStaveTypes* staveTypes,
                            int* barlineTypes, AbsolutePageData* oldPage) = 0;
  // The score's writers (SaveManscrptFile, SaveMusicXMLFile, SaveNIFFFile);
  // false when nothing was written.
  virtual bool SaveManscrptFile(const char16_t* path, ScoreSaveOptions how, unsigned transfer, unsigned version) = 0;
  virtual bool SaveMusicXMLFile(const char16_t* path) = 0;
  virtual bool SaveNIFFFile(const char16_t* path) = 0;
  // Hands the score to the notation programs (SendToOrvandel, SendToV4).
  virtual void SendToOrvandel() = 0;
  virtual void SendToV4() = 0;
  // A key signature (sharps positive) transposed by the semitones, by their
  // negation when invert is set (the score editor's
  // calcTransposedFromRawKeySig).
  virtual int calcTransposedFromRawKeySig(int key, int transposition, bool invert) = 0;

  // ---- The dialogs ----
  // The record button of the main toolbar shows state 0 (idle), 1
  // (count-in), 2 (capturing) or 3 (finishing). Main thread only.
  virtual void updateRecordButton(int state) = 0;
  // The modal warning that the analysis falls behind a recording, offering
  // to boost its speed. Main thread only.
  virtual void ShowSpeedWarning() = 0;
  // Runs the new-song and instrument dialogs for a new track: false when
  // the user cancels, true to go on with *name set to the chosen
  // instrument (left as it is when nothing was chosen).
  virtual bool TQChooseNewTrackInstrument(int caller, const char16_t** name) = 0;

  // ---- The save question ----
  // The song has unsaved changes and is about to be replaced: asks whether
  // to save it first and saves it when asked to. False when the user
  // cancelled or the save failed, true to go on. Main thread only.
  virtual bool askToSaveSong() = 0;

  // ---- The shell ----
  // Adds a file to the recent-files menu (addRecentFile).
  virtual void addRecentFile(const char16_t* path) = 0;
  // Opens a document with the system's opener (LaunchProgram); false when
  // it could not be started.
  virtual bool OpenWithSystem(const char16_t* path) = 0;
};

// Installs the calls; null puts back the null answers of a test program,
// or leaves the program's slot empty.
void App_InstallCalls(IAppCalls* calls);
IAppCalls& App_Calls();
