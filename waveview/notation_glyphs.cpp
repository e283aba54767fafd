// notation_glyphs.cpp - the wave view's single notation glyphs (see
// notation_glyphs.h). Symbols are the music font's characters, found by
// name in its table (CMusicFont::FindSymbol) and drawn with their baseline
// at a pixel (CMusicSymbol::DrawUnscaled); clef geometry and key-signature
// positions are the score renderer's (GetClefDefinition, g_KeySigSharpPos,
// g_KeySigFlatPos), so the wave view writes a clef as the score does.
#include "waveview/notation_glyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/toolbox/text.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/editor/core/instrument_abbreviations.h"
#include "score/generate/clef_choice.h"
#include "score/render/barline_clef_helpers.h"
#include "score/render/music_font.h"
#include "score/render/staff_signs.h"
#include "song/song_model.h"
#include "waveview/colour_scope.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/staves.h"

namespace {

// These widths are fixed in pixels and don't follow g_TQDisplay_VLineGap, unlike the stave glyphs'
// size.
constexpr int kClefWidth = 24;             // pixels
constexpr int kLastDrawnClefKind = 8;      // bass; tablature and percussion clefs are not drawn here
constexpr int kSignAdvance = 10;           // pixels per key-signature sign or time-signature digit
constexpr int kFlagReach = 7;              // pixels a flag reaches right of its stem
constexpr int kThinnestPen = 0;
constexpr int kTextLength = 256;           // code units of the abbreviation buffer
constexpr int kCommonTimeNumerator = 4, kCutTimeNumerator = 2;

// One note kind's glyphs: head, flag, the stem's x offset and how far the
// flag hangs below the stem's top (subtracted from the stem length), at
// scale 8.
struct NoteGlyphs {
  const char* head;
  // Null for kinds without a flag; it also decides whether kFlagReach is added to the note's
  // width.
  const char* flag;
  int stemOffset;
  int flagDrop;
};
// Indexed by kind. Kinds 0 to 4 run from five flags down to one, and the drop grows by 3 with each
// flag fewer. Kinds 7 and 8 have no stem, so their offset serves the width alone.
constexpr NoteGlyphs kNoteGlyphs[9] = {
    {"chead", "flagu5", 9, 5},  {"chead", "flagu4", 9, 8},  {"chead", "flagu3", 9, 11},
    {"chead", "flagu2", 9, 14}, {"chead", "flagu1", 9, 17}, {"chead", nullptr, 9, 0},
    {"mhead", nullptr, 9, 0},   {"sbhead", nullptr, 11, 0}, {"bhead", nullptr, 15, 0},
};
constexpr int kLastStemmedKind = 6;

// The common reference for clefs, key and time signatures: one pixel below the stave's top line,
// so 45 for band 0 with the default settings.
int glyphTop(int y) { return TQStaveTopLine(y) + 1; }

// Measures with the font currently selected in GlobalDC, so callers must select theirs first or
// the result belongs to another font.
int textWidth(const std::u16string& text) {
  TextSize16 size;
  UniGetTextExtentPoint32(GlobalDC, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// Shared result buffer of calcStringSizeAndAbbrForArea: the pointer it returns is valid until the
// next call overwrites the text. A caller who needs it longer must copy it, as drawInstrumentName
// does.
char16_t g_abbreviation[kTextLength];

// Cuts the text to kTextLength - 1 units, leaving room for the terminator.
const char16_t* keep(const std::u16string& text) {
  const size_t n = std::min<size_t>(text.size(), kTextLength - 1);
  std::copy_n(text.begin(), n, g_abbreviation);
  g_abbreviation[n] = 0;
  return g_abbreviation;
}

}  // namespace

// Ties the glyph size to the stave's line gap. The multiplication comes first to keep precision in
// whole numbers: gap 8 gives 864 / 10 = 86.
void selectStaveMusicFont() { CMusicFont::MacSelectFont(g_TQDisplay_VLineGap * 108 / 10, true); }

// The music font must have been selected before. A name missing from the font's table draws
// nothing and the caller isn't told, so the layout goes on unchanged.
void drawSymbol(const char* name, int x, int y) {
  if (const CMusicSymbol* symbol = CMusicFont::FindSymbol(name)) symbol->DrawUnscaled(GlobalDC, x, y);
}

int drawClef(const Clef* clef, int x, int y, RGBColor colour, bool measureOnly) {
  // Clefs that aren't drawn still take the full width, so the signatures after them stay in line
  // with those on other staves.
  if (!clef || clef->kind < 1 || clef->kind > kLastDrawnClefKind) return kClefWidth;
  // Stands before Wimp_SetColour so that the colour it keeps is the caller's, not the one set
  // here.
  TQColourScope keepColour;
  selectStaveMusicFont();
  Wimp_SetColour(colour);
  const int s1 = glyphTop(y), g = g_TQDisplay_VLineGap;
  const char* name = nullptr;
  double xa = 0, ya = 0, xb = 0, yb = 0;
  int lines = 0, shift = 0;
  // The renderer counts y upwards and its clef table from 0, so the stave's rows go in negated and
  // kind goes in less one. Out come the glyph's name, the places for an octave mark above (xa, ya)
  // and below (xb, yb), and the line data.
  GetClefDefinition(&name, &xa, &ya, &xb, &yb, &lines, &shift, clef->kind - 1, x, -s1, -(s1 + 4 * g), g, false);
  // If lines - shift is 4, the baseline is s1 + 3 * g, the second line from the bottom. A positive
  // shift raises the glyph by that many gaps.
  const int glyphY = s1 + g * (lines - shift - 1);
  // The marks have to move with the clef. Their y still points upwards here, so adding raises them
  // just as subtracting shift raised glyphY.
  ya += g * shift;
  yb += g * shift;
  if (!measureOnly) {
    drawSymbol(name, x, glyphY);
    switch (clef->octave) {
      // Negating yb turns it back into a pixel row, and the 10 puts the mark's baseline that much
      // lower, below the given point.
      case kClefOctaveBelow: drawSymbol("clefs8", static_cast<int>(xb), static_cast<int>(10 - yb)); break;
      case kClefOctaveAbove: drawSymbol("clefs8", static_cast<int>(xa), static_cast<int>(-ya)); break;
      case kClefTwoOctavesBelow: drawSymbol("clefs15", static_cast<int>(xb), static_cast<int>(10 - yb)); break;
      case kClefTwoOctavesAbove: drawSymbol("clefs15", static_cast<int>(xa) - 1, static_cast<int>(-ya)); break;
      default: break;
    }
  }
  return kClefWidth;
}

int drawFlaggedNote(int kind, int x, int y, float scale, int stem, RGBColor colour, bool measureOnly) {
  // Also guards the index into the nine-entry table.
  if (kind < 0 || kind > 8) return 0;
  const NoteGlyphs& glyphs = kNoteGlyphs[kind];
  TQColourScope keepColour;
  // The size follows the note's own scale instead of the stave gap, so selectStaveMusicFont would
  // be wrong here.
  CMusicFont::MacSelectFont(static_cast<int>(scale * 10), true);
  Wimp_SetColour(colour);
  // The table's offsets are for scale 8. The 0.5 added to each product rounds it: at scale 4 a
  // stem offset of 9 becomes 4.5 + 0.5 = 5 pixels.
  const double u = scale / 8.0;
  const double sx = glyphs.stemOffset * u + 0.5;
  const double st = stem * u + 0.5;
  const double fd = (stem - glyphs.flagDrop) * u + 0.5;
  const int stemX = static_cast<int>(x + sx);
  if (!measureOnly) {
    drawSymbol(glyphs.head, x + 1, y + 1);
    if (kind <= kLastStemmedKind) {
      // The line primitives count y upwards, so the rows are computed as pixels and then negated;
      // drawSymbol below takes pixel rows as they are.
      GFX_Move(stemX, -static_cast<int>(y - 0.5));
      GFX_Draw(stemX, -static_cast<int>(y - st), kThinnestPen);
    }
    if (glyphs.flag) drawSymbol(glyphs.flag, stemX, static_cast<int>(y - fd));
  }
  // Computed from the stem's column even for the stemless kinds: kind 7 at x = 50 gives 61 - 50 +
  // 1 = 12.
  const int right = glyphs.flag ? stemX + kFlagReach : stemX;
  return right - x + 1;
}

// Takes y negated, pointing upwards, and turns it back for drawSymbol. Digits are counted when
// measuring too, so both modes return the same width.
int drawTimeSigNumber(int number, int x, int yNegated, bool measureOnly) {
  const std::string digits = std::to_string(number);
  int i = 0;
  for (char d : digits) {
    if (d < '0' || d > '9') continue;  // the sign of a negative number
    // Builds the symbol's name from the digit, so 12 draws "ts1" at x and "ts2" at x + 10.
    const char name[4] = {'t', 's', d, 0};
    if (!measureOnly) drawSymbol(name, x + kSignAdvance * i, -yNegated);
    ++i;
  }
  return kSignAdvance * i;
}

int drawTimeSig(int numerator, int denominator, int x, int y, RGBColor colour, bool measureOnly) {
  TQColourScope keepColour;
  selectStaveMusicFont();
  Wimp_SetColour(colour);
  const int s1 = glyphTop(y), g = g_TQDisplay_VLineGap;
  // The symbol follows the current track's own signature, whatever is asked.
  const TunewrightTrack& current = TQCurrentTrack();
  const int num = current.timeSigNumerator, den = current.timeSigDenominator;
  const bool common = num == kCommonTimeNumerator && den == 4;
  const bool cut = num == kCutTimeNumerator && den == 2;
  if (current.commonTimeSymbol && (common || cut)) {
    if (!measureOnly) drawSymbol(cut ? "24" : "44", x, s1 + 2 * g);
    return kSignAdvance;
  }
  // A digit stands on its baseline, so the numerator rests on the middle line and the denominator
  // on the bottom line: rows 61 and 77 for band 0.
  const int top = drawTimeSigNumber(numerator, x, -(s1 + 2 * g), measureOnly);
  const int bottom = drawTimeSigNumber(denominator, x, -(s1 + 4 * g), measureOnly);
  return std::max(top, bottom);
}

int drawKeySig(const Clef* clef, int key, int x, int y, RGBColor colour, bool measureOnly) {
  TQColourScope keepColour;
  selectStaveMusicFont();
  Wimp_SetColour(colour);
  const char* name = key < 0 ? "flat" : "sharp";
  // The cap keeps the loop within a row of the position tables if a key holds more signs than they
  // do.
  const int count = std::min(std::abs(key), kKeySigSigns);
  // Without a clef the row is -1, which skips the drawing but still lets the width be returned.
  const int row = clef ? clef->kind - 1 : -1;
  if (!measureOnly && row >= 0 && row < kKeySigSharpRows && CMusicFont::FindSymbol(name)) {
    const int8_t* positions = key < 0 ? g_KeySigFlatPos[row] : g_KeySigSharpPos[row];
    const int s1 = glyphTop(y), g = g_TQDisplay_VLineGap;
    // Positions count half gaps upwards from here. With s1 = 45 and gap 8 the base is 81, and
    // position 5 gives 81 - 20 = 61, on the middle line.
    const int base = s1 + 9 * g / 2;  // half a gap below the bottom line
    for (int j = 0; j < count; ++j)
      drawSymbol(name, x + kSignAdvance * j, static_cast<int>(base - positions[j] * g / 2.0));
  }
  // The width returned doesn't depend on the key passed: keys of -3 and 2 on two tracks reserve 30
  // pixels on both, which keeps their time signatures aligned.
  int widest = 0;
  const uint32_t nTracks = std::min(tunewrightTracks.nTracks, kTQMaxTracks);
  for (uint32_t t = 0; t < nTracks; ++t)
    if (!(tunewrightTracks.track[t].flags & kTQTrackWithoutRhythm))
      widest = std::max(widest, std::abs(static_cast<int>(tunewrightTracks.track[t].keySignature)));
  return kSignAdvance * widest;
}

// width is the room on entry and the measured width of the returned text on exit. It tries the
// full name, then its abbreviation, then ever shorter cuts. If none fits, the last text tried is
// returned with a width greater than the room. A null name counts as empty.
const char16_t* calcStringSizeAndAbbrForArea(const char16_t* name, int& width) {
  const int room = width;
  const std::u16string full = name ? std::u16string(name).substr(0, kTextLength - 1) : std::u16string();
  width = textWidth(full);
  if (width <= room) return keep(full);
  const std::u16string abbreviation = instAbbr(full.c_str());
  width = textWidth(abbreviation);
  if (width <= room) return keep(abbreviation);
  // Cut the name, longest first, ending in a full stop; a prefix that ends
  // in a blank or a full stop is not used.
  std::u16string tried = full;
  width = textWidth(tried);
  const size_t length = full.size();
  // The bound keeps at least one letter, so full[kept - 1] is valid, and names of zero or one unit
  // skip the loop. Starting at i = 0, a name of 17 units is first cut to 16 plus the full stop.
  for (size_t i = 0; i + 2 <= length; ++i) {
    const size_t kept = length - 1 - i;
    const char16_t last = full[kept - 1];
    if (last == u' ' || last == u'.') continue;
    tried = full.substr(0, kept) + u".";
    width = textWidth(tried);
    if (width <= room) break;
  }
  return keep(tried);
}

// Must run again whenever a name or the number of tracks changes, since the column's width is
// stored and not worked out while drawing. Without tracks it becomes 0.
void TQUpdateInstrumentNameWidth() {
  Font_SetFont(tb::kFontTimes, 0, g_TQInstrumentPointSize);
  int widest = 0;
  const uint32_t tracks = std::min(tunewrightTracks.nTracks, kTQMaxTracks);
  for (uint32_t i = 0; i < tracks; ++i) {
    const uint16_t* stored = tunewrightTracks.track[i].instrumentName;
    std::u16string name;
    // Stops at the terminator or one unit before the array's end, so a stored name that lacks its
    // terminator can't lead the loop outside it.
    for (uint32_t n = 0; n + 1 < kTQInstrumentNameLength && stored[n]; ++n) name.push_back(stored[n]);
    widest = std::max(widest, textWidth(name));
  }
  g_TQDisplay_InstrumentWidth = widest;
}

void drawInstrumentName(const char16_t* name, int x, int y, int width, RGBColor colour) {
  TQColourScope keepColour;
  // Selected before the fitting below, which measures with the current font; the text is then
  // drawn in the same size it was fitted in.
  Font_SetFont(tb::kFontTimes, 0, g_TQInstrumentPointSize * 12 / 10);
  // A working copy, since the call replaces the room with the text's width, which the right
  // alignment needs.
  int w = width;
  const char16_t* text = calcStringSizeAndAbbrForArea(name, w);
  char16_t shown[kTextLength];
  _Uni_sprintf(shown, kTextLength, u"%s", text);
  Wimp_SetColour(colour);
  // Right-aligned with a gap of 4: at x = 300 a text 40 wide starts at 256 and ends at 296. A text
  // too wide for its column therefore sticks out to the left, not into the stave.
  Font_TextOut(x - w - 4, y, shown);
}
