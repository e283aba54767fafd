// Chord fingerings moved to another pitch; see guitar_grid.h.
#include "FileExporting/guitar_grid.h"

#include <algorithm>
#include <memory>

#include "FileExporting/beat_counter.h"
#include "FileExporting/note_definitions.h"
#include "score/doc/ql_doc_interface.h"

// Moves a chord, held as a fret and a played flag per string, to another pitch while keeping it
// within reach of the hand. Played frets are shifted together, notes outside the neck are removed,
// and neighbouring strings are tried when the result is unplayable, too high or harder than
// before. Then a fretboard offset is chosen, frets beyond its span are silenced, and their
// pitches, kept in a list of dropped notes, are offered to silent strings inside the chord.
// Fingerings are compared by an index where lower is better. An absolute pitch is the string's
// entry in this table plus its fret.
const int pnStringPitch[6] = {0, 5, 10, 15, 19, 24};

namespace {
const CNiffWriterError kCheck(0, 0);
constexpr int kMaxOffset = 15;
constexpr int kNeckLength = 24;  // semitones above the top string's open pitch
}  // namespace

CGuitarGrid::CGuitarGrid(int strings)
    : m_strings(strings), m_frets(static_cast<std::size_t>(strings), 0), m_played(static_cast<std::size_t>(strings), false) {
  NIFF_ASSERT(strings > 0 && strings <= 6, kCheck, nullptr);
}

CGuitarGrid& CGuitarGrid::operator=(const CGuitarGrid& other) {
  // m_strings is not assigned, so both sides must already agree on it; otherwise the vectors would
  // no longer match the count that the loops run to.
  NIFF_ASSERT(other.m_strings == m_strings, kCheck, nullptr);
  m_frets = other.m_frets;
  m_played = other.m_played;
  m_valid = other.m_valid;
  m_dropped = other.m_dropped;
  return *this;
}

int CGuitarGrid::GetOpenPitch(int s) const {
  NIFF_ASSERT(s >= 0 && s < 6, kCheck, nullptr);
  return pnStringPitch[s];
}

void CGuitarGrid::SetFret(int s, int fret, bool played) {
  m_frets[static_cast<std::size_t>(s)] = fret;
  m_played[static_cast<std::size_t>(s)] = played;
}

void CGuitarGrid::SetAbsPitch(int s, int pitch) { SetFret(s, pitch - GetOpenPitch(s), true); }

bool CGuitarGrid::GetRanges(int* lowest, int* highest) const {
  *lowest = *highest = -1;
  for (int s = 0; s < m_strings; ++s) {
    if (!IsPlayed(s)) continue;
    if (*lowest < 0) *lowest = s;
    *highest = s;
  }
  return *lowest >= 0;
}

int CGuitarGrid::GetPlayedCount() const {
  int n = 0;
  for (int s = 0; s < m_strings; ++s) n += IsPlayed(s);
  return n;
}

int CGuitarGrid::GetFretCount() const {
  int n = 0;
  for (int s = 0; s < m_strings; ++s) n += IsFretted(s);
  return n;
}

int CGuitarGrid::GetGapCount() const {
  int lowest = 0, highest = 0, n = 0;
  if (!GetRanges(&lowest, &highest)) return 0;
  for (int s = lowest; s <= highest; ++s) n += !IsPlayed(s);
  return n;
}

// Open strings do not enter the mean. Without a fretted string the result is 0, which avoids a
// division by zero.
double CGuitarGrid::GetMeanFret() const {
  const int n = GetFretCount();
  if (n == 0) return 0;
  double sum = 0;
  for (int s = 0; s < m_strings; ++s)
    if (IsFretted(s)) sum += GetFret(s);
  return sum / n;
}

double CGuitarGrid::GetSumOfSquares(double mean) const {
  double sum = 0;
  for (int s = 0; s < m_strings; ++s)
    if (IsFretted(s)) sum += (GetFret(s) - mean) * (GetFret(s) - mean);
  return sum;
}

// Open strings are ignored: frets 5, 7, 7 qualify, 4, 7, 7 do not, and a chord with no fretted
// string gives false.
bool CGuitarGrid::IsTooFarAlong() const {
  bool any = false;
  for (int s = 0; s < m_strings; ++s) {
    if (!IsFretted(s)) continue;
    if (GetFret(s) < g_nMaxFretNumber) return false;
    any = true;
  }
  return any;
}

// A negative fret means a pitch below the open string. Open string 1 moved down 2 semitones gets
// fret -2, yet its pitch 3 can still be played at fret 3 of string 0.
bool CGuitarGrid::IsImpossibleToPlay() const {
  for (int s = 0; s < m_strings; ++s)
    if (IsPlayed(s) && GetFret(s) < 0) return true;
  return false;
}

// Frets 3, 2 and 1 have mean 2 and give 3 * 20 + 2 * 2 + 2 * 5 = 74.
double CGuitarGrid::GetDifficultyIndex() const {
  const double mean = GetMeanFret();
  return GetFretCount() * 20 + GetSumOfSquares(mean) * 2 + mean * 5;
}

// dropped is a double so that the last quotient keeps its fraction: with nothing dropped and five
// strings played, it adds 1 / 6 * 60 = 10.
double CGuitarGrid::GetViabilityIndex() const {
  const double dropped = GetDroppedCount();
  return GetGapCount() * 100 + dropped * 20 + GetDifficultyIndex() + (dropped + 1) / (GetPlayedCount() + 1) * 60;
}

void CGuitarGrid::OffsetFretsBy(int n) {
  for (int s = 0; s < m_strings; ++s)
    if (IsPlayed(s)) m_frets[static_cast<std::size_t>(s)] += n;
}

void CGuitarGrid::OffsetFrettedStringsBy(int n) {
  for (int s = 0; s < m_strings; ++s)
    if (IsFretted(s)) m_frets[static_cast<std::size_t>(s)] += n;
}

// Clears the flag directly instead of calling SilenceString, so these pitches do not reach
// m_dropped and FillGaps cannot bring them back. On six strings the highest pitch kept is 24 + 24
// = 48.
void CGuitarGrid::EliminateInvalidNotes() {
  const int top = GetOpenPitch(m_strings - 1) + kNeckLength;
  for (int s = 0; s < m_strings; ++s)
    if (IsPlayed(s) && (GetAbsPitch(s) > top || GetAbsPitch(s) < 0)) m_played[static_cast<std::size_t>(s)] = false;
}

void CGuitarGrid::SilenceString(int s) {
  if (!IsPlayed(s)) return;
  m_dropped.push_back(GetAbsPitch(s));
  m_played[static_cast<std::size_t>(s)] = false;
}

void CGuitarGrid::EliminateInvalidFrets(int offset) {
  for (int s = 0; s < m_strings; ++s)
    if (IsPlayed(s) && GetFret(s) > offset + g_nMaxFretNumber) SilenceString(s);
}

// Pitches stay and frets change: fret 5 on string 4 (pitch 24) becomes open string 5. Notes pushed
// off either side join the drops copied from this chord. A resulting fret can be negative, so
// callers must check.
CGuitarGrid CGuitarGrid::ShiftAcrossStrings(int n) const {
  CGuitarGrid shifted(*this);
  for (int s = 0; s < m_strings; ++s) shifted.SetFret(s, 0, false);
  for (int s = 0; s < m_strings; ++s) {
    if (!IsPlayed(s)) continue;
    const int t = s + n;
    if (t < 0 || t >= m_strings) {
      shifted.m_dropped.push_back(GetAbsPitch(s));
    } else {
      shifted.SetAbsPitch(t, GetAbsPitch(s));
    }
  }
  return shifted;
}

void CGuitarGrid::RemoveDeletedNote(int i) {
  NIFF_ASSERT(i >= 0 && i < GetDroppedCount(), kCheck, nullptr);
  m_dropped.erase(m_dropped.begin() + i);
}

int CGuitarGrid::DetermineNewFretboardOffset() const {
  int lowest = 0, highest = 0;
  bool any = false;
  for (int s = 0; s < m_strings; ++s) {
    if (!IsFretted(s)) continue;
    lowest = any ? std::min(lowest, GetFret(s)) : GetFret(s);
    highest = any ? std::max(highest, GetFret(s)) : GetFret(s);
    any = true;
  }
  if (!any) return 0;
  // Frets 7 to 9 give min(6, 4) = 4, a window of frets 5 to 9. Frets 3 and 9 give min(2, 4) = 2,
  // which leaves 9 outside. The result stays below the lowest fret, so frets written relative to
  // it are at least 1.
  return std::clamp(std::min(lowest - 1, highest - g_nMaxFretNumber), 0, kMaxOffset);
}

int CGuitarGrid::Transpose(int semitones) {
  // Must be measured before the shift, as the yardstick for whether the moved chord became harder.
  const double difficulty = GetDifficultyIndex();
  OffsetFretsBy(semitones);
  EliminateInvalidNotes();
  if (IsTooFarAlong() || IsImpossibleToPlay() || GetDifficultyIndex() > difficulty) *this = SimplifyFingering();
  int offset = 0;
  // Silencing a high fret can lower the offset, hence the second pass: 3 and 9 first give 2, and
  // once 9 is silenced, 3 alone gives 0.
  for (int pass = 0; pass < 2; ++pass) {
    offset = DetermineNewFretboardOffset();
    EliminateInvalidFrets(offset);
  }
  *this = FillGaps(*this, offset);
  return offset;
}

CGuitarGrid CGuitarGrid::SimplifyFingering() const {
  int lowest = 0, highest = 0;
  GetRanges(&lowest, &highest);
  const bool impossible = IsImpossibleToPlay();
  std::unique_ptr<CGuitarGrid> best;
  // Both ends go far enough to push one outer note off the strings; played strings 1 to 4 of 6 try
  // shifts -2 to 2.
  for (int n = -lowest - 1; n <= m_strings - highest; ++n) {
    if (n == 0) continue;
    CGuitarGrid candidate = ShiftAcrossStrings(n);
    if (candidate.IsImpossibleToPlay()) continue;
    if (!best) {
      best = std::make_unique<CGuitarGrid>(candidate);
      // When the unmoved chord is unplayable, the first playable shift wins without comparing
      // indexes.
      if (impossible) break;
    } else if (candidate.GetViabilityIndex() < best->GetViabilityIndex()) {
      *best = candidate;
    }
  }
  NIFF_ASSERT(best != nullptr, kCheck, nullptr);
  return *best;
}

// Tries each dropped pitch on each inner gap and recurses on the outcome; every level uses up one
// dropped note, so the recursion ends. A filling replaces the result only if its viability index
// is lower.
CGuitarGrid CGuitarGrid::FillGaps(const CGuitarGrid& best, int offset) const {
  CGuitarGrid result(best);
  int lowest = 0, highest = 0;
  if (!GetRanges(&lowest, &highest)) return result;
  for (int g = lowest; g <= highest; ++g) {
    if (IsPlayed(g)) continue;
    for (int i = 0; i < GetDroppedCount(); ++i) {
      CGuitarGrid candidate(*this);
      candidate.SetAbsPitch(g, GetDroppedPitch(i));
      candidate.RemoveDeletedNote(i);
      const int fret = candidate.GetFret(g);
      // An open string is accepted at any offset. With offset 0, pitch 14 fits string 2 at fret 14
      // - 10 = 4 but not string 1 at fret 9.
      if (fret != 0 && !(fret > offset && fret <= offset + g_nMaxFretNumber)) continue;
      const CGuitarGrid filled = candidate.FillGaps(candidate, offset);
      if (filled.GetViabilityIndex() < result.GetViabilityIndex()) result = filled;
    }
  }
  return result;
}

// ---- Records ----

void CGuitarGrid::ReadFretsFrom(const char* record) {
  NIFF_ASSERT(m_strings == 6, kCheck, nullptr);
  int frets[6] = {}, base = 0;
  bool played[6] = {};
  QLDocInterface::ReadGuitarGrid(record, frets, played, &base);
  // The base applies to fretted strings only, so 0 remains an open string; WriteTo subtracts the
  // offset under the same condition.
  for (int s = 0; s < 6; ++s) SetFret(s, frets[s] > 0 ? frets[s] + base : 0, played[s]);
  m_valid = true;
}

void CGuitarGrid::WriteTo(char* record, int offset, int) const {
  int frets[6] = {};
  bool played[6] = {};
  for (int s = 0; s < m_strings; ++s) {
    played[s] = IsPlayed(s);
    frets[s] = IsFretted(s) ? GetFret(s) - offset : 0;
  }
  QLDocInterface::WriteGuitarGrid(record, frets, played, offset);
}

// Clone and ReadFretsFrom are virtual, so the prototype's class decides the record format. The
// caller owns the returned grid.
CGuitarGrid* CGuitarGrid::ReadFrom(const char* record, const CGuitarGrid& prototype) {
  CGuitarGrid* grid = prototype.Clone();
  grid->ReadFretsFrom(record);
  return grid;
}

void CGuitarGrid::Transpose(char* record, const CInterval& interval, int extra) {
  std::unique_ptr<CGuitarGrid> grid(ReadFrom(record, CGuitarGrid(6)));
  if (!grid->IsValid()) return;
  const int offset = grid->Transpose(interval.GetInSemitones());
  grid->WriteTo(record, offset, extra);
}

void CGuitarTabStaffChord::ReadFretsFrom(const char* record) {
  int frets[6] = {};
  bool played[6] = {};
  bool ok = false;
  QLDocInterface::ReadTabStaffChord(record, frets, played, m_strings, &ok);
  for (int s = 0; s < m_strings; ++s) SetFret(s, frets[s], played[s]);
  m_valid = ok;
}

void CGuitarTabStaffChord::WriteTo(char* record, int, int extra) const {
  int frets[6] = {};
  bool played[6] = {};
  // Tablature frets are stored absolute, so the offset parameter goes unused.
  for (int s = 0; s < m_strings; ++s) frets[s] = GetFret(s), played[s] = IsPlayed(s);
  QLDocInterface::WriteTabStaffChord(record, frets, played, m_strings, GetPlayedCount(), extra);
}

void CGuitarTabStaffChord::Transpose(char* record, const CInterval& interval, int strings, int extra) {
  std::unique_ptr<CGuitarGrid> grid(ReadFrom(record, CGuitarTabStaffChord(strings)));
  if (!grid->IsValid()) return;
  const int offset = grid->Transpose(interval.GetInSemitones());
  grid->WriteTo(record, offset, extra);
}
