// Rests and group records drawn by the page walk's cases on a real
// off-screen world: each rest value's glyph at its place, rests of other
// voices and same-time rests moved, hidden and multi-bar rests, tuplets
// with their number and bracket, slurs, ties and hairpins between chord
// positions, the drawn-object index they fill, and damaged or crowded
// records that draw nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/music_font.h"
#include "platform/toolbox/png.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/qd_gworld.h"
#include "runtime/graphics/colours.h"
#include "runtime/windows.h"
#include "score/doc/score_test_util.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/group_drawing.h"
#include "score/render/music_font.h"
#include "score/render/page_walk_state.h"
#include "score/render/record_drawers.h"
#include "score/render/render_calls_null.h"
#include "score/render/renderer_state.h"
#include "score/render/score_test_world.h"

namespace {

using R = CScoreRenderer;

constexpr int kRgWorldW = 640, kRgWorldH = 320;
constexpr double kRgZoom = 2.0;
constexpr int kRgChannel = 1;
constexpr int kRgTop = 60;  // stave top line, y downward
class RgRenderCalls : public NullScoreRenderCalls {
 public:
  bool performance = false;
  bool PerformanceMode() override { return performance; }
};

// Record builders.
Bytes rgRest(int value, int voice, int dots = 0, bool sameTime = false, bool hidden = false, bool fermata = false) {
  Bytes r = restRecord(value, voice);
  const RestRecordWriter rest(r.data());
  rest.setDots(dots);
  rest.setSameTime(sameTime);
  rest.setHidden(hidden);
  rest.setFermata(fermata);
  return r;
}
Bytes rgMultiRest(int bars, int voice) {
  Bytes r = multiBarRestRecord(bars);
  RestRecordWriter(r.data()).setVoice(voice);
  return r;
}
enum class Bracket { kNone, kDrawn };
// A tuplet of `count` notes of `unit` 1/128 each over `span`.
Bytes rgTuplet(int span, int voice, int count, int unit, Bracket bracket = Bracket::kNone) {
  Bytes r = groupRecord(kGroupTuplet, span, voice);
  const GroupRecordWriter tuplet(r.data());
  tuplet.setTupletCount(count);
  tuplet.setTupletUnit(unit);
  tuplet.setTupletBracket(bracket == Bracket::kDrawn);
  return r;
}
enum class Bend { kDown, kUp };
// A slur or tie peaking at `peak` (of 127) along it, `height` high.
Bytes rgCurve(int type, int span, int voice, int peak, int height, Bend bend = Bend::kDown) {
  Bytes r = groupRecord(type, span, voice);
  const GroupRecordWriter curve(r.data());
  curve.setCurvePeak(peak);
  curve.setCurveHeight(height);
  curve.setCurveUp(bend == Bend::kUp);
  return r;
}
Bytes rgChord(int value, int voice, std::initializer_list<int> steps, bool stemDown = false) {
  Bytes r = noteRecord(value, voice, Bytes(steps.begin(), steps.end()));
  NoteRecordWriter(r.data()).setStemDown(stemDown);
  return r;
}
// The first n bytes of the record, as at the end of damaged data.
Bytes cutShort(const Bytes& r, size_t n) { return Bytes(r.begin(), r.begin() + n); }

class RestGroupDrawingTest : public ScoreTestWorld {
 protected:
  void SetUp() override {
    ASSERT_TRUE(musicfont::Load()) << musicfont::LastError();
    CMusicFont::InitSymbols();
    OpenWorld(kRgWorldW, kRgWorldH, &calls_);
    R::SetAbsoluteZoomFactor(kRgZoom, false);
    R::SetWindowOrigin(1, 1);
    R::SetRedrawRegion(tb::Rect{0, 0, kRgWorldH, kRgWorldW});
    Clear();
    emptyAllChannels();
    StaveNumLines[kRgChannel] = 5;
    TabStave[kRgChannel] = 0;
    SmallStave[kRgChannel] = 0;
    openScan.nBoxes = 0;
    clearDrawnObjects();
    ndstaves = 0;
    state_ = PageWalkState{};
    state_.staveTopY = kRgTop;
    state_.walkX = 40;
    state_.timeDenominatorCode = 5;
  }
  void TearDown() override {
    CloseWorld();
    emptyAllChannels();
    clearDrawnObjects();
  }

  void Clear() { PaintWhite(); }
  void Load(const Bytes& bytes) {
    setChannel(kRgChannel, bytes);
    state_.startPos[kRgChannel] = 0;
    state_.endPos[kRgChannel] = static_cast<int32_t>(bytes.size());
  }
  // Port pixel of a document x, and of a document y measured downward.
  static int PX(double x) { return R::DocXToWorldX(x); }
  static int PY(double yDown) { return -R::DocYToWorldY(-yDown); }
  static bool Dark(const RGBColor& c) { return c.red < 0x6000 && c.green < 0x6000 && c.blue < 0x6000; }
  static bool Reddish(const RGBColor& c) { return c.red > 0xA000 && c.green < 0x7000 && c.blue < 0x7000; }
  static bool Bluish(const RGBColor& c) { return c.blue > 0xA000 && c.red < 0x7000 && c.green < 0x7000; }
  static bool Inked(const RGBColor& c) { return !(c == kProbeWhite); }
  // Ink within a document rectangle (y downward), or the whole world.
  Ink Find(const std::function<bool(const RGBColor&)>& match, double x0 = -1e6, double x1 = 1e6, double y0 = -1e6,
           double y1 = 1e6) const {
    return FindIn(match, PX(x0), PX(x1), PY(y0), PY(y1));
  }
  void DrawStaveLines(int x, int length) {
    R::SetColour(kScoreInk);
    for (int i = 0; i < 5; ++i) SLine(x, -(kRgTop + 6 * i), length, 0, 0.4);
  }
  void WritePng(const char* name) {
    const std::filesystem::path dir =
        std::filesystem::path(PictureBesideTestProgram("rest_group_drawing"));
    std::filesystem::create_directories(dir);
    std::string error;
    EXPECT_TRUE(tb::WritePortPNG(world_, (dir / name).string(), nullptr, &error)) << error;
  }
  // Draws the channel's records with the rest and group cases, and the
  // chords through what the chord case asks of the groups.
  void Walk(const std::vector<int>& chordXs = {}) {
    size_t chord = 0;
    while (state_.startPos[kRgChannel] < state_.endPos[kRgChannel]) {
      const int at = state_.startPos[kRgChannel];
      const int kind = static_cast<uint8_t>(manuscriptArea[kRgChannel][at]) & 7;
      if (kind == kBlockRest) {
        drawRestRecord(state_, kRgChannel);
      } else if (kind == kBlockGroup) {
        drawGroupRecord(state_, kRgChannel);
      } else if (kind == kBlockNote) {
        const int x = chord < chordXs.size() ? chordXs[chord++] : state_.walkX;
        advancePendingGroupsAtChord(state_, kRgChannel, at, x, kRgTop);
        // Heads stand in for the chord case, so that pictures show the notes.
        const NoteRecord note(manuscriptArea[kRgChannel] + at);
        R::SetColour(kScoreInk);
        for (int i = 0; i < note.headCount(); ++i)
          SSpriteOp("chead", x, -(kRgTop + (20 - noteheadStep(note.head(i))) * 3), kPlotAction, nullptr, false, -1);
        const int n = getnumbytes(manuscriptArea[kRgChannel] + at);
        updatedrawndata(x, x + 8, kRgTop, kRgTop + 6, ndstaves, kRgChannel, at);
        state_.walkX = x + 18;
        state_.startPos[kRgChannel] += n;
      } else {
        break;
      }
      if (state_.startPos[kRgChannel] == at) break;
    }
  }

  RgRenderCalls calls_;
  PageWalkState state_;
};

TEST_F(RestGroupDrawingTest, EachRestValueDrawsItsGlyphInItsBox) {
  const struct {
    int value;
    int width, top, bottom;  // box relative to x and the middle line (y 72)
  } cases[] = {{0, 15, -12, 18}, {1, 14, -12, 15}, {2, 12, -12, 12}, {3, 10, -6, 12},
               {4, 8, -6, 6},    {5, 7, -9, 9},    {6, 9, -6, 6},    {7, 9, -6, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Clear();
    clearDrawnObjects();
    state_.walkX = 40;
    Load(rgRest(c.value, 0));
    Walk();
    ASSERT_EQ(ndrawndata, 1);
    const DrawnEntry& e = drawndata[0];
    EXPECT_EQ(e.x1, 40);
    EXPECT_EQ(e.x2, 40 + c.width);
    const int middle = kRgTop + 12;
    if (c.value == 6) {
      EXPECT_EQ(e.y1, middle - 6);
      EXPECT_EQ(e.y2, middle + 6);
    } else if (c.value == 7) {
      EXPECT_EQ(e.y1, middle - 6);
      EXPECT_EQ(e.y2, middle + 6);
    } else {
      EXPECT_EQ(e.y1, middle + c.top);
      EXPECT_EQ(e.y2, middle + c.bottom);
    }
    const Ink all = Find(Dark);
    EXPECT_GT(all.count, 8);
    const Ink inside = Find(Dark, e.x1 - 3, e.x2 + 3, e.y1 - 4, e.y2 + 4);
    EXPECT_GE(inside.count * 10, all.count * 9) << "the glyph lies in its box";
    EXPECT_EQ(state_.walkX, 40 + (c.value <= 3 ? 12 : 0) + 18) << "walkX moves on";
  }
}

TEST_F(RestGroupDrawingTest, RestsOfOtherVoicesAndSameTimeRestsMove) {
  // A second-voice quarter rest stands two line gaps lower.
  Load(cat({rgRest(5, 0), rgRest(5, 1)}));
  Walk();
  ASSERT_EQ(ndrawndata, 2);
  EXPECT_EQ(drawndata[1].y1 - drawndata[0].y1, 12);
  const Ink first = Find(Dark, 38, 50), second = Find(Dark, 38 + 18, 50 + 18);
  EXPECT_NEAR(second.top - first.top, 12 * kRgZoom, 2);

  // A same-time rest goes back to the last chord's x and clears its reach.
  Clear();
  clearDrawnObjects();
  const struct {
    const char* what;
    int voice, value, lowReach, highReach, shift;
  } cases[] = {
      {"voice 1 below a chord reaching step 12", 1, 5, 12, 20, 30},
      {"voice 0 above a chord reaching step 22", 0, 4, 10, 22, -36},
      {"voice 0 sixteenth one gap further up", 0, 3, 10, 22, -42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearDrawnObjects();
    state_.walkX = 120;
    state_.lastChordX = 80;
    state_.lastChordLowReach = c.lowReach;
    state_.lastChordHighReach = c.highReach;
    Load(rgRest(c.value, c.voice, 0, true));
    Walk();
    ASSERT_EQ(ndrawndata, 1);
    EXPECT_EQ(drawndata[0].x1, 80);
    const int ownTop = c.value == 5 ? -9 : c.value == 4 ? -6 : -6;
    EXPECT_EQ(drawndata[0].y1, kRgTop + 12 + c.shift + ownTop);
  }
}

TEST_F(RestGroupDrawingTest, HiddenRestsAreGreyOnScreenAndAbsentInPrint) {
  Load(rgRest(5, 0, 0, false, true));
  Walk();
  ASSERT_EQ(ndrawndata, 1);
  EXPECT_EQ(drawndata[0].x1, 40) << "the hidden rest keeps its entry on screen";
  EXPECT_GT(Find(Reddish).count, 8);
  EXPECT_EQ(Find(Dark).count, 0);

  Clear();
  clearDrawnObjects();
  R::SetIsPrinting(true);
  Load(rgRest(5, 0, 0, false, true));
  Walk();
  R::SetIsPrinting(false);
  EXPECT_EQ(ndrawndata, 1) << "its position is still taken";
  EXPECT_EQ(Find(Inked).count, 0);
  EXPECT_EQ(state_.startPos[kRgChannel], 2);
}

TEST_F(RestGroupDrawingTest, TablatureRestsAreGreyOnScreenAndBoxedInPrint) {
  const bool savedTabRhythm = g_PrintGuitarTabRhythm;
  TabStave[kRgChannel] = 1;
  g_PrintGuitarTabRhythm = false;
  const struct {
    const char* what;
    bool printing, expectGrey, expectBlack;
  } cases[] = {{"on screen", false, true, false}, {"printed", true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    clearDrawnObjects();
    state_.walkX = 40;
    R::SetIsPrinting(c.printing);
    Load(rgRest(5, 0));
    Walk();
    R::SetIsPrinting(false);
    EXPECT_EQ(ndrawndata, 1);
    EXPECT_EQ(drawndata[0].x1, 40) << "the box is recorded in every case";
    EXPECT_EQ(Find(Reddish).count > 8, c.expectGrey);
    EXPECT_EQ(Find(Dark).count > 0, c.expectBlack);
  }
  g_PrintGuitarTabRhythm = savedTabRhythm;
}

TEST_F(RestGroupDrawingTest, DottedRestAndFermataGrowTheBox) {
  Load(rgRest(4, 0, 1, false, false, true));
  Walk();
  ASSERT_EQ(ndrawndata, 1);
  const DrawnEntry& e = drawndata[0];
  // The dot stands at x + int(1.5 g) + 1 = x + 10; the box reaches 3 past it.
  EXPECT_EQ(e.x2, 40 + 13);
  const int middle = kRgTop + 12;
  EXPECT_GT(Find(Dark, 49, 53, middle - 5, middle).count, 0) << "dot in the space above the middle";
  EXPECT_GT(Find(Dark, 40, 56, kRgTop - 20, kRgTop - 2).count, 4) << "fermata above the stave";
}

TEST_F(RestGroupDrawingTest, MultiBarRestsDrawTheBarFormWithTheirCount) {
  Load(rgMultiRest(12, 0));
  Walk();
  ASSERT_EQ(ndrawndata, 1);
  const DrawnEntry& e = drawndata[0];
  const int y0 = kRgTop + 6;  // second line from the top
  EXPECT_EQ(e.x1, 40 - 8);
  EXPECT_EQ(e.x2, 40 + 8 + 1);
  EXPECT_EQ(e.y1, y0);
  EXPECT_EQ(e.y2, y0 + 12);
  EXPECT_GT(Find(Dark, 33, 47, y0 + 5, y0 + 7).count, 20) << "the bar across the middle space";
  EXPECT_GT(Find(Dark, 28, 52, y0 - 30, y0 - 2).count, 10) << "the count above";
  EXPECT_EQ(state_.walkX, 40 + 8 + 6 + 18);

  Clear();
  clearDrawnObjects();
  state_.walkX = 40;
  Load(rgMultiRest(1, 0));
  Walk();
  EXPECT_EQ(drawndata[0].x1, 40);
  EXPECT_GT(Find(Dark, 40, 50, y0, y0 + 4).count, 10) << "a whole rest under the second line";
  EXPECT_EQ(Find(Dark, 28, 52, y0 - 30, y0 - 2).count, 0) << "no count";
}

TEST_F(RestGroupDrawingTest, TupletBracketAndNumberOverItsElements) {
  // A bracketed triplet of eighths over three eighth rests of voice 0.
  Load(cat({rgTuplet(32, 0, 3, 16, Bracket::kDrawn), rgRest(4, 0), rgRest(4, 0), rgRest(4, 0)}));
  Walk();
  ASSERT_EQ(ndrawndata, 4);
  const DrawnEntry& t = drawndata[0];
  EXPECT_EQ(t.x1, 40);
  EXPECT_EQ(t.x2, 40 + 36 + 8);
  EXPECT_EQ(t.y1, kRgTop - 16);
  EXPECT_EQ(t.y2, kRgTop - 4);
  EXPECT_EQ(t.stave, 0);
  EXPECT_FALSE(state_.groups.tuplets[0].open);
  const int line = kRgTop - 12;
  EXPECT_GT(Find(Dark, 41, 52, line - 1, line + 1).count, 6) << "the bracket's left arm";
  EXPECT_GT(Find(Dark, 60, 70, line - 14, line + 2).count, 6) << "the number in the middle";
  EXPECT_GT(Find(Dark, 39.5, 40.5, line, kRgTop - 4).count, 4) << "the hook";

  // Elements that overrun the tuplet draw it in the guide colour.
  Clear();
  clearDrawnObjects();
  state_.walkX = 40;
  Load(cat({rgTuplet(32, 0, 3, 16), rgRest(4, 0), rgRest(4, 0), rgRest(5, 0)}));
  Walk();
  EXPECT_GT(Find(Bluish).count, 6);
  EXPECT_FALSE(state_.groups.tuplets[0].open);
}

TEST_F(RestGroupDrawingTest, TupletsShowARatioWhenTheirSpanIsUnusual) {
  // Quintuplets of sixteenths (unit 8): in the time of four sixteenths the
  // number alone, in the time of six the ratio 5:6.
  const struct {
    int span;
    bool ratio;
  } cases[] = {{32, false}, {48, true}};
  int widths[2] = {};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].span);
    Clear();
    clearDrawnObjects();
    state_.walkX = 40;
    Bytes bytes = rgTuplet(cases[i].span, 0, 5, 8);
    for (int k = 0; k < 5; ++k) bytes = cat({bytes, rgRest(3, 0)});
    Load(bytes);
    Walk();
    EXPECT_FALSE(state_.groups.tuplets[0].open);
    const Ink text = Find(Dark, 0, 1000, kRgTop - 30, kRgTop - 4);
    ASSERT_GT(text.count, 4);
    widths[i] = text.right - text.left;
  }
  EXPECT_GT(widths[1], widths[0] + 8) << "the ratio is wider than the number";
}

TEST_F(RestGroupDrawingTest, OrnamentsEndAtARestAndTiesAtTheSegmentEnd) {
  // A trill started at a chord and completed by a quarter rest.
  Load(cat({groupRecord(kGroupOrnament, 32, 0), rgChord(5, 0, {16}), rgRest(5, 0)}));
  Walk({40});
  const DrawnEntry& trill = drawndata[0];
  EXPECT_EQ(trill.stave, 0);
  EXPECT_EQ(trill.x1, 43);
  EXPECT_TRUE(state_.groups.slots[0][0].isFree());
  EXPECT_GT(Find(Dark, 40, 60, kRgTop, kRgTop + 40).count, 4);

  // A tie still open when its system segment ends runs to 16 before walkX.
  Clear();
  clearDrawnObjects();
  Load(cat({rgCurve(kGroupTie, 0, 2, 64, 10), rgChord(5, 2, {16})}));
  Walk({40});
  ASSERT_TRUE(state_.groups.slots[2][0].started);
  state_.walkX = 116;
  drawOpenTiesAtSegmentEnd(state_, kRgChannel);
  EXPECT_EQ(drawndata[0].x1, 51);
  EXPECT_EQ(drawndata[0].x2, 100);
  EXPECT_TRUE(state_.groups.slots[2][0].isFree());
  EXPECT_GT(Find(Dark, 70, 80).count, 2);
}

TEST_F(RestGroupDrawingTest, TupletsCutByABarlineAreDrawnOverfull) {
  Load(cat({rgTuplet(32, 1, 3, 16), rgRest(4, 1)}));
  Walk();
  ASSERT_TRUE(state_.groups.tuplets[1].open);
  state_.walkX = 90;
  drawOpenTupletsAtBarline(state_, kRgChannel);
  EXPECT_FALSE(state_.groups.tuplets[1].open);
  EXPECT_EQ(drawndata[0].x2, 90);
  EXPECT_EQ(drawndata[0].y1, kRgTop + 4 * 6 + 4) << "voice 1 tuplets stand below";
  EXPECT_GT(Find(Bluish).count, 4);

  // A tuplet that nothing of its voice joined before the barline (its notes
  // are in another voice) brackets nothing: no bracket or number is drawn,
  // and its entry is boxed at the barline above the stave.
  Clear();
  clearDrawnObjects();
  Load(cat({rgTuplet(32, 1, 6, 16, Bracket::kDrawn), rgChord(4, 0, {16})}));
  Walk({40});
  ASSERT_TRUE(state_.groups.tuplets[1].open);
  state_.walkX = 90;
  drawOpenTupletsAtBarline(state_, kRgChannel);
  EXPECT_FALSE(state_.groups.tuplets[1].open);
  EXPECT_EQ(Find(Bluish).count, 0);
  EXPECT_EQ(Find(Dark, 60, 100).count, 0) << "nothing after the chord";
  EXPECT_EQ(drawndata[0].x2, 90);
  EXPECT_LT(drawndata[0].y2, kRgTop);
}

TEST_F(RestGroupDrawingTest, SlursAndTiesCurveBetweenTheirChords) {
  // A slur of one eighth over two eighths, curving upward.
  Load(cat({rgCurve(kGroupSlur, 16, 0, 64, 20, Bend::kUp), rgChord(4, 0, {16}), rgChord(4, 0, {16})}));
  Walk({40, 100});
  ASSERT_EQ(ndrawndata, 3);
  const DrawnEntry& s = drawndata[0];
  EXPECT_EQ(s.x1, 43);
  EXPECT_EQ(s.x2, 103);
  EXPECT_LT(s.y1, s.y2);
  EXPECT_FALSE(state_.groups.slots[0][0].started) << "the slot is free again";
  // Ink along the curve: above the ends in the middle, none below them.
  const Ink middle = Find(Dark, 70, 76);
  ASSERT_GT(middle.count, 2);
  const Ink nearStart = Find(Dark, 44, 48);
  EXPECT_LT(middle.top, nearStart.top) << "the slur rises towards its middle";

  // A tie between two three-note chords sharing two pitches: two ties, the
  // lower curving down and the upper up.
  Clear();
  clearDrawnObjects();
  state_.groups.freeAllSlots();
  Load(cat({rgCurve(kGroupTie, 0, 0, 64, 10), rgChord(5, 0, {12, 16, 20}), rgChord(5, 0, {12, 14, 20})}));
  Walk({40, 100});
  const DrawnEntry& tie = drawndata[0];
  EXPECT_EQ(tie.x1, 40 + 11);
  EXPECT_EQ(tie.x2, 100);
  const int low = kRgTop + 24, high = kRgTop;  // steps 12 and 20
  EXPECT_GT(Find(Dark, 70, 76, low, low + 12).count, 2) << "the lower tie";
  EXPECT_GT(Find(Dark, 70, 76, high - 12, high).count, 2) << "the upper tie";
  EXPECT_EQ(Find(Dark, 70, 76, kRgTop + 8, kRgTop + 16).count, 0) << "no tie for the unshared middle head";
}

TEST_F(RestGroupDrawingTest, HairpinsDrawAtTheNextChord) {
  const int entry = ndrawndata;
  updatedrawndata(0, 0, 0, 0, -1, kRgChannel, 0);
  ASSERT_TRUE(registerHairpin(state_, kHairpinCrescendo, kScoreInk, 0, 100, 60, 100, 5, entry, 0));
  Load(rgChord(5, 2, {16}));
  Walk({40});
  const DrawnEntry& h = drawndata[entry];
  EXPECT_EQ(h.x1, 40);
  EXPECT_EQ(h.x2, 100);
  EXPECT_EQ(h.y1, 95);
  EXPECT_EQ(h.y2, 105);
  EXPECT_GT(Find(Dark, 40, 46, 98, 102).count, 2) << "the closed end";
  EXPECT_GT(Find(Dark, 96, 100, 93, 97).count, 1) << "the upper arm's open end";
  EXPECT_GT(Find(Dark, 96, 100, 103, 107).count, 1) << "the lower arm's open end";
  for (const auto& voice : state_.groups.slots)
    for (const auto& s : voice) EXPECT_TRUE(s.isFree());
}

TEST_F(RestGroupDrawingTest, CrowdedDeletedAndDamagedGroupsDrawNothing) {
  // Nine slurs of one voice: the ninth finds no slot and gets an empty entry.
  Bytes bytes;
  for (int i = 0; i < 9; ++i) bytes = cat({bytes, rgCurve(kGroupSlur, 16, 0, 64, 20)});
  bytes = cat({bytes, groupRecord(kGroupSkipped, 16, 0), rgTuplet(0, 0, 3, 16)});
  Load(bytes);
  Walk();
  ASSERT_EQ(ndrawndata, 11);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(drawndata[i].stave, 0) << i;
  for (int i : {8, 9, 10}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(drawndata[i].stave, -1);
    EXPECT_EQ(drawndata[i].x1, 0);
    EXPECT_EQ(drawndata[i].x2, 2);
  }
  EXPECT_FALSE(state_.groups.tuplets[0].open);
  EXPECT_EQ(Find(Inked).count, 0);

  // Records cut short by the end of the data are not read.
  const struct {
    const char* what;
    Bytes bytes;
  } cut[] = {{"group of three bytes", cutShort(groupRecord(kGroupSlur, 16, 0), 3)},
             {"rest of one byte", cutShort(rgRest(4, 0), 1)}};
  for (const auto& c : cut) {
    SCOPED_TRACE(c.what);
    clearDrawnObjects();
    Load(c.bytes);
    if (recordKind(c.bytes.data()) == kBlockRest)
      drawRestRecord(state_, kRgChannel);
    else
      drawGroupRecord(state_, kRgChannel);
    EXPECT_EQ(ndrawndata, 0);
    EXPECT_EQ(state_.startPos[kRgChannel], state_.endPos[kRgChannel]) << "the channel's walk ends";
  }
}

TEST_F(RestGroupDrawingTest, TheSymbolPassOnlyCountsRecords) {
  state_.skipSymbols = true;
  Load(cat({rgTuplet(32, 0, 3, 16), rgRest(4, 0), rgMultiRest(4, 0)}));
  Walk();
  EXPECT_EQ(ndrawndata, 3);
  EXPECT_EQ(state_.scanOrdinal, 3);
  EXPECT_FALSE(state_.groups.tuplets[0].open);
  EXPECT_EQ(Find(Inked).count, 0);
}

TEST_F(RestGroupDrawingTest, SameTimeContextOfANote) {
  const Bytes plain = rgChord(5, 0, {16});
  const Bytes flagged = atSameTime(rgChord(5, 1, {12}));
  const struct {
    const char* what;
    Bytes bytes;
    bool expected;
  } cases[] = {
      {"its own flag", flagged, true},
      {"the next note's flag", cat({plain, groupRecord(kGroupSlur, 16, 0), flagged}), true},
      {"the next rest's flag", cat({plain, rgRest(5, 1, 0, true)}), true},
      {"a multi-bar rest", cat({plain, rgMultiRest(2, 1), flagged}), false},
      {"nothing after it", plain, false},
      {"a record cut short", cat({plain, cutShort(groupRecord(kGroupSlur, 16, 0), 2)}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int end = static_cast<int>(c.bytes.size());
    EXPECT_EQ(IsMultiVoicedNote(rec(c.bytes), &end, 0), c.expected);
  }
}

TEST_F(RestGroupDrawingTest, ASampleBarLooksLikeMusic) {
  R::SetAbsoluteZoomFactor(1.5, false);
  Clear();
  DrawStaveLines(10, 400);
  state_.walkX = 20;
  Load(cat({rgRest(7, 0), rgRest(6, 0), rgRest(5, 0), rgRest(4, 0, 1), rgRest(3, 0), rgRest(2, 0), rgRest(1, 0),
            rgRest(0, 0), rgTuplet(32, 0, 3, 16, Bracket::kDrawn), rgRest(4, 0), rgRest(4, 0), rgRest(4, 0),
            rgMultiRest(12, 0), rgCurve(kGroupSlur, 16, 0, 64, 25, Bend::kUp), rgChord(4, 0, {16}), rgChord(4, 0, {18}),
            rgCurve(kGroupTie, 0, 1, 64, 10), rgChord(5, 1, {13}), rgChord(5, 1, {13})}));
  Walk();
  WritePng("sample_bar.png");
  EXPECT_GT(Find(Dark).count, 500);
}

}  // namespace
