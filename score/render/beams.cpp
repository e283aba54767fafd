// Beams of the stave line (see beams.h): the line fit through the stem
// ends, the drawing of a stored group, and the articulations that waited
// for the beam.
#include "score/render/beams.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "score/render/drawing_primitives.h"
#include "score/render/music_font.h"
#include "score/render/renderer_state.h"

namespace {

using R = CScoreRenderer;

// Beam slopes, in document units of rise per unit of run.
constexpr double kMaxBeamSlope = 1.0 / 6;
constexpr double kFlatBeamBand = 1.0 / 12;
constexpr double kMaxSteepBeamSlope = 1.0 / 3;
constexpr double kFlatSteepBeamBand = 1.0 / 6;
// How far a beam moves away from the heads when its slope was left alone.
constexpr double kBeamClearance = 6;
// Length of a partial beam, and the reach within which a deferred
// articulation belongs to a stem (8 screen y units of 1 document unit).
constexpr double kStubLength = 8;
constexpr double kStemThickness = PRINTED_LINE_THICKNESS;

// The value of smallest magnitude, truncated toward zero.
int smallestTruncated(const double v[], int n) {
  double best = v[0];
  for (int i = 1; i < n; ++i)
    if (std::fabs(v[i]) < std::fabs(best)) best = v[i];
  return static_cast<int>(best);
}

// An odd difference moves one further from zero, then halves.
int64_t halvedEven(int d) {
  if (d % 2 != 0) d += d > 0 ? 1 : -1;
  return d / 2;
}

double beamLine(double x, double slope, double offset) { return yequals(static_cast<int>(x), slope, offset); }

void drawStub(double x, double slope, double offset, int towards, double length, double level, double t) {
  // The far end lies on the line one stub length away, at the stub's level.
  const double x1 = x + towards * length;
  SLineThick(x, beamLine(x, slope, offset) + level, x1, beamLine(x + towards * kStubLength, slope, offset) + level, t);
}

}  // namespace

void BeamStores::clear() {
  for (int v = 0; v < kBeamVoices; ++v) {
    store[v].count = 0;
    store[v].groupStart = false;
    deferred[v].count = 0;
  }
}

bool addBeamNote(BeamStore& store, const BeamNote& note, bool groupStart) {
  if (store.count < 0) store.count = 0;
  if (store.count >= kBeamStoreCapacity) return false;
  store.notes[store.count++] = note;
  store.groupStart = groupStart;
  return true;
}

bool addDeferredArticulation(DeferredArticulations& list, int x, int y, int code) {
  if (list.count < 0) list.count = 0;
  if (list.count >= kDeferredArticulationCapacity) return false;
  list.entries[list.count++] = DeferredArticulation{x, y, code};
  return true;
}

double yequals(int x, double slope, double offset) { return slope * x + offset; }

bool getbestfitline(const double x[], const double y[], short n, double* slope, double* offset, bool steep) {
  *slope = 0;
  *offset = 0;
  if (n <= 0) return false;
  const int x0 = smallestTruncated(x, n);
  const int y0 = smallestTruncated(y, n);
  // The fit works on halved, even differences from the smallest point, in
  // integers, so that the same stems always give the same beam.
  int64_t sx = 0, sy = 0, sxx = 0, sxy = 0, lastDx = 0;
  for (int i = 0; i < n; ++i) {
    const int64_t dx = halvedEven(static_cast<int>(x[i] - x0));
    const int64_t dy = halvedEven(static_cast<int>(y[i] - y0));
    sx += dx;
    sy += dy;
    sxx += dx * dx;
    sxy += dx * dy;
    lastDx = dx;
  }
  const int64_t d = n * sxx - sx * sx;
  if (d == 0) return false;
  double m = static_cast<double>(n * sxy - sx * sy) / static_cast<double>(d);
  double b = static_cast<double>(sy * sxx - sxy * sx) / static_cast<double>(d);
  const double maxSlope = steep ? kMaxSteepBeamSlope : kMaxBeamSlope;
  const double band = steep ? kFlatSteepBeamBand : kFlatBeamBand;
  const int64_t middle = lastDx / 2;
  double limited = m;
  if (m > maxSlope)
    limited = maxSlope;
  else if (m < -maxSlope)
    limited = -maxSlope;
  else if (m != 0 && std::fabs(m) < band)
    limited = 0;
  const bool changed = limited != m;
  // A changed slope pivots about the middle of the group.
  if (changed) b -= middle * limited - middle * m;
  *slope = limited;
  *offset = 2 * b + y0 - x0 * limited;
  return changed;
}

void DrawArticulation(int code, int x, int y, int colour, int below, const uint8_t* table) {
  if (BlankDraw) return;
  R::SetColour(colour);
  if (code >= kArticulationSymbolCode) {
    const char* name = nullptr;
    switch (code / kArticulationSymbolCode) {
      case 5: name = "dot"; break;
      case 6: name = "staccatissd"; break;
      case 1: name = below ? "fermatad" : "fermatau"; break;
      default: return;
    }
    SSpriteOp(name, x, y, kPlotAction, table, false, MUSICFONT_POINTSIZE_AUTO);
    return;
  }
  const struct {
    int bit;
    const char* below;
    const char* above;
  } marks[] = {{4, "tenuto", "tenuto"},      {1, "accent", "accent"}, {2, "marcatod", "marcatou"},
               {32, "harmonic", "harmonic"}, {64, "plus", "plus"},    {8, "upbow", "upbow"},
               {16, "downbow", "downbow"}};
  for (const auto& mark : marks)
    if (code & mark.bit)
      SSpriteOp(below ? mark.below : mark.above, x, y, kPlotAction, table, false, MUSICFONT_POINTSIZE_AUTO);
}

void drawlastbeams(BeamStore& store, DeferredArticulations& deferred, const uint8_t* table, int beamColour,
                   int /*originX*/, int /*originY*/) {
  const int n = std::clamp(store.count, 0, kBeamStoreCapacity);
  const int waiting = std::clamp(deferred.count, 0, kDeferredArticulationCapacity);
  store.count = 0;
  deferred.count = 0;
  if (n == 0) return;
  const double s = R::GetBeamSpacing();
  const double t = R::GetBeamThickness();
  const BeamNote* notes = store.notes;

  if (n == 1) {
    const BeamNote& note = notes[0];
    if (note.skip) return;
    const double level = note.stemDown ? s : -s;
    const double thick = note.stemDown ? t : -t;
    const double towards = store.groupStart ? kStubLength : -kStubLength;
    R::SetColour(beamColour);
    for (int k = 0; k < note.beams; ++k)
      SLineThick(note.x, note.y + k * level, note.x + towards, note.y + k * level, thick);
    for (int a = 0; a < waiting; ++a)
      DrawArticulation(deferred.entries[a].code, deferred.entries[a].x, deferred.entries[a].y, note.colour,
                       note.stemDown, table);
    return;
  }

  bool steep = false;
  for (int i = 1; i < n; ++i) steep = steep || notes[i].stemDown != notes[0].stemDown;
  static double xs[kBeamStoreCapacity], ys[kBeamStoreCapacity];
  for (int i = 0; i < n; ++i) {
    xs[i] = notes[i].x;
    ys[i] = notes[i].y;
  }
  double slope = 0, offset = 0;
  const bool changed = getbestfitline(xs, ys, static_cast<short>(n), &slope, &offset, steep);
  if (!steep) {
    // No stem is shortened: the line moves past the furthest stem end.
    const bool down = notes[0].stemDown;
    double shift = 0;
    for (int i = 0; i < n; ++i) {
      const double gap =
          down ? beamLine(notes[i].x, slope, offset) - notes[i].y : notes[i].y - beamLine(notes[i].x, slope, offset);
      shift = std::max(shift, gap);
    }
    if (!changed) shift += kBeamClearance;
    offset += down ? -shift : shift;
  }

  static bool used[kDeferredArticulationCapacity];
  std::fill(used, used + waiting, false);
  for (int i = 0; i < n; ++i) {
    const BeamNote& note = notes[i];
    if (note.skip) continue;
    const double lineY = beamLine(note.x, slope, offset);
    const double reach = note.stemDown && steep ? static_cast<int>(note.beams * s - t) : 0;
    R::SetColour(note.colour);
    SLineA(note.x, note.y, note.x, lineY - reach, kStemThickness);
    for (int a = 0; a < waiting; ++a) {
      const DeferredArticulation& e = deferred.entries[a];
      if (used[a] || std::fabs(e.x - note.x) > kStubLength) continue;
      DrawArticulation(e.code, e.x, static_cast<int>(e.y + lineY - note.y), note.colour, note.stemDown, table);
      used[a] = true;
    }
  }

  R::SetColour(beamColour);
  for (int i = 0; i + 1 < n; ++i) {
    const int j = i + 1;
    const BeamNote& a = notes[i];
    const BeamNote& b = notes[j];
    if (b.skip) continue;
    const bool downward = !b.stemDown || steep;
    const double level = downward ? -s : s;
    const double thick = downward ? -t : t;
    const int shared = std::min(a.beams, b.beams);
    for (int k = 0; k < shared; ++k)
      SLineThick(a.x, beamLine(a.x, slope, offset) + k * level, b.x, beamLine(b.x, slope, offset) + k * level, thick);
    // Partial beams of the left note: its levels not shared with the right.
    const int withPrev = i == 0 ? 0 : std::min(notes[i - 1].beams, a.beams);
    if (withPrev <= shared && a.beams > b.beams) {
      const bool right = i == 0 || (withPrev + 1 < a.beams && withPrev < b.beams);
      const double gap = right ? b.x - a.x : a.x - notes[i - 1].x;
      const double length = std::min(kStubLength, gap * 2 / 3);
      for (int k = b.beams; k < a.beams; ++k) drawStub(a.x, slope, offset, right ? 1 : -1, length, k * level, thick);
    }
    // Partial beams of the right note, towards the left.
    if (b.beams > a.beams && (j == n - 1 || notes[j + 1].beams < shared)) {
      const double length = std::min(kStubLength, (b.x - a.x) * 2 / 3);
      for (int k = shared; k < b.beams; ++k) drawStub(b.x, slope, offset, -1, length, k * level, thick);
    }
  }
}
