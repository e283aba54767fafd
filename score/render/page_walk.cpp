// The page drawing walk (see page_walk.h): the passes, the furniture of the
// score window, the system and stave walk over the channels of the shown
// page, the stave position and system-end records, and the end of the
// walk with the pointer's marks over the copied page; the band of the bar
// being played lies under the page (playback_band.h). Records are read
// only through getnumbytesBounded: a record that would cross the end of
// its page in its channel ends that channel's walk.
#include "score/render/page_walk.h"

#include "score/doc/record_fields.h"
#include "score/render/barline_clef_helpers.h"
#include "score/render/beams.h"
#include "score/render/chord_drawing.h"
#include "score/render/group_drawing.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "FileExporting/score_playback.h"
#include "platform/toolbox/qd_copybits.h"
#include "platform/toolbox/qd_gworld.h"
#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/recolour.h"
#include "runtime/graphics/sprites.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/render/bar_timing.h"
#include "score/render/bar_timing_calls.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/page_image_strip.h"
#include "score/render/playback_band.h"
#include "score/render/page_walk_state.h"
#include "score/render/printing.h"
#include "score/render/record_drawers.h"
#include "score/render/render_calls.h"
#include "score/render/renderer_state.h"
#include "score/render/staff_furniture.h"
#include "score/render/window_redraw.h"

namespace {

using R = CScoreRenderer;

// Barline alignment: the next pass keeps the raised barline positions.
bool redoing = false;

constexpr double kLineThickness = PRINTED_LINE_THICKNESS;  // stave and system lines, document units
constexpr int kSystemGap = 20;                             // added to the stave top at a new system
constexpr int kStaveGap = 62;                              // below a drawn stave, document units
constexpr int kAnchorInset = 8;                            // first object right of the stave's start
constexpr int kRightMargin = 40;                           // staves of a page without boxes end this far from its edge
constexpr int kStaveBand = 40;                             // the editor's band either side of a stave's middle
constexpr uint8_t kSystemEndFirst = 0x80, kSystemEndLast = 0x87;
constexpr int kStavePositionSubKind = 16;
constexpr short kInstructionsEditable = 478, kInstructionsUneditable = 477;
constexpr int kGuideInk = 11, kGreyInk = 3;
// The performance caption: "page n of m" from three strings, in Times.
constexpr short kCaptionOfString = 615, kCaptionPageString = 636, kCaptionSpaceString = 524;
constexpr int kCaptionPoints = 30;
constexpr int kThumbnailSize = 75;  // pixels, the longer side of the page's thumbnail
constexpr int kPageTextArea = -2;   // currStave over the page's texts rather than a stave

// The page's size in window pixels (the screen page of the shown score).
struct ScreenPage {
  int width = 0, height = 0;
};

ScreenPage ScreenPageDimensions(const tb::Rect& rect) {
  ScreenPage page;
  const double zoom = R::GetAbsoluteZoomFactor();
  page.width = static_cast<int>(openScan.pageWidth * mm0_1topix * zoom);
  page.height = static_cast<int>(openScan.pageHeight * mm0_1topix * zoom);
  if (page.width <= 0) page.width = rect.right;
  if (page.height <= 0) page.height = rect.bottom;
  return page;
}

bool IsSystemEnd(uint8_t b) { return b >= kSystemEndFirst && b <= kSystemEndLast; }

int ChannelCount() { return std::clamp<int>(openScan.numStaves, 0, std::min(kWalkChannels, kUsedChannels)); }

bool PageValid() {
  return ChannelCount() > 0 && NumPages > 0 && CurrentPage >= 1 && CurrentPage <= NumPages && CurrentPage <= kMaxPages;
}

int StaveLines(int c) { return std::clamp<int>(StaveNumLines[c], 1, kMaxStaveLines); }

int StaveHeight(int c, int lineSpacing) {
  const int lines = StaveLines(c);
  return (lines - 1) * (lines < 4 ? 2 : 1) * lineSpacing;
}

// Performance mode: the page counter and a thumbnail of the page's staves
// at the top left of the screen.
void DrawPerformanceCaption(IScoreRenderCalls& calls) {
  char16_t of[8], page[32], space[32], caption[128];
  UniLoadString(0, kCaptionOfString, of, 8);
  UniLoadString(0, kCaptionPageString, page, 32);
  UniLoadString(0, kCaptionSpaceString, space, 32);
  _Uni_sprintf(caption, 128, u"%s%d%s%s%s%d", page, CurrentPage, of, space, of, NumPages);
  static const unsigned char kTimes[] = "\x05Times";
  Font_SetFont(GetFontFromPString(kTimes), 0, kCaptionPoints);
  tb::RGBForeColor(PaletteColour[4]);
  Font_TextOut(2, 25, caption);

  const int w = std::max(openScan.pageWidth, 1), h = std::max(openScan.pageHeight, 1);
  const int H = h >= w ? kThumbnailSize : kThumbnailSize * h / w;
  const int W = h >= w ? kThumbnailSize * w / h : kThumbnailSize;
  R::SetColour(2);
  GFX_Rectangle(2, -34, W, -H, 0);
  int first = 0, last = kDrawnStaveRows;
  calls.PerformanceStaveRange(&first, &last);
  const int rows = std::min<int>(ndstaves, kDrawnStaveRows);
  const auto rowY = [&](int i) {
    const int span = dstavey[rows - 1] - dstavey[0];
    return rows <= 1 || span == 0 ? -38 : -38 - (H - 9) * (dstavey[i] - dstavey[0]) / span;
  };
  for (int i = 0; i < rows; ++i) {
    R::SetColour(i >= first && i <= last ? kScoreInk : 1);
    GFX_Move(6, rowY(i));
    GFX_Draw(W - 2, rowY(i), 0);
    if (i > 0 && i < kMaxPageStaves && pagestaves[i].group == pagestaves[i - 1].group) {
      GFX_Move(6, rowY(i - 1));
      GFX_Draw(6, rowY(i), 0);
    }
  }
}

// The page's bracket stack as the barline drawing asks it: which staves
// its barlines join, and each drawn stave handed on to the braces and names.
class WalkBrackets : public IStaffBrackets {
 public:
  explicit WalkBrackets(StaffBracketStack& stack) : stack_(stack) {}
  bool IsStaffJoinedToPreviousStaff(int row) override { return R::IsStaffJoinedToPreviousStaff(row); }
  bool IsStaffJoinedToNextStaff(int row) override { return R::IsStaffJoinedToNextStaff(row); }
  bool IsStaffInSameSystemAsPreviousStaff(int row) override { return R::IsStaffInSameSystemAsPreviousStaff(row); }
  void OnNewStaff(int row, double x, double top, double bottom, int colour) override {
    R::OnNewStaff(row, x, top, bottom, colour, kSerif12Style, kBoldSerif12Style, stack_);
  }

 private:
  StaffBracketStack& stack_;
};

// One call of the walk: the state of the pass and what lives for the call.
struct Walk {
  PageWalkState state;
  StaffBracketStack brackets;
  WalkBrackets bracketCalls{brackets};
  // The beams waiting for the end of their group, eight voices of a stave.
  std::unique_ptr<BeamStores> beamStores = std::make_unique<BeamStores>();
  ScreenPage page;
  int channels = 0;
  int channel = 1;
  int staveHeight = 0;
  int buttonsAtEntry = 0;
  uint8_t previousByte = 0;  // byte 0 of the record before, 0 at a segment's start
  IScoreRenderCalls& calls = ScoreRender_Calls();
  bool performance = calls.PerformanceMode();

  void SetInkForStave() {
    PageWalkState& s = state;
    const bool pointerStave = ndstaves == currStave;
    for (int i = 0; i < kTransEntries; ++i) {
      s.inkTrans[i] = pointerStave ? i : s.dimTrans[i];
      s.greyTrans[i] = i < 3 ? i : kGreyInk;
      s.guideTrans[i] = i < 3 ? i : kGuideInk;
    }
    s.ink = pointerStave ? kScoreInk : s.defaultInk;
    R::SetColour(s.ink);
  }

  void Highlight() {
    PageWalkState& s = state;
    s.selectionInk = HLightCol;
    for (int i = 3; i < kTransEntries; ++i) s.inkTrans[i] = s.greyTrans[i] = s.guideTrans[i] = HLightCol;
    s.ink = HLightCol;
    R::SetColour(HLightCol);
    s.highlighted = true;
  }

  void StartPass(const PageWalkState& fresh) {
    const bool skip = state.skipSymbols, furniture = state.furnitureDrawn;
    state = fresh;
    state.skipSymbols = skip;
    state.furnitureDrawn = furniture;
    brackets = StaffBracketStack();
    state.brackets = &bracketCalls;
    state.groups.closeAllTuplets();
    state.beams = beamStores.get();
    beamStores->clear();
    clearChordEditorPositions();
    ninstbutts = buttonsAtEntry;
    ndstaves = 0;
    clearDrawnObjects();
    if (redobarlinex && !redoing) clearBarlinePositions();
    if (redobarlinex) corrected = false;
    const bool shade = ViewShadeUnhighlightedObjects() && !performance;
    state.defaultInk = shade ? kGreyInk : kScoreInk;
    for (int i = 0; i < kTransEntries; ++i) state.dimTrans[i] = i < 3 || !shade ? i : kGreyInk;
    SetInkForStave();
    R::SetColour(state.defaultInk);
    state.segmentStartNumerator = state.systemStartNumerator = state.timeNumerator;
    state.segmentStartDenominatorCode = state.systemStartDenominatorCode = state.timeDenominatorCode;
    for (int c = 0; c < kWalkChannels; ++c) {
      state.startPos[c] = state.endPos[c] = 0;
      if (c >= channels) continue;
      const int32_t used = std::max(manuscriptPtr[c], 0);
      const int32_t start = PagePtr[CurrentPage - 1][c];
      const int32_t end = CurrentPage == NumPages ? used : PagePtr[CurrentPage][c];
      state.endPos[c] = std::clamp(end, 0, used);
      state.startPos[c] = std::clamp(start, 0, state.endPos[c]);
      if (!manuscriptArea[c]) state.startPos[c] = state.endPos[c];
    }
    channel = 1;
  }

  bool StaveRecordsLeft() const {
    for (int c = 1; c < channels; ++c)
      if (state.startPos[c] < state.endPos[c]) return true;
    return false;
  }

  void SetStaveMetrics(int c) {
    R::SetCurrentStaff(ndstaves, c);
    state.lineGap = R::GetVLineGap(c);
    state.halfGap = state.lineGap / 2.0;
    state.lineSpacing = TabStave[c] ? static_cast<int>(std::floor(1.5 * state.lineGap + 0.5)) : state.lineGap;
    staveHeight = StaveHeight(c, state.lineSpacing);
  }

  bool DrawThisStave() const {
    if (!performance || BlankDraw) return true;
    int first = 0, last = kDrawnStaveRows;
    calls.PerformanceStaveRange(&first, &last);
    return ndstaves >= first && ndstaves <= last;
  }

  void StartSegment() {
    PageWalkState& s = state;
    s.drawThisStave = DrawThisStave();
    s.walkX = openScan.nBoxes > 0 ? 0 : s.staveLeftX + kAnchorInset;
    s.timeNumerator = s.systemStartNumerator;
    s.timeDenominatorCode = s.systemStartDenominatorCode;
    s.atStaveStart = true;
    s.ink = s.defaultInk;
    s.groups.freeAllSlots();
    if (s.beams) s.beams->clear();
    barlinedrawn = false;
    previousByte = 0;
  }

  // Runs the walk of one pass over all channels of the page.
  void WalkPage() {
    for (;;) {
      int c;
      if (channel != 0 && StaveRecordsLeft())
        c = channel;
      else if (state.startPos[0] < state.endPos[0])
        c = channel = 0;
      else
        return;
      SetStaveMetrics(c);
      StartSegment();
      WalkSegment(c);
      EndSegment(c);
    }
  }

  void WalkSegment(int c) {
    PageWalkState& s = state;
    const char* area = manuscriptArea[c];
    while (s.startPos[c] < s.endPos[c]) {
      const int32_t at = s.startPos[c];
      const int32_t n = getnumbytesBounded(area + at, s.endPos[c] - at, CurrentScoreVersion);
      if (n <= 0) {
        // A record cut short by the end of the page's part of the channel.
        s.startPos[c] = s.endPos[c];
        return;
      }
      const uint8_t b0 = static_cast<uint8_t>(area[at]);
      const int kind = recordKind(area + at);
      s.selected = calls.IsPositionSelected(ndrawndata, area + at);
      if (s.selected) {
        Highlight();
      } else {
        s.selectionInk = kGreyInk;
        s.highlighted = false;
      }
      const bool stavePosition = kind == kBlockMisc && miscRecordType(area + at) == kStavePositionSubKind;
      if (stavePosition)
        StaveStart(c, at, n);
      else
        Dispatch(kind, c);
      // Every record moves the walk on by its length, whatever its drawing
      // did.
      if (s.startPos[c] <= at || s.startPos[c] > s.endPos[c]) s.startPos[c] = std::min(at + n, s.endPos[c]);
      if (kind != 0 && !(stavePosition && InvisibleStave[c])) s.atStaveStart = false;
      SetInkForStave();
      if (kind == 0 && IsSystemEnd(b0)) {
        SystemEnd(c);
        s.lastKind = kind;
        return;
      }
      s.lastKind = kind;
      previousByte = b0;
    }
  }

  void Dispatch(int kind, int c) {
    switch (kind) {
      case 0: drawBarlineRecord(state, c); break;
      case 1: drawClefRecord(state, c); break;
      case 2: drawKeyRecord(state, c); break;
      case 3: drawTimeRecord(state, c); break;
      case 4: drawChordRecord(state, c); break;
      case 5: drawRestRecord(state, c); break;
      case 6: drawGroupRecord(state, c); break;
      default: drawMiscRecord(state, c); break;
    }
  }

  // The stave position record: where the stave's segment of this system
  // starts, its lines and the editor's band.
  void StaveStart(int c, int32_t at, int32_t n) {
    PageWalkState& s = state;
    const char* record = manuscriptArea[c] + at;
    const int data = CurrentScoreVersion < 3 ? 2 : 3;
    int x = s.staveLeftX, y = s.staveTopY;
    if (n >= data + 4) {
      const auto u16 = [&](int o) {
        return static_cast<int>(static_cast<uint8_t>(record[o]) | (static_cast<uint8_t>(record[o + 1]) << 8));
      };
      x = static_cast<int>(u16(data) * mm0_1topix);
      y = static_cast<int>(u16(data + 2) * mm0_1topix);
    }
    const bool rowFits = ndstaves < kDrawnStaveRows;
    const bool firstOfSystem = !s.systemHasStave || c == s.firstStaveOfSystem ||
                               (c - 1 >= 1 && InvisibleStave[c - 1] && c > s.firstStaveOfSystem);
    if (firstOfSystem) {
      s.staveLeftX = s.systemLeftX = x;
      s.systemTopY = y;
      if (ndstaves < kMaxPageStaves)
        s.staveLength = static_cast<int>(static_cast<float>(screen_delta.x * outimageZoom / 100) *
                                         static_cast<float>(pagestaves[ndstaves].x2 - pagestaves[ndstaves].x1));
    }
    s.anchorX = s.walkX = s.staveLeftX + kAnchorInset;
    CScoreRenderer::UpdateDrawnData(-50, -49, y, y + 8, InvisibleStave[c] || !rowFits ? -1 : ndstaves, c, at);
    ++s.scanOrdinal;
    s.startPos[c] = at + n;
    if (InvisibleStave[c]) {
      s.staveTopY = y;
      return;
    }
    SetInkForStave();
    if (rowFits && ndstaves < kInstrumentButtons) buttstave[ndstaves] = c;
    R::OnStartOfNewStaff();
    if (s.firstStaveOfSystem < c && s.systemHasStave && s.drawThisStave) {
      R::SetColour(s.defaultInk);
      SLine(s.staveLeftX, -staveHeight - y, s.systemLeftX - s.staveLeftX, staveHeight + y - s.systemTopY,
            kLineThickness);
      R::SetColour(s.ink);
    }
    if (openScan.nBoxes <= 0)
      s.staveLength = static_cast<int>(R::WindowDToDocD(page.width) - kRightMargin - s.staveLeftX);
    if (rowFits) {
      dstavexst[ndstaves] = s.staveLeftX;
      dstavexen[ndstaves] = s.staveLength + s.staveLeftX;
      dstaveptr[ndstaves] = s.scanOrdinal;
    }
    if (!s.furnitureDrawn && s.drawThisStave && rowFits) {
      if (firstOfSystem) {
        const int bar = calcBarNumber(CurrentPage - 1, c, at);
        if (bar >= 2) {
          char16_t text[16];
          _Uni_sprintf(text, 16, u"%d", bar);
          SText(s.staveLeftX, 14 - y, text, s.ink, kItalicSerif12Style, kPageText, -1);
        }
      }
      const int lines = StaveLines(c);
      const int step = lines >= 4 ? s.lineSpacing : 2 * s.lineSpacing;
      for (int i = 0, ly = y; i < lines; ++i, ly += step) SLine(s.staveLeftX, -ly, s.staveLength, 0, kLineThickness);
    }
    if (rowFits) {
      const int h = R::OutImageHeight();
      const int m = y + staveHeight / 2;
      const int reach = h == kNoOutimageStrip ? kStaveBand : h / 2;
      dstavey1[ndstaves] = m - reach;
      dstavey2[ndstaves] = m + reach;
    }
    s.prevBarlineX = s.staveLeftX;
    s.atStaveStart = false;
    s.staveTopY = y;
  }

  void SystemEnd(int c) {
    PageWalkState& s = state;
    const bool complete = !s.atStaveStart && !IsSystemEnd(previousByte);
    // Ties that started in this segment and found no end run to its end.
    if (complete) drawOpenTiesAtSegmentEnd(s, c);
    // Channel 0 carries the page's texts: it is never a stave.
    if (complete && c != 0 && !InvisibleStave[c] && ndstaves < kDrawnStaveRows) {
      const int i = s.buttonCount;
      const int middle = s.staveTopY + staveHeight / 2;
      if (i < kInstrumentButtons) {
        if (i < ninstbutts && instbuttx[i] == s.staveLeftX && instbutty[i] == middle && buttstave[i] == c) {
          s.buttonCount = i + 1;
        } else {
          instbuttx[i] = s.staveLeftX;
          instbutty[i] = middle;
          buttstave[i] = c;
          buttgroup[i] = s.systemNumber;
          s.buttonsChanged = true;
          s.buttonCount = ninstbutts = i + 1;
        }
      }
      if (s.drawThisStave)
        R::OnNewStaff(ndstaves, s.staveLeftX, s.staveTopY, s.staveTopY + staveHeight, s.ink, kSerif12Style,
                      kBoldSerif12Style, brackets);
      dstavey[ndstaves] = middle;
      dstaven[ndstaves] = s.scanOrdinal;
      ++ndstaves;
      s.staveTopY += staveHeight + kStaveGap;
      if (!s.systemHasStave) {
        s.firstStaveOfSystem = c;
        s.systemHasStave = true;
      }
    } else {
      s.timeNumerator = s.segmentStartNumerator;
      s.timeDenominatorCode = s.segmentStartDenominatorCode;
    }
  }

  void EndSegment(int c) {
    PageWalkState& s = state;
    if (c != 0) {
      channel = c + 1;
      if (channel >= channels) {
        s.staveTopY += kSystemGap;
        ++s.systemNumber;
        s.systemStartNumerator = s.timeNumerator;
        s.systemStartDenominatorCode = s.timeDenominatorCode;
        s.systemTopY = s.staveTopY;
        s.systemLeftX = s.staveLeftX;
        s.firstStaveOfSystem = 0;
        s.systemHasStave = false;
        channel = 1;
      }
    }
    s.barlineNumber = 0;
    s.segmentStartNumerator = s.timeNumerator;
    s.segmentStartDenominatorCode = s.timeDenominatorCode;
  }

  // ---- Furniture ----
  void FillDoc(double x, double y, double w, double h) { R::RectangleFill(x, y, w, h); }

  void DrawFurniture() {
    const double W = R::WindowDToDocD(page.width), W1 = R::WindowDToDocD(page.width + 1);
    const double H = R::WindowDToDocD(page.height);
    const bool strip = R::OutImageHeight() != kNoOutimageStrip;
    const RGBColor background = MyColours[!strip || performance ? 0 : 1];
    state.background = background;
    R::SetColour(background);
    if (performance)
      FillDoc(-W, H, 2 * W1, -2 * H);
    else
      FillDoc(0, 0, W1, -H);
    if (openScan.nBoxes > 0 && currStave >= 0 && currStave < kDrawnStaveRows && !performance) {
      // The band of the stave under the pointer, fading into the page.
      for (int i = 0; i < 12; ++i) {
        const auto fade = [&](uint16_t component) {
          const int v = (2805 - 255 * i) / 11 + (i * (component / 257)) / 11;
          return static_cast<uint16_t>(std::clamp(v, 0, 255) * 257);
        };
        R::SetColour(RGBColor{fade(background.red), fade(background.green), fade(background.blue)});
        FillDoc(1, i - dstavey1[currStave], W, -1.5);
        FillDoc(1, -dstavey2[currStave] - i, W, 2);
      }
      R::SetColour(0);
      FillDoc(2, -dstavey1[currStave], R::WindowDToDocD(page.width - 2), dstavey1[currStave] - dstavey2[currStave]);
    }
    if (openScan.nBoxes > 0 && PlayingMIDI(true)) DrawPlaybackBands();
    const int S = ScoreRenderer_GetScanWinHeight();
    R::SetColour(performance ? 2 : (UseV4KeyPad ? 28 : 27));
    if (!performance) {
      const double far = R::WindowDToDocD(MAX_SCREEN_COORD);
      FillDoc(R::WindowDToDocD(-4), S + 29, far, -30 - S);
      FillDoc(W, 0, far, -far);
      FillDoc(R::WindowDToDocD(-4), -H, far, -far);
    }
    if (!performance && page.width != 0) {
      const auto edge = [&](int colour, int x, int bottom) {
        R::SetColour(colour);
        SLineA(R::WindowDToDocD(x), 0, R::WindowDToDocD(x), R::WindowDToDocD(bottom), kLineThickness);
      };
      const int w = page.width, h = page.height;
      edge(7, 0, -h);
      edge(7, 1, -h);
      edge(4, 2, -h);
      edge(3, w, 1 - h);
      edge(1, w + 1, 1 - h);
      edge(2, w + 2, 2 - h);
      edge(2, w + 3, 2 - h);
      edge(4, w + 4, 3 - h);
      edge(4, w + 5, 3 - h);
      R::SetColour(1);
      SLineA(R::WindowDToDocD(3), R::WindowDToDocD(1 - h), R::WindowDToDocD(w + 1), R::WindowDToDocD(1 - h),
             kLineThickness);
      if (openScan.nBoxes > 0) {
        SLineA(0, S, MAX_SCREEN_COORD, S, kLineThickness);
        R::SetColour(4);
        SLineA(0, S - R::WindowDToDocD(-1), MAX_SCREEN_COORD, S - R::WindowDToDocD(-1), kLineThickness);
      }
    }
    R::SetColour(state.defaultInk);
  }

  // The bar being played, on every channel that plays, over the band of
  // its drawn stave.
  void DrawPlaybackBands() {
    R::SetColour(performance ? 1 : 2);
    for (int c = 1; c < std::min(channels, kPlayStaveChannels); ++c) {
      PlayedBar bar;
      if (!playStave[c] || !FindPlayedBar(c, playbackBar, playbackStave, getStaveAndBar, &bar)) continue;
      FillDoc(bar.left, -dstavey1[bar.stave], bar.right - bar.left, dstavey1[bar.stave] - dstavey2[bar.stave]);
    }
    R::SetColour(state.defaultInk);
  }

  // One pass; true when it asks for another.
  bool Pass(const PageWalkState& fresh, bool printing) {
    if (!BlankDraw && !state.furnitureDrawn && !printing) DrawFurniture();
    if (!PageValid()) return false;
    StartPass(fresh);
    WalkPage();
    bool another = state.passAgain;
    if (FirstRedraw && calls.updateSameTimeFlagsInPage()) another = true;
    return another;
  }
};

// The pointer's marks over the copied page, in the window's port: the
// caret on the stave under the pointer when no object is there, the box of
// an object under the pointer that is not the selected one, and the
// outline of a selection rectangle being dragged.
void DrawPointerHighlights(IScoreRenderCalls& calls, tb::GrafPtr window) {
  if (!window) return;
  if (selrectn < 0) {
    const bool overStave = currStave >= 0 && currStave < std::min<int>(ndstaves, kDrawnStaveRows);
    if (overStave && !calls.PlacingObject() && !calls.PointerOverInstrumentButton() &&
        R::OutImageHeight() != kNoOutimageStrip)
      changeBlockColour(crectx1 - 1, static_cast<int>(R::DocYToWindowY(2 - dstavey1[currStave])), crectx1 + 1,
                        static_cast<int>(R::DocYToWindowY(-2 - dstavey2[currStave])), 0, cursor_colour2, window);
  } else if (selrectn != calls.SelectedObject()) {
    const int upper = std::max(-crecty1, -crecty2), lower = std::min(-crecty1, -crecty2);
    const auto mark = [&](int from) {
      changeBlockColour(crectx1, upper + 1, crectx2, lower - 1, from, cursor_colour, window);
      changeBlockColour(crectx1 + 1, upper, crectx2 - 1, lower, from, cursor_colour, window);
    };
    mark(0);
    if (currStave == kPageTextArea) mark(1);
  }
  int x = 0, y = 0, x2 = 0, y2 = 0;
  if (calls.DraggingSelection(&x, &y, &x2, &y2)) {
    const RGBColor saved = CurrColour;
    tb::PortSaver onWindow(window);
    setEORCol(1, 9);
    const int wx = static_cast<int>(R::DocXToWindowX(x)), wy = static_cast<int>(R::DocYToWindowY(y));
    GFX_Rectangle(wx, wy, static_cast<int>(R::DocXToWindowX(x2)) - wx, static_cast<int>(R::DocYToWindowY(y2)) - wy,
                  0);
    Wimp_SetColour(saved);
  }
}

}  // namespace

void RedrawOutput(int x, int y, tb::GrafPtr port, tb::Rect* rect, bool printing, const CPrintSession* session) {
  if (!rect) return;
  if (R::IsPrinting() && !printing) return;
  R::SetWindowOrigin(x, y);
  R::SetRedrawRegion(*rect);
  tb::GrafPtr previousDC = GlobalDC;
  R::SetIsPrinting(printing);
  // A printed page is fitted onto the printer's paper: the zoom maps the
  // page onto it and the origin places it there, until the page is done.
  const bool printMapped = printing && session && port && !BlankDraw;
  if (printMapped) {
    SIZE pageSize, paper, offset;
    CPrintManager::GetPageDimensionsForPrinter(port, pageSize, paper, offset, *session);
    CPrintManager::SetPageMappingMode(port, pageSize, paper);
    const double zoom = R::GetAbsoluteZoomFactor();
    R::SetWindowOrigin(static_cast<int>(offset.cx * zoom + x + 1), static_cast<int>(y + 1 - offset.cy * zoom));
    R::SetRedrawRegion(*rect);
  }
  struct PrintMappingEnd {
    bool mapped;
    tb::GrafPtr port;
    ~PrintMappingEnd() {
      if (mapped) CPrintManager::RestorePageMappingMode(port);
    }
  } printMappingEnd{printMapped, port};

  Walk walk;
  walk.page = ScreenPageDimensions(*rect);
  walk.channels = ChannelCount();
  walk.buttonsAtEntry = ninstbutts;
  const bool measuring = BlankDraw;

  // The page is composed off screen and copied to the window once.
  tb::GWorldPtr world = nullptr;
  tb::CGrafPtr savedPort = nullptr;
  tb::GDHandle savedDevice = nullptr;
  // Without a printer's port the page goes to the current port.
  tb::GrafPtr target = port ? port : tb::GetPort();
  if (!printing && !measuring) {
    const tb::Rect bounds{0, 0, static_cast<int16_t>(rect->bottom - rect->top + 1),
                          static_cast<int16_t>(rect->right - rect->left + 1)};
    if (tb::NewGWorld(&world, 32, &bounds) != tb::kNoErr || !world) return;
    tb::GetGWorld(&savedPort, &savedDevice);
    tb::SetGWorld(world, nullptr);
    if (!tb::LockPixels(tb::GetGWorldPixMap(world))) {
      tb::SetGWorld(savedPort, savedDevice);
      tb::DisposeGWorld(world);
      return;
    }
    target = world;
  }
  if (!measuring) GlobalDC = target;
  bminy += rect->top;
  bmaxy += rect->top;
  bminx -= rect->left;
  bmaxx -= rect->left;

  PageWalkState fresh;
  fresh.originX = x;
  fresh.originY = y;
  fresh.printing = printing;
  // The page starts in the time signature the pages before it left in
  // force; a page with none before it keeps the common time default.
  if (Pnbeats >= 0 && Pbeattype >= 0) {
    fresh.timeNumerator = Pnbeats;
    fresh.timeDenominatorCode = Pbeattype;
  }

  // Passes: a first screen pass lays out the furniture and counts the
  // symbols, a second draws them; more follow while flags or barline
  // positions change. A page without object boxes places every object
  // after the one before it, so its barlines stand only where the symbols
  // before them end: each of its passes draws the whole page.
  walk.state.skipSymbols = !printing && !measuring && !walk.performance && openScan.nBoxes > 0;
  walk.state.furnitureDrawn = false;
  beginDrawnObjects();
  for (int passes = 1;; ++passes) {
    const bool another = walk.Pass(fresh, printing);
    bool alignmentDone = false;
    if (redobarlinex) {
      if (corrected) {
        redoing = true;
      } else {
        redobarlinex = false;
        redoing = false;
        alignmentDone = true;
      }
    }
    if (printing || !PageValid() || passes >= kMaxWalkPasses) break;
    const bool more = another || (openScan.nBoxes <= 0 && (redobarlinex || alignmentDone));
    if (more) continue;
    if (!walk.state.skipSymbols) break;
    walk.state.skipSymbols = false;
    walk.state.furnitureDrawn = true;
  }

  const PageWalkState& s = walk.state;
  if (!PageValid()) {
    if (ninstbutts != 0) {
      ninstbutts = 0;
      SetupInstrumentButtons();
    }
  } else if (s.buttonsChanged || s.buttonCount != ninstbutts) {
    ninstbutts = s.buttonCount;
    SetupInstrumentButtons();
  }
  if (walk.performance && !printing && !measuring && PageValid()) DrawPerformanceCaption(walk.calls);
  FirstRedraw = 0;
  if (measuring) {
    BlankDraw = false;
    return;
  }
  if (PageValid()) {
    if (BarTiming_Calls().DrawBeatCount() && !printing && !walk.performance)
      reportBadTiming(true, nullptr, nullptr, nullptr, -1, nullptr);
    ShowStaffNames(kSerif12Style, kBoldSerif12Style, walk.brackets);
  }
  if (!printing && !walk.performance)
    walk.calls.DrawOutputSubToolbar(-rect->left, ScoreRenderer_GetScanWinHeight() - rect->top - 1);
  GlobalDC = previousDC;
  if (world) {
    tb::SetGWorld(savedPort, savedDevice);
    tb::RGBBackColor(PaletteColour[0]);
    tb::RGBForeColor(PaletteColour[kScoreInk]);
    const tb::Rect source{0, 0, static_cast<int16_t>(rect->bottom - rect->top + 1),
                          static_cast<int16_t>(rect->right - rect->left + 1)};
    const tb::Rect destination{static_cast<int16_t>(rect->top - 1), rect->left, rect->bottom,
                               static_cast<int16_t>(rect->right + 1)};
    tb::CopyBits(tb::GetPortBitMapForCopyBits(world), tb::GetPortBitMapForCopyBits(savedPort), source, destination,
                 tb::srcCopy);
    tb::UnlockPixels(tb::GetGWorldPixMap(world));
    tb::DisposeGWorld(world);
    if (!walk.performance) DrawPointerHighlights(walk.calls, savedPort);
  }
  if (openScan.nBoxes <= 0) {
    // How to start: the page has nothing that links it to an image.
    char16_t message[256];
    Msgs_Lookup(uneditable ? kInstructionsUneditable : kInstructionsEditable, message, 256);
    SText(x + 16, y - 32, message, kGuideInk, kClickFontStyle, kWindowText, -1);
  }
}
