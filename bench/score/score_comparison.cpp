// The comparison of a read score with its piece (see score_comparison.h).
#include "bench/score/score_comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace bench {

namespace {

constexpr double kEps = 1e-6;
constexpr double kTempoTolerance = 0.04;

// A note where the comparison sees it: key, bar (by order), place in the
// bar, place from the first downbeat, written length; all in quarter notes.
struct Placed {
  int key;
  int bar;
  double inBar;
  double fromDownbeat;
  double length;
  double shortLength;  // a note played short: its sounding length to a sixteenth; 0 otherwise
};

constexpr double kPlayedShort = 0.75;  // of its value: a note played for less is staccato
constexpr double kSixteenth = 0.25;    // quarter notes

std::vector<Placed> PieceNotes(const Piece& p) {
  std::vector<Placed> placed;
  const double bar = p.barQuarters();
  for (const PieceNote& n : p.notes) {
    const double d = n.beat - p.pickup;
    const double shortLength =
        n.sounding < kPlayedShort * n.value ? std::max(kSixteenth, std::round(n.sounding / kSixteenth) * kSixteenth) : 0;
    Placed x{n.key, 0, 0, d, n.value, shortLength};
    if (d < -kEps) {
      x.bar = 0;
      x.inBar = bar + d;
    } else {
      const int k = static_cast<int>(std::floor(d / bar + kEps));
      x.bar = k + (p.pickup > 0 ? 1 : 0);
      x.inBar = d - k * bar;
    }
    placed.push_back(x);
  }
  return placed;
}

std::vector<Placed> ScoreNotes(const Piece& p, const ReadScore& s) {
  std::vector<Placed> placed;
  const size_t originMeasure = p.pickup > 0 ? 1 : 0;
  const double origin = s.measures.size() > originMeasure ? s.measures[originMeasure].start
                        : s.measures.empty()               ? 0.0
                                                           : s.measures.back().start + s.measures.back().length;
  for (const ScoreNote& n : s.notes) {
    Placed x{n.key, n.measure, 0, n.onset - origin, n.duration, 0};
    if (n.measure >= 0 && static_cast<size_t>(n.measure) < s.measures.size()) {
      const ScoreMeasure& m = s.measures[static_cast<size_t>(n.measure)];
      const double full = m.beats * 4.0 / std::max(1, m.beatType);
      x.inBar = n.onset - m.start;
      // A short first measure is a pickup: its places count back from its end.
      if (n.measure == 0 && m.length < full - kEps) x.inBar += full - m.length;
    }
    placed.push_back(x);
  }
  return placed;
}

// Whether a written length is the piece note's, at a scale.
bool LengthRight(const Placed& piece, double written, double scale, double tolerance) {
  const auto near = [&](double length) { return std::fabs(length * scale - written) <= tolerance * scale + kEps; };
  return near(piece.length) || (piece.shortLength > 0 && near(piece.shortLength));
}

// One to one, nearest first: each piece note takes the free score note of
// its key that `distance` accepts (not negative) with the smallest
// distance. The count, how many of the pairs have the length `sameLength`
// accepts, and which notes of either side are left (when asked).
template <typename Distance, typename SameLength>
int Pair(const std::vector<Placed>& piece, const std::vector<Placed>& score, Distance distance,
         SameLength sameLength, int* lengthsRight, std::vector<bool>* pieceUsed = nullptr,
         std::vector<bool>* scoreUsed = nullptr) {
  std::vector<bool> used(score.size(), false), found(piece.size(), false);
  int right = 0, lengths = 0;
  for (size_t k = 0; k < piece.size(); ++k) {
    const Placed& a = piece[k];
    int best = -1;
    double bestDistance = 0;
    for (size_t i = 0; i < score.size(); ++i) {
      if (used[i] || score[i].key != a.key) continue;
      const double d = distance(a, score[i]);
      if (d < 0) continue;  // not acceptable
      if (best < 0 || d < bestDistance) {
        best = static_cast<int>(i);
        bestDistance = d;
      }
    }
    if (best < 0) continue;
    used[static_cast<size_t>(best)] = true;
    found[k] = true;
    ++right;
    if (sameLength(a, score[static_cast<size_t>(best)])) ++lengths;
  }
  if (lengthsRight) *lengthsRight = lengths;
  if (pieceUsed) *pieceUsed = found;
  if (scoreUsed) *scoreUsed = used;
  return right;
}

std::string Describe(const Placed& x) {
  char text[48];
  std::snprintf(text, sizeof text, "%d@%d:%g", x.key, x.bar, std::round(x.inBar * 1000) / 1000);
  return text;
}

bool Near(double found, double truth) { return std::fabs(found - truth) <= kTempoTolerance * truth; }

}  // namespace

ScoreComparison CompareScore(const Piece& piece, const ReadScore& score) {
  ScoreComparison c;
  const std::vector<Placed> a = PieceNotes(piece), b = ScoreNotes(piece, score);
  c.pieceNotes = static_cast<int>(a.size());
  c.scoreNotes = static_cast<int>(b.size());
  const double tolerance = piece.beatQuarters() / 8;

  std::vector<bool> pieceUsed, scoreUsed;
  c.strictRight = Pair(
      a, b,
      [tolerance](const Placed& x, const Placed& y) {
        const double d = std::fabs(x.inBar - y.inBar);
        return x.bar == y.bar && d <= tolerance + kEps ? d : -1.0;
      },
      [tolerance](const Placed& x, const Placed& y) { return LengthRight(x, y.length, 1.0, tolerance); },
      &c.strictDurationsRight, &pieceUsed, &scoreUsed);
  for (size_t i = 0; i < a.size(); ++i)
    if (!pieceUsed[i]) c.missed.push_back(Describe(a[i]));
  for (size_t i = 0; i < b.size(); ++i)
    if (!scoreUsed[i]) c.extra.push_back(Describe(b[i]));

  // The scaled readings: lengths times 1, 2 or 1/2, shifted by whole beats
  // of the piece (scaled alike); the one with the most notes right, the
  // plainest first among equals.
  const int perBar = static_cast<int>(std::lround(piece.barQuarters() / piece.beatQuarters()));
  c.scaledRight = -1;
  for (const double scale : {1.0, 2.0, 0.5}) {
    for (int step = 0; step <= 4 * perBar; ++step) {
      const int shift = step % 2 ? (step + 1) / 2 : -(step / 2);  // 0, 1, -1, 2, -2...
      const double offset = shift * piece.beatQuarters() * scale;
      const double tol = tolerance * scale;
      int lengths = 0;
      const int right = Pair(
          a, b,
          [&](const Placed& x, const Placed& y) {
            const double d = std::fabs(x.fromDownbeat * scale + offset - y.fromDownbeat);
            return d <= tol + kEps ? d : -1.0;
          },
          [&](const Placed& x, const Placed& y) { return LengthRight(x, y.length, scale, tolerance); },
          &lengths);
      if (right > c.scaledRight) {
        c.scaledRight = right;
        c.scaledDurationsRight = lengths;
        c.scale = scale;
        c.shiftBeats = shift;
      }
    }
  }

  if (!score.tempi.empty()) {
    c.tempo = score.tempi.front();
    c.tempoRight = Near(c.tempo, piece.tempo);
    c.tempoRightUpToOctave = c.tempoRight || Near(c.tempo, 2 * piece.tempo) || Near(c.tempo, piece.tempo / 2);
  }
  if (score.beats > 0) {
    c.timeSignature = std::to_string(score.beats) + "/" + std::to_string(score.beatType);
    c.timeSignatureRight = score.beats == piece.numerator && score.beatType == piece.denominator;
  }
  return c;
}

}  // namespace bench
