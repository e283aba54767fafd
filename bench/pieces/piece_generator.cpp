// The seeded piece generator (see piece_generator.h). A piece is drawn in
// this order from its seed: metre, tempo, pickup, length, key, a style (how
// often eighths, sixteenths, dotted notes, syncopations, long notes, rests,
// repeated notes and ties over the barline come, and the articulation),
// then the rhythm bar by bar from cells of whole beats, the chords of each
// bar and the keys. Every draw goes through Random, never a standard
// distribution, so that a seed is the same piece on every machine.
#include "bench/pieces/piece_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench/pieces/random.h"

namespace bench {

namespace {

constexpr double kEps = 1e-9;
constexpr double kShortestSound = 0.06;  // seconds a note sounds at least

const std::vector<Instrument> kMelodyInstruments = {
    {"piano", 0, 60, 86, Voicing::Piano},     {"flute", 73, 72, 93, Voicing::Piano},
    {"violin", 40, 62, 88, Voicing::Piano},   {"clarinet", 71, 52, 79, Voicing::Piano},
    {"oboe", 68, 60, 84, Voicing::Piano},     {"trumpet", 56, 58, 80, Voicing::Piano},
    {"saxophone", 65, 56, 76, Voicing::Piano}, {"voice", 52, 57, 74, Voicing::Piano},
    {"guitar", 24, 45, 72, Voicing::Guitar},  {"cello", 42, 38, 65, Voicing::Piano},
    {"bass", 32, 31, 52, Voicing::Piano},
};
const std::vector<Instrument> kChordInstruments = {
    {"piano", 0, 36, 79, Voicing::Piano},
    {"guitar", 24, 40, 71, Voicing::Guitar},
    {"strings", 48, 36, 79, Voicing::Strings},
};

// How often each rhythmic figure comes in a piece, and how its notes are
// played: sounding for `legato` of their value, or for `staccato` of it,
// or each note one or the other.
struct Style {
  double eighths, sixteenths, dotted, syncopation, longNotes, rests, repeats, tieOverBar;
  enum Articulation { Legato, Staccato, Mixed } articulation;
  double legato, staccato;
};

Style DrawStyle(Random& r, double tempo) {
  Style s{};
  s.eighths = r.between(0.3, 2.0);
  s.sixteenths = tempo <= 110 ? r.between(0.0, 1.0) : tempo <= 130 ? r.between(0.0, 0.25) : 0.0;
  s.dotted = r.between(0.0, 0.8);
  s.syncopation = r.between(0.0, 0.8);
  s.longNotes = r.between(0.1, 1.0);
  s.rests = r.between(0.0, 0.5);
  s.repeats = r.between(0.0, 0.35);
  s.tieOverBar = r.between(0.0, 0.3);
  // One figure the piece is made of more than the others.
  switch (r.integer(0, 5)) {
    case 0: s.eighths *= 3; break;
    case 1: s.sixteenths *= 3; break;
    case 2: s.longNotes *= 3; break;
    case 3: s.syncopation *= 3; break;
    case 4: s.repeats = std::min(0.6, s.repeats * 2 + 0.2); break;
    default: s.dotted *= 3; break;
  }
  const double a = r.unit();
  s.articulation = a < 0.55 ? Style::Legato : a < 0.8 ? Style::Staccato : Style::Mixed;
  s.legato = r.between(0.86, 0.98);
  s.staccato = r.between(0.35, 0.6);
  return s;
}

// A figure of whole beats: its lengths in quarter notes, a rest negative.
struct Cell {
  std::vector<double> lengths;
  double weight;
  bool barStartOnly = false;
};

double Total(const std::vector<double>& lengths) {
  double t = 0;
  for (const double l : lengths) t += std::fabs(l);
  return t;
}

std::vector<Cell> Cells(const Piece& p, const Style& s) {
  if (p.compound()) {
    return {
        {{1.5}, 1.0},
        {{0.5, 0.5, 0.5}, s.eighths},
        {{1, 0.5}, 1.0},
        {{0.5, 1}, s.syncopation},
        {{0.75, 0.25, 0.5}, s.dotted},
        {{0.25, 0.25, 0.5, 0.5}, s.sixteenths},
        {{0.5, 0.25, 0.25, 0.5}, s.sixteenths * 0.5},
        {{-0.5, 0.5, 0.5}, s.rests * 0.6},
        {{1, -0.5}, s.rests * 0.4},
        {{-1.5}, s.rests * 0.2},
        {{3}, s.longNotes},
        {{2.5, 0.5}, s.dotted * 0.5},
    };
  }
  return {
      {{1}, 1.0},
      {{0.5, 0.5}, s.eighths},
      {{0.25, 0.25, 0.25, 0.25}, s.sixteenths},
      {{0.5, 0.25, 0.25}, s.sixteenths * 0.5},
      {{0.25, 0.25, 0.5}, s.sixteenths * 0.5},
      {{0.75, 0.25}, s.dotted},
      {{-0.5, 0.5}, s.rests * 0.6},
      {{-1}, s.rests * 0.4},
      {{0.5, -0.5}, s.rests * 0.3},
      {{2}, s.longNotes},
      {{1.5, 0.5}, s.dotted},
      {{0.5, 1, 0.5}, s.syncopation},
      {{0.5, 1.5}, s.syncopation * 0.4},
      {{3}, s.longNotes * 0.5},
      {{4}, s.longNotes * 0.3, true},
  };
}

// One bar of the melody's rhythm, cell after cell from its downbeat.
std::vector<double> RhythmOfBar(Random& r, const Piece& p, const std::vector<Cell>& cells) {
  std::vector<double> bar;
  double at = 0;
  const double length = p.barQuarters();
  while (at < length - kEps) {
    std::vector<double> weights;
    for (const Cell& c : cells) {
      const bool fits = Total(c.lengths) <= length - at + kEps && (!c.barStartOnly || at < kEps);
      weights.push_back(fits ? c.weight : 0.0);
    }
    const Cell& c = cells[r.weighted(weights)];
    if (Total(c.lengths) > length - at + kEps) {  // nothing fitted: a beat's note
      bar.push_back(p.beatQuarters());
      at += p.beatQuarters();
      continue;
    }
    bar.insert(bar.end(), c.lengths.begin(), c.lengths.end());
    at += Total(c.lengths);
  }
  return bar;
}

// The last bar: the first beat in a figure (or not), then a long note to
// the end of the bar.
std::vector<double> RhythmOfLastBar(Random& r, const Piece& p, const std::vector<Cell>& cells) {
  const double length = p.barQuarters();
  if (r.chance(0.5)) return {length};
  std::vector<double> bar;
  std::vector<double> weights;
  for (const Cell& c : cells)
    weights.push_back(std::fabs(Total(c.lengths) - p.beatQuarters()) < kEps ? c.weight : 0.0);
  const Cell& c = cells[r.weighted(weights)];
  bar = c.lengths;
  bar.push_back(length - p.beatQuarters());
  return bar;
}

std::vector<double> RhythmOfPickup(Random& r, double pickup) {
  if (pickup == 0.5) return {0.5};
  if (pickup == 1) return r.chance(0.5) ? std::vector<double>{1} : std::vector<double>{0.5, 0.5};
  if (pickup == 1.5) return r.chance(0.5) ? std::vector<double>{0.5, 0.5, 0.5} : std::vector<double>{0.5, 1};
  return {1, 1};
}

// The key: a tonic and its scale's pitch classes.
struct Key {
  int tonic;
  std::vector<int> scale;
  bool contains(int key) const {
    const int pc = ((key - tonic) % 12 + 12) % 12;
    return std::find(scale.begin(), scale.end(), pc) != scale.end();
  }
};

Key DrawKey(Random& r) {
  Key k;
  k.tonic = r.integer(0, 11);
  k.scale = r.chance(0.7) ? std::vector<int>{0, 2, 4, 5, 7, 9, 11} : std::vector<int>{0, 2, 3, 5, 7, 8, 10};
  return k;
}

// A chord of the key: the pitch classes of its root, third, fifth and
// seventh, built on scale degree `degree` (0 the tonic).
std::vector<int> ChordOf(const Key& k, int degree) {
  std::vector<int> pcs;
  for (const int step : {0, 2, 4, 6}) pcs.push_back((k.tonic + k.scale[static_cast<size_t>((degree + step) % 7)]) % 12);
  return pcs;
}

// The chords of the bars: a common progression repeated, the tonic last.
std::vector<int> Progression(Random& r, int bars) {
  static const std::vector<std::vector<int>> patterns = {
      {0, 3, 4, 0}, {0, 5, 3, 4}, {0, 4, 5, 3}, {1, 4, 0, 0}, {0, 3, 0, 4}, {0, 1, 4, 0}, {5, 3, 4, 0}};
  const std::vector<int>& pattern = r.pick(patterns);
  std::vector<int> degrees;
  for (int b = 0; b < bars; ++b) degrees.push_back(pattern[static_cast<size_t>(b) % pattern.size()]);
  if (bars > 0) {
    degrees.back() = 0;
    if (bars > 1) degrees[static_cast<size_t>(bars) - 2] = 4;
  }
  return degrees;
}

// The nearest key at or above `from` with pitch class pc.
int KeyAtOrAbove(int from, int pc) {
  int k = from;
  while (((k % 12) + 12) % 12 != pc) ++k;
  return k;
}

// Chord voicings: the keys of a chord of `count` notes (3 or 4) on the
// instrument, near the previous chord's.
std::vector<int> PianoVoicing(const std::vector<int>& pcs, int count, bool seventh, const std::vector<int>& previous,
                              int low, int high) {
  // Close position in each inversion, over each lower key in range; for
  // four notes the root doubled an octave below, or the seventh added.
  std::vector<std::vector<int>> candidates;
  const int tones = seventh && count == 4 ? 4 : 3;
  for (int inversion = 0; inversion < tones; ++inversion) {
    for (int base = low; base <= high; ++base) {
      if (base % 12 != pcs[static_cast<size_t>(inversion)]) continue;
      std::vector<int> v{base};
      for (int i = 1; i < tones; ++i) v.push_back(KeyAtOrAbove(v.back() + 1, pcs[static_cast<size_t>((inversion + i) % tones)]));
      if (count == 4 && tones == 3) {
        const int bass = KeyAtOrAbove(base - 12 - 11, pcs[0]);
        if (bass < base - 4) v.insert(v.begin(), bass); else continue;
      }
      if (v.front() < low || v.back() > high) continue;
      candidates.push_back(v);
    }
  }
  if (candidates.empty()) return {};
  const auto distance = [&previous](const std::vector<int>& v) {
    if (previous.empty()) return std::abs(v.back() - 72) + std::abs(v.front() - 52);
    return std::abs(v.back() - previous.back()) + std::abs(v.front() - previous.front());
  };
  return *std::min_element(candidates.begin(), candidates.end(),
                           [&](const auto& a, const auto& b) { return distance(a) < distance(b); });
}

std::vector<int> GuitarVoicing(const std::vector<int>& pcs, int count, int low, int high) {
  // The root on a low string, its fifth, its octave and the third above.
  int root = KeyAtOrAbove(low, pcs[0]);
  if (root > 52) root -= 12;
  if (root < low) root += 12;
  std::vector<int> v{root, root + 7};
  if (count == 4) v.push_back(root + 12);
  v.push_back(KeyAtOrAbove(v.back() + 1, pcs[1]));
  while (v.back() > high) v.pop_back();
  return v;
}

std::vector<int> StringsVoicing(const std::vector<int>& pcs, int count, const std::vector<int>& previous, int low,
                                int high) {
  // A bass on the root, a soprano near the previous one, the inner voices
  // between them on the other chord tones.
  int bass = KeyAtOrAbove(std::max(low, 38), pcs[0]);
  if (bass > 50) bass -= 12;
  const int wantTop = previous.empty() ? 72 : previous.back();
  int top = -1;
  for (int k = std::min(high, 79); k >= std::max(low + 12, 55); --k) {
    const int pc = k % 12;
    if (pc != pcs[0] && pc != pcs[1] && pc != pcs[2]) continue;
    if (top < 0 || std::abs(k - wantTop) < std::abs(top - wantTop)) top = k;
  }
  if (top < 0) return {};
  std::vector<int> v{bass};
  int at = std::max(bass + 7, top - 12);
  for (int i = 0; i < count - 2; ++i) {
    const int pc = pcs[static_cast<size_t>((i + 1) % 3)];
    at = KeyAtOrAbove(at + 1, pc);
    if (at >= top) at -= 12;
    v.push_back(at);
  }
  v.push_back(top);
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

std::vector<int> Voice(const Instrument& in, const std::vector<int>& pcs, int count, bool seventh,
                       const std::vector<int>& previous, int low, int high) {
  switch (in.voicing) {
    case Voicing::Guitar: return GuitarVoicing(pcs, count, std::max(low, in.low), std::min(high, in.high));
    case Voicing::Strings: return StringsVoicing(pcs, count, previous, std::max(low, in.low), std::min(high, in.high));
    default: return PianoVoicing(pcs, count, seventh, previous, std::max(low, in.low), std::min(high, in.high));
  }
}

int Velocity(Random& r, int base, bool downbeat) {
  return std::clamp(base + r.integer(-10, 10) + (downbeat ? 8 : 0), 30, 127);
}

double Sounding(Random& r, const Style& s, const Piece& p, double value) {
  bool shortNote = s.articulation == Style::Staccato;
  if (s.articulation == Style::Mixed) shortNote = r.chance(0.4);
  const double share = shortNote ? s.staccato : s.legato;
  const double jitter = r.between(-0.02, 0.02);
  return std::max(value * (share + jitter), kShortestSound / p.secondsPerQuarter());
}

// The melody: rhythm, then keys walking the scale in a window of the
// instrument's range, ending on the tonic; with `chordTones` the notes on
// a downbeat move to the nearest tone of the bar's chord.
void Melody(Random& r, Piece& p, const Instrument& in, const Style& s, const Key& key, int windowLow,
            const std::vector<std::vector<int>>* chordTones) {
  const std::vector<Cell> cells = Cells(p, s);
  std::vector<double> rhythm;
  if (p.pickup > 0) rhythm = RhythmOfPickup(r, p.pickup);
  std::vector<size_t> barStarts;  // index in rhythm of each bar's first event
  for (int b = 0; b < p.bars; ++b) {
    barStarts.push_back(rhythm.size());
    const std::vector<double> bar = b + 1 == p.bars ? RhythmOfLastBar(r, p, cells) : RhythmOfBar(r, p, cells);
    rhythm.insert(rhythm.end(), bar.begin(), bar.end());
  }
  // Ties over barlines: a bar's last note held into the next bar's first.
  std::vector<bool> tiedToNext(rhythm.size(), false);
  for (size_t b = 1; b < barStarts.size(); ++b) {
    const size_t first = barStarts[b];
    if (first == 0 || rhythm[first - 1] < 0 || rhythm[first] < 0) continue;
    if (r.chance(s.tieOverBar)) tiedToNext[first - 1] = true;
  }

  // The window: a stretch of the range about an octave and a half wide.
  const int low = std::max(in.low, windowLow);
  const int width = std::min(in.high - low, r.integer(12, 19));
  const int from = r.integer(low, in.high - width);
  std::vector<int> keys;
  for (int k = from; k <= from + width; ++k)
    if (key.contains(k)) keys.push_back(k);
  int at = static_cast<int>(keys.size() / 2) + r.integer(-2, 2);
  at = std::clamp(at, 0, static_cast<int>(keys.size()) - 1);
  int direction = r.chance(0.5) ? 1 : -1;
  const int base = r.integer(72, 105);

  double beat = 0;
  bool first = true;
  for (size_t i = 0; i < rhythm.size(); ++i) {
    double value = std::fabs(rhythm[i]);
    const bool rest = rhythm[i] < 0;
    const double onset = beat;
    size_t j = i;
    while (!rest && tiedToNext[j] && j + 1 < rhythm.size()) value += std::fabs(rhythm[++j]);
    beat += value;
    const size_t skipTo = j;
    if (rest) continue;
    const bool last = skipTo + 1 == rhythm.size();
    if (!first && !r.chance(s.repeats)) {
      if (!r.chance(0.65)) direction = -direction;
      const int step = static_cast<int>(r.weighted({0.0, 0.55, 0.25, 0.1, 0.06, 0.04}));
      int next = at + direction * step;
      if (next < 0 || next >= static_cast<int>(keys.size())) {
        direction = -direction;
        next = at + direction * step;
      }
      at = std::clamp(next, 0, static_cast<int>(keys.size()) - 1);
    }
    first = false;
    const double inBar = onset - p.pickup;
    const bool downbeat = inBar > -kEps && std::fabs(std::remainder(inBar, p.barQuarters())) < kEps;
    if (chordTones && downbeat) {
      const auto& tones = (*chordTones)[static_cast<size_t>(std::lround(inBar / p.barQuarters()))];
      for (int d = 0; d <= 3; ++d) {
        const int up = std::min(at + d, static_cast<int>(keys.size()) - 1), down = std::max(at - d, 0);
        const auto tone = [&tones](int k) { return std::find(tones.begin(), tones.end(), k % 12) != tones.end(); };
        if (tone(keys[static_cast<size_t>(down)])) { at = down; break; }
        if (tone(keys[static_cast<size_t>(up)])) { at = up; break; }
      }
    }
    if (last) {  // home on the tonic nearest the last key
      int best = at;
      for (int k = 0; k < static_cast<int>(keys.size()); ++k)
        if (keys[static_cast<size_t>(k)] % 12 == key.tonic &&
            (keys[static_cast<size_t>(best)] % 12 != key.tonic || std::abs(k - at) < std::abs(best - at)))
          best = k;
      at = best;
    }
    const double sounding = last ? value * 0.98 : Sounding(r, s, p, value);
    p.notes.push_back({0, keys[static_cast<size_t>(at)], Velocity(r, base, downbeat), onset, value, sounding});
    i = skipTo;
  }
}

// The strokes of a bar of chords: lengths in quarter notes, a rest
// negative.
std::vector<double> ChordRhythm(Random& r, const Piece& p, bool last) {
  const double bar = p.barQuarters();
  if (last) return {bar};
  std::vector<std::vector<double>> patterns;
  if (p.compound())
    patterns = {{3}, {1.5, 1.5}, {1, 0.5, 1.5}, {1.5, 1, 0.5}, {0.5, 0.5, 0.5, 1.5}, {1, -0.5, 1.5}};
  else if (p.numerator == 4)
    patterns = {{4}, {2, 2}, {1, 1, 1, 1}, {1.5, 0.5, 2}, {1.5, 1.5, 1}, {2, 1, 1}, {3, 1}, {1, -1, 1, -1}};
  else if (p.numerator == 3)
    patterns = {{3}, {2, 1}, {1, 1, 1}, {1, 2}, {1.5, 1.5}, {1, -1, 1}};
  else
    patterns = {{2}, {1, 1}, {1.5, 0.5}, {0.5, 0.5, 1}, {1, -1}};
  return r.pick(patterns);
}

// The notes of chords struck at the rhythm's places, each chord voiced for
// the instrument, the accompaniment softer than a melody over it.
void Chords(Random& r, Piece& p, int part, const Instrument& in, const Style& s, const Key& key,
            const std::vector<int>& degrees, int high, int velocityBase, bool accompany) {
  const bool fourNotes = r.chance(0.5);
  const bool sevenths = r.chance(0.4);
  const bool halfBarChanges = !accompany && p.numerator == 4 && r.chance(0.3);
  // An accompaniment's figure: 0 block chords, 1 bass then chords on the
  // other beats, 2 broken chords in eighths. Strings hold block chords.
  const int figure = !accompany ? 0 : in.voicing == Voicing::Strings ? 0 : r.integer(0, 2);
  std::vector<int> previous;
  for (int b = 0; b < p.bars; ++b) {
    const double start = p.downbeat(b);
    const bool lastBar = b + 1 == p.bars;
    const std::vector<double> rhythm =
        accompany ? std::vector<double>{p.barQuarters()} : ChordRhythm(r, p, lastBar);
    double at = 0;
    for (const double stroke : rhythm) {
      const double value = std::fabs(stroke);
      const double onset = start + at;
      at += value;
      if (stroke < 0) continue;
      int degree = degrees[static_cast<size_t>(b)];
      if (halfBarChanges && at - value >= 2 - kEps && !lastBar) degree = (degree + 3) % 7;
      const std::vector<int> pcs = ChordOf(key, degree);
      const int count = fourNotes ? 4 : 3;
      std::vector<int> keys = Voice(in, pcs, count, sevenths, previous, in.low, high);
      if (keys.empty()) continue;
      previous = keys;
      const bool downbeat = at - value < kEps;
      if (figure == 0 || lastBar) {
        for (const int k : keys)
          p.notes.push_back({part, k, Velocity(r, velocityBase, downbeat), onset, value,
                             lastBar ? value * 0.98 : Sounding(r, s, p, value)});
        continue;
      }
      // Figures over the bar: the bass first, then the upper keys.
      const double beat = p.beatQuarters();
      const std::vector<int> upper(keys.begin() + 1, keys.end());
      if (figure == 1) {
        p.notes.push_back({part, keys[0], Velocity(r, velocityBase, true), onset, beat, beat * 0.95});
        for (double t = beat; t < value - kEps; t += beat)
          for (const int k : upper)
            p.notes.push_back({part, k, Velocity(r, velocityBase - 8, false), onset + t, beat, beat * 0.9});
      } else {
        const std::vector<size_t> order = {0, 2, 1, 2, 3, 2};
        size_t n = 0;
        for (double t = 0; t < value - kEps; t += 0.5, ++n) {
          const size_t i = std::min(order[n % order.size()], keys.size() - 1);
          p.notes.push_back({part, keys[i], Velocity(r, velocityBase - (i ? 6 : 0), t < kEps), onset + t, 0.5, 0.49});
        }
      }
    }
  }
}

}  // namespace

const std::vector<Instrument>& MelodyInstruments() { return kMelodyInstruments; }
const std::vector<Instrument>& ChordInstruments() { return kChordInstruments; }

const Instrument* FindInstrument(const std::string& name, Role role) {
  for (const Instrument& in : role == Role::Chords ? kChordInstruments : kMelodyInstruments)
    if (name == in.name) return &in;
  return nullptr;
}

std::vector<double> Piece::barlines() const {
  std::vector<double> lines;
  for (int b = 0; b <= bars; ++b) lines.push_back(downbeat(b));
  return lines;
}

std::vector<double> Piece::beats() const {
  std::vector<double> grid;
  const int perBar = static_cast<int>(std::lround(barQuarters() / beatQuarters()));
  for (int b = 0; b < bars; ++b)
    for (int k = 0; k < perBar; ++k) grid.push_back(downbeat(b) + k * beatQuarters());
  grid.push_back(downbeat(bars));
  return grid;
}

double Piece::endSeconds() const {
  double end = 0;
  for (const PieceNote& n : notes) end = std::max(end, secondsAt(n.beat + n.sounding));
  return end;
}

std::string Piece::describe() const {
  char text[96];
  std::snprintf(text, sizeof text, "%d/%d q=%.0f", numerator, denominator, tempo);
  std::string s = text;
  if (pickup > 0) {
    std::snprintf(text, sizeof text, " pickup %g", pickup);
    s += text;
  }
  return s;
}

Piece GeneratePiece(uint64_t seed, Texture texture, const Instrument& lead, const Instrument* accompaniment) {
  Random r(seed);
  Piece p;
  p.seed = seed;
  p.texture = texture;
  p.lead = lead.name;
  p.leadProgram = lead.program;
  if (texture == Texture::MelodyOverChords && accompaniment) {
    p.accompaniment = accompaniment->name;
    p.accompanimentProgram = accompaniment->program;
  }
  static const std::vector<std::pair<int, int>> metres = {{2, 4}, {3, 4}, {4, 4}, {6, 8}};
  const auto& [num, den] = metres[r.weighted({0.2, 0.25, 0.35, 0.2})];
  p.numerator = num;
  p.denominator = den;
  // Tempo in quarter notes; a 6/8 at least 50 dotted quarters a minute.
  p.tempo = p.compound() ? r.integer(75, 160) : r.integer(60, 160);
  if (texture != Texture::Chords && r.chance(0.35)) {
    std::vector<double> choices = p.compound() ? std::vector<double>{0.5, 1.5} : std::vector<double>{0.5, 1};
    if (!p.compound() && p.numerator >= 3) choices.push_back(1.5);
    if (!p.compound() && p.numerator == 4) choices.push_back(2);
    p.pickup = r.pick(choices);
  }
  // 10 to 30 seconds: about 8 to 16 bars.
  const double barSeconds = p.barQuarters() * p.secondsPerQuarter();
  const double target = r.between(12.0, 26.0);
  p.bars = std::clamp(static_cast<int>(std::lround(target / barSeconds)), 6, 16);
  while (p.bars > 6 && p.bars * barSeconds > 30.0) --p.bars;
  while (p.bars < 8 && (p.bars + 1) * barSeconds <= 30.0) ++p.bars;
  p.leadIn = r.between(0.25, 0.8);
  const Key key = DrawKey(r);
  const Style style = DrawStyle(r, p.tempo);
  const std::vector<int> degrees = Progression(r, p.bars);

  switch (texture) {
    case Texture::Melody: Melody(r, p, lead, style, key, lead.low, nullptr); break;
    case Texture::Chords: Chords(r, p, 0, lead, style, key, degrees, lead.high, r.integer(70, 100), false); break;
    case Texture::MelodyOverChords: {
      const Instrument& under = accompaniment ? *accompaniment : kChordInstruments[0];
      std::vector<std::vector<int>> tones;
      for (const int d : degrees) tones.push_back(ChordOf(key, d));
      for (auto& t : tones) t.resize(3);
      Melody(r, p, lead, style, key, std::max(lead.low, 62), &tones);
      // The accompaniment below the melody, softer.
      int melodyLow = 127, melodyBase = 0;
      for (const PieceNote& n : p.notes) {
        melodyLow = std::min(melodyLow, n.key);
        melodyBase += n.velocity;
      }
      melodyBase = p.notes.empty() ? 90 : melodyBase / static_cast<int>(p.notes.size());
      Style plain = style;
      plain.articulation = Style::Legato;
      Chords(r, p, 1, under, plain, key, degrees, std::min(under.high, std::max(melodyLow - 1, 60)),
             std::max(40, melodyBase - r.integer(10, 25)), true);
      break;
    }
  }
  std::sort(p.notes.begin(), p.notes.end(), [](const PieceNote& a, const PieceNote& b) {
    return a.beat != b.beat ? a.beat < b.beat : a.key < b.key;
  });
  return p;
}

}  // namespace bench
