// The page walk's miscellaneous records (drawMiscRecord, record_drawers.h):
// texts attached to a stave (staff texts, lyrics, rehearsal marks, dynamics,
// technique, tempo and italic texts), placed relative to the last note or
// rest and to the stave's middle line; texts placed on the page (title,
// subtitle, composer, lyricist, copyright, page number, general texts);
// coda and segno signs; the start of an ending bracket (its line is drawn
// at the following barlines, staff_signs.cpp); guitar chord symbols and
// chord diagrams; and the fingerings and hairpins that wait for the next
// chord. The stave position record is the walk's own.
//
// Records come from the score's channels: every field is read within the
// record's own length, and a text's length never goes below zero.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "runtime/graphics/fonts.h"
#include "runtime/graphics/sprites.h"
#include "runtime/text.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/ql_doc_interface.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/core/guitar_chord_fields.h"
#include "score/editor/core/page_objects.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/group_drawing.h"
#include "score/render/music_font.h"
#include "score/render/record_drawers.h"
#include "score/render/render_calls.h"
#include "score/render/renderer_state.h"
#include "score/render/walk_records.h"

namespace {

using R = CScoreRenderer;

// Text style numbers of the drawing primitives (drawing_primitives.cpp).
enum TextStyleNumber {
  channelfont = 0,
  sansserif12 = 2,
  serif12 = 14,
  serif14 = 15,
  serif18 = 16,
  bserif12 = 17,
  bserif14 = 18,
  bserif18 = 19,
  iserif12 = 20,
  biserif12j = 24,
  gtrfret = 31,
  lyricfont = 32,
};

constexpr double kAttachmentLine = 0.4;  // thickness of attachment lines and hooks
constexpr int kTextAscent = 13;          // document units of a text's box above its baseline
constexpr int kTextDescent = 3;
constexpr int kPageTextBaseline = 13;
constexpr int kSignHeight = 18;  // coda and segno signs stand this far below their y
constexpr int kCodaWidth = 25, kSegnoWidth = 20;
constexpr int kEndingHook = 10;        // height of an ending bracket's hook
constexpr int kEndingLeastWidth = 40;  // an ending bracket's box is at least this wide
constexpr int kCodaFontSize = 11;      // points of the "To coda" text when measured

// A miscellaneous record: its sub-kind and its data, within the record.
struct MiscRecord {
  const char* data = nullptr;
  int dataLength = 0;  // bytes of data, all within the record
  int dataOffset = 0;  // where the data start in the record: 2, or 3 from version 3
  int subKind = 0;
  bool unicode = false;

  uint8_t byte(int i) const { return i >= 0 && i < dataLength ? static_cast<uint8_t>(data[i]) : 0; }
  // The first N bytes of the data, zero past its end, for the payload
  // views of record_fields.h (which do not check lengths).
  template <int N>
  std::array<uint8_t, N> leading() const {
    std::array<uint8_t, N> out{};
    for (int i = 0; i < N; ++i) out[i] = byte(i);
    return out;
  }
  // A note's text placement, in half millimetres.
  int relativeX() const { return relativeTextX(leading<kRelativeTextHeader>().data()); }
  int relativeY() const { return relativeTextY(leading<kRelativeTextHeader>().data()); }
  // A page text's placement, in tenths of a millimetre; a value past 15
  // bits reads as negative.
  int absoluteX() const { return static_cast<int16_t>(absoluteTextX(leading<kAbsoluteTextHeader>().data())); }
  int absoluteY() const { return static_cast<int16_t>(absoluteTextY(leading<kAbsoluteTextHeader>().data())); }
  // The text that starts at data offset from; 8-bit characters up to
  // version 2, UTF-16 little-endian from version 3.
  std::u16string text(int from) const {
    std::u16string t;
    const int bytes = std::max(0, dataLength - from);
    const int units = unicode ? bytes / 2 : bytes;
    for (int i = 0; i < units; ++i) {
      const char16_t c = unicode ? static_cast<char16_t>(byte(from + 2 * i) | (byte(from + 2 * i + 1) << 8))
                                 : static_cast<char16_t>(byte(from + i));
      if (c == 0) break;
      t.push_back(c);
    }
    return t;
  }
};

MiscRecord readMisc(const WalkRecord& r) {
  MiscRecord m;
  const MiscHeader header(r.at, CurrentScoreVersion);
  m.subKind = header.type();
  m.unicode = header.unicode();
  m.dataOffset = header.payloadOffset();
  m.data = r.at + m.dataOffset;
  m.dataLength = std::max(0, r.length - m.dataOffset);
  return m;
}

// The walk's drawing context of one record.
struct MiscContext {
  PageWalkState& s;
  int channel;
  const WalkRecord& r;
  const MiscRecord& m;
  int middle;  // y (downward) of the stave's middle line
  int ownBox;  // the page's object box of this record, -1 for none

  int halfMm(int v) const { return static_cast<int>(v * mm0_5topix); }
  int textWidth(int pixels) const {
    return static_cast<int>(pixels / (R::GetPrecision() * R::GetAbsoluteZoomFactor()));
  }
  bool drawn() const { return s.drawThisStave && !s.skipSymbols; }
  void entry(int x1, int x2, int y1, int y2, int stave) const {
    CScoreRenderer::UpdateDrawnData(x1, x2, y1, y2, stave, channel, r.pos);
  }
  // The dotted line from the note a selected text belongs to.
  void attachmentLine(int dx, int dy) const {
    if (!ViewDrawAttachment() || !s.selected) return;
    R::SetColour(attachmentcol);
    SDottedLine(s.anchorX, -middle, dx, dy, kAttachmentLine);
    R::SetColour(s.ink);
  }
};

int fontOfAttachedText(int subKind) {
  switch (subKind) {
    case kMiscLyric: return lyricfont;
    case kMiscRehearsal: return bserif18;
    case kMiscDynamic: return biserif12j;
    case kMiscTechnique: return serif12;
    case kMiscTempo: return bserif14;
    case kMiscItalicText: return iserif12;
    default: return sansserif12;
  }
}

int fontOfPageText(int subKind) {
  switch (subKind) {
    case kMiscTitle: return serif18;
    case kMiscSubtitle: return serif14;
    case kMiscComposer:
    case kMiscLyricist: return serif12;
    default: return lyricfont;
  }
}

void attachedText(const MiscContext& c) {
  int b = c.m.relativeY();
  const int a = c.m.relativeX();
  if (c.m.subKind == kMiscLyric && b < 0) --b;  // lyrics below the stave sit one unit lower
  const std::u16string text = c.m.text(2);
  const int x = c.halfMm(a) + c.s.anchorX;
  const int y = c.halfMm(b) - c.middle;
  const int w = c.textWidth(SText(x, y, text.c_str(), c.s.ink, fontOfAttachedText(c.m.subKind), kPageText, ndrawndata));
  if (c.m.subKind == kMiscRehearsal) SRectangle(x - 6 * screen_delta.x, y + 20, w + 8 * screen_delta.x, -26);
  const int top = c.middle - c.halfMm(b);
  c.entry(x - 2, x + w - 4, top - kTextAscent, top + kTextDescent, ndstaves);
  c.attachmentLine(c.halfMm(a), c.halfMm(b));
}

// A page text whose width does not match its object box is fitted to it:
// kept left-aligned, right-aligned or centred by the room around the box;
// the last two move the text, which asks the walk for another pass.
void fitPageTextToBox(const MiscContext& c, int w) {
  const int box = c.ownBox;
  const double toPageUnits = ScoreRender_Calls().ImagePixelsToPageUnits();
  if (openScan.nBoxes <= 0 || w == 0 || BlankDraw || c.s.printing || toPageUnits <= 0 || outimageZoom <= 0) return;
  if (box < 0 || box >= openScan.nBoxes) return;
  int16_t* b = openScan.boxes[box];
  int x1 = b[0], x2 = b[1];
  const int W = static_cast<int>(w * 100 / outimageZoom);
  if (std::abs(x2 - x1 - W) < 4) return;
  const int left = x1;
  const int right = static_cast<int>(DocPageSizeX / toPageUnits - x2);
  if (right > 1.5 * left) {
    b[1] = static_cast<int16_t>(x1 + W);
    return;
  }
  if (left > 1.5 * right) {
    x1 = x2 - W;
  } else {
    const int half = (W - (x2 - x1)) / 2;
    x1 -= half;
    x2 += half;
  }
  b[0] = static_cast<int16_t>(x1);
  b[1] = static_cast<int16_t>(x2);
  // The x field is the first word of the data, which the record holds.
  const int field = static_cast<int>(std::max(0, x1) * toPageUnits);
  if (c.m.dataLength >= 2) {
    setPayloadWord(reinterpret_cast<uint8_t*>(c.r.at + c.m.dataOffset), field);
    c.s.passAgain = true;
  }
}

void pageText(const MiscContext& c) {
  const int x = std::max(0, static_cast<int>(c.m.absoluteX() * mm0_1topix));
  const int y = std::max(0, static_cast<int>(c.m.absoluteY() * mm0_1topix)) + kPageTextBaseline;
  const bool underPointer = ndrawndata == selrectn && ndrawndata != ScoreRender_Calls().SelectedObject();
  const int colour = underPointer ? kScoreInk : c.s.ink;
  const std::u16string text = c.m.text(4);
  const int w = c.textWidth(SText(x, -y, text.c_str(), colour, fontOfPageText(c.m.subKind), kPageText, ndrawndata));
  c.entry(x - 2, x + w - 4, y - kTextAscent, y + kTextDescent, -1);
  fitPageTextToBox(c, w);
}

void codaOrSegno(const MiscContext& c) {
  const int a = c.m.relativeX(), b = c.m.relativeY();
  const std::u16string text = c.m.text(2);
  int x1 = static_cast<int>(c.s.anchorX + a * mm0_5topix);
  const int y = static_cast<int>(c.middle - b * mm0_5topix);
  const int signY = -(y + kSignHeight);
  int top = y, bottom = y + kSignHeight;
  int e = 0;
  auto sign = [&](const char* name) {
    R::DrawSprite(name, x1, signY, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
  };
  auto textAfterSign = [&] {
    if (!text.empty()) e += c.textWidth(SText(e + 2, signY, text.c_str(), c.s.ink, lyricfont, kPageText, ndrawndata));
  };
  if (c.m.subKind == kMiscCoda) {
    sign("coda");
    e = x1 + kCodaWidth;
    if (stringContains(text.c_str(), u"to", {}, nullptr)) {
      // "To coda": the text stands before the sign, ending 2 units left of it.
      static const unsigned char kTimes[] = "\x05Times";
      Font_SetFont(GetFontFromPString(kTimes), 0, kCodaFontSize);
      TextSize16 extent;
      UniGetTextExtentPoint32(tb::GetPort(), text.c_str(), static_cast<int>(text.size()), &extent);
      x1 -= extent.cx;
      SText(x1 - 2, signY, text.c_str(), c.s.ink, lyricfont, kPageText, ndrawndata);
    } else {
      textAfterSign();
    }
  } else if (text.empty()) {
    sign("segno");
    e = x1 + kSegnoWidth;
  } else {
    e = x1 + c.textWidth(SText(x1 + 2, -y, text.c_str(), c.s.ink, lyricfont, kPageText, ndrawndata));
    top = y - kTextAscent;
    bottom = y + kTextDescent;
  }
  c.attachmentLine(c.halfMm(a), c.middle - (y + kSignHeight));
  c.entry(x1, e, top, bottom, ndstaves);
}

void endingBracket(const MiscContext& c) {
  const int b = c.m.relativeY();
  c.s.voltaBarsLeft = c.m.byte(2);
  c.s.voltaYOffset = b;
  c.s.voltaInk = c.s.ink;
  c.s.voltaStave = c.channel;
  const double start = c.s.prevBarlineX == c.s.staveLeftX ? c.s.prevBarlineX + 4 * c.s.lineGap : c.s.prevBarlineX;
  const int x1 = static_cast<int>(start);
  const int y = static_cast<int>(c.middle - b * mm0_5topix);
  SLineA(x1, -y, x1, -y - kEndingHook, kAttachmentLine);
  const std::u16string text = c.m.text(3);
  const int w = c.textWidth(
      SText(x1 + 2, c.halfMm(b) - c.middle - kEndingHook, text.c_str(), c.s.ink, channelfont, kPageText, ndrawndata));
  const int e = std::max(x1 + kEndingLeastWidth, x1 + 2 + w);
  c.entry(x1, e, y, y + kEndingHook, ndstaves);
}

// The width in document units of text in the bold serif style of chord
// symbols at the current zoom.
int chordSymbolWidth(const MiscContext& c, const char16_t* text) {
  SText(0, 0, u" ", c.s.ink, bserif12, kPageText, -1);  // selects the font
  TextSize16 extent;
  UniGetTextExtentPoint32(tb::GetPort(), text, static_cast<int>(std::char_traits<char16_t>::length(text)), &extent);
  return c.textWidth(extent.cx);
}

void guitarChord(const MiscContext& c) {
  const double gap = c.s.lineGap;
  const double F = gap / 1.4;  // fret distance
  const double S = gap / 1.2;  // string distance
  const int a = c.m.relativeX(), b = c.m.relativeY();
  const auto chordBytes = c.m.leading<kGuitarChordPayload>();
  const GuitarChordPayload chord(chordBytes.data());
  const int x0 = c.halfMm(a) + c.s.anchorX;
  int x1 = static_cast<int>(c.s.anchorX + a * mm0_5topix);
  int e = x1 + 1;
  const int y = static_cast<int>(c.middle - b * mm0_5topix);
  int top = y, bottom = y + 1;
  double baseline = c.halfMm(b) - c.middle;
  double centre = 0;
  guitarframe frame{};
  const bool diagram = chord.showsDiagram() && GuitarChordBlockSymbol(c.r.at, &frame);
  if (diagram) {
    const double k = c.s.printing ? 0.7 : 1.0;
    const double G = R::AsIntegerPixelX(baseline + 5 * F);
    for (int i = 0; i < kGuitarStrings; ++i) R::RectangleFill(x0, G - i * F, 5 * S, k);
    for (int j = 0; j < kGuitarStrings; ++j) R::RectangleFill(x0 + j * S, G + 1, k, -5 * F - 1);
    for (int j = 0; j < kGuitarStrings; ++j) {
      const int v = frame.frets[j];
      const double cx = x0 + j * S + k / 2;
      if (v == 0) {
        R::Circle(cx, G + 0.75 * F + k, 2 * S / 5, k);
      } else if (v >= kGuitarStringNotPlayed) {
        R::Move(cx - 2 * S / 5, G + F / 2);
        R::DrawBy(4 * S / 5, 4 * S / 5, k);
        R::Move(cx + 2 * S / 5, G + F / 2);
        R::DrawBy(-4 * S / 5, 4 * S / 5, k);
      } else {
        R::CircleFill(cx, G - ((v - 1) * F + F / 2) + k / 2, 2 * S / 5);
      }
    }
    e = static_cast<int>(x1 + 5 * S + 1);
    if (frame.baseFret != 0) {
      char16_t label[16];
      _Uni_sprintf(label, 16, u"%dfr", static_cast<int>(frame.baseFret));
      e += c.textWidth(SText(e + 1, G - 7, label, c.s.ink, gtrfret, kPageText, ndrawndata)) + 1;
    }
    top = static_cast<int>(-G - F - 1);
    bottom = static_cast<int>(top + 6 * F + 2);
    baseline = G + 2.5 * F;
    centre = 2.5 * S + x0;
  }
  if (chord.showsText()) {
    const char16_t* symbol = constructGuitarChordSymbol(GuitarChordBlockKey(c.r.at), GuitarChordBlockType(c.r.at),
                                                        GuitarChordBlockBass(c.r.at));
    if (!symbol) symbol = u"";
    if (diagram) {
      const int ws = chordSymbolWidth(c, symbol);
      SText(centre - ws / 2.0, baseline, symbol, c.s.ink, bserif12, kPageText, ndrawndata);
      x1 = std::min(x1, static_cast<int>(centre - ws / 2.0));
      e = std::max(e, static_cast<int>(centre + ws / 2.0));
    } else {
      const int w = c.textWidth(SText(x0, baseline, symbol, c.s.ink, bserif12, kPageText, ndrawndata));
      if (e - x1 < w) e = x1 + w;
    }
    top -= 10;
    if (diagram) top -= static_cast<int>(2 * F);
  }
  c.attachmentLine(c.halfMm(a), c.halfMm(b));
  c.entry(x1, e, top, bottom, ndstaves);
}

void fingering(const MiscContext& c) {
  c.s.pendingFingering = c.r.pos + c.m.dataOffset;
  c.s.fingeringEntry = ndrawndata;
  c.s.fingeringInk = c.s.ink;
  c.entry(c.s.originX, c.s.originX, c.s.originY, c.s.originY, -1);
}

// A hairpin is drawn with the next chord, from a pending group slot of the
// stave that holds its shape; its place in the index waits there for its
// box. With every slot taken it is dropped and its box stays empty.
void hairpinRecord(const MiscContext& c) {
  const MiscRecord& m = c.m;
  // Heights are taken downward from the stave's middle line.
  const auto bytes = m.leading<kHairpinPayload>();
  const HairpinPayload h{bytes.data()};
  const int offsetX = c.halfMm(h.offsetX());
  const auto height = [&](int halfMm) { return c.middle + c.halfMm(halfMm); };
  const int length = c.halfMm(h.lengthWord());
  const int half = c.halfMm(h.halfOpening());
  const int entry = ndrawndata;
  const int kind = 256 + m.subKind;
  if (registerHairpin(c.s, kind, c.s.ink, offsetX, height(h.startHeight()), length, height(h.endHeight()), half, entry, c.s.scanOrdinal - 1))
    c.entry(c.s.originX, c.s.originX, c.s.originY, c.s.originY, -1);
  else
    c.entry(0, 0, 0, 0, -1);
}

}  // namespace

void drawMiscRecord(PageWalkState& s, int channel) {
  WalkRecord r;
  if (!walkRecordAt(s, channel, &r)) return;
  stepPastWalkRecord(s, channel, r);
  const MiscRecord m = readMisc(r);
  const int ordinal = s.scanOrdinal;
  updatexpos(&s.scanOrdinal, &s.walkX, r.at, ndstaves);
  const int ownBox = s.scanOrdinal > ordinal ? s.scanOrdinal - 1 : -1;
  const MiscContext c{s, channel, r, m, s.staveTopY + walkStaveHeight(s, channel) / 2, ownBox};
  // Records attached to the stave are drawn only in a pass that draws its
  // symbols; otherwise they only take their index position.
  auto whenDrawn = [&c](void (*draw)(const MiscContext&)) {
    if (c.drawn())
      draw(c);
    else
      skipdrawndata();
  };
  switch (m.subKind) {
    case kMiscStaffText:
    case kMiscLyric:
    case kMiscRehearsal:
    case kMiscDynamic:
    case kMiscTechnique:
    case kMiscTempo:
    case kMiscItalicText: whenDrawn(attachedText); break;
    case kMiscTitle:
    case kMiscComposer:
    case kMiscLyricist:
    case kMiscCopyright:
    case kMiscGeneralText:
    case kMiscPageNumber:
    case kMiscSubtitle:
      // Page texts belong to the pass that draws the furniture; performance
      // mode shows none and gives them no place in the index.
      if (ScoreRender_Calls().PerformanceMode()) break;
      if (s.furnitureDrawn)
        skipdrawndata();
      else
        pageText(c);
      break;
    case kMiscCoda:
    case kMiscSegno: whenDrawn(codaOrSegno); break;
    case kMiscEnding:
      if (s.skipSymbols)
        skipdrawndata();
      else
        endingBracket(c);
      break;
    case kMiscGuitarChord: whenDrawn(guitarChord); break;
    case kMiscFingering: whenDrawn(fingering); break;
    case kMiscCrescendo:
    case kMiscDiminuendo: whenDrawn(hairpinRecord); break;
    default:
      // Sub-kinds the page shows nothing of (and the stave position, which
      // the walk places itself).
      s.lastObjectX = s.walkX;
      skipdrawndata();
      break;
  }
  s.atStaveStart = false;
}
