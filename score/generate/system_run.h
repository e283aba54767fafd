// One run of the system layout: the state that lives only while one system
// is laid out (right edges, accidental tables, headrooms, the heads' edges,
// the pickup's leading rests, the bar's whole-bar rests, the snapshots to go
// back to) and the steps of the run. system_layout.cpp holds the system's
// start and the layout steps; bar_ends.cpp the bar-level decisions after
// each step: bars, whole-bar and multi-bar rests, barlines and line ends.
// Only those two files include this header.
#pragma once

#include <cstdint>
#include <memory>

#include "rhythm/solver/note_notation.h"
#include "score/editor/core/page_objects.h"
#include "score/generate/layout_state.h"
#include "score/generate/system_layout.h"

struct NotesFound;

namespace system_run {

inline constexpr int kLineTableSize = 32;  // stave lines of an accidental table

// What a voice does next.
enum class Event { Leading, TimedRest, BarRest, Piece, Finished };

// Counts of the page object lists, to cut them back to.
struct ListCounts {
  int32_t symbols = 0, notes = 0, slurties = 0, hairpins = 0, texts16 = 0, texts256 = 0, frames = 0;
};

// A copy of the layout state to go back to, with what belongs to it.
struct Snapshot {
  std::unique_ptr<LayoutVariables> state = std::make_unique<LayoutVariables>();
  ListCounts counts;
  short above[kMaxStaveSlots] = {}, below[kMaxStaveSlots] = {};
  bool layoutFlag = false;
  bool atChange = false;             // taken at a kept key or time change
  unsigned barlines = 0;             // barlines of the system when taken
  int32_t symbolsBeforeBarline = 0;  // the symbol count before the bar's barlines
};

// A voice that holds a whole-bar rest in the current bar.
struct BarRest {
  int slot, voice;
  const TQNotationNoteDuration* entry;  // null for a voice without further notes
};

class SystemRun {
 public:
  SystemRun(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag, signed char* transpositions,
            QuilloraObjects* objects, stave* staves, double lineWidth, double factor, bool render);

  // Lays the system out; true when the end of the score was reached.
  bool run();
  void results(short* heights, short* tops, double* slack) const;
  bool listsFull() const { return failed_; }

 private:
  // ---- Voices and their cursors (system_layout.cpp) ----
  int slots() const;
  int voices(int slot) const;
  bool usable(int slot) const;
  int trackOf(int slot) const;
  int staveInTrack(int slot) const;
  signed char transposition(int slot) const;
  unsigned barLength() const;
  int beatCode() const;
  const NotesFound* currentNote(int slot, int voice) const;
  void settle(int slot, int voice);
  Event nextEvent(int slot, int voice);
  const TQNotationNoteDuration* nextEntry(int slot, int voice);
  bool hasFurtherNotes(int slot, int voice) { return nextEvent(slot, voice) != Event::Finished; }
  double largestX() const;
  double slotX(int slot) const;
  double slotRightEdge(int slot) const;
  void moveSlot(int slot, double x, double rightEdge);
  void moveAll(double x, double rightEdge);
  void resetAccidentals(int slot);
  void carryAccidentalsOverClef(int slot, Clef before, Clef after);
  void countDownSlurs(int slot, int voice, unsigned units);
  void advanceUnits(int slot, int voice, const TQNotationNoteDuration& entry);
  void noteStepLeft(int slot, int voice);
  stave* staveRecord(int slot) const { return staves_ ? staves_ + slot : nullptr; }
  int style() const;
  void check(int result) {
    if (!result) failed_ = true;
  }

  // ---- The system's start and the steps (system_layout.cpp) ----
  void start();
  bool firstSystem() const;
  unsigned findPickup();
  void step();
  void placeDeferredTimeSignature();
  PitchSpan stepHeads(int slot, const VoiceToUpdate* list, int n);
  bool changeClef(int slot, unsigned noteIndex, PitchSpan heads);
  bool placeClef(int slot, Clef next);
  bool voiceHeldAcross(int slot, uint32_t units);
  void replayKeptRecords(int slot, int voice, bool* signaturePlaced);
  void makeRoomForAccidentals(const VoiceToUpdate* list, int n);
  void placeEvent(int slot, int voice, const VoiceToUpdate* list, int n);
  void placeNote(int slot, int voice, const VoiceToUpdate* list, int n);
  void advanceCursors();
  int listVoices(VoiceToUpdate* list, double* maxX, double* maxRightEdge);
  int slotOf(const VoiceToUpdate& v) const;

  // ---- Bars and line ends (bar_ends.cpp) ----
  bool afterStep();
  bool scoreFinished();
  bool barComplete() const;
  unsigned joinMultiBarRest(bool* finished);
  void drawWholeBarRests(unsigned bars);
  bool barline();
  double keptRoomAfterBarline();
  bool checkForEndOfLine(double nextX);
  void take(Snapshot& snap, bool atChange);
  void restore(const Snapshot& snap);
  ListCounts counts() const;
  void cutLists(const ListCounts& to);

  LayoutVariables* s_;
  unsigned (*skipped_)[kSlotVoices];
  bool* layoutFlag_;
  signed char* transpositions_;
  QuilloraObjects* objects_;
  stave* staves_;
  double lineWidth_, factor_;
  bool render_;

  double left_ = 0, lineEnd_ = 0;
  double rightEdge_[kMaxStaveSlots][kSlotVoices] = {};
  short accidentals_[kMaxStaveSlots][kLineTableSize] = {};
  short above_[kMaxStaveSlots] = {}, below_[kMaxStaveSlots] = {};
  double previousHeads_ = 0, stepHeads_ = 0;
  // The left end of the step's leftmost head or rest (a large value before
  // the step places one).
  double stepLeft_ = 0;
  // Events placed by each voice in the current step.
  unsigned restsPlaced_[kMaxStaveSlots][kSlotVoices] = {};
  unsigned barRestsPlaced_[kMaxStaveSlots][kSlotVoices] = {};
  unsigned piecesPlaced_[kMaxStaveSlots][kSlotVoices] = {};
  unsigned leadingUnits_[kMaxStaveSlots][kSlotVoices] = {};
  BarRest barRests_[kMaxVoicesToUpdate] = {};
  int nBarRests_ = 0;
  uint8_t highestVoice_[kMaxStaveSlots] = {};
  unsigned barlinesPlaced_ = 0;
  // This system opens with the pickup bar, whose own signature stands until
  // its barline.
  bool opensWithPickup_ = false;
  Snapshot beforeStep_, afterBarline_;
  bool finished_ = false;
  bool failed_ = false;
};

}  // namespace system_run
