// Building the notation lookup tables for a time signature (grid, groupings,
// note and rest patterns) and spelling notes, rests and beams with them. See
// notation_lookup.h.
#include "rhythm/solver/notation_lookup.h"

#include <cmath>

#include "rhythm/solver/notations.h"

namespace {
// Created by the first Instance() call and freed by Destroy(). Pointers obtained earlier dangle
// after that, and the next Instance() starts again with a new object.
NotationLookup* g_lookup = nullptr;
constexpr std::uint32_t kMaxResolution = 32;  // grid units per whole note

// Value code of the note of which k fill a whole note, -1 when k is not one
// of 1, 2, 4 .. 128.
int CodeForDivisor(std::uint32_t k) {
  // Codes fall as the divisor doubles: 1 gives 7, 4 gives 5 and 128 gives 0.
  for (int code = 7, d = 1; code >= 0; --code, d *= 2)
    if (k == static_cast<std::uint32_t>(d)) return code;
  return -1;
}
}  // namespace

// Result in whole notes: code 5 with one dot is 0.25 * 1.5 = 0.375. The range check also protects
// the index into the dot table, and entries outside it count as length 0.
double TQNotation_WholeNoteLength(const TQNotationNoteDuration& e) {
  if (e.valueCode > 7 || e.dots > 3) return 0;
  static const double dotted[] = {1.0, 1.5, 1.75, 1.875};
  return std::ldexp(1.0, e.valueCode - 7) * dotted[e.dots];
}

// ---- Patterns -----------------------------------------------------------------

template <int C, std::uint8_t S>
bool NotationPattern<C, S>::Append(const TQNotationNoteDuration& e) {
  // A full pattern refuses the entry and remembers it, so that loops filling a pattern can stop on
  // Overflowed().
  if (count_ >= static_cast<std::uint32_t>(C)) {
    overflowed_ = true;
    return false;
  }
  entries_[count_++] = e;
  return true;
}

// Returns 0 both for a divisor without a code and for a full pattern, but only the latter sets the
// overflow flag. Just the value code is written; the entry's other fields keep their contents.
template <int C, std::uint8_t S>
int NotationPattern<C, S>::SetWholeNote(std::uint32_t k) {
  const int code = CodeForDivisor(k);
  if (code < 0) return 0;
  if (count_ >= static_cast<std::uint32_t>(C)) {
    overflowed_ = true;
    return 0;
  }
  entries_[count_].valueCode = static_cast<std::uint8_t>(code);
  ++count_;
  return 1;
}

// Recovers the undotted value from the dotted length, which is 3/2, 7/4 or 15/8 of it. Length 6
// with one dot gives (6 + 2) / 2 = 4, which at resolution 16 is divisor 4, a dotted quarter. The
// integer divisions are exact only for lengths that are multiples of 3, 7 or 15 respectively, as
// dotsFor ensures.
template <int C, std::uint8_t S>
int NotationPattern<C, S>::SetDottedNote(std::uint32_t length, std::uint32_t resolution, std::uint32_t dots) {
  std::uint32_t u;
  switch (dots) {
    case 1: u = (length + length / 3) / 2; break;
    case 2: u = (length + length / 7) / 2; break;
    case 3: u = (length + length / 15) / 2; break;
    default: return 0;
  }
  if (u != 0 && SetWholeNote(resolution / u)) entries_[count_ - 1].dots = static_cast<std::uint8_t>(dots);
  return 1;
}

// Writes from destination[0] whatever counter holds; counter is only increased. The destination
// needs room for count_ entries.
template <int C, std::uint8_t S>
void NotationPattern<C, S>::CopyNotation(TQNotationNoteDuration* destination, std::uint32_t& counter) const {
  for (std::uint32_t i = 0; i < count_; ++i) destination[i] = entries_[i];
  counter += count_;
}

template <int C, std::uint8_t S>
void NotationPattern<C, S>::Reset() {
  for (TQNotationNoteDuration& e : entries_) e = TQNotationNoteDuration{0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0};
  count_ = 0;
  overflowed_ = false;
}

template <int C, std::uint8_t S>
double NotationPattern<C, S>::Length() const {
  double total = 0;
  for (std::uint32_t i = 0; i < count_; ++i) total += TQNotation_WholeNoteLength(entries_[i]);
  return total;
}

// The member templates are defined in this source file, so other translation units can link only
// against the instantiations listed here. Another capacity or stem default needs its own line.
template class NotationPattern<kTQNotationMaxPieces, kTQStemUnset>;
template class NotationPattern<kTQNotationMaxRests, 0>;

// ---- The tables ------------------------------------------------------------------

NotationLookup::NotationLookup() { timeSignature_ = Talvest::CTimeSig(4, 4); }

NotationLookup* NotationLookup::Instance() {
  if (!g_lookup) g_lookup = new NotationLookup();
  return g_lookup;
}

void NotationLookup::Destroy() {
  delete g_lookup;
  g_lookup = nullptr;
}

void NotationLookup::reset() {
  groupings_.Clear();
  noteTypes_.clear();
  restTypes_.clear();
}

// The depth only grows here: asking for 3 after 4 keeps the deeper tables. The comparison uses the
// metre the tables were last built for, not timeSignature_, which this method leaves alone.
bool NotationLookup::Create(const Talvest::CTimeSig& timeSignature, int depth) {
  if (!timeSignature.isSupported()) return false;
  const bool grew = depth > depth_;
  if (depth > depth_) depth_ = depth;
  const bool otherSignature =
      builtNumerator_ != timeSignature.numerator() || builtDenominator_ != timeSignature.denominator();
  if (rebuildPending_ || grew || otherSignature) rebuild(timeSignature);
  rebuildPending_ = 0;
  return true;
}

// Rebuilds unconditionally and puts the depth back to 4, even if Create had raised it.
bool NotationLookup::ChangeTimeSignature(const Talvest::CTimeSig& timeSignature) {
  if (!timeSignature.isSupported()) return false;
  timeSignature_ = timeSignature;
  depth_ = 4;
  rebuild(timeSignature);
  rebuildPending_ = 0;
  return true;
}

// The order matters: the grid comes first because groupings and patterns are measured in its
// units, and reset must precede the filling because the note and rest passes skip lengths already
// in the tables.
void NotationLookup::rebuild(const Talvest::CTimeSig& t) {
  reset();
  setResolutionLength(t);
  setGroupings(t);
  createNoteTypes();
  if (t.isCompound())
    createDottedRestTypes();
  else
    createRestTypes();
  builtNumerator_ = t.numerator();
  builtDenominator_ = t.denominator();
}

void NotationLookup::setResolutionLength(const Talvest::CTimeSig& t) {
  // denominator / numerator is the number of bars in a whole note; multiplied by the divisions of
  // the main levels it gives grid units per whole note. For 4/4 with divisions and subdivisions of
  // 2 that is 4.
  double g = static_cast<double>(t.denominator()) / t.numerator() * (t.upperDivisions() ? t.upperDivisions() : 1) *
             t.divisions() * t.subdivisions();
  // The main levels, three with an upper division and two without, are already in g, so only the
  // remaining depth doubles it. At depth 4 the 4 above becomes 16, and the bar is 4 * (16 / 4) =
  // 16 units long.
  const int doublings = t.upperDivisions() ? depth_ - 3 : depth_ - 2;
  for (int i = 0; i < doublings; ++i) g *= 2;
  resolution_ = g > kMaxResolution ? kMaxResolution : static_cast<std::uint32_t>(g);
  barLength_ = static_cast<std::uint32_t>(t.numerator()) * (resolution_ / static_cast<std::uint32_t>(t.denominator()));
}

void NotationLookup::setGroupings(const Talvest::CTimeSig& t) {
  // Running products of the divisions per level, starting with the undivided bar. Four levels of 2
  // give 1, 2, 4, 8, 16, and in a bar of 16 units pieces of length 16, 8, 4, 2, 1.
  std::vector<std::uint32_t> counts{1};
  for (int i = 0; i < depth_; ++i)
    counts.push_back(counts.back() * static_cast<std::uint32_t>(t.subdivisionsAtDepth(static_cast<unsigned>(i))));
  for (std::uint32_t a : counts) {
    const std::uint32_t length = a ? barLength_ / a : 0;
    NoteGrouping g(length);
    for (std::uint32_t i = 0; i < a; ++i) g.Add(IPosition(length * i, length));
    groupings_.Add(g);
  }
  groupings_.Finalise();
  // Beat length in quarter notes. Numerators divisible by 3, except 3 itself, group three
  // denominator units into one beat: 6/8 gives 0.5 * 3 = 1.5 quarters, which is 12 units at
  // resolution 32.
  double b = 4.0 / t.denominator();
  if (t.numerator() % 3 == 0 && t.numerator() != 3) b *= 3;
  const auto beat = static_cast<std::uint32_t>(resolution_ * 0.25 * b);
  NoteGrouping beats(beat);
  // On a coarse grid the beat can truncate to 0. The grouping then stays empty and the division
  // below is not reached.
  if (beat)
    for (std::uint32_t i = 0; i < barLength_ / beat; ++i) beats.Add(IPosition(beat * i, beat));
  groupings_.AddBeatGrouping(beats);
}

// Tests n against 3, 7 and 15 and their doublings up to the bar length: 3, 6, 12 have one dot, 7,
// 14 two, 15, 30 three. Anything else gives 0.
int NotationLookup::dotsFor(std::uint32_t n) const {
  static const std::uint32_t bases[] = {3, 7, 15};
  for (int d = 0; d < 3; ++d)
    for (std::uint32_t m = bases[d]; m <= barLength_; m *= 2)
      if (m == n) return d + 1;
  return 0;
}

void NotationLookup::createNoteTypes() {
  // One working pattern for all lengths: as in every fresh note pattern its
  // entries start with an unset stem, and it is reset after each is stored.
  NoteType work;
  noteTypes_[0] = work;
  // First pass: lengths that a single plain or dotted note can express. The later passes build on
  // these entries, so the order of the three loops must stay.
  for (std::uint32_t n = 1; n <= barLength_; ++n) {
    if (n > resolution_) continue;
    if (isPlain(n))
      work.SetWholeNote(resolution_ / n);
    else if (int dots = dotsFor(n))
      work.SetDottedNote(n, resolution_, static_cast<std::uint32_t>(dots));
    else
      continue;
    noteTypes_[n] = work;
    work.Reset();
  }
  // Second pass: the lengths still absent are spelled greedily from the longest single note that
  // fits. If 8 is the longest such length below 11, then 11 becomes 8 followed by a dotted 3.
  for (std::uint32_t n = 1; n <= barLength_ && n <= resolution_; ++n) {
    if (noteTypes_.count(n)) continue;
    std::uint32_t r = n;
    while (r > 0) {
      if (isPlain(r)) {
        work.SetWholeNote(resolution_ / r);
        break;
      }
      if (int dots = dotsFor(r)) {
        work.SetDottedNote(r, resolution_, static_cast<std::uint32_t>(dots));
        break;
      }
      std::uint32_t c = 0;
      for (std::uint32_t k = r - 1; k > 0; --k) {
        auto it = noteTypes_.find(k);
        // Entries of several notes made earlier in this same pass are also in the table. The count
        // test excludes them, because only one note is appended per step.
        if (it != noteTypes_.end() && it->second.Count() == 1) {
          c = k;
          break;
        }
      }
      // Without a shorter single note r could not shrink, so the loop ends with what has been
      // collected.
      if (c == 0) break;
      if (int dots = dotsFor(c))
        work.SetDottedNote(c, resolution_, static_cast<std::uint32_t>(dots));
      else
        work.SetWholeNote(resolution_ / c);
      r -= c;
    }
    noteTypes_[n] = work;
    work.Reset();
  }
  for (std::uint32_t n = resolution_ + 1; n <= barLength_; ++n) {
    // Third pass: lengths beyond a whole note. In a bar of 48 units at resolution 32, length 48
    // becomes one whole note plus the entry for 16. The small addend keeps an exact multiple from
    // being rounded down, and the remainder is below the resolution, so the earlier passes have
    // dealt with it.
    const auto wholes = static_cast<std::uint32_t>(std::floor(static_cast<double>(n) / resolution_ + 0.0001));
    for (std::uint32_t i = 0; i < wholes; ++i) work.SetWholeNote(1);
    if (n % resolution_) work += noteTypes_[n % resolution_];
    noteTypes_[n] = work;
    work.Reset();
  }
}

void NotationLookup::createRestTypes() {
  RestType zero;
  zero.SetRest(resolution_ / barLength_);
  restTypes_[0] = zero;
  for (std::uint32_t n = 1; n <= barLength_; ++n) {
    if (n > resolution_) continue;
    RestType r;
    // A full bar gets a whole rest whatever its length, for example 12 units at resolution 16.
    // This applies only to bars no longer than a whole note; longer ones are spelled out in the
    // second loop.
    if (n == barLength_) {
      r.SetRest(1);
    } else if (isPlain(n)) {
      r.SetRest(resolution_ / n);
    } else {
      std::uint32_t rem = n;
      // Splits off the largest power of two strictly below the remainder, longest first and
      // without dots: 7 becomes 4, 2, 1. As p stays below rem, the remainder never reaches 0.
      while (!isPlain(rem)) {
        std::uint32_t p = 1;
        while (p * 2 < rem) p *= 2;
        r.SetRest(resolution_ / p);
        rem -= p;
      }
      r.SetRest(resolution_ / rem);
    }
    restTypes_[n] = r;
  }
  for (std::uint32_t n = resolution_ + 1; n <= barLength_; ++n) {
    RestType r;
    const auto wholes = static_cast<std::uint32_t>(std::floor(static_cast<double>(n) / resolution_ + 0.0001));
    for (std::uint32_t i = 0; i < wholes; ++i) r.SetRest(1);
    if (n % resolution_) r += restTypes_[n % resolution_];
    restTypes_[n] = r;
  }
}

void NotationLookup::createDottedRestTypes() {
  RestType zero;
  zero.SetRest(resolution_ / barLength_);
  restTypes_[0] = zero;
  // Same scheme as createNoteTypes, single symbols first, with a fresh pattern per length. A full
  // bar has no special case in this loop: 24 units at resolution 32 become a dotted half rest.
  for (std::uint32_t n = 1; n <= barLength_ && n <= resolution_; ++n) {
    RestType r;
    if (isPlain(n))
      r.SetRest(resolution_ / n);
    else if (int dots = dotsFor(n))
      r.SetDottedRest(n, resolution_, static_cast<std::uint32_t>(dots));
    else
      continue;
    restTypes_[n] = r;
  }
  for (std::uint32_t n = 1; n <= barLength_ && n <= resolution_; ++n) {
    if (restTypes_.count(n)) continue;
    RestType r;
    std::uint32_t rem = n;
    while (rem > 0) {
      if (isPlain(rem)) {
        r.SetRest(resolution_ / rem);
        break;
      }
      if (int dots = dotsFor(rem)) {
        r.SetDottedRest(rem, resolution_, static_cast<std::uint32_t>(dots));
        break;
      }
      std::uint32_t c = 0;
      for (std::uint32_t k = rem - 1; k > 0; --k) {
        auto it = restTypes_.find(k);
        // As with notes, only single rests may serve as building blocks, not the combinations
        // stored earlier in this loop.
        if (it != restTypes_.end() && it->second.Count() == 1) {
          c = k;
          break;
        }
      }
      if (c == 0) break;
      if (int dots = dotsFor(c))
        r.SetDottedRest(c, resolution_, static_cast<std::uint32_t>(dots));
      else
        r.SetRest(resolution_ / c);
      rem -= c;
    }
    restTypes_[n] = r;
  }
  for (std::uint32_t n = resolution_ + 1; n <= barLength_; ++n) {
    RestType r;
    // A compound bar longer than a whole note is one whole rest, such as 48 units at resolution
    // 32. Shorter lengths in this range are spelled as whole rests plus a remainder.
    if (n == barLength_) {
      r.SetRest(1);
    } else {
      const auto wholes = static_cast<std::uint32_t>(std::floor(static_cast<double>(n) / resolution_ + 0.0001));
      for (std::uint32_t i = 0; i < wholes; ++i) r.SetRest(1);
      if (n % resolution_) r += restTypes_[n % resolution_];
    }
    restTypes_[n] = r;
  }
}

// Up to a bar the answer comes straight from the table, an empty pattern when there is no entry.
// Longer lengths repeat the bar's spelling and add the rest: 40 units in a bar of 16 are bar, bar,
// 8.
NoteType NotationLookup::GetNoteNotationFor(std::uint32_t length) const {
  if (length <= barLength_) {
    auto it = noteTypes_.find(length);
    return it != noteTypes_.end() ? it->second : NoteType();
  }
  NoteType out;
  // With a bar length of 0 the loop below would never reduce the remainder.
  if (barLength_ == 0) return out;
  const NoteType bar = GetNoteNotationFor(barLength_);
  std::uint32_t remaining = length;
  // Stopping on overflow avoids stepping through a very long length once the pattern is full.
  while (remaining >= barLength_ && !out.Overflowed()) {
    out += bar;
    remaining -= barLength_;
  }
  if (remaining) out += GetNoteNotationFor(remaining);
  return out;
}

// Follows the note version with the rest table, so a rest over several bars repeats the full-bar
// rest.
RestType NotationLookup::GetRestNotationFor(std::uint32_t length) const {
  if (length <= barLength_) {
    auto it = restTypes_.find(length);
    return it != restTypes_.end() ? it->second : RestType();
  }
  RestType out;
  if (barLength_ == 0) return out;
  const RestType bar = GetRestNotationFor(barLength_);
  std::uint32_t remaining = length;
  while (remaining >= barLength_ && !out.Overflowed()) {
    out += bar;
    remaining -= barLength_;
  }
  if (remaining) out += GetRestNotationFor(remaining);
  return out;
}

void NotationLookup::Notate(INote& note) const {
  const IPosition position = note.GetLogicalPosition();
  IPositions pieces;
  // Pieces are dotted first and joined afterwards, and each is then spelled with its own position.
  // When Split returns false, the whole length is looked up at once.
  if (groupings_.Split(position, pieces)) {
    groupings_.DotMe(pieces, 0);
    groupings_.JoinMe(pieces);
    for (const IPosition& p : pieces) note.CopyTqNotationToNote(GetNoteNotationFor(p.Length()), p);
  } else {
    note.CopyTqNotationToNote(GetNoteNotationFor(position.Length()), position);
  }
}

void NotationLookup::Notate(IRest& rest) const {
  const IPosition position = rest.GetLogicalPosition();
  IPositions pieces;
  if (groupings_.Split(position, pieces)) {
    // Unlike notes, the pieces of a rest are not joined, and they are copied without their
    // positions.
    groupings_.DotMe(pieces, 1);
    for (const IPosition& p : pieces) rest.CopyTqNotationToNote(GetRestNotationFor(p.Length()));
  } else {
    rest.CopyTqNotationToNote(GetRestNotationFor(position.Length()));
  }
}

// Two positions may share a beam when the span covering both does not overlap the beat grid
// prepared by setGroupings.
bool NotationLookup::BeamMe(const IPosition& first, const IPosition& second) const {
  return !groupings_.BeatGroupings().Overlaps(IPosition::Span(first, second));
}

// Returns 1 on every path, so the result does not tell whether a beam was set. A null pointer or
// anything that is not a note leaves both sides unchanged.
int NotationLookup::BeamMe(INotation* first, INotation* second) const {
  auto* a = dynamic_cast<INote*>(first);
  auto* b = dynamic_cast<INote*>(second);
  if (!a || !b) return 1;
  // A tuplet at the end of the first note is beamed onward without consulting the beat grid.
  if (a->LastNoteIsTuplet() || BeamMe(a->GetLastLogicalPosition(), b->GetFirstLogicalPosition())) {
    a->UpdateBeaming(1);
    b->UpdateBeaming(0);
  }
  return 1;
}
