// instrument_inspector.cpp - the instrument model page (see
// instrument_inspector.h). Every position below is in page pixels, y
// growing downwards, with text positions giving the top of the text; the
// page is shifted by the scroll offsets into the window.
//
// Per harmonic the models keep: its frequency, the nominal frequency that
// names its note, the stretch of the note it lasts (startFraction ..
// endFraction, 255ths), four weights (the model's, and those of the attack,
// the middle and the tail), the attack descriptors (onset, 4 bits each) and
// the amplitude and frequency modulation (modulation: rate, depth and
// regularity in 4 bits each, present when bit 12 and bit 28 are set).
#include "waveview/instrument_inspector.h"

#include <algorithm>
#include <cmath>

#include "platform/toolbox/port.h"
#include "platform/toolbox/text.h"
#include "platform/toolbox/window.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/text.h"
#include "spectrum/instrument_models.h"
#include "waveview/display_defaults.h"  // instHMax, instVMax
#include "waveview/mappings.h"

int32_t ViewedInstrument = 0;
int32_t instHScroll = 0, instVScroll = 0;

namespace {

constexpr int kFontSize = 8;     // points, "Helvetica" plain
constexpr int kTextAscent = 8;   // pixels from a text's top to its baseline
constexpr int kHeaderHeight = 16;
constexpr int kLineLength = 512;  // code units of a formatted line

constexpr int kShowingY = 30, kSettingsY = 48, kTextX = 2;
constexpr int kCursorStart = 38;   // the line cursor before the first model
constexpr int kLineHeight = 32;    // one model's line
constexpr int kBandOffset = 18;    // a band starts this far below the cursor
constexpr int kLineTextAbove = 12;  // a line's texts start this far above its cursor
constexpr int kNumberX = 2, kNoteNameX = 18;

constexpr int kColumnWidth = 68;  // one harmonic
constexpr int kFrequencyX = 48, kHarmonicNoteX = 88, kDividerX = 44;
constexpr int kDividers = 16;
constexpr int kDividerTop = 62;
constexpr int kRangeBarWidth = 61;  // the stretch of the note, scaled from 255ths
constexpr int kPhaseBarWidths[3] = {20, 20, 21};
constexpr int kBarHeight = 2;
constexpr int kRangeBarY = 11, kPhaseBarY = 14;  // below a line's text top
constexpr int kCurveY = 22, kCurveWidth = 28, kCurveGap = 32;
constexpr int kStrokeY = 18, kStrokeGap = 3;

constexpr float kNoteTolerance = 0.01f;  // Hz
constexpr int kMidiNotes = 128;

// Palette entries.
constexpr int kPaper = 0, kBand = 1, kDivider = 2, kInk = 7, kNoteInk = 8, kLabel = 8, kDeleteLabel = 11,
              kNoModulation = 14;
constexpr int kLeastBarEntry = 2, kMostBarEntry = 7;
constexpr int kStrokeEntries[3] = {11, 13, 8};

struct Page {
  int ox = 0, oy = 0;  // window pixel of page pixel (0, 0)
};

void fillBox(const Page& page, int x, int top, int width, int height) {
  if (width <= 0 || height <= 0) return;
  GFX_RectangleFill(page.ox + x, -(page.oy + top), width, -height);
}

void text(const Page& page, int x, int top, int entry, const char16_t* s) {
  Wimp_SetColour(entry);
  Font_TextOut(page.ox + x, page.oy + top + kTextAscent, s);
}

// The colour entry of a weight against the definition's reference weight.
int weightEntry(uint32_t weight, uint32_t reference) {
  const uint64_t scaled = reference ? uint64_t{kMostBarEntry} * weight / reference : kMostBarEntry;
  return std::max<int>(kLeastBarEntry, static_cast<int>(std::min<uint64_t>(kMostBarEntry, scaled)));
}

uint32_t nibble(uint32_t word, int shift) { return (word >> shift) & 15; }

// A modulation set as a small wave: its rate gives the number of periods,
// its depth the height and its regularity the colour; a flat line when the
// set is absent.
void drawModulation(const Page& page, int x, int top, uint32_t word, int shift, bool present) {
  if (!present) {
    Wimp_SetColour(kNoModulation);
    fillBox(page, x, top, kCurveWidth, 1);
    return;
  }
  const uint32_t rate = nibble(word, shift), depth = nibble(word, shift + 4), regularity = nibble(word, shift + 8);
  Wimp_SetColour(std::max<int>(kLeastBarEntry, static_cast<int>(regularity)));
  const double periods = 1.0 + rate / 4.0;
  const double height = depth / 3.0;
  for (int i = 0; i < kCurveWidth; ++i) {
    const double y = height * std::sin(2.0 * M_PI * periods * i / kCurveWidth);
    fillBox(page, x + i, top - static_cast<int>(std::lround(y)), 1, 1);
  }
}

void drawHarmonic(const Page& page, int k, int top, const TQ_Harmonic& h, uint32_t reference, float tuning) {
  const int column = kColumnWidth * k;
  char16_t line[kLineLength];
  _Uni_sprintf(line, kLineLength, u"%.0fHz", static_cast<double>(h.frequency));
  text(page, kFrequencyX + column, top, kInk, line);
  const int note = TQInstrumentNoteOfFrequency(h.nominalFrequency, tuning);
  if (note >= 0) {
    char16_t name[kTQNoteNameLength];
    GetNoteNameFromSemitones(note, 0, name, true, diatonicNoteNoKey);
    text(page, kHarmonicNoteX + column, top, kNoteInk, name);
  }

  const int x = kFrequencyX + column;
  const int from = std::min(h.startFraction, h.endFraction) * kRangeBarWidth / 255;
  const int to = std::max(h.startFraction, h.endFraction) * kRangeBarWidth / 255;
  Wimp_SetColour(weightEntry(h.amplitude, reference));
  fillBox(page, x + from, top + kRangeBarY, std::max(1, to - from), kBarHeight);
  const uint32_t phases[3] = {h.attackAmplitude, h.middleAmplitude, h.tailAmplitude};
  int px = x;
  for (int i = 0; i < 3; ++i) {
    Wimp_SetColour(weightEntry(phases[i], reference));
    fillBox(page, px, top + kPhaseBarY, kPhaseBarWidths[i], kBarHeight);
    px += kPhaseBarWidths[i];
  }

  drawModulation(page, x, top + kCurveY, h.modulation, 0, (h.modulation >> 12) & 1);
  drawModulation(page, x + kCurveGap, top + kCurveY, h.modulation, 16, (h.modulation >> 28) & 1);

  // The attack's rise and fall and the share of the middle, as strokes.
  const uint32_t strokes[3] = {nibble(h.onset, 4), nibble(h.onset, 8), nibble(h.middleShare, 0)};
  for (int i = 0; i < 3; ++i) {
    Wimp_SetColour(kStrokeEntries[i]);
    const int length = static_cast<int>(strokes[i]) / 2 + 1;
    fillBox(page, x + kCurveWidth + kStrokeGap * (i + 1), top + kStrokeY - length, 1, length);
  }
}

// One semitone's models; returns the cursor after them.
int drawSemitone(const Page& page, const TQInstrument& ins, int i, int cursor) {
  const TQ_Pitches& pitches = ins.pitches[i];
  const int models = std::min<int>(pitches.nPitches, 2);
  if (i % 2 == 1 && models > 0) {
    Wimp_SetColour(kBand);
    fillBox(page, 0, cursor + kBandOffset, instHMax, kLineHeight * models);
  }
  for (int d = 0; d < models; ++d) {
    cursor += kLineHeight;
    const int top = cursor - kLineTextAbove;
    if (d == 0) {
      char16_t line[kLineLength];
      _Uni_sprintf(line, kLineLength, u"%d", i + 1);
      text(page, kNumberX, top, kInk, line);
      char16_t name[kTQNoteNameLength];
      GetNoteNameFromSemitones(ins.lowestPitch + i, 0, name, true, diatonicNoteNoKey);
      text(page, kNoteNameX, top, kInk, name);
    }
    const TQ_Pitch* model = pitches.pitch[d];
    if (!model || !model->harmonics || model->nHarmonics == 0) continue;
    const uint32_t reference = model->harmonics[0] ? model->harmonics[0]->amplitude : 0;
    for (int k = 0; k < model->nHarmonics; ++k)
      if (const TQ_Harmonic* h = model->harmonics[k]) drawHarmonic(page, k, top, *h, reference, ins.tuning);
  }
  return cursor;
}

void drawHeaderLabels(const Page& page, int count) {
  const bool previous = ViewedInstrument > 0 && count > 0;
  const bool next = ViewedInstrument + 1 < count;
  text(page, 4, 1, previous ? kLabel : kBand, u"<<<");
  text(page, 36, 1, next ? kLabel : kBand, u">>>");
  text(page, 100, 1, count > 0 ? kDeleteLabel : kBand, u"del");
  text(page, 132, 1, count > 0 ? kDeleteLabel : kBand, u"DEL");
}

}  // namespace

int TQInstrumentNoteOfFrequency(float frequencyHz, float tuningHz) {
  for (int n = 0; n < kMidiNotes; ++n) {
    const double f = tuningHz / 32.0 * std::pow(2.0, (n - 9) / 12.0);
    if (std::fabs(f - frequencyHz) <= kNoteTolerance) return n;
  }
  return -1;
}

void TQInstrumentShowingLine(char16_t* out, int size) {
  _Uni_sprintf(out, static_cast<unsigned long>(size), u"Showing Instrument %d of %d", ViewedInstrument + 1,
               static_cast<int>(g_TQnInstruments));
}

void TQInstrumentSettingsLine(const TQInstrument& ins, char16_t* out, int size) {
  // The models keep no names or descriptions, and one score threshold:
  // the least attack score; the other two are shown as 0.
  _Uni_sprintf(out, static_cast<unsigned long>(size),
               u"%s (%s) - %s. MIDI voice is %d. Max notes in chord is %d. Middle A is %.2fHz. Semitone range is %d "
               u"to %d. Score thresholds: %.1f%%, %.1f%%, %.1f%%.",
               u"", u"", u"", static_cast<int>(ins.program), static_cast<int>(ins.polyphony),
               static_cast<double>(ins.tuning), static_cast<int>(ins.lowestPitch), static_cast<int>(ins.highestPitch),
               static_cast<double>(ins.leastAttackScore), 0.0, 0.0);
}

void drawInstDefs(WindowRef window) {
  if (IsNoWindow(window) || !tb::IsValidWindowPtr(window)) return;
  tb::PortSaver port(tb::GetWindowPort(window));
  const tb::GrafPtr savedDC = GlobalDC;
  GlobalDC = tb::GetWindowPort(window);
  RECT client{};
  GetClientRect(window, &client);
  const Page page{-instHScroll, -instVScroll};
  const int width = client.right - client.left + instHScroll, height = client.bottom - client.top + instVScroll;

  Font_SetFont(tb::kFontHelvetica, 0, kFontSize);
  Wimp_SetColour(kPaper);
  fillBox(page, 0, 0, width, height);
  Wimp_SetColour(kBand);
  fillBox(page, 0, 0, width, kHeaderHeight);

  const int count = static_cast<int>(std::min(g_TQnInstruments, kTQMaxInstruments));
  char16_t line[kLineLength];
  TQInstrumentShowingLine(line, kLineLength);
  text(page, kTextX, kShowingY, kInk, line);

  if (ViewedInstrument >= 0 && ViewedInstrument < count) {
    const TQInstrument& ins = TQInstruments[ViewedInstrument];
    TQInstrumentSettingsLine(ins, line, kLineLength);
    text(page, kTextX, kSettingsY, kInk, line);
    int cursor = kCursorStart;
    if (ins.pitches && ins.lowestPitch <= ins.highestPitch) {
      for (int i = 0; i <= ins.highestPitch - ins.lowestPitch; ++i) cursor = drawSemitone(page, ins, i, cursor);
    }
    // The dividers reach down to the page's extent, or to the last line
    // when the extent is too large to draw.
    const int bottom = std::min(instVMax, std::max(height, cursor + kLineHeight));
    Wimp_SetColour(kDivider);
    for (int k = 0; k < kDividers; ++k)
      fillBox(page, kDividerX + kColumnWidth * k, kDividerTop, 1, std::max(0, bottom - kDividerTop));
  }
  drawHeaderLabels(page, count);
  GlobalDC = savedDC;
}
