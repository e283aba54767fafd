// The bar-level decisions of the system layout after each step (see
// system_run.h): whether the score or the bar is complete, whole-bar and
// multi-bar rests, the barline with its clef changes and fit test, and the
// end of the line, which puts the system back to its last barline that
// fits.
#include <algorithm>
#include <cstring>

#include "score/doc/record_fields.h"
#include "score/doc/score_records.h"
#include "score/generate/layout_units.h"
#include "score/generate/score_symbols.h"
#include "score/generate/score_timing.h"
#include "score/generate/system_layout.h"
#include "score/generate/system_run.h"

namespace system_run {

namespace {

constexpr double N_BARRESTWIDTH = 10.0;    // mm, a bar of one whole-bar rest
constexpr double N_MULTIRESTWIDTH = 20.0;  // mm, a rest of several bars
constexpr double kLineEndBarline = 1.0;    // mm before the line end where its barline goes
constexpr double kBarRestCentring = 3.0;   // mm taken off the bar's end before centring its rest
constexpr double kBarlineFitSlack = 1.0;
constexpr double kNoHeadsBefore = -1e9;  // a centred rest keeps no distance from earlier heads
constexpr int32_t kFinalBarline = '7';
constexpr int32_t kRepeatStart = '2';
constexpr int32_t kRepeatEnd = '3';
constexpr int32_t kRepeatEndAndStart = '4';

// A whole-bar rest that may join a multi-bar rest: it keeps no record other
// than a rest without a mark.
bool plainBarRest(const TQNotationNoteDuration* entry) {
  bool plain = true;
  forEachKeptRecord(entry, [&](const unsigned char* r, int32_t length) {
    if (recordKind(r) != kBlockRest || length < 2 || RestRecord(r).mark()) plain = false;
    return plain;
  });
  return plain;
}

}  // namespace

bool SystemRun::afterStep() {
  previousHeads_ = stepHeads_;
  // The score's same-time marks are later drawn from the objects' places: a
  // head or rest of another voice within two thirds of a group's width
  // after the group counts as sounding with it. On a stave of two voices
  // the next step keeps clear of that reach, or its event would be marked
  // as sounding with the step before and the exports would place it there.
  bool twoVoices = false;
  for (int s = 0; s < slots(); ++s) twoVoices |= voices(s) > 1;
  if (twoVoices && stepLeft_ < stepHeads_) {
    const double reach = 2.0 * (stepHeads_ - stepLeft_) / 3.0 + kSameTimeClearance;
    previousHeads_ += std::max(0.0, reach - N_HEADGAP);
  }
  VoiceToUpdate list[kMaxVoicesToUpdate];
  double x = 0;
  const int n = listVoices(list, &x, nullptr);
  for (int k = 0; k < n; ++k) s_->voiceX[slotOf(list[k])][list[k].voice] = x;
  if (checkForEndOfLine(x)) return true;
  advanceCursors();

  bool finished = scoreFinished();
  const bool complete = barComplete();
  if (!finished && !complete) return checkForEndOfLine(largestX());
  int total = 0;
  for (int s = 0; s < slots(); ++s) total += voices(s);
  unsigned bars = 1;
  if (complete && nBarRests_ == total) bars = joinMultiBarRest(&finished);
  drawWholeBarRests(bars);
  if (checkForEndOfLine(largestX())) return true;
  if (finished) {
    for (int s = 0; s < slots(); ++s) {
      if (!voices(s)) continue;
      double bx = lineEnd_ - kLineEndBarline, e = 0;
      check(addQuilloraBarline(objects_, s, &bx, &e, kFinalBarline, render_));
      for (int v = 0; v < kSlotVoices; ++v) rightEdge_[s][v] = e;
    }
    ++s_->currentBar;
    finished_ = true;
    return true;
  }
  return barline();
}

bool SystemRun::scoreFinished() {
  for (int s = 0; s < slots(); ++s)
    for (int v = 0; v < voices(s); ++v)
      if (hasFurtherNotes(s, v)) return false;
  return true;
}

bool SystemRun::barComplete() const {
  const unsigned bar = barLength();
  for (int s = 0; s < slots(); ++s)
    for (int v = 0; v < voices(s); ++v)
      if (s_->barUnits[s][v] < bar) return false;
  return true;
}

// Every voice rests this bar: the following bars join it while every voice
// rests in them too and the barlines between are plain. The number of bars;
// the bar's width is set for every voice.
unsigned SystemRun::joinMultiBarRest(bool* finished) {
  unsigned bars = 1;
  while (s_->currentBar >= 0 && s_->currentBar + 1 < kBarlineTypes &&
         s_->barlineType[s_->currentBar] == kNormalBarline) {
    bool allFinished = true, allRest = true;
    for (int s = 0; s < slots(); ++s)
      for (int v = 0; v < voices(s); ++v) {
        const Event e = nextEvent(s, v);
        if (e == Event::Finished) continue;
        allFinished = false;
        if (e != Event::BarRest || !plainBarRest(nextEntry(s, v))) allRest = false;
      }
    if (allFinished) {
      *finished = true;
      break;
    }
    if (!allRest) break;
    ++s_->currentBar;
    ++bars;
    for (int s = 0; s < slots(); ++s)
      for (int v = 0; v < voices(s); ++v) {
        if (nextEvent(s, v) != Event::BarRest) continue;
        const TQNotationNoteDuration* rest = nextEntry(s, v);
        if (++s_->repeatIndex[s][v] >= static_cast<uint32_t>(std::max(1, rest->beamOrBars))) {
          s_->repeatIndex[s][v] = 0;
          ++s_->restIndex[s][v];
        }
      }
  }
  // The width: the spacing of the first voice's rest entry, in slot order.
  double w = 0;
  bool found = false;
  for (int s = 0; s < slots() && !found; ++s)
    for (int v = 0; v < voices(s) && !found; ++v)
      for (int k = 0; k < nBarRests_ && !found; ++k)
        if (barRests_[k].slot == s && barRests_[k].voice == v && barRests_[k].entry) {
          w = calcNoteSpacing(barRests_[k].entry, factor_);
          found = true;
        }
  double edge = left_;
  for (int s = 0; s < slots(); ++s) edge = std::max(edge, slotRightEdge(s));
  const double x = w + edge + (bars == 1 ? N_BARRESTWIDTH : N_MULTIRESTWIDTH) + w;
  for (int s = 0; s < slots(); ++s)
    for (int v = 0; v < kSlotVoices; ++v) s_->voiceX[s][v] = x;
  return bars;
}

// Whole-bar rests centred in their bar. Where a whole stave rests only
// voice 0's rest is drawn; a lower voice's rest is drawn when the voices
// above it had notes in the bar.
void SystemRun::drawWholeBarRests(unsigned bars) {
  for (int k = 0; k < nBarRests_; ++k) {
    const BarRest& r = barRests_[k];
    if (r.voice > highestVoice_[r.slot]) continue;
    const double start = afterBarline_.state->voiceX[r.slot][r.voice];
    double x = (start + s_->voiceX[r.slot][r.voice] - kBarRestCentring) / 2 - N_NOTEWIDTH / 2;
    double edge = x, heads = 0;
    check(addQuilloraRest(objects_, staveRecord(r.slot), r.slot, static_cast<unsigned char>(r.voice), &x, &edge,
                          kNoHeadsBefore, &heads, &above_[r.slot], &below_[r.slot], r.entry, bars, factor_, lineEnd_,
                          {.render = render_}));
  }
  nBarRests_ = 0;
  std::memset(highestVoice_, 0, sizeof highestVoice_);
}

// The barline at the end of a complete bar; true when the line ends first.
bool SystemRun::barline() {
  // The clef of the next bar, placed before the barline.
  double room = 0;
  if (g_Rescoring) {
    room = keptRoomAfterBarline();
  } else {
    for (int s = 0; s < slots(); ++s) {
      bool insideTie = false;
      for (int v = 0; v < voices(s); ++v) insideTie |= s_->pieceIndex[s][v] > 0;
      if (insideTie) continue;
      for (int v = 0; v < voices(s); ++v) {
        const Event e = nextEvent(s, v);
        if (e != Event::TimedRest && e != Event::Piece) continue;
        changeClef(s, s_->noteIndex[s][v], stepHeads(s, nullptr, 0));
        break;
      }
    }
  }
  VoiceToUpdate list[kMaxVoicesToUpdate];
  double x = 0;
  const int n = listVoices(list, &x, nullptr);
  for (int k = 0; k < n; ++k) s_->voiceX[slotOf(list[k])][list[k].voice] = x;
  if (checkForEndOfLine(x)) return true;

  const int32_t bar = std::clamp<int32_t>(s_->currentBar, 0, kBarlineTypes - 1);
  const int32_t type = s_->barlineType[bar];
  const int32_t symbolsBefore = counts().symbols;
  for (int s = 0; s < slots(); ++s) {
    if (!voices(s)) continue;
    double bx = s_->voiceX[s][0], e = rightEdge_[s][0];
    check(addQuilloraBarline(objects_, s, &bx, &e, type, render_));
    moveSlot(s, bx, e);
  }
  std::memset(s_->barUnits, 0, sizeof s_->barUnits);
  std::memset(s_->tupletUnits, 0, sizeof s_->tupletUnits);
  ++s_->currentBar;
  ++barlinesPlaced_;

  const double after = s_->voiceX[0][0];
  if (after - (barlineWidth(type) + kBarlineFitSlack) <= lineEnd_ && (room <= 0 || after + room <= lineEnd_)) {
    take(afterBarline_, false);
    afterBarline_.symbolsBeforeBarline = symbolsBefore;
    std::memset(highestVoice_, 0, sizeof highestVoice_);
  }
  // Accidentals end at the barline. A note tied over it shows no sign on
  // its next piece and keeps its alteration through the tie, for itself
  // only: the bar's other notes on its line take the key's.
  for (int s = 0; s < slots(); ++s) resetAccidentals(s);
  return false;
}

// Rescoring: a kept clef at the next events is placed before the barline;
// kept key and time signatures are placed in the next step, and the room
// they need after the barline (the most any voice needs) is returned.
double SystemRun::keptRoomAfterBarline() {
  double room = 0;
  for (int s = 0; s < slots(); ++s)
    for (int v = 0; v < voices(s); ++v) {
      double sum = 0;
      forEachKeptRecord(nextEntry(s, v), [&](const unsigned char* r, int32_t length) {
        const int kind = recordKind(r);
        if (kind == kBlockClef && length >= 2) {
          s_->staveClef[s].current = Clef{clefRecordType(r) + 1, clefRecordOctaveMark(r)};
          double x = slotX(s), e = slotRightEdge(s);
          check(addQuilloraClef(objects_, s, &x, &e, s_->staveClef[s].current, false, render_));
          moveSlot(s, x, e);
        } else if (kind == kBlockKeySig && !keyRecordHidden(r)) {
          const int count = keyRecordCount(r);
          sum += keySigWidth(keyRecordSharps(r) ? count : -count);
        } else if (kind == kBlockTimeSig && length >= 2 && !timeRecordHidden(r)) {
          sum += timeSigWidth(timeRecordNumerator(r), 1 << (7 - timeRecordDenominatorCode(r)), timeRecordNotPrinted(r));
        }
        return true;
      });
      room = std::max(room, sum);
    }
  return room;
}

// The end of the line: nothing while nextX is short of it. Otherwise the
// system goes back to its last barline that fits, which moves to the line's
// end, or, when the bar is longer than the line, to before the step that
// overflowed. True when the system ends.
bool SystemRun::checkForEndOfLine(double nextX) {
  if (nextX < lineEnd_) return false;
  if (afterBarline_.barlines == 0 && !afterBarline_.atChange) {
    restore(beforeStep_);
    return true;
  }
  restore(afterBarline_);
  std::memset(highestVoice_, 0, sizeof highestVoice_);
  if (afterBarline_.atChange) return true;
  int32_t type = s_->barlineType[std::clamp<int32_t>(s_->currentBar - 1, 0, kBarlineTypes - 1)];
  // A repeat that starts here opens the next system instead.
  if (type == kRepeatStart) type = kNormalBarline;
  if (type == kRepeatEndAndStart) type = kRepeatEnd;
  ListCounts cut = counts();
  cut.symbols = std::min(cut.symbols, afterBarline_.symbolsBeforeBarline);
  cutLists(cut);
  for (int s = 0; s < slots(); ++s) {
    if (!voices(s)) continue;
    double x = lineEnd_ - kLineEndBarline, e = 0;
    check(addQuilloraBarline(objects_, s, &x, &e, type, render_));
    for (int v = 0; v < kSlotVoices; ++v) rightEdge_[s][v] = e;
  }
  return true;
}

// ---- Snapshots ----

ListCounts SystemRun::counts() const {
  ListCounts c;
  if (!objects_) return c;
  auto read = [](const int32_t* n) { return n ? *n : 0; };
  c.symbols = read(objects_->nSymbols);
  c.notes = read(objects_->nNotes);
  c.slurties = read(objects_->nSlurties);
  c.hairpins = read(objects_->nHairpins);
  c.texts16 = read(objects_->nTexts16);
  c.texts256 = read(objects_->nTexts256);
  c.frames = read(objects_->nGuitarFrames);
  return c;
}

// Cuts the lists back (never lengthens them): objects made after a
// snapshot leave the system with the bar they belonged to.
void SystemRun::cutLists(const ListCounts& to) {
  if (!objects_) return;
  auto cut = [](int32_t* n, int32_t to) {
    if (n && *n > to) *n = to;
  };
  cut(objects_->nSymbols, to.symbols);
  cut(objects_->nNotes, to.notes);
  cut(objects_->nSlurties, to.slurties);
  cut(objects_->nHairpins, to.hairpins);
  cut(objects_->nTexts16, to.texts16);
  cut(objects_->nTexts256, to.texts256);
  cut(objects_->nGuitarFrames, to.frames);
}

void SystemRun::take(Snapshot& snap, bool atChange) {
  copyLayoutVariables(snap.state.get(), s_);
  snap.counts = counts();
  std::memcpy(snap.above, above_, sizeof above_);
  std::memcpy(snap.below, below_, sizeof below_);
  snap.layoutFlag = *layoutFlag_;
  snap.atChange = atChange;
  snap.barlines = barlinesPlaced_;
  snap.symbolsBeforeBarline = snap.counts.symbols;
}

void SystemRun::restore(const Snapshot& snap) {
  copyLayoutVariables(s_, snap.state.get());
  std::memcpy(above_, snap.above, sizeof above_);
  std::memcpy(below_, snap.below, sizeof below_);
  *layoutFlag_ = snap.layoutFlag;
  cutLists(snap.counts);
}

}  // namespace system_run
