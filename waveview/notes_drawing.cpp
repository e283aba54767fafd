// notes_drawing.cpp - drawNotesFromDuration (see notes_from_durations.h):
// one note's notation pieces, or the rests before it, as glyphs on a stave
// of the wave view's notation area. The stave walk (waveview/notation_walk.h)
// calls it note by note; beams and tuplets are gathered over several calls
// and drawn when their last piece arrives. Heads are the music font's
// symbols (waveview/notation_glyphs.h); lines go through the GFX_
// primitives, whose y runs upwards, so every y is passed negated.
//
// Metrics follow the stave's line gap g: a head is 12g/7 wide, a head on
// diatonic line L (12 the bottom line, 20 the top line) has its glyph
// origin at s + (20 - L) g / 2 with s the top line.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "FileExporting/key_accidentals.h"
#include "platform/toolbox/text.h"
#include "rhythm/solver/note_notation.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/editor/core/pitch_spelling.h"
#include "score/editor/core/tuplet_duration.h"
#include "score/generate/clef_choice.h"
#include "score/generate/score_timing.h"
#include "song/note_queries.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/colour_scope.h"
#include "waveview/display_defaults.h"
#include "waveview/notation_glyphs.h"
#include "waveview/notes_from_durations.h"
#include "waveview/staves.h"
#include "waveview/track_time.h"
#include "waveview/voices_in_bar.h"
#include "waveview/waveview_size.h"

namespace {

constexpr int kMaxBeamed = 256;
constexpr int kMaxTuplet = 32;
constexpr int kMaxChord = 10;
constexpr int kThinnestPen = 0;
constexpr uint8_t kNotInVoice = 0xFF;    // voice byte -1
constexpr uint8_t kNoVoiceGiven = 0xFE;  // voice byte -2
constexpr uint32_t kDraggingSlider = 10;  // g_TQDraggingObject
constexpr double kOnBarline = 0.0001;     // seconds
constexpr int kSelectedVoicePalette = 56, kVoicePalette = 60;  // + voice
constexpr int kFirstValueWithoutStem = 7, kFirstValueWithoutFlag = 5;
constexpr int kTieThickness = 3;
constexpr int kBeamThickness = 3, kBeamPitch = 5;  // pixels
constexpr uint8_t kBold = 1, kItalic = 2;
const RGBColor kPlainRed = RGB(192, 0, 0);
const RGBColor kPlainGrey = RGB(128, 128, 128);

const char* const kRestGlyph[9] = {"shdsqrest", "hdsqrest", "dsqrest", "sqrest", "qrest",
                                   "crest",     "mrest",    "sbrest",  "brest"};
const char* const kFlagUp[5] = {"flagu5", "flagu4", "flagu3", "flagu2", "flagu1"};
const char* const kFlagDown[5] = {"flagd5", "flagd4", "flagd3", "flagd2", "flagd1"};

const char* headGlyph(int code) {
  if (code <= 5) return "chead";
  if (code == 6) return "mhead";
  return code == 7 ? "sbhead" : "bhead";
}

struct BeamMember {
  int x;
  int yHigh, yLow, yMean;  // glyph y of the highest and lowest head, their mean
  int nBeams;
  int note, piece;
  int stemLength;
  bool second;
  int beamState;
  bool down;
};

struct TupletMember {
  int x;
  int yEnd;
  int note, piece;
  RGBColor colour;
  int actual, normal;
};

struct DrawingState {
  int lastx = 0;
  int nBeamed = 0;
  std::array<BeamMember, kMaxBeamed> beamed{};
  int nTuplet = 0;
  std::array<TupletMember, kMaxTuplet> tuplet{};
};
DrawingState g_state;

struct Metrics {
  int g, hw, stemExtension, dp, G6;
  explicit Metrics(bool second)
      : g(g_TQDisplay_VLineGap),
        hw(second ? 18 * g / 7 : 12 * g / 7),
        stemExtension(18 * g / 5),
        dp(12 * g / 21),
        G6(6 * g) {}
};

// A pitch of the chord as spelt: its line and accidental.
using ChordHead = SpeltHead;

void hline(int x0, int x1, int y) {
  GFX_Move(x0, -y);
  GFX_Draw(x1, -y, kThinnestPen);
}
void vline(int x, int y0, int y1) {
  GFX_Move(x, -y0);
  GFX_Draw(x, -y1, kThinnestPen);
}
// Fills rows top .. bottom over columns left .. right.
void fill(int left, int right, int top, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  GFX_RectangleFill(left, -top, right - left + 1, -(bottom - top + 1));
}

const TunewrightTrack* trackAt(int track) {
  if (track < 0 || track >= static_cast<int>(std::min(tunewrightTracks.nTracks, kTQMaxTracks))) return nullptr;
  return &tunewrightTracks.track[track];
}

bool selectedNote(int track, int note) {
  if (track != static_cast<int>(g_TQCurrentTrack) || !g_TQSelectedNotes) return false;
  for (uint32_t i = 0; i < g_TQnSelectedNotes; ++i)
    if (g_TQSelectedNotes[i].note == note) return true;
  return false;
}

// Time to pixels on the current track's axis, from time 0.
int X(double t, int track) {
  return static_cast<int>(
      std::lround(waveviewTimeZoom * waveviewTimeScale * scaleTimeForCurrentTrack(static_cast<float>(t), track)));
}

// The previous present note of the same stave and voice that is not a
// chord member; -1 when none.
int previousInVoice(const TunewrightTrack& t, int track, int note, int stave, int voice) {
  for (int i = note - 1; i >= 0; --i) {
    const NotesFound& n = t.notes[i];
    if (n.stave != stave || n.voice != static_cast<uint8_t>(voice)) continue;
    if (n.notation.restCount == kTQRestCountChordMember) continue;
    if (TQNotePresent(&n, track, -1.0f)) return i;
  }
  return -1;
}

bool lastInVoice(const TunewrightTrack& t, int track, int note, int stave, int voice) {
  for (uint32_t i = note + 1; i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    if (n.stave == stave && n.voice == static_cast<uint8_t>(voice) &&
        n.notation.restCount != kTQRestCountChordMember && TQNotePresent(&n, track, -1.0f))
      return false;
  }
  return true;
}

// The chord of a note: its first pitch and the first pitch of each chord
// member that follows in its stave and voice.
int gatherChord(const TunewrightTrack& t, int track, int note, int stave, int voice, int key, int transposition,
                const Clef* clef, ChordHead* heads) {
  const NotesFound& n = t.notes[note];
  int count = 0;
  auto add = [&](int pitch) {
    const int p = std::clamp(pitch + transposition, 0, 127);
    heads[count++] = {
        p, calcLine(static_cast<uint8_t>(p), static_cast<int8_t>(key), clef ? clef->kind : 2, clef ? clef->octave : 0),
        calcAcc(static_cast<uint8_t>(p), static_cast<int8_t>(key))};
  };
  add(n.pitch[0].midiPitch);
  for (uint32_t i = note + 1; i < t.nNotes && count < kMaxChord; ++i) {
    const NotesFound& m = t.notes[i];
    if (m.stave != stave || m.voice != static_cast<uint8_t>(voice) || !TQNotePresent(&m, track, -1.0f)) continue;
    if (m.notation.restCount != kTQRestCountChordMember) break;
    add(m.pitch[0].midiPitch);
  }
  // No two heads on one line, as the score spells them; lowest pitch first.
  // A chord holds at most kMaxChord heads.
  keepHeadsOffOneLine(heads, count);
  for (int i = 1; i < count; ++i)
    for (int j = i; j > 0 && heads[j].pitch < heads[j - 1].pitch; --j) std::swap(heads[j], heads[j - 1]);
  return count;
}

bool holdsSecond(const ChordHead* heads, int count) {
  for (int i = 1; i < count; ++i)
    if (heads[i].line - heads[i - 1].line == 1) return true;
  return false;
}

int glyphY(int s, int line, const Metrics& m) { return s + 8 * m.g - line * m.g / 2 + m.G6 / 3; }

void drawLegerLines(int x, int s, int lowLine, int highLine, const Metrics& m) {
  for (int L = lowLine + (lowLine & 1); L <= 10; L += 2) hline(x - 3, x + m.hw - 1, s + (20 - L) * m.g / 2 - 1);
  for (int L = highLine - (highLine & 1); L >= 22; L -= 2) hline(x - 3, x + m.hw - 1, s + (20 - L) * m.g / 2 - 1);
}

// The accidental of a head against its line's state, drawn left of x;
// the state takes the head's accidental.
void drawAccidental(const ChordHead& head, int x, int y, int16_t* state, const Metrics& m, bool draw) {
  const int line = head.line;
  if (line < 1 || line >= kTQAccidentalLines) return;
  const int acc = head.alteration;
  const int held = state[line];
  const char* name = nullptr;
  int width = 0;
  if (acc != held) {
    switch (acc) {
      case 2: name = "dsharp", width = 10; break;
      case 1: held == 2 ? (name = "natsharp", width = 16) : (name = "sharp", width = 9); break;
      case -1: held == -2 ? (name = "natflat", width = 16) : (name = "flat", width = 9); break;
      case -2: name = "dflat", width = 16; break;
      default: name = "natural", width = 8; break;
    }
  }
  state[line] = static_cast<int16_t>(acc);
  if (!name || !draw) return;
  const int shift = std::max(0, std::min(3, x - m.hw - g_state.lastx - width));
  drawSymbol(name, x - width - shift + 2, y);
}

// Heads of a chord at x with leger lines and accidentals; returns the
// right edge reached.
int drawChordHeads(const ChordHead* heads, int count, int code, int x, int s, int16_t* accidentals, const Metrics& m,
                   bool draw) {
  if (draw) drawLegerLines(x, s, heads[0].line, heads[count - 1].line, m);
  bool displaced = false;
  int right = x + m.hw;
  for (int i = 0; i < count; ++i) {
    displaced = i > 0 && heads[i].line - heads[i - 1].line == 1 && !displaced;
    const int hx = displaced ? x + m.G6 / 5 - 1 : x;
    const int y = glyphY(s, heads[i].line, m);
    drawAccidental(heads[i], x, y, accidentals, m, draw);
    if (draw) drawSymbol(headGlyph(code), hx, y);
    right = std::max(right, hx + m.hw);
  }
  return right;
}

// The stem direction of one piece by itself: down for voices 1 and 3 with
// two or more voices, else down when the chord's mean line is the middle
// line or higher.
bool singleRuleDown(int nVoices, int voice, int meanLine) {
  if (nVoices >= 2) return voice == 1 || voice == 3;
  return meanLine >= 16;
}

// Draws the beam group (or a single unbeamed piece as a group of one) and
// empties it; writes the stem directions back into the song.
void closeBeamGroup(int track, int s, int nVoices, int voice, RGBColor colour, bool draw, bool beamed) {
  const int n = g_state.nBeamed;
  if (n == 0) return;
  const Metrics m(false);
  const int middle = s + 2 * m.g;
  auto& members = g_state.beamed;
  bool down = members[0].down;
  if (beamed) {
    if (nVoices >= 2) {
      down = voice == 1 || voice == 3;
    } else {
      double mean = 0;
      for (int i = 0; i < n; ++i) mean += members[i].yMean;
      mean /= n;
      down = mean - m.G6 / 3 < s + m.g / 4;
    }
  }
  int end = middle;  // stems reach the middle line at least
  for (int i = 0; i < n; ++i) {
    const BeamMember& b = members[i];
    if (down)
      end = std::max(end, b.yHigh + b.stemLength);
    else
      end = std::min(end, b.yLow - b.stemLength);
  }
  TunewrightTrack* t = const_cast<TunewrightTrack*>(trackAt(track));
  Wimp_SetColour(colour);
  std::array<int, kMaxBeamed> stemX{};
  for (int i = 0; i < n; ++i) {
    BeamMember& b = members[i];
    b.down = down;
    if (t && b.note >= 0 && b.note < static_cast<int>(t->nNotes) && b.piece >= 0 && b.piece < kTQNotationMaxPieces)
      t->notes[b.note].notation.notes[b.piece].stemDirection = down ? 1 : 0;
    const bool right = !down || b.second;
    stemX[i] = right ? b.x + m.G6 / 5 : b.x;
    const int from = down ? b.yHigh - (right ? 2 : 0) : b.yLow + 2;
    if (draw) vline(stemX[i], from, end);
  }
  if (!draw) {
    g_state.nBeamed = 0;
    return;
  }
  // The first beam lies at the stem ends; further beams step towards the
  // heads.
  auto beamRows = [&](int k, int& top, int& bottom) {
    if (down) {
      top = end - 1 - k * kBeamPitch;
      bottom = top + kBeamThickness - 1;
    } else {
      top = end + k * kBeamPitch;
      bottom = top + kBeamThickness - 1;
    }
  };
  if (beamed && n >= 2) {
    for (int i = 0; i < n; ++i) {
      const int prevShared = i > 0 ? std::min(members[i].nBeams, members[i - 1].nBeams) : 0;
      const int nextShared = i + 1 < n ? std::min(members[i].nBeams, members[i + 1].nBeams) : 0;
      int top = 0, bottom = 0;
      for (int k = 0; k < nextShared; ++k) {
        beamRows(k, top, bottom);
        fill(stemX[i], stemX[i + 1], top, bottom);
      }
      for (int k = std::max(prevShared, nextShared); k < members[i].nBeams; ++k) {
        beamRows(k, top, bottom);
        const bool forward = i == 0;
        const int neighbour = forward ? stemX[i + 1] : stemX[i - 1];
        const int length = std::min(12, 2 * std::abs(neighbour - stemX[i]) / 3);
        fill(stemX[i], forward ? stemX[i] + length : stemX[i] - length, top, bottom);
      }
    }
  } else {
    // One piece: a flag by its value.
    const BeamMember& b = members[0];
    const int code = 5 - b.nBeams;
    if (code >= 0 && code < kFirstValueWithoutFlag) {
      selectStaveMusicFont();
      drawSymbol(down ? kFlagDown[code] : kFlagUp[code], stemX[0], down ? end : end + m.G6 / 3);
    }
  }
  g_state.nBeamed = 0;
}

// The tuplet bracket over (stems up) or under the group, with its number,
// and the group emptied.
void closeTupletGroup(int bandTop, bool above, RGBColor colour, bool draw) {
  const int n = g_state.nTuplet;
  g_state.nTuplet = 0;
  if (n == 0 || !draw) return;
  const Metrics m(false);
  const TupletMember& first = g_state.tuplet[0];
  RGBColor bracketColour = first.colour;
  for (int i = 1; i < n; ++i)
    if (g_state.tuplet[i].colour == colour) bracketColour = colour;
  const int left = first.x, right = g_state.tuplet[n - 1].x + m.hw;
  const int y = above ? bandTop + 3 * m.g / 2 : bandTop + g_TQDisplay_TrackSpacing - 3 * m.g / 2;
  const int hook = above ? m.g : -m.g;
  char16_t text[32];
  if (first.normal == TupletDuration(first.actual, first.actual))
    _Uni_sprintf(text, 32, u"%d", first.actual);
  else
    _Uni_sprintf(text, 32, u"%d:%d", first.actual, first.normal);
  TQColourScope keep;
  Font_SetFont(tb::kFontTimes, kBold | kItalic, g_TQInstrumentPointSize);
  TextSize16 size{};
  int length = 0;
  while (text[length]) ++length;
  UniGetTextExtentPoint32(GlobalDC, text, length, &size);
  const int middle = (left + right) / 2;
  const int gapLeft = middle - size.cx / 2 - 2, gapRight = middle + size.cx / 2 + 2;
  Wimp_SetColour(bracketColour);
  vline(left, y, y + hook);
  vline(right, y, y + hook);
  if (gapLeft > left) hline(left, gapLeft, y);
  if (gapRight < right) hline(gapRight, right, y);
  Font_TextOut(middle - size.cx / 2, y + 6, text);
}

// What every piece of one call shares: the note, its chord and where the
// stave and the bars lie.
struct PieceScene {
  const TunewrightTrack& t;
  const NotesFound& n;
  int track, note, stave, voice, v, nVoicesInBar;
  const ChordHead* heads;
  int nHeads;
  bool second;   // the chord holds a second
  int meanLine;  // between its highest and lowest heads
  const Metrics& m;
  int s;        // the stave's top line
  int x0;       // the time origin on the stave
  int xOffset;  // the horizontal scroll
  uint32_t nBarlines;
  RGBColor colour;
  bool draw;
  int bandTop;
  double songEnd;

  // The screen x of the barline before bar index (the score's start for 0).
  int barlineX(uint32_t index) const {
    const double time = index == 0 ? t.scoreStart : t.barlineTime[std::min(index, nBarlines) - 1];
    return x0 + xOffset + X(time, track);
  }
};

// Accidentals carry through a bar: at the voice's first note, or the first
// after a barline, the stave's state starts again from the key.
void resetAccidentalsAtBar(const PieceScene& sc, int previous, int key, const Clef* clef, int16_t* accidentals) {
  bool reset = previous < 0;
  for (uint32_t b = 0; !reset && b < sc.nBarlines; ++b)
    reset = sc.t.barlineTime[b] > sc.t.notes[previous].startTime && sc.t.barlineTime[b] <= sc.n.startTime;
  if (!reset) return;
  std::fill(accidentals + 1, accidentals + kTQAccidentalLines, int16_t{0});
  UpdateAccidentals(accidentals, key > 0, std::abs(key), (clef ? clef->kind : 2) - 1);
}

// A rest piece at x: whole-bar rests centred in each bar they cover, or the
// rest's glyph and dots, moved aside by voice when the bar holds several.
// The right end reached so far, grown by the rest.
int drawRestPiece(const PieceScene& sc, const TQNotationNoteDuration& piece, int code, int x, int reached) {
  const Metrics& m = sc.m;
  int r = sc.s + m.g / 2 + 1;
  auto byVoice = [&](int y) {
    static const int kShift[4] = {-3, 3, -9, 9};  // half gaps
    return y + kShift[sc.v] * m.g / 2;
  };
  if (piece.beamOrBars > 0) {
    for (int b = 0; b < piece.beamOrBars; ++b) {
      const int bar = static_cast<int>(piece.barIndex) + b;
      const int voices = TQNVoicesInBar(sc.track, sc.stave, bar);
      if (voices <= sc.voice) continue;
      const int centre = (sc.barlineX(bar) + sc.barlineX(bar + 1)) / 2;
      int y = r + m.G6 / 4 - m.g - 1;
      if (voices >= 2) y = byVoice(y);
      if (sc.draw) drawSymbol("sbrest", centre - 8, y);
      reached = std::max(reached, centre + 8);
    }
    return reached;
  }
  if (sc.nVoicesInBar >= 2) r = byVoice(r);
  if (sc.draw) {
    drawSymbol(kRestGlyph[code], x, r + static_cast<int>(m.G6 / 4.2 + 0.5));
    for (int d = 0; d < piece.dots; ++d)
      fill(x + m.hw - 3 + d * m.dp, x + m.hw - 3 + d * m.dp + m.dp / 2 - 1, r + m.G6 / 4 - 5,
           r + m.G6 / 4 - 5 + m.dp / 2 - 1);
  }
  return std::max(reached, x + m.hw + piece.dots * m.dp);
}

// The stem of a note piece, alone with its flag or gathered into the beam
// group drawn when the group's last piece arrives.
void placeStem(const PieceScene& sc, TQNotationNoteDuration& piece, int code, int x, int yHigh, int yLow, int p) {
  const Metrics& m = sc.m;
  const bool inBeam = piece.beamOrBars != kTQBeamNone && code < kFirstValueWithoutFlag;
  if (piece.stemDirection == kTQStemUnset || !inBeam)
    piece.stemDirection = singleRuleDown(sc.nVoicesInBar, sc.voice, sc.meanLine) ? 1 : 0;
  const BeamMember member{x,
                          yHigh,
                          yLow,
                          (yHigh + yLow) / 2,
                          std::max(0, 5 - code),
                          sc.note,
                          p,
                          yLow - yHigh + m.stemExtension,
                          sc.second,
                          piece.beamOrBars,
                          piece.stemDirection == 1};
  if (inBeam) {
    if (g_state.nBeamed < kMaxBeamed) g_state.beamed[g_state.nBeamed++] = member;
    if (piece.beamOrBars == kTQBeamEnd)
      closeBeamGroup(sc.track, sc.s, sc.nVoicesInBar, sc.voice, sc.colour, sc.draw, true);
  } else if (code < kFirstValueWithoutStem) {
    const int saved = g_state.nBeamed;
    const BeamMember keepFirst = g_state.beamed[0];
    g_state.nBeamed = 1;
    g_state.beamed[0] = member;
    closeBeamGroup(sc.track, sc.s, sc.nVoicesInBar, sc.voice, sc.colour, sc.draw, false);
    g_state.beamed[0] = keepFirst;
    g_state.nBeamed = saved;
  }
}

// The dots beside every head of a note piece at x; the right end, grown by
// the dots.
int drawDots(const PieceScene& sc, const TQNotationNoteDuration& piece, int x, int right) {
  const Metrics& m = sc.m;
  for (int d = 0; d < piece.dots; ++d)
    for (int h = 0; h < sc.nHeads; ++h) {
      const int top = glyphY(sc.s, sc.heads[h].line, m) - 5 + ((sc.heads[h].line & 1) ? m.g / 2 : 0);
      const int left = x + m.hw - 1 + d * m.dp;
      if (sc.draw) fill(left, left + m.dp / 2 - 1, top, top + m.dp / 2 - 1);
      right = std::max(right, left + m.dp);
    }
  return right;
}

// The ties from the previous piece's heads to this one's at x.
void drawTies(const PieceScene& sc, const TQNotationNoteDuration& piece, int x) {
  const Metrics& m = sc.m;
  int from = g_state.lastx + 3 * m.hw / 4 + 2, to = x - 3;
  if (to - from < 11) {
    const int centre = (from + to) / 2;
    from = centre - 3, to = centre + 3;
  }
  const int height = std::max(6, std::min(16, (to - from - 5) / 32));
  for (int h = 0; h < sc.nHeads; ++h) {
    bool below;
    if (sc.nHeads > 1)
      below = sc.heads[h].line < sc.meanLine;
    else if (sc.nVoicesInBar < 2)
      below = piece.stemDirection == 0;
    else
      below = sc.voice == 1 || sc.voice == 3;
    const int b = sc.s + 8 * m.g - sc.heads[h].line * m.g / 2;
    const int yEnd = below ? b + 21 : b + 11;
    const int yCtrl = below ? yEnd + height : yEnd - height;
    GFX_DrawFilledBezier(from, -yEnd, (from + to) / 2, -yCtrl, to, -yEnd, kTieThickness);
  }
}

// A piece of a tuplet joins its group, whose bracket is drawn at the
// group's end, or at the voice's end for a group left unfinished.
void placeTuplet(const PieceScene& sc, const TQNotationNoteDuration& piece, int x, int yHigh, int yLow, int p,
                 bool lastOfVoice) {
  if (g_state.nTuplet < kMaxTuplet)
    g_state.tuplet[g_state.nTuplet++] = {
        x, piece.stemDirection ? yLow : yHigh, sc.note, p, sc.colour, piece.tupletActual, piece.tupletNormal};
  if (piece.tupletState == kTQTupletEnd) {
    closeTupletGroup(sc.bandTop, piece.stemDirection == 0, sc.colour, sc.draw);
  } else if (lastOfVoice && g_state.nTuplet > 0) {
    // An unfinished tuplet at the voice's end runs to the next barline.
    double endTime = sc.songEnd;
    for (uint32_t b = 0; b < sc.nBarlines; ++b)
      if (sc.t.barlineTime[b] > sc.n.endTime) {
        if (sc.t.barlineTime[b] < sc.songEnd) endTime = sc.t.barlineTime[b];
        break;
      }
    if (g_state.nTuplet < kMaxTuplet)
      g_state.tuplet[g_state.nTuplet++] = {sc.x0 + g_TQDisplay_WaveEndXOnStave +
                                               static_cast<int>(endTime * waveviewTimeZoom * waveviewTimeScale) +
                                               sc.xOffset - 11 - sc.m.hw,
                                           yHigh,
                                           sc.note,
                                           p,
                                           sc.colour,
                                           piece.tupletActual,
                                           piece.tupletNormal};
    closeTupletGroup(sc.bandTop, piece.stemDirection == 0, sc.colour, sc.draw);
  }
}

}  // namespace

int drawNotesFromDuration(TQNoteNotation* notation, int stave, int voice, int nVoicesInBar, int key, int transposition,
                          const Clef* clef, float duration, int track, int note, int16_t* accidentals, int originX,
                          int bandTop, RGBColor colour, double songEnd, int xOffset,
                          const NotesFromDurationOptions& options) {
  const TunewrightTrack* tp = trackAt(track);
  if (!tp || !tp->notes || note < 0 || note >= static_cast<int>(tp->nNotes) || !notation || !accidentals) return 0;
  const TunewrightTrack& t = *tp;
  const NotesFound& n = t.notes[note];
  const bool drawRests = options.drawRests;
  const int v = std::clamp(voice, 0, 3);
  TQColourScope keepColour;

  // 1. Colour.
  if (!drawRests && selectedNote(track, note))
    colour = PaletteColour[kSelectedVoicePalette + v];
  else if (colour == g_TQColour_SeqNotation_Track)
    colour = PaletteColour[kVoicePalette + v];

  // 2. Chord.
  ChordHead heads[kMaxChord];
  const int nHeads = gatherChord(t, track, note, stave, voice, key, transposition, clef, heads);
  const bool second = holdsSecond(heads, nHeads);
  const Metrics m(second && !drawRests);
  const uint32_t nBarlines = std::min(t.nBarlines, kTQMaxBarlines);
  const PieceScene sc{t,
                      n,
                      track,
                      note,
                      stave,
                      voice,
                      v,
                      nVoicesInBar,
                      heads,
                      nHeads,
                      second,
                      (heads[0].line + heads[nHeads - 1].line) / 2,
                      m,
                      TQStaveTopLine(bandTop),
                      waveviewTimeOrigin(),
                      xOffset,
                      nBarlines,
                      colour,
                      !options.measureOnly,
                      bandTop,
                      songEnd};

  // 3. Left limit.
  originX = std::max(originX, sc.x0 + 10 + xOffset);

  // 4. Accidentals carry through a bar.
  const int previous = previousInVoice(t, track, note, stave, voice);
  resetAccidentalsAtBar(sc, previous, key, clef, accidentals);

  // 5. New groups.
  if (options.newGroup) {
    g_state.nBeamed = 0;
    g_state.lastx = 0;
    if (!drawRests) g_state.nTuplet = 0;
  }

  // 6. Font and colour.
  selectStaveMusicFont();
  Wimp_SetColour(colour);

  // 7. The pieces and their total duration.
  const TQNotationNoteDuration* pieces = drawRests ? notation->rests : notation->notes;
  int count = drawRests ? std::clamp<int32_t>(notation->restCount, 0, kTQNotationMaxRests)
                        : std::clamp<int32_t>(notation->noteCount, 0, kTQNotationMaxPieces);
  if (g_TQDraggingObject == kDraggingSlider) count = 0;
  double start = n.startTime;
  if (drawRests) start = previous >= 0 ? t.notes[previous].endTime : t.scoreStart;
  const unsigned num = std::max<unsigned>(1, t.timeSigNumerator), den = std::max<unsigned>(1, t.timeSigDenominator);
  double total = 0;
  for (int p = 0; p < count; ++p) total += convertTimingToSecs(&pieces[p], num, den, drawRests, false);

  // 10. Un-notated: plain heads at the note's start.
  if (!drawRests && (count == 0 || options.plainHeads)) {
    const bool red = options.plainHeads || n.voice == kNoVoiceGiven;
    const int x = originX + X(n.startTime, track) - 8;
    Wimp_SetColour(selectedNote(track, note) ? g_TQColour_Highlight : (red ? kPlainRed : kPlainGrey));
    const int right = drawChordHeads(heads, nHeads, 5, x, sc.s, accidentals, m, sc.draw);
    g_state.lastx = right - m.hw;
    return right - originX + m.hw;
  }
  if (count == 0) return 0;

  // 8. A note on a barline stands 2 pixels further right.
  for (uint32_t b = 0; b < nBarlines; ++b)
    if (std::abs(t.barlineTime[b] - start) < kOnBarline) {
      originX += 2;
      break;
    }

  int reached = originX;
  double c = 0;
  for (int p = 0; p < count; ++p) {
    TQNotationNoteDuration& piece = const_cast<TQNotationNoteDuration&>(pieces[p]);
    const int code = std::min<int>(piece.valueCode, 8);
    const double share = total > 0 ? c / total : 0.0;
    int x = std::min(originX + X(start + share * duration, track), originX + X(start + duration, track) - m.hw + 1);
    if (p > 0 && drawRests) x = std::max(x, sc.barlineX(piece.barIndex) + 3);
    if (piece.barIndex < nBarlines) x = std::min(x, sc.barlineX(piece.barIndex + 1) - 10);
    c += convertTimingToSecs(&piece, num, den, drawRests, false);

    if (drawRests) {
      reached = drawRestPiece(sc, piece, code, x, reached);
      g_state.lastx = reached - m.hw;
      continue;
    }

    // Heads, leger lines and accidentals.
    int right = drawChordHeads(heads, nHeads, code, x, sc.s, accidentals, m, sc.draw);
    const int yHigh = glyphY(sc.s, heads[nHeads - 1].line, m), yLow = glyphY(sc.s, heads[0].line, m);
    // Stems, beams and flags.
    placeStem(sc, piece, code, x, yHigh, yLow, p);
    // Dots.
    right = drawDots(sc, piece, x, right);
    // Ties to the previous piece.
    if (p > 0 && sc.draw) drawTies(sc, piece, x);
    // Tuplets.
    if (piece.tupletNormal != piece.tupletActual)
      placeTuplet(sc, piece, x, yHigh, yLow, p, p + 1 == count && lastInVoice(t, track, note, stave, voice));

    g_state.lastx = right - m.hw;
    reached = std::max(reached, right);
  }
  return reached - originX + m.hw;
}
