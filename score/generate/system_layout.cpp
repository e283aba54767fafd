// The system layout (see system_layout.h): the start of a system (clefs,
// keys, a start repeat, the time signature and the pickup bar of the first
// system) and the layout steps, each placing the next event of the voices
// that come earliest in their bar. The bar-level decisions after each step
// are in bar_ends.cpp.
#include "score/generate/system_layout.h"
#include "score/doc/record_fields.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "FileExporting/key_accidentals.h"
#include "rhythm/solver/time_sig.h"
#include "score/doc/score_records.h"
#include "score/editor/core/pitch_spelling.h"
#include "score/editor/core/stave_groups.h"
#include "score/generate/chord_members.h"
#include "score/generate/clef_choice.h"
#include "score/generate/layout_units.h"
#include "score/generate/note_placement.h"
#include "score/generate/score_symbols.h"
#include "score/generate/score_timing.h"
#include "score/generate/system_run.h"
#include "song/song_model.h"

namespace {

constexpr double N_NOTEWIDTHFORPITCHCLASH = 2.55;          // mm a voice moves aside from a second
constexpr double N_NOTEWIDTHFORSEMIBREVEPITCHCLASH = 2.9;  // from a unison of whole notes
constexpr double kSystemIndent = 2.0;                      // mm from the staves' left edge to the first symbol
constexpr double kAfterStartSymbols = 2.0;                 // mm after the clefs and keys
constexpr double kWholeBarUnits = 1024;
constexpr int32_t kRepeatStart = '2';
constexpr int32_t kRepeatEndAndStart = '4';
constexpr long kMaxSteps = 1L << 22;  // a run this long has lost its way
constexpr double kNoStepLeft = 1e9;

bool isTupletMember(const TQNotationNoteDuration& e) { return e.tupletNormal != e.tupletActual && e.tupletActual != 0; }

}  // namespace

void calculateAnacrusis(int, int pickupUnits, int denominator, int* numerator, int* denominatorOut) {
  int n = pickupUnits * denominator;
  int d = denominator * static_cast<int>(kWholeBarUnits);
  while (n % 2 == 0 && d != denominator && d > 1) {
    n /= 2;
    d /= 2;
  }
  *numerator = n;
  *denominatorOut = d;
}

int findVoicesWithEarliestNotes(LayoutVariables* state, double (*rightEdge)[kSlotVoices], VoiceToUpdate* list,
                                double* maxX, double* maxRightEdge) {
  const int slots = std::min<int>(g_numStavesPerSystem, kMaxStaveSlots);
  int n = 0;
  uint32_t earliest = 0;
  bool graceList = false;
  int listed[kMaxVoicesToUpdate][2];
  for (int s = 0; s < slots; ++s) {
    const int t = g_trackForStaveNum[s];
    if (t < 0 || t >= static_cast<int>(kTQMaxTracks) || (tunewrightTracks.track[t].flags & 0x80)) continue;
    const int voices = std::clamp<int>(g_numVoices[s], 1, kSlotVoices);
    for (int v = 0; v < voices; ++v) {
      const uint32_t units = state->barUnits[s][v];
      const bool grace = isGraceNote(t, state->noteIndex[s][v], state->pieceIndex[s][v]);
      bool join;
      if (n == 0 || units < earliest || (units == earliest && grace && !graceList)) {
        n = 0;
        join = true;
      } else {
        join = units == earliest && grace == graceList;
      }
      if (!join || n >= kMaxVoicesToUpdate) continue;
      if (n == 0) {
        earliest = units;
        graceList = grace;
      }
      list[n] = VoiceToUpdate{static_cast<uint32_t>(t), static_cast<uint8_t>(s - g_staveNumForTrack[t]),
                              static_cast<uint8_t>(v)};
      listed[n][0] = s;
      listed[n][1] = v;
      ++n;
    }
  }
  double x = 0, edge = 0;
  for (int k = 0; k < n; ++k) {
    const double vx = state->voiceX[listed[k][0]][listed[k][1]];
    x = k == 0 ? vx : std::max(x, vx);
    if (rightEdge) {
      const double re = rightEdge[listed[k][0]][listed[k][1]];
      edge = k == 0 ? re : std::max(edge, re);
    }
  }
  if (maxX) *maxX = x;
  if (maxRightEdge) *maxRightEdge = edge;
  return n;
}

bool layoutSystem(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag,
                  signed char* transpositions, QuilloraObjects* objects, stave* staves, double lineWidth, double factor,
                  short* heights, short* tops, double* slack, bool render, bool* listsFull) {
  bool flag = false;
  if (!layoutFlag) layoutFlag = &flag;
  system_run::SystemRun run(state, skipped, layoutFlag, transpositions, render ? objects : nullptr,
                            render ? staves : nullptr, lineWidth, factor, render && objects);
  const bool ended = run.run();
  run.results(heights, tops, slack);
  if (listsFull) *listsFull = run.listsFull();
  return ended;
}

namespace system_run {

SystemRun::SystemRun(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag,
                     signed char* transpositions, QuilloraObjects* objects, stave* staves, double lineWidth,
                     double factor, bool render)
    : s_(state),
      skipped_(skipped),
      layoutFlag_(layoutFlag),
      transpositions_(transpositions),
      objects_(objects),
      staves_(staves),
      lineWidth_(lineWidth),
      factor_(factor),
      render_(render) {}

// ---- Voices and their cursors ----

int SystemRun::slots() const { return std::min<int>(g_numStavesPerSystem, kMaxStaveSlots); }

int SystemRun::voices(int slot) const { return usable(slot) ? std::clamp<int>(g_numVoices[slot], 1, kSlotVoices) : 0; }

int SystemRun::trackOf(int slot) const { return g_trackForStaveNum[slot]; }

bool SystemRun::usable(int slot) const {
  const int t = trackOf(slot);
  return t >= 0 && t < static_cast<int>(kTQMaxTracks) && !(tunewrightTracks.track[t].flags & 0x80);
}

int SystemRun::staveInTrack(int slot) const { return slot - g_staveNumForTrack[trackOf(slot)]; }

signed char SystemRun::transposition(int slot) const { return transpositions_ ? transpositions_[trackOf(slot)] : 0; }

unsigned SystemRun::barLength() const {
  if (s_->timeSigNum <= 0 || s_->timeSigDen <= 0) return static_cast<unsigned>(kWholeBarUnits);
  return static_cast<unsigned>(s_->timeSigNum) * (1024u / static_cast<unsigned>(s_->timeSigDen));
}

int SystemRun::beatCode() const {
  const unsigned beat = s_->timeSigDen > 0 ? 1024u / static_cast<unsigned>(s_->timeSigDen) : 256u;
  int code = 0;
  while (code < 7 && (8u << code) < beat) ++code;
  return code;
}

const NotesFound* SystemRun::currentNote(int slot, int voice) const {
  const TunewrightTrack& t = tunewrightTracks.track[trackOf(slot)];
  const uint32_t i = s_->noteIndex[slot][voice];
  return i < t.nNotes ? &t.notes[i] : nullptr;
}

namespace {
int restsOf(const NotesFound& n) { return std::clamp(n.notation.restCount, 0, kTQNotationMaxRests); }
int piecesOf(const NotesFound& n) { return std::clamp(n.notation.noteCount, 0, kTQNotationMaxPieces); }
}  // namespace

void SystemRun::settle(int slot, int voice) {
  for (const NotesFound* n = currentNote(slot, voice); n; n = currentNote(slot, voice)) {
    if (s_->restIndex[slot][voice] < static_cast<uint32_t>(restsOf(*n)) ||
        s_->pieceIndex[slot][voice] < static_cast<uint32_t>(piecesOf(*n)))
      return;
    s_->noteIndex[slot][voice] =
        nextNoteInVoice(s_->noteIndex[slot][voice], trackOf(slot), static_cast<unsigned char>(staveInTrack(slot)),
                        static_cast<unsigned char>(voice));
    s_->pieceIndex[slot][voice] = s_->restIndex[slot][voice] = s_->repeatIndex[slot][voice] = 0;
  }
}

Event SystemRun::nextEvent(int slot, int voice) {
  if (leadingUnits_[slot][voice] > 0) return Event::Leading;
  settle(slot, voice);
  const NotesFound* n = currentNote(slot, voice);
  if (!n) return Event::Finished;
  const uint32_t r = s_->restIndex[slot][voice];
  if (r < static_cast<uint32_t>(restsOf(*n)))
    return n->notation.rests[r].beamOrBars > 0 ? Event::BarRest : Event::TimedRest;
  return Event::Piece;  // settle leaves a note with something to place, or none
}

const TQNotationNoteDuration* SystemRun::nextEntry(int slot, int voice) {
  const Event e = nextEvent(slot, voice);
  const NotesFound* n = currentNote(slot, voice);
  if (e == Event::TimedRest || e == Event::BarRest) return &n->notation.rests[s_->restIndex[slot][voice]];
  if (e == Event::Piece) return &n->notation.notes[s_->pieceIndex[slot][voice]];
  return nullptr;
}

double SystemRun::largestX() const {
  double x = left_;
  for (int s = 0; s < slots(); ++s)
    for (int v = 0; v < voices(s); ++v) x = std::max(x, s_->voiceX[s][v]);
  return x;
}

double SystemRun::slotX(int slot) const {
  double x = s_->voiceX[slot][0];
  for (int v = 1; v < voices(slot); ++v) x = std::max(x, s_->voiceX[slot][v]);
  return x;
}

double SystemRun::slotRightEdge(int slot) const {
  double x = rightEdge_[slot][0];
  for (int v = 1; v < voices(slot); ++v) x = std::max(x, rightEdge_[slot][v]);
  return x;
}

void SystemRun::moveSlot(int slot, double x, double rightEdge) {
  for (int v = 0; v < kSlotVoices; ++v) {
    s_->voiceX[slot][v] = x;
    rightEdge_[slot][v] = rightEdge;
  }
}

void SystemRun::moveAll(double x, double rightEdge) {
  for (int s = 0; s < slots(); ++s) moveSlot(s, x, rightEdge);
}

void SystemRun::resetAccidentals(int slot) {
  const int key = s_->keySig[slot];
  UpdateAccidentals(accidentals_[slot], key > 0, std::abs(key), s_->staveClef[slot].current.kind - 1);
}

// A clef inside a bar puts every pitch on another line, so the lines take
// the key's alterations under the new clef. An accidental shown earlier in
// the bar still holds for its pitch where the bar is read by pitch (the
// MusicXML export), while the score starts its lines afresh at a clef:
// where the two readings differ the line is in doubt, and its next head
// shows its accidental, which then holds in both.
void SystemRun::carryAccidentalsOverClef(int slot, Clef before, Clef after) {
  short shown[kLineTableSize];
  std::memcpy(shown, accidentals_[slot], sizeof shown);
  resetAccidentals(slot);
  const int shift = compareClefPitch(before, after);
  for (int line = 1; line < kLineTableSize; ++line) {
    const int from = line - shift;
    if (from >= 1 && from < kLineTableSize && shown[from] != accidentals_[slot][line])
      accidentals_[slot][line] = kAlterationInDoubt;
  }
}

void SystemRun::countDownSlurs(int slot, int voice, unsigned units) {
  for (int k = 0; k < kOpenSlurs; ++k)
    if (s_->slurOpen[slot][voice][k]) {
      uint32_t& left = s_->slurUnits[slot][voice][k];
      left = left > units ? left - units : 0;
    }
}

// Moves the voice on by a rest or piece. A
// tuplet member moves by its share of the tuplet (its value scaled by the
// ratio, rounded down) and the last member by what the whole tuplet has
// left, so the bar's units stay exact while the steps still take the voices
// in the order their events sound: a tuplet counted only at its end would
// let all its members be placed before another voice's events that start
// among them, and the score's records would then leave time order.
void SystemRun::advanceUnits(int slot, int voice, const TQNotationNoteDuration& entry) {
  uint32_t& inside = s_->tupletUnits[slot][voice];
  unsigned units;
  if (!isTupletMember(entry)) {
    units = calcBeatUnitsFromDuration(&entry, true);
    inside = 0;
  } else if (entry.tupletState == kTQTupletEnd) {
    const unsigned whole = calcBeatUnitsFromDuration(&entry, true);
    units = whole > inside ? whole - inside : 0;
    inside = 0;
  } else {
    units = calcBeatUnitsFromDuration(&entry, false);
    inside += units;
  }
  s_->barUnits[slot][voice] += units;
}

// Keeps the left end of the head or rest the voice is about to place: where
// the placement puts it, clear of the previous step's heads.
void SystemRun::noteStepLeft(int slot, int voice) {
  stepLeft_ = std::min(stepLeft_, std::max(s_->voiceX[slot][voice], previousHeads_ + N_HEADGAP));
}

int SystemRun::style() const {
  return g_TQCurrentTrack < kTQMaxTracks ? tunewrightTracks.track[g_TQCurrentTrack].commonTimeSymbol : 0;
}

int SystemRun::slotOf(const VoiceToUpdate& v) const { return g_staveNumForTrack[v.track] + v.stave; }

int SystemRun::listVoices(VoiceToUpdate* list, double* maxX, double* maxRightEdge) {
  // The voices' cursors stand on something to place before they are compared.
  for (int s = 0; s < slots(); ++s)
    for (int v = 0; v < voices(s); ++v) nextEvent(s, v);
  return findVoicesWithEarliestNotes(s_, rightEdge_, list, maxX, maxRightEdge);
}

// ---- The run ----

bool SystemRun::run() {
  start();
  for (long steps = 0;; ++steps) {
    if (steps >= kMaxSteps) {
      failed_ = true;
      return true;
    }
    step();
    if (afterStep()) return finished_;
  }
}

void SystemRun::results(short* heights, short* tops, double* slack) const {
  if (slack) *slack = lineEnd_ - largestX();
  const int h = mmToPixels(g_staveHeight);
  const int room = mmToPixels(N_STAVESPACINGMULTIPLIER * g_staveHeight);
  for (int s = 0; s < slots(); ++s) {
    const bool last = s_->notLastAttempt == 0;
    if (heights) heights[s] = static_cast<short>(last ? h + 2 * room : h + above_[s] + below_[s]);
    if (tops) tops[s] = static_cast<short>(last ? room : above_[s]);
  }
  if (slots() > 1) {
    const short gap = static_cast<short>(mmToPixels(0.75 * g_staveHeight));  // N_SYSTEMSTAVESPACINGPROPORTION
    if (heights) heights[0] = static_cast<short>(heights[0] + gap);
    if (tops) tops[0] = static_cast<short>(tops[0] + gap);
    if (heights) heights[slots() - 1] = static_cast<short>(heights[slots() - 1] + gap);
  }
}

// ---- The start of the system ----

bool SystemRun::firstSystem() const {
  if (!skipped_) return false;
  for (int s = 0; s < slots(); ++s)
    for (int v = 0; v < voices(s); ++v)
      if (s_->noteIndex[s][v] != skipped_[s][v] || s_->pieceIndex[s][v] || s_->restIndex[s][v] || s_->repeatIndex[s][v])
        return false;
  return true;
}

void SystemRun::start() {
  const short room = static_cast<short>(mmToPixels(N_STAVESPACINGMULTIPLIER * g_staveHeight));
  for (int s = 0; s < kMaxStaveSlots; ++s) above_[s] = below_[s] = room;
  std::memset(s_->slurOpen, 0, sizeof s_->slurOpen);
  std::memset(s_->slurUnits, 0, sizeof s_->slurUnits);
  std::memset(s_->slurFirstNote, 0, sizeof s_->slurFirstNote);
  std::memset(s_->slurAttachment, 0, sizeof s_->slurAttachment);
  std::memset(s_->tieOpen, 0, sizeof s_->tieOpen);
  std::memset(s_->tieFirstNote, 0, sizeof s_->tieFirstNote);
  left_ = render_ && staves_ ? staves_[0].x1 / layoutPixelsPerMm() : 0.0;
  lineEnd_ = left_ + lineWidth_;
  moveAll(left_ + kSystemIndent, left_ + kSystemIndent);

  for (int s = 0; s < slots(); ++s) {
    if (!voices(s)) continue;
    ClefInfo& clef = s_->staveClef[s];
    if (!g_Rescoring)
      clef.current =
          calcNextClef(clef, s_->keySig[s], trackOf(s), staveInTrack(s), transposition(s), s_->noteIndex[s][0]);
    double x = s_->voiceX[s][0], edge = rightEdge_[s][0];
    check(addQuilloraClef(objects_, s, &x, &edge, clef.current, true, render_));
    check(addQuilloraKeySig(objects_, s, &x, &edge, s_->keySig[s], render_));
    moveSlot(s, x, edge);
    resetAccidentals(s);
  }
  double edge = left_;
  for (int s = 0; s < slots(); ++s) edge = std::max(edge, slotRightEdge(s));
  moveAll(largestX(), edge);

  // A repeat that starts at the barline the previous system ended with
  // opens this one.
  const int32_t before =
      s_->currentBar > 0 && s_->currentBar <= kBarlineTypes ? s_->barlineType[s_->currentBar - 1] : 0;
  if (before == kRepeatStart || before == kRepeatEndAndStart)
    for (int s = 0; s < slots(); ++s) {
      if (!voices(s)) continue;
      double x = slotX(s), e = slotRightEdge(s);
      check(addQuilloraBarline(objects_, s, &x, &e, kRepeatStart, render_));
      moveSlot(s, x, e);
    }

  const bool first = !g_Rescoring && firstSystem();
  const unsigned pickup = first ? findPickup() : 0;
  for (int s = 0; s < slots(); ++s)
    for (int v = 0; v < kSlotVoices; ++v) s_->voiceX[s][v] += kAfterStartSymbols;

  if (first) {
    for (int s = 0; s < slots(); ++s) {
      if (!voices(s)) continue;
      double x = slotX(s), e = slotRightEdge(s);
      check(addQuilloraTimeSig(objects_, s, &x, &e, s_->timeSigNum, s_->timeSigDen, style(), {.render = render_}));
      moveSlot(s, x, e);
    }
    double e = left_;
    for (int s = 0; s < slots(); ++s) e = std::max(e, slotRightEdge(s));
    moveAll(largestX(), e);
  }
  if (pickup > 0) {
    // The pickup bar's own signature, not printed; the real one follows
    // the first barline.
    int num, den;
    calculateAnacrusis(static_cast<int>(barLength()), static_cast<int>(pickup), s_->timeSigDen, &num, &den);
    const double at = largestX();
    for (int s = 0; s < slots(); ++s) {
      if (!voices(s)) continue;
      double x = at, e = slotRightEdge(s);
      check(addQuilloraTimeSig(objects_, s, &x, &e, num, den, 0,
                               {.notPrinted = true, .wideGap = true, .render = render_}));
    }
    *layoutFlag_ = true;
    opensWithPickup_ = true;
  }
  take(afterBarline_, false);
}

// The pickup bar of the first system: the leading timed rests of every voice
// are taken off its cursor and spelt again from the pickup's start. The
// pickup's units, 0 when there is none.
unsigned SystemRun::findPickup() {
  const unsigned bar = barLength();
  bool marked[kMaxStaveSlots][kSlotVoices] = {};
  unsigned leading[kMaxStaveSlots][kSlotVoices] = {};
  unsigned pickup = 0;
  bool anyPickup = false, noPickup = false, everyFirstNoteCompletes = true;
  for (int s = 0; s < slots(); ++s)
    for (int v = 0; v < voices(s); ++v) {
      const NotesFound* n = currentNote(s, v);
      if (!n || (restsOf(*n) > 0 && n->notation.rests[0].beamOrBars > 0)) {
        marked[s][v] = true;  // no sounding part
        continue;
      }
      int r = 0;
      unsigned sum = 0;
      while (r < restsOf(*n) && n->notation.rests[r].beamOrBars == 0 && !isTupletMember(n->notation.rests[r]))
        sum += calcBeatUnitsFromDuration(&n->notation.rests[r++], false);
      if (sum == 0) {
        noPickup = true;
        continue;
      }
      s_->restIndex[s][v] = static_cast<uint32_t>(r);
      leading[s][v] = sum;
      const unsigned sounding = sum < bar ? bar - sum : 0;
      if (!anyPickup || sounding > pickup) pickup = sounding;
      anyPickup = true;
      unsigned firstNote = 0;
      if (r == restsOf(*n))
        for (int p = 0; p < piecesOf(*n); ++p) firstNote += calcBeatUnitsFromDuration(&n->notation.notes[p], false);
      if (sum + firstNote != bar) everyFirstNoteCompletes = false;
    }
  if (noPickup || !anyPickup) pickup = 0;
  if (pickup > 0 && pickup < bar && !everyFirstNoteCompletes) {
    const int beats = Talvest::CTimeSig(s_->timeSigNum, s_->timeSigDen).numBeats();
    const unsigned beat = beats > 0 ? bar / static_cast<unsigned>(beats) : bar;
    if (beat > 0 && pickup % beat) pickup = (pickup / beat + 1) * beat;
  }
  if (pickup >= bar) pickup = 0;
  for (int s = 0; s < slots(); ++s)
    for (int v = 0; v < voices(s); ++v) {
      if (pickup == 0) {
        s_->barUnits[s][v] = 0;
        leadingUnits_[s][v] = leading[s][v];
      } else if (marked[s][v]) {
        s_->barUnits[s][v] = 0;
        leadingUnits_[s][v] = 0;
      } else {
        s_->barUnits[s][v] = bar - pickup;
        leadingUnits_[s][v] = leading[s][v] > bar - pickup ? leading[s][v] - (bar - pickup) : 0;
      }
    }
  return pickup;
}

// ---- The steps ----

void SystemRun::step() {
  take(beforeStep_, false);
  placeDeferredTimeSignature();
  VoiceToUpdate list[kMaxVoicesToUpdate];
  const int n = listVoices(list, nullptr, nullptr);
  std::memset(restsPlaced_, 0, sizeof restsPlaced_);
  std::memset(barRestsPlaced_, 0, sizeof barRestsPlaced_);
  std::memset(piecesPlaced_, 0, sizeof piecesPlaced_);
  stepHeads_ = 0;
  stepLeft_ = kNoStepLeft;

  bool clefChecked[kMaxStaveSlots] = {};
  bool signaturePlaced = false;
  for (int k = 0; k < n; ++k) {
    const int s = slotOf(list[k]), v = list[k].voice;
    if (g_Rescoring) {
      replayKeptRecords(s, v, &signaturePlaced);
      continue;
    }
    if (clefChecked[s] || leadingUnits_[s][v] > 0 || nextEvent(s, v) != Event::Piece) continue;
    bool insideTie = false;
    for (int w = 0; w < voices(s); ++w) insideTie |= s_->pieceIndex[s][w] > 0;
    clefChecked[s] = true;
    const PitchSpan heads = stepHeads(s, list, n);
    if (insideTie || voiceHeldAcross(s, s_->barUnits[s][v]))
      placeClef(s, calcHeldStepClef(s_->staveClef[s], s_->keySig[s], transposition(s), heads));
    else
      changeClef(s, s_->noteIndex[s][v], heads);
  }
  makeRoomForAccidentals(list, n);
  for (int k = 0; k < n; ++k) placeEvent(slotOf(list[k]), list[k].voice, list, n);
}

// After a pickup bar the real time signature follows the first barline, not
// printed, once every voice stands at a bar's start outside a tuplet. When the
// pickup bar ended the system before, the signature opens this one.
void SystemRun::placeDeferredTimeSignature() {
  if (g_Rescoring || !*layoutFlag_ || (opensWithPickup_ && barlinesPlaced_ == 0)) return;
  bool stillToPlace[kMaxStaveSlots] = {};
  for (int s = 0; s < slots(); ++s)
    for (int v = 0; v < voices(s); ++v) {
      if (!hasFurtherNotes(s, v)) continue;
      const TQNotationNoteDuration* e = nextEntry(s, v);
      if (s_->barUnits[s][v] != 0 || (e && (e->tupletState == kTQTupletInside || e->tupletState == kTQTupletEnd)))
        return;
      stillToPlace[s] = true;
    }
  for (int s = 0; s < slots(); ++s) {
    if (!stillToPlace[s]) continue;
    double x = slotX(s), e = slotRightEdge(s);
    check(addQuilloraTimeSig(objects_, s, &x, &e, s_->timeSigNum, s_->timeSigDen, style(),
                             {.notPrinted = true, .render = render_}));
  }
  *layoutFlag_ = false;
}

// The pitches of the heads the slot's voices place at this step: the chord
// of each voice whose next event there is a note piece, of the voices in
// the list, or of every voice of the slot at a bar's start (no list). When
// one of those notes goes on in tied pieces, the chords every voice of the
// slot strikes before it ends count too: a clef between the pieces of a tie
// would break the tie in the exports, so the clef chosen here holds them.
PitchSpan SystemRun::stepHeads(int slot, const VoiceToUpdate* list, int n) {
  constexpr int kAboveEveryPitch = 256;
  PitchSpan span{kAboveEveryPitch, -1};
  const unsigned track = static_cast<unsigned>(trackOf(slot));
  const auto take = [&](unsigned note) {
    int lowest = 0, highest = 0;
    if (!chordPitchSpan(track, note, &lowest, &highest)) return;
    span.lowest = std::min(span.lowest, lowest);
    span.highest = std::max(span.highest, highest);
  };
  bool tied = false;
  float tiedUntil = 0;
  const int count = list ? n : voices(slot);
  for (int k = 0; k < count; ++k) {
    if (list && slotOf(list[k]) != slot) continue;
    const int v = list ? list[k].voice : k;
    if (leadingUnits_[slot][v] > 0 || nextEvent(slot, v) != Event::Piece) continue;
    take(s_->noteIndex[slot][v]);
    const NotesFound* note = currentNote(slot, v);
    if (note && s_->pieceIndex[slot][v] + 1 < static_cast<uint32_t>(piecesOf(*note))) {
      tiedUntil = tied ? std::max(tiedUntil, note->endTime) : note->endTime;
      tied = true;
    }
  }
  if (!tied) return span;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  const auto stave = static_cast<unsigned char>(staveInTrack(slot));
  for (int v = 0; v < voices(slot); ++v)
    for (uint32_t i = s_->noteIndex[slot][v]; i < t.nNotes && t.notes[i].startTime < tiedUntil;
         i = nextNoteInVoice(i, track, stave, static_cast<unsigned char>(v)))
      take(i);
  return span;
}

// The clef the notes from `noteIndex` on want, one that gives each of the
// step's heads its own line; a change is placed at the slot's x and the
// slot's voices continue after it. True when it changed.
bool SystemRun::changeClef(int slot, unsigned noteIndex, PitchSpan heads) {
  ClefInfo& info = s_->staveClef[slot];
  return placeClef(slot, calcStepClef(info, s_->keySig[slot], trackOf(slot), staveInTrack(slot), transposition(slot),
                                      noteIndex, heads));
}

// True when a voice of the slot stands past `units` into the bar: a note or
// rest of it struck before this step still lasts. The exports write a clef
// for every voice of the stave at one time, so a clef here would cut it.
bool SystemRun::voiceHeldAcross(int slot, uint32_t units) {
  for (int v = 0; v < voices(slot); ++v)
    if (nextEvent(slot, v) != Event::Finished && s_->barUnits[slot][v] > units) return true;
  return false;
}

// Places `next` at the slot's x when it differs from the clef in force.
bool SystemRun::placeClef(int slot, Clef next) {
  ClefInfo& info = s_->staveClef[slot];
  if (compareClefPitch(info.current, next) == 0) return false;
  const Clef before = info.current;
  info.current = next;
  double x = slotX(slot), e = slotRightEdge(slot);
  check(addQuilloraClef(objects_, slot, &x, &e, next, false, render_));
  moveSlot(slot, x, e);
  carryAccidentalsOverClef(slot, before, next);
  return true;
}

// Rescoring: the key, time and clef records the old score had at the voice's
// next rest or piece are placed again.
void SystemRun::replayKeptRecords(int slot, int voice, bool* signaturePlaced) {
  const TQNotationNoteDuration* entry = nextEntry(slot, voice);
  bool changed = false;
  forEachKeptRecord(entry, [&](const unsigned char* r, int32_t length) {
    double x = slotX(slot), e = slotRightEdge(slot);
    switch (recordKind(r)) {
      case kBlockKeySig:
        // At the very start of the system the key is already shown.
        if (barlinesPlaced_ == 0 && s_->barUnits[slot][voice] == 0) return true;
        if (!keyRecordHidden(r)) {
          const int count = keyRecordCount(r);
          s_->keySig[slot] = keyRecordSharps(r) ? count : -count;
        }
        check(addQuilloraKeySig(objects_, slot, &x, &e, s_->keySig[slot], render_));
        resetAccidentals(slot);
        changed = true;
        break;
      case kBlockTimeSig:
        if (length < 2 || timeRecordHidden(r)) return true;  // a hidden placeholder changes nothing
        s_->timeSigNum = timeRecordNumerator(r);
        s_->timeSigDen = 1 << (7 - timeRecordDenominatorCode(r));
        check(addQuilloraTimeSig(
            objects_, slot, &x, &e, s_->timeSigNum, s_->timeSigDen, timeRecordSymbol(r),
            {.notPrinted = timeRecordNotPrinted(r), .wideGap = *signaturePlaced, .render = render_}));
        *signaturePlaced = true;
        changed = true;
        break;
      case kBlockClef:
        if (length < 2 || s_->barUnits[slot][voice] == 0) return true;  // bar starts: placed at the barline
        s_->staveClef[slot].current = Clef{clefRecordType(r) + 1, clefRecordOctaveMark(r)};
        check(addQuilloraClef(objects_, slot, &x, &e, s_->staveClef[slot].current, false, render_));
        resetAccidentals(slot);
        break;
      default: return true;
    }
    moveSlot(slot, x, e);
    return true;
  });
  if (changed && slotX(slot) <= lineEnd_) take(afterBarline_, true);
}

// Notes that start together in different voices and staves share one x, far
// enough right for the widest accidentals among them.
void SystemRun::makeRoomForAccidentals(const VoiceToUpdate* list, int n) {
  bool any = false;
  double x = 0;
  for (int k = 0; k < n; ++k) {
    const int s = slotOf(list[k]), v = list[k].voice;
    if (nextEvent(s, v) != Event::Piece || s_->tabStave[trackOf(s)]) continue;
    const double w = chordAccidentalWidth(trackOf(s), s_->noteIndex[s][v], s_->pieceIndex[s][v], accidentals_[s],
                                          s_->staveClef[s].current, s_->keySig[s], transposition(s));
    const double candidate = std::max(s_->voiceX[s][v], rightEdge_[s][v] + w);
    x = any ? std::max(x, candidate) : candidate;
    any = true;
  }
  if (!any) return;
  for (int k = 0; k < n; ++k) s_->voiceX[slotOf(list[k])][list[k].voice] = x;
}

void SystemRun::placeEvent(int slot, int voice, const VoiceToUpdate* list, int n) {
  const unsigned bar = barLength();
  const int t = trackOf(slot);
  switch (nextEvent(slot, voice)) {
    case Event::Leading: {
      TQNotationNoteDuration rest;
      noteStepLeft(slot, voice);
      const unsigned units = calcRestDurationFromBeatUnits(rest, s_->barUnits[slot][voice], leadingUnits_[slot][voice],
                                                           s_->timeSigNum, beatCode());
      check(addQuilloraRest(objects_, staveRecord(slot), slot, static_cast<unsigned char>(voice),
                            &s_->voiceX[slot][voice], &rightEdge_[slot][voice], previousHeads_, &stepHeads_,
                            &above_[slot], &below_[slot], &rest, 0, factor_, lineEnd_, {.render = render_}));
      s_->barUnits[slot][voice] += units;
      leadingUnits_[slot][voice] -= std::min(units, leadingUnits_[slot][voice]);
      break;
    }
    case Event::TimedRest: {
      const NotesFound& note = *currentNote(slot, voice);
      const uint32_t r = s_->restIndex[slot][voice];
      const TQNotationNoteDuration& rest = note.notation.rests[r];
      if (rest.stemDirection != 1) {  // 1: a rest that is not drawn; its time still counts
        noteStepLeft(slot, voice);
        const bool last = static_cast<int>(r) + 1 == restsOf(note) && piecesOf(note) == 0 &&
                          nextNoteInVoice(s_->noteIndex[slot][voice], t, static_cast<unsigned char>(staveInTrack(slot)),
                                          static_cast<unsigned char>(voice)) >= tunewrightTracks.track[t].nNotes;
        check(addQuilloraRest(objects_, staveRecord(slot), slot, static_cast<unsigned char>(voice),
                              &s_->voiceX[slot][voice], &rightEdge_[slot][voice], previousHeads_, &stepHeads_,
                              &above_[slot], &below_[slot], &rest, 0, factor_, lineEnd_,
                              {.lastInVoice = last, .render = render_}));
      }
      countDownSlurs(slot, voice, plainUnits(&rest));
      advanceUnits(slot, voice, rest);
      ++restsPlaced_[slot][voice];
      break;
    }
    case Event::BarRest: {
      countDownSlurs(slot, voice, bar);
      s_->barUnits[slot][voice] += bar;
      if (nBarRests_ < kMaxVoicesToUpdate) barRests_[nBarRests_++] = BarRest{slot, voice, nextEntry(slot, voice)};
      ++barRestsPlaced_[slot][voice];
      break;
    }
    case Event::Piece: placeNote(slot, voice, list, n); break;
    case Event::Finished:
      s_->barUnits[slot][voice] += bar;
      if (nBarRests_ < kMaxVoicesToUpdate) barRests_[nBarRests_++] = BarRest{slot, voice, nullptr};
      break;
  }
}

void SystemRun::placeNote(int slot, int voice, const VoiceToUpdate* list, int n) {
  const int t = trackOf(slot);
  const unsigned noteIndex = s_->noteIndex[slot][voice], pieceIndex = s_->pieceIndex[slot][voice];
  const NotesFound& note = *currentNote(slot, voice);
  const TQNotationNoteDuration& piece = note.notation.notes[pieceIndex];
  const Clef clef = s_->staveClef[slot].current;
  const bool tablature = s_->tabStave[t] != 0;
  // Heads of other voices on the stave a second above, or a unison of whole
  // notes with a lower voice, push this voice's head aside.
  if (!tablature) {
    const int line = firstHeadLine(t, noteIndex, pieceIndex, clef, s_->keySig[slot], transposition(slot));
    for (int k = 0; k < n; ++k) {
      const int os = slotOf(list[k]), ov = list[k].voice;
      if (os != slot || ov == voice || nextEvent(os, ov) != Event::Piece) continue;
      const unsigned otherNote = s_->noteIndex[os][ov], otherPiece = s_->pieceIndex[os][ov];
      const int other = firstHeadLine(t, otherNote, otherPiece, clef, s_->keySig[slot], transposition(slot));
      const int otherValue = tunewrightTracks.track[t].notes[otherNote].notation.notes[otherPiece].valueCode;
      if (other == line + 1) {
        s_->voiceX[slot][voice] += N_NOTEWIDTHFORPITCHCLASH;
        break;
      }
      if (other == line && (piece.valueCode == 7 || otherValue == 7) && ov < voice) {
        s_->voiceX[slot][voice] += N_NOTEWIDTHFORSEMIBREVEPITCHCLASH;
        break;
      }
    }
  }
  const PlacementStave where{staveRecord(slot),   slot,     accidentals_[slot], clef, s_->keySig[slot],
                             transposition(slot), tablature};
  const VoicePlace place{
      &s_->voiceX[slot][voice], &rightEdge_[slot][voice], previousHeads_, &stepHeads_, &above_[slot], &below_[slot]};
  const VoiceOpenMarks marks{s_->slurOpen[slot][voice],      s_->slurUnits[slot][voice],
                             s_->slurFirstNote[slot][voice], s_->slurAttachment[slot][voice],
                             &s_->tieOpen[slot][voice],      &s_->tieFirstNote[slot][voice]};
  noteStepLeft(slot, voice);
  check(addQuilloraNote(objects_, where, PlacedPiece{t, noteIndex, pieceIndex}, place, marks, factor_, lineEnd_,
                        render_ ? PlacementPass::Render : PlacementPass::Measure));
  countDownSlurs(slot, voice, plainUnits(&piece));
  if (!(g_Rescoring && isGraceNote(t, noteIndex, pieceIndex))) advanceUnits(slot, voice, piece);
  highestVoice_[slot] = std::max<uint8_t>(highestVoice_[slot], static_cast<uint8_t>(voice));
  ++piecesPlaced_[slot][voice];
}

void SystemRun::advanceCursors() {
  for (int s = 0; s < slots(); ++s)
    for (int v = 0; v < voices(s); ++v) {
      const NotesFound* n = currentNote(s, v);
      if (!n) continue;
      if (barRestsPlaced_[s][v]) {
        const uint32_t r = s_->restIndex[s][v];
        const int32_t bars = r < static_cast<uint32_t>(restsOf(*n)) ? n->notation.rests[r].beamOrBars : 1;
        if (++s_->repeatIndex[s][v] >= static_cast<uint32_t>(std::max(1, bars))) {
          s_->repeatIndex[s][v] = 0;
          ++s_->restIndex[s][v];
        }
      }
      s_->restIndex[s][v] += restsPlaced_[s][v];
      s_->pieceIndex[s][v] += piecesPlaced_[s][v];
      settle(s, v);
    }
}

}  // namespace system_run
