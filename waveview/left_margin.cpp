// left_margin.cpp - the left margin of the wave view's performance area
// (see left_margin.h): in the frequency scale the note-name labels and the
// piano keyboard along the frequency axis, whose keys light for the notes
// drawn (the paint's lit-key flags), the dragged notes, the note under the
// pointer and keys held on the MIDI input; and the current track's
// instrument name; in the diatonic scale the clef column's stave lines,
// the clefs and the brace of an instrument on two staves. The margin is
// pinned to the window: its x positions do not follow the horizontal
// scroll.
#include "waveview/left_margin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "song/midi_tracker.h"
#include "audio_io/playback.h"
#include "audio_io/wave_loader.h"
#include "platform/toolbox/text.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/text.h"
#include "score/render/barline_clef_helpers.h"
#include "score/render/music_font.h"
#include "song/pitch_functions.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "waveview/colour_scope.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/notation_glyphs.h"
#include "waveview/notation_margin.h"
#include "waveview/paint_frame.h"
#include "waveview/performance_area.h"
#include "waveview/performance_geometry.h"

namespace {

constexpr uint32_t kMarginScaleDiatonic = 16;   // g_TQScaleMode bits
constexpr uint32_t kMarginScaleFrequency = 32;
constexpr int kKeys = 128;                      // MIDI keys
constexpr int kOctave = 12;                     // semitones
constexpr float kLowestA = 13.75f;              // Hz, A of MIDI 9
constexpr int kLabelFontSize = 12;              // points, "Helvetica"
constexpr int kLabelNameX = 24;                 // pixels left of the time origin
constexpr int kLabelOctaveX = 9;
constexpr int kLabelBaselineBelow = 4;          // pixels below the semitone's y
constexpr int kKeyboardLeftOfMargin = 20;       // x1 = left margin - this
constexpr int kKeyboardEndBeforeTime = 27;      // x2 = time origin - this
constexpr int kSharpInset = 2;                  // pixels, the plain fill inside a sharp
constexpr int kMinDraggedBlocks = 3;            // a shorter dragged note lights no key
constexpr int kInstrumentNameRightPad = 3;      // pixels left of the instrument column's right
constexpr int kInstrumentNameDown = 24;         // pixels below the frequency area's centre
constexpr int kInstrumentNameGap = 4;           // the name ends this far left of its anchor
constexpr int kInstrumentNameBelowStaves = 5;   // pixels below the middle of the clef column's staves
constexpr int kInstrumentNameSingleStaveShift = 22;  // pixels right for an instrument on one stave
constexpr int kClefFontTenths = 18;             // the clef font: 18/10 of the stave's height
constexpr int kClefGlyphDrop = 3, kBassClefGlyphRise = 1;  // pixels off the clef's line
constexpr unsigned char kBassClef = 8;                     // the lower stave's clef of a grand staff
constexpr uint32_t kDragNoteObjects[] = {1, 2, 3, 6};  // g_TQDraggingObject for note drags

constexpr RGBColor kOutline{140 * 257, 140 * 257, 128 * 257};
constexpr RGBColor kTransitionOutline{192 * 257, 192 * 257, 192 * 257};
constexpr RGBColor kBlackKey{0 * 257, 0 * 257, 0 * 257};
constexpr RGBColor kTransitionBlackKey{128 * 257, 128 * 257, 128 * 257};
constexpr RGBColor kKeyEdge{128 * 257, 128 * 257, 128 * 257};
constexpr RGBColor kTransitionKeyEdge{192 * 257, 192 * 257, 192 * 257};

// The white keys of an octave and their semitones from its C; the sharps.
constexpr int kWhiteKeys[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kSharps[5] = {1, 3, 6, 8, 10};
constexpr int kSharpCOffset = 1, kSharpGOffset = 8;
constexpr unsigned char kGrandStaffClef = 12;  // a clef kind on two staves

bool scaleTransition() {
  return (g_TQScaleMode & kMarginScaleDiatonic) && (g_TQScaleMode & kMarginScaleFrequency);
}

// The margin in the performance world: window x (pinned) and content y.
struct Margin {
  const TQWaveviewPaint& p;
  int32_t areaTop = 0, areaBottom = 0;  // content y of the frequency area
  int32_t x1 = 0, x2 = 0, width = 0;    // the keyboard, window x
  int transposition = 0;

  int32_t wx(int32_t windowX) const { return windowX - p.rect.left; }
  int32_t wy(int32_t contentY) const { return p.performanceWorldY(contentY); }
  // Fills window columns x .. x + w - 1 over content rows y1 .. y2 (either
  // order, both included) in the current colour.
  void fill(int32_t x, int32_t w, int32_t y1, int32_t y2) const {
    const int32_t top = wy(std::min(y1, y2)), bottom = wy(std::max(y1, y2));
    GFX_RectangleFill(wx(x), -top, w, -(bottom - top + 1));
  }
  void hline(int32_t x, int32_t w, int32_t y) const {
    GFX_Move(wx(x), -wy(y));
    GFX_Draw(wx(x + w), -wy(y), 1);
  }
  void vline(int32_t x, int32_t y1, int32_t y2) const {
    GFX_Move(wx(x), -wy(y1));
    GFX_Draw(wx(x), -wy(y2), 1);
  }
  // A sharp from x1 over rows y1 .. y2: the rounded body and the plain
  // fill inside it.
  void sharp(int32_t y1, int32_t y2) const {
    const int32_t top = wy(std::min(y1, y2)), bottom = wy(std::max(y1, y2));
    const int32_t w = width - width / 3;
    GFX_RectangleRoundedFill(wx(x1), -(bottom + 1), w, bottom - top, false);
    if (bottom - top > 2 * kSharpInset && w > 2 * kSharpInset)
      GFX_RectangleFill(wx(x1) + kSharpInset, -(top + kSharpInset), w - 2 * kSharpInset,
                        -(bottom - top + 1 - 2 * kSharpInset));
  }
};

float keyFrequency(float semitone) { return kLowestA * std::pow(2.0f, (semitone - 9.0f) / kOctave); }

bool pitchSelected(int32_t note, int pitch) {
  for (uint32_t s = 0; g_TQSelectedNotes && s < g_TQnSelectedNotes; ++s)
    if (g_TQSelectedNotes[s].note == note && g_TQSelectedNotes[s].pitch == pitch) return true;
  return false;
}

bool draggingNotes() {
  return g_TQnSelectedNotes > 0 &&
         std::find(std::begin(kDragNoteObjects), std::end(kDragNoteObjects), g_TQDraggingObject) !=
             std::end(kDragNoteObjects);
}

// Keys of the dragged notes' pitches (step 2a).
void markDraggedKeys(int transposition, bool* dragged) {
  if (!draggingNotes() || !g_TQOriginalNotes || g_TQOverNote < 0 || g_TQMultitrackTimeSelection) return;
  const double blockDuration = TQCurrentTrack().sampleBlockDuration;
  for (uint32_t i = 0; i < g_TQnSelectedNotes; ++i) {
    const NotesFound& note = g_TQOriginalNotes[i];
    if (blockDuration <= 0.0 || (note.endTime - note.startTime) / blockDuration < kMinDraggedBlocks) continue;
    const int n = std::min<int>(note.nPitches, kTQMaxPitchesInChord);
    for (int k = 0; k < n; ++k) {
      if (!pitchSelected(g_TQOverNote, k)) continue;
      const int key = note.pitch[k].midiPitch + transposition;
      if (key >= 0 && key < kKeys) dragged[key] = true;
    }
  }
}

// Keys lit by the notes drawn, the MIDI input and the hovered note or the
// single-track playback of its pitches (step 2b).
void markLitKeys(const TQWaveviewPaint& p, int transposition, bool* lit) {
  for (int k = 0; k < kKeys; ++k) lit[k] = p.litKeys[k] != 0;
  if (g_TQCapturingMIDI) {
    uint8_t held[kKeys] = {};
    TQMIDILiveQueryPlayingNotes(held);
    for (int k = 0; k < kKeys; ++k) lit[k] = lit[k] || held[k];
  }
  const TunewrightTrack& track = TQCurrentTrack();
  const int32_t hovered = g_TQWaveviewStatusNote;
  if (hovered < 0 || !track.notes || static_cast<uint32_t>(hovered) >= track.nNotes) return;
  const bool playing = TQPlaying(true) && !TQPlayingMultiTrack(true) && !TQRecording();
  const NotesFound& note = track.notes[hovered];
  const int n = std::min<int>(note.nPitches, kTQMaxPitchesInChord);
  for (int k = 0; k < n; ++k) {
    bool shown = k == g_TQOverNotePitch;
    if (!shown && playing)
      shown = !(TQPlayingTemporarily() && (!pitchSelected(hovered, k) || g_TQMultitrackTimeSelection));
    const int key = note.pitch[k].midiPitch + transposition;
    if (shown && key >= 0 && key < kKeys) lit[key] = true;
  }
}

void drawLabels(const Margin& m, int32_t H, float S, float L0) {
  TQColourScope keep;
  Font_SetFont(tb::kFontHelvetica, 0, kLabelFontSize);
  Wimp_SetColour(kBlackKey);
  const int32_t d = convertFrequencyToLogY(415.3f, H, S, L0) - convertFrequencyToLogY(440.0f, H, S, L0);
  const int step = d > 9 ? 1 : d > 4 ? 2 : d > 2 ? 4 : 8;
  for (int s = 0; s < kKeys; s += step) {
    const int32_t y = convertFrequencyToLogY(keyFrequency(static_cast<float>(s)), H, S, L0);
    if (!(y < m.areaBottom && y - kLabelBaselineBelow > m.areaTop)) continue;
    char16_t name[kTQNoteNameLength], octave[kTQNoteNameLength];
    GetNoteNameFromSemitones(s, m.transposition, name, false, diatonicNoteNoKey);
    _Uni_sprintf(octave, kTQNoteNameLength, u"%d", (s + m.transposition) / kOctave - 1);
    const int32_t baseline = m.wy(y + kLabelBaselineBelow);
    Font_TextOut(m.wx(m.p.timeOrigin - kLabelNameX), baseline, name);
    Font_TextOut(m.wx(m.p.timeOrigin - kLabelOctaveX), baseline, octave);
  }
}

// The rows of the keys of one octave band.
struct OctaveBand {
  int32_t bottom = 0, top = 0, p = 0, q = 0, e = 0;
  void white(int index, int32_t& from, int32_t& to) const {
    switch (index) {
      case 0: from = bottom, to = bottom + p / 3; break;
      case 1: from = bottom + p / 3, to = bottom + 2 * p / 3; break;
      case 2: from = bottom + 2 * p / 3, to = e; break;
      case 3: from = e, to = e + q / 4; break;
      case 4: from = e + q / 4, to = e + q / 2; break;
      case 5: from = e + q / 2, to = e + 3 * q / 4; break;
      default: from = e + 3 * q / 4, to = bottom + p + q; break;
    }
  }
  void sharp(int index, int32_t& from, int32_t& to) const {
    switch (index) {
      case 0: from = bottom + 2 * p / 5 - 1, to = bottom + p / 5 + 1; break;
      case 1: from = bottom + 4 * p / 5 - 1, to = bottom + 3 * p / 5 + 1; break;
      case 2: from = e + 2 * q / 7 - 1, to = e + q / 7 + 1; break;
      case 3: from = e + 4 * q / 7 - 1, to = e + 3 * q / 7 + 1; break;
      default: from = e + 6 * q / 7 - 1, to = e + 5 * q / 7 + 1; break;
    }
  }
};

void drawOctave(const Margin& m, int o, const OctaveBand& band, const bool* dragged, const bool* lit,
                bool omitLowSharp, bool omitHighSharp) {
  const bool transition = scaleTransition();
  auto keyFlag = [&](const bool* flags, int offset) { return o + offset < kKeys && flags[o + offset]; };
  int32_t from = 0, to = 0;
  // a, b: dragged and lit white keys.
  for (int i = 0; i < 7; ++i) {
    const bool isDragged = keyFlag(dragged, kWhiteKeys[i]);
    if (!isDragged && !keyFlag(lit, kWhiteKeys[i])) continue;
    Wimp_SetColour(isDragged ? g_TQColour_Performance_PianoKeyDown : g_TQColour_Performance_PianoKeyHover);
    band.white(i, from, to);
    m.fill(m.x1, m.width, from, to);
  }
  // c: outlines of the band and between the white keys.
  Wimp_SetColour(transition ? kTransitionOutline : kOutline);
  m.hline(m.x1, m.width, band.bottom);
  m.hline(m.x1, m.width, band.top);
  m.vline(m.x1, band.bottom, band.top);
  m.vline(m.x2, band.bottom, band.top);
  for (int i = 1; i < 7; ++i) {
    band.white(i, from, to);
    m.hline(m.x1, m.width, from);
  }
  // d, e, f: the sharps, their edges, and dragged or lit ones again.
  const int32_t edgeX = m.x2 - m.width / 3;
  for (int i = 0; i < 5; ++i) {
    if ((kSharps[i] == kSharpCOffset && omitLowSharp) || (kSharps[i] == kSharpGOffset && omitHighSharp)) continue;
    band.sharp(i, from, to);
    const bool isDragged = keyFlag(dragged, kSharps[i]);
    const bool isLit = !isDragged && keyFlag(lit, kSharps[i]);
    Wimp_SetColour(isDragged ? g_TQColour_Performance_PianoKeyDown
                   : isLit   ? g_TQColour_Performance_PianoKeyHover
                   : transition ? kTransitionBlackKey
                                : kBlackKey);
    m.sharp(from, to);
    Wimp_SetColour(isDragged ? g_TQColour_Performance_PianoKeyDownEdge
                   : isLit   ? g_TQColour_Performance_PianoKeyHoverEdge
                   : transition ? kTransitionKeyEdge
                                : kKeyEdge);
    m.vline(edgeX, from, to);
  }
}

void drawKeyboard(const TQWaveviewPaint& p, Margin& m, int32_t H, float S, float L0) {
  TQColourScope keep;
  Wimp_SetColour(g_TQColour_Performance_Piano);
  m.fill(m.x1, m.width, m.areaTop, m.areaBottom);
  bool dragged[kKeys] = {}, lit[kKeys] = {};
  markDraggedKeys(m.transposition, dragged);
  markLitKeys(p, m.transposition, lit);
  const unsigned char clefKind = p.clefTypes ? p.clefTypes[g_TQCurrentTrack].clef[0] : 0;
  const bool grandStaffUntransposed = clefKind == kGrandStaffClef && m.transposition == 0;
  for (int o = 0; o < kKeys; o += kOctave) {
    OctaveBand band;
    band.bottom = convertFrequencyToLogY(keyFrequency(o - m.transposition - 0.5f), H, S, L0);
    band.top = convertFrequencyToLogY(keyFrequency(o - m.transposition + kOctave - 0.5f), H, S, L0);
    if (!(band.top < m.areaBottom && band.bottom > m.areaTop)) continue;
    band.p = (band.top - band.bottom) * 5 / kOctave;
    band.q = (band.top - band.bottom) * 7 / kOctave;
    band.e = band.bottom + band.p;
    drawOctave(m, o, band, dragged, lit, grandStaffUntransposed && band.top < m.areaTop,
               grandStaffUntransposed && band.bottom > m.areaBottom);
  }
}

// One clef of the clef column on the stave whose outer lines lie at
// content y first and third; code is the clef's code for its geometry.
void drawColumnClef(const TQWaveviewPaint& p, int code, bool bass, int32_t first, int32_t third) {
  if (first < 0 || third < 0) return;
  const int32_t top = std::min(first, third), bottom = std::max(first, third);
  const int gap = (bottom - top) / 4;
  if (gap <= 0) return;
  CMusicFont::MacSelectFont((bottom - top) * kClefFontTenths / 10, true);
  const int x = p.leftMargin + g_TQDisplay_ClefXOnStave - p.rect.left;
  const char* name = nullptr;
  double xa = 0, ya = 0, xb = 0, yb = 0;
  int line = 0, shift = 0;
  GetClefDefinition(&name, &xa, &ya, &xb, &yb, &line, &shift, code, x, -top, -bottom, gap, false);
  if (!name) return;
  const int32_t y = top + gap * (line - shift - 1) + (bass ? -kBassClefGlyphRise : kClefGlyphDrop);
  drawSymbol(name, x, p.performanceWorldY(y));
}

// In the diatonic scale: the stave lines across the clef column, the
// current track's clefs and, for an instrument on two staves, the line
// joining the staves and the brace before them.
void drawClefColumn(TQWaveviewPaint& p) {
  if (!p.clefTypes || p.clefColumn <= 0) return;
  TQDrawStaveLines(p, p.leftMargin - p.rect.left, p.clefColumn - 1);
  const TQClefCoords& c = g_TQClefY;
  if (c.top < 0) return;
  const ClefsForInstrument& clefs = p.clefTypes[g_TQCurrentTrack];
  const unsigned char kind = clefs.count > 0 ? clefs.clef[0] : 0;
  const bool grand = kind == kGrandStaffClef;
  const RGBColor colour = scaleTransition() ? RGB(128, 128, 128) : RGB(0, 0, 0);
  TQColourScope keep;
  Wimp_SetColour(colour);
  const int32_t lineTop = c.bassBottom >= 0 ? c.bassBottom : c.bottom;
  const int32_t lineBottom = c.top - p.staveLineHeight / 2;
  if (grand) {
    const int32_t wx = p.leftMargin - p.rect.left;
    GFX_Move(wx, -p.performanceWorldY(lineBottom));
    GFX_Draw(wx, -p.performanceWorldY(lineTop + 1), 0);
  }
  if (kind == 0 || grand)
    drawColumnClef(p, 1, false, c.top, c.bottom);
  else
    drawColumnClef(p, kind - 1, kind == kBassClef, c.top, c.bottom);
  if (grand) {
    drawColumnClef(p, kBassClef - 1, true, c.bassTop, c.bassBottom);
    const int32_t columnRight = g_TQDisplay_InstrumentXOnPage + g_TQDisplay_InstrumentWidth + g_TQDisplay_LeftBorder;
    drawTQBrace(columnRight - p.rect.left, p.performanceWorldY((c.top + lineTop) / 2), c.top - lineTop, false, colour,
                p.graphics);
  }
}

// The current track's instrument name beside the scales shown: halfway
// between the staves of the clef column in the diatonic scale, below the
// middle of the frequency area in the frequency scale, the mean of the two
// when both are shown; a single stave moves it clear of the brace's room.
void drawInstrumentNameOfTrack(const TQWaveviewPaint& p) {
  if (g_TQDrawHiresInLoresDisplay) return;
  const int32_t columnRight = g_TQDisplay_InstrumentXOnPage + g_TQDisplay_InstrumentWidth + g_TQDisplay_LeftBorder;
  const int32_t anchorX = columnRight - kInstrumentNameRightPad;
  int32_t xSum = 0, ySum = 0, anchors = 0;
  if ((g_TQScaleMode & kMarginScaleDiatonic) && g_TQClefY.top >= 0) {
    const TQClefCoords& c = g_TQClefY;
    const int32_t lineTop = c.bassBottom >= 0 ? c.bassBottom : c.bottom;
    const unsigned char kind = p.clefTypes && p.clefTypes[g_TQCurrentTrack].count > 0
                                   ? p.clefTypes[g_TQCurrentTrack].clef[0]
                                   : 0;
    xSum += anchorX + (kind != kGrandStaffClef ? kInstrumentNameSingleStaveShift : 0);
    ySum += (lineTop + c.top) / 2 + kInstrumentNameBelowStaves;
    ++anchors;
  }
  if (g_TQScaleMode & kMarginScaleFrequency) {
    xSum += anchorX;
    ySum += (p.client.bottom - g_TQDisplay_BottomBorder - p.notationHeight) / 2 + waveviewVScroll +
            kInstrumentNameDown;
    ++anchors;
  }
  if (anchors == 0) return;
  const int32_t x = xSum / anchors, y = ySum / anchors;
  const uint16_t* stored = TQCurrentTrack().instrumentName;
  char16_t name[kTQInstrumentNameLength];
  uint32_t n = 0;
  for (; n + 1 < kTQInstrumentNameLength && stored[n]; ++n) name[n] = stored[n];
  name[n] = 0;
  TQColourScope keep;
  drawInstrumentName(name, x - p.rect.left, p.performanceWorldY(y), x - kInstrumentNameGap,
                     g_TQSelectedInstrument ? g_TQColour_Highlight : g_TQColour_Performance_InstrumentName);
}

}  // namespace

void drawWaveviewLeftMargin(TQWaveviewPaint& p) {
  Margin m{p};
  m.areaTop = waveviewBaseY();
  m.areaBottom = m.areaTop + p.H;
  m.x1 = p.leftMargin - kKeyboardLeftOfMargin;
  m.x2 = p.timeOrigin - kKeyboardEndBeforeTime;
  m.width = m.x2 - m.x1;
  m.transposition = p.transpose ? p.transpose[g_TQCurrentTrack] : 0;

  {
    TQColourScope keep;
    Wimp_SetColour(g_TQColour_Performance_Background);
    const int32_t column = g_TQDrawHiresInLoresDisplay ? 0 : p.leftMargin - g_TQDisplay_LeftBorder + p.clefColumn;
    if (column > 0) m.fill(g_TQDisplay_LeftBorder, column, m.areaTop, m.areaBottom);
  }
  if ((g_TQScaleMode & kMarginScaleFrequency) && m.width > 0) {
    drawLabels(m, p.H, p.S, p.L0);
    drawKeyboard(p, m, p.H, p.S, p.L0);
  }
  if ((g_TQScaleMode & kMarginScaleDiatonic) && !g_TQDrawHiresInLoresDisplay) drawClefColumn(p);
  drawInstrumentNameOfTrack(p);
}
