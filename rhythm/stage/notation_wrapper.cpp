// The track view of the rhythm stage (TQNotationWrapper): points the rhythm
// code at the current track of the song, answers the bar and barline queries
// of the barline stages, keeps the barline search's budget and finds the bars
// from which re-solving is safe. SyncToTQ also installs the song track as the
// transcription's IRhythmTrack (rhythm/solver/seams.h), so the bar store reads
// and writes the same notes.
#include <algorithm>
#include <cmath>

#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/solver/seams.h"
#include "rhythm/stage/prediction.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

namespace {

// The current song track as the transcription sees it.
class SongRhythmTrack : public IRhythmTrack {
 public:
  unsigned NumNotes() const override { return TQCurrentTrack().notes ? TQCurrentTrack().nNotes : 0; }
  // Gives pointers into the song's own note, so whatever the solver writes through them changes
  // the track itself. When it returns false, `out` is left untouched.
  bool Note(unsigned i, RhythmTrackNote& out) override {
    TunewrightTrack& t = TQCurrentTrack();
    if (!t.notes || i >= t.nNotes) return false;
    NotesFound& n = t.notes[i];
    out.start = &n.startTime;
    out.end = &n.endTime;
    out.staveNumber = n.stave;
    out.voiceNumber = n.voice;
    out.chordBase = n.chordBaseNote;
    out.notation = &n.notation;
    return true;
  }
  bool NotePresent(unsigned i) const override {
    const TunewrightTrack& t = TQCurrentTrack();
    return t.notes && i < t.nNotes && TQNotePresent(&t.notes[i], -1, -1.0f);
  }
  unsigned NumBarlines() const override { return std::min<unsigned>(TQCurrentTrack().nBarlines, kTQMaxBarlines); }
  // Does no range check: `i` must be below NumBarlines().
  float Barline(unsigned i) const override { return TQCurrentTrack().barlineTime[i]; }
  float ScoreStart() const override { return TQCurrentTrack().scoreStart; }
  unsigned NumStaves() const override { return std::max<unsigned>(1, TQCurrentTrack().nStaves); }
  // Answered from the wrapper's view, which is only as fresh as its last SyncToTQ, while the other
  // queries here look up the current track on each call.
  void CalculateLastBarForUpdation(unsigned& bar) override {
    TQNotationWrapper::Instance()->CalculateLastBarForUpdation(bar);
  }
  int RecalculateFixedBar(unsigned bar) override { return TQRhythm_RecalculateFixedBar(static_cast<int>(bar)); }
};

constexpr float kSameTimeTolerance = 0.0001f;  // seconds within which two note times are the same

SongRhythmTrack g_songTrack;
TQNotationWrapper* g_wrapper = nullptr;

// Takes the clock as counting hundredths of a second: 250 ticks give 2.5.
float nowSeconds() { return static_cast<float>(Time_Monotonic() / 100.0); }

}  // namespace

void TQRhythm_InstallTrack() { RhythmTrack_Install(&g_songTrack); }

TQNotationWrapper::TQNotationWrapper() { track_ = &TQCurrentTrack(); }

TQNotationWrapper* TQNotationWrapper::Instance() {
  if (!g_wrapper) g_wrapper = new TQNotationWrapper();
  return g_wrapper;
}

void TQNotationWrapper::Destroy() {
  delete g_wrapper;
  g_wrapper = nullptr;
}

// Call this again whenever the current track or its number of notes changes: the track pointer,
// note count and stave count are kept from here, while barlines are read through the pointer each
// time.
void TQNotationWrapper::SyncToTQ() {
  track_ = &TQCurrentTrack();
  nNotes_ = track_->notes ? track_->nNotes : 0;
  staves_ = std::max<unsigned>(1, track_->nStaves);
  TQRhythm_InstallTrack();
  BarlinePredictionParameters::Instance()->SetTimeSignature(
      Talvest::CTimeSig(track_->timeSigNumerator, track_->timeSigDenominator));
}

void TQNotationWrapper::SyncTQ() { TQCurrentTrack().nBarlines = NumBarlines(); }

void TQNotationWrapper::SyncTQBarlines() {
  TunewrightTrack& cur = TQCurrentTrack();
  if (&cur == track_) return;  // the view already writes into the track
  const unsigned n = NumBarlines();
  std::copy(track_->barlineTime, track_->barlineTime + n, cur.barlineTime);
  cur.nBarlines = n;
}

float TQNotationWrapper::GetScoreStart() const { return track_->scoreStart; }

// An index past the end gives the last note. There must be at least one note, since with none
// `nNotes_ - 1` wraps round and stops limiting the index; the callers here test for that first.
NotesFound& TQNotationWrapper::Note(unsigned i) { return track_->notes[std::min(i, nNotes_ - 1)]; }

float TQNotationWrapper::GetLastNoteTimeEnd() { return nNotes_ ? Note(nNotes_ - 1).endTime : 0.0f; }

unsigned TQNotationWrapper::NumBarlines() const { return std::min<unsigned>(track_->nBarlines, kTQMaxBarlines); }

float TQNotationWrapper::Barline(unsigned i) const { return track_->barlineTime[i]; }

unsigned TQNotationWrapper::GetLastBarline() const { return NumBarlines() ? NumBarlines() - 1 : 0; }

// Barline i ends bar i, so bar 3 starts at barline 2 and bar 0 at the score start. A bar past the
// end starts at the last barline.
float TQNotationWrapper::GetBarStartTime(unsigned bar) const {
  if (bar == 0 || NumBarlines() == 0) return GetScoreStart();
  return Barline(std::min(bar, NumBarlines()) - 1);
}

float TQNotationWrapper::GetBarEndTime(unsigned bar) const {
  if (NumBarlines() == 0) return 0.0f;
  return Barline(std::min(bar, NumBarlines() - 1));
}

// A time on a barline belongs to the bar it ends, and a time after the last barline to the last
// bar: with barlines at 2, 4 and 6, time 4 gives 1, and both 4.5 and 7 give 2.
unsigned TQNotationWrapper::FindEndOfBarBarline(float time) const {
  const unsigned n = NumBarlines();
  if (n == 0) return 0;
  for (unsigned i = 0; i < n; ++i)
    if (TQFloat(time) <= Barline(i)) return i;
  return n - 1;
}

unsigned TQNotationWrapper::FindEndOfBarBarlineOfNote(unsigned noteIndex) {
  if (nNotes_ == 0) return 0;
  return FindEndOfBarBarline(Note(noteIndex).startTime);
}

unsigned TQNotationWrapper::FindPrecedingBarline(float time) const {
  unsigned b = FindEndOfBarBarline(time);
  DecrementBarline(b);
  return b;
}

unsigned TQNotationWrapper::FindPrecedingBarlineOfNote(unsigned noteIndex) {
  unsigned b = FindEndOfBarBarlineOfNote(noteIndex);
  DecrementBarline(b);
  return b;
}

bool TQNotationWrapper::ScoreStartSet() {
  return nNotes_ > 0 && std::fabs(Note(0).startTime - GetScoreStart()) <= kSameTimeTolerance;
}

// Reports the earliest barline strictly inside the span; one that lies on either end does not cut
// it. `barline` is unchanged when the result is false.
bool TQNotationWrapper::IntersectedByBarline(std::pair<TQFloat, TQFloat> span, float& barline) const {
  for (unsigned i = 0; i < NumBarlines(); ++i) {
    if (span.first < Barline(i) && span.second > Barline(i)) {
      barline = Barline(i);
      return true;
    }
  }
  return false;
}

// Keeps barlines 0 to `b`: with five barlines and `b` 1, entries 2 to 4 are zeroed and the count
// becomes 2. The first barline therefore stays.
void TQNotationWrapper::ClearBarlines(unsigned b) {
  const unsigned n = NumBarlines();
  if (n == 0 || b + 1 >= n) return;
  for (unsigned i = b + 1; i < n; ++i) track_->barlineTime[i] = 0.0f;
  track_->nBarlines = b + 1;
}

// Overwrites slot `i` and ends the list there instead of shifting later barlines: writing slot 2
// of five leaves three. `i` should not exceed the current count, or the skipped slots would count
// as barlines without having been set. The stored time is aligned to a sample block, so it may
// differ from `time`.
int TQNotationWrapper::InsertBarline(unsigned i, float time) {
  if (i >= kTQMaxBarlines) return 0;  // the barline array is full
  track_->barlineTime[i] = static_cast<float>(alignTimeToSampleBlock(time));
  track_->nBarlines = i + 1;
  return 1;
}

void TQNotationWrapper::ValidateTime(float& time) const {
  if (time < GetScoreStart()) time = GetScoreStart();
}

// Starts the clock for OutOfTime and clears the end mark, so NextBarToFind gives bars again.
void TQNotationWrapper::LimitTimeToFindBars(float seconds, unsigned barLimit, unsigned onlyWhilePerformed) {
  timeLimit_ = seconds;
  barLimit_ = static_cast<int>(barLimit);
  onlyWhilePerformed_ = onlyWhilePerformed;
  searchStart_ = nowSeconds();
  reachedEnd_ = 0;
}

bool TQNotationWrapper::OutOfTime() const {
  // A full barline array always ends the search.
  if (NumBarlines() >= kTQMaxBarlines) return true;
  if (!(timeLimit_ > 0 || barLimit_ > 0)) return false;
  // The bar limit is a minimum: until that many barlines exist, the clock cannot stop the search.
  // With a time limit of 0 the search may then stop as soon as the minimum is met.
  if (barLimit_ > 0 && static_cast<int>(NumBarlines()) < barLimit_) return false;
  if (onlyWhilePerformed_ && g_TQPerformedTempoCode == 0) return false;
  return nowSeconds() - searchStart_ >= timeLimit_;
}

bool TQNotationWrapper::ReachedEnd() {
  const unsigned n = NumBarlines();
  if (n == 0) return false;
  if (nNotes_ == 0) return true;
  const float last = Barline(n - 1);
  bool covered = true;
  // The last note to start need not be the last to end, so the final 32 are checked: of 100 notes,
  // 68 to 99.
  for (unsigned i = nNotes_ > 32 ? nNotes_ - 32 : 0; i < nNotes_; ++i)
    if (TQFloat(Note(i).endTime) > last) covered = false;
  if (covered) {
    reachedEnd_ = 1;
    return true;
  }
  // Running out of time also ends the search but leaves `reachedEnd_` unset, so NextBarToFind does
  // not take the music as covered.
  return OutOfTime();
}

// Gives the index of the last barline placed, or -1 both when the notes are covered and when there
// are no barlines yet.
int TQNotationWrapper::NextBarToFind() const {
  if (reachedEnd_) return -1;
  return static_cast<int>(NumBarlines()) - 1;
}

bool TQNotationWrapper::DraggingLastNoteEnd(TQFloat from, TQFloat to) {
  if (nNotes_ == 0) return false;
  const NotesFound& last = Note(nNotes_ - 1);
  return std::fabs(from.val() - last.startTime) <= kSameTimeTolerance ||
         std::fabs(to.val() - last.endTime) <= kSameTimeTolerance;
}

// The count is the highest voice number plus one, so a stave with notes only in voice 1 counts two
// voices. Notes beyond the first two staves or voices are ignored.
void TQNotationWrapper::countVoices(unsigned char* voicesPerStave) {
  voicesPerStave[0] = voicesPerStave[1] = 0;
  for (unsigned i = 0; i < nNotes_; ++i) {
    const NotesFound& n = track_->notes[i];
    if (n.voice <= 1 && n.stave <= 1)
      voicesPerStave[n.stave] = std::max<unsigned char>(voicesPerStave[n.stave], n.voice + 1);
  }
}

// Walks back to the nearest bar from which re-solving can start, stopping at bar 0 whatever it
// holds.
void TQNotationWrapper::CalculateFirstBarForUpdation(unsigned& bar) {
  unsigned char voices[2];
  countVoices(voices);
  while (bar != 0 && !IsValidForUpdating(bar, 1, voices)) --bar;
}

// Walks forward to a bar where re-solving can end, at the latest the last one. A bar at or past
// the barline count is left as it is.
void TQNotationWrapper::CalculateLastBarForUpdation(unsigned& bar) {
  unsigned char voices[2];
  countVoices(voices);
  if (bar >= NumBarlines()) return;
  while (!IsValidForUpdating(bar, 0, voices) && bar + 1 < NumBarlines()) IncrementBarline(bar);
}

// Going back, the bar and the one before it must both hold a note in each counted voice; going
// forward, each counted voice must have content and must not end in something other than a note.
bool TQNotationWrapper::IsValidForUpdating(unsigned bar, unsigned backward, const unsigned char* voices) {
  IRhythmStorage* store = IRhythmStorage::Instance();
  if (backward && bar >= store->NumBarsStored()) return false;
  if (backward && bar == 0) return true;
  // The last bar has nothing after it to join, so its content is not examined.
  if (!backward && bar == GetLastBarline()) return true;
  if (bar >= NumBarlines()) return false;
  auto passes = [&](unsigned b, bool back) {
    IBar* stored = store->Bar(b);
    for (unsigned s = 0; s < 2; ++s) {
      for (unsigned v = 0; v < voices[s]; ++v) {
        if (!stored || stored->IsEmpty(s, v)) return false;
        if (back) {
          if (stored->HasOnlyRest(s, v) || !stored->HasNote(s, v)) return false;
        } else {
          INotation* last = stored->GetLastNotation(s, v);
          if (last && !last->IsNote()) return false;
        }
      }
    }
    return true;
  };
  if (!passes(bar, backward != 0)) return false;
  if (backward && bar > 0 && !passes(bar - 1, true)) return false;
  return true;
}
