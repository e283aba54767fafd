// Chords drawn one by one into a real off-screen world, the way the page
// walk hands them over: heads at their staff step, accidentals left of
// the heads, ledger lines, dots, stems up and down with their lengths,
// flags, a beamed group drawn as one beam along its fitted line,
// articulations above or below, the drawn-object index entry of each
// chord, and damaged or oversized records read without overrun.
#include "score/render/chord_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/music_font.h"
#include "platform/toolbox/png.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/qd_gworld.h"
#include "runtime/graphics/colours.h"
#include "runtime/windows.h"
#include "score/doc/page_state.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"
#include "score/render/beams.h"
#include "score/render/chord_test_world.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/music_font.h"
#include "score/render/record_drawers.h"
#include "score/render/render_calls_null.h"
#include "score/render/renderer_state.h"

namespace {

using R = CScoreRenderer;

constexpr int kChordWorldWidth = 400;
constexpr int kChordWorldHeight = 240;
constexpr int kChordStaveTop = 60;  // y (downward) of the top line
constexpr int kChordChannel = 1;
const RGBColor kChordWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kChordBlack{0, 0, 0};

// One note record: heads as staff steps (with an accidental kind each).
struct ChordSpec {
  std::vector<int> steps;
  int value = 5;  // quarter
  bool stemDown = false;
  int dots = 0;
  std::vector<int> accidentals = {};
  bool beamed = false, groupStart = false;
  int voice = 0;
  bool sameTime = false;
  int mark = kMarkNone;   // staccato, fermata ...
  int articulations = 0;  // kArtic... bits
  bool small = false;     // a grace-sized chord
};

Bytes chordBytes(const ChordSpec& c) {
  const int n = static_cast<int>(c.steps.size());
  Bytes heads;
  for (int i = 0; i < n; ++i) {
    const int acc = i < static_cast<int>(c.accidentals.size()) ? c.accidentals[i] : 0;
    heads.push_back(makeNotehead(c.steps[i], acc));
  }
  Bytes r = noteRecord(c.value, c.voice, heads);
  const NoteRecordWriter w(r.data());
  w.setDots(c.dots);
  w.setSameTime(c.sameTime);
  w.setMark(c.mark);
  w.setArticulations(c.articulations);
  w.setSmall(c.small);
  w.setStemDown(c.stemDown);
  w.setBeam(c.beamed ? kBeamJoined : kBeamNone);
  w.setBeamStart(c.groupStart);
  return r;
}

class ChordRenderCalls : public NullScoreRenderCalls {
 public:
  int selected = -1;
  bool showChannels = false;
  int SelectedObject() override { return selected; }
  bool ShowChannels() override { return showChannels; }
};

class ChordDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(musicfont::Load()) << musicfont::LastError();
    CMusicFont::InitSymbols();
    space_ = std::make_unique<ChordTestWorld>(kChordWorldWidth, kChordWorldHeight);
    world_ = space_->world();
    ASSERT_NE(world_, nullptr);
    PaletteColour[0] = kChordWhite;
    PaletteColour[kScoreInk] = kChordBlack;
    ScoreRender_InstallCalls(&calls_);
    BlankDraw = false;
    emptyAllChannels();
    std::fill_n(StaveNumLines, kPageTableColumns, 5);
    std::fill_n(TabStave, kPageTableColumns, 0);
    std::fill_n(SmallStave, kPageTableColumns, 0);
    clearDrawnObjects();
    clearChordEditorPositions();
    ndstaves = 0;
    currStave = 0;
    pagenstaves = 1;
    openScan.nBoxes = 0;
    stores_ = std::make_unique<BeamStores>();
    UseZoom(1.0);
  }
  void TearDown() override {
    R::SetAppoggiatura(false);
    R::SetAbsoluteZoomFactor(DEFAULT_ZOOM_ADJUSTMENT, false);
    ScoreRender_InstallCalls(nullptr);
    space_.reset();
    CMusicFont::DeleteSymbols();
    emptyAllChannels();
    clearDrawnObjects();
  }

  void UseZoom(double zoom) {
    R::SetAbsoluteZoomFactor(zoom, false);
    R::SetWindowOrigin(1, 1);
    R::SetRedrawRegion(tb::Rect{0, 0, kChordWorldHeight, kChordWorldWidth});
    tb::RGBForeColor(kChordWhite);
    tb::PaintRect(tb::Rect{0, 0, kChordWorldHeight, kChordWorldWidth});
    Wimp_SetColour(kScoreInk);
    clearDrawnObjects();
    stores_->clear();
  }

  // A fresh walk over channel 1 holding these records, from x.
  PageWalkState Walk(const Bytes& bytes, int x = 20) {
    setChannel(kChordChannel, bytes);
    PageWalkState state;
    state.staveTopY = kChordStaveTop;
    state.walkX = x;
    state.endPos[kChordChannel] = manuscriptPtr[kChordChannel];
    state.beams = stores_.get();
    return state;
  }
  // Draws every record of the channel as a chord.
  void DrawAll(PageWalkState& state) {
    int guard = 0;
    while (state.startPos[kChordChannel] < state.endPos[kChordChannel] && guard++ < 100)
      drawChordRecord(state, kChordChannel);
  }
  // Draws the stave lines, for pictures.
  void DrawStave() {
    Wimp_SetColour(kScoreInk);
    for (int l = 0; l < 5; ++l) SLine(10, -(kChordStaveTop + 6 * l), 220, 0, PRINTED_LINE_THICKNESS);
  }

  // y (downward) of a staff step on the five-line stave.
  static int StepY(int p) { return kChordStaveTop + (20 - p) * 3; }
  // Dark pixels in the document box [x0, x1] x [y0, y1] (y downward).
  int InkIn(double x0, double x1, double y0, double y1) const {
    const int px0 = R::DocXToWorldX(x0), px1 = R::DocXToWorldX(x1);
    const int py0 = -R::DocYToWorldY(-y0), py1 = -R::DocYToWorldY(-y1);
    int n = 0;
    for (int y = std::max(0, py0); y <= std::min(kChordWorldHeight - 1, py1); ++y)
      for (int x = std::max(0, px0); x <= std::min(kChordWorldWidth - 1, px1); ++x) {
        const RGBColor c = tb::PixelColor(world_, tb::GetBufferPixel(world_, x, y));
        if (c.red < 0x8000 && c.green < 0x8000 && c.blue < 0x8000) ++n;
      }
    return n;
  }
  // The topmost dark pixel row of the column at document x between the
  // document rows y0 and y1, -1 when none.
  int TopInk(double x, double y0, double y1) const {
    const int px = R::DocXToWorldX(x);
    for (int y = -R::DocYToWorldY(-y0); y <= -R::DocYToWorldY(-y1); ++y) {
      const RGBColor c = tb::PixelColor(world_, tb::GetBufferPixel(world_, px, y));
      if (c.red < 0x8000 && c.green < 0x8000 && c.blue < 0x8000) return y;
    }
    return -1;
  }

  ChordRenderCalls calls_;
  std::unique_ptr<ChordTestWorld> space_;
  tb::GWorldPtr world_ = nullptr;
  std::unique_ptr<BeamStores> stores_;
};

TEST_F(ChordDrawingTest, QuarterHeadInksItsStepAndItsBoxAtEachZoom) {
  for (double zoom : {1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    UseZoom(zoom);
    PageWalkState state = Walk(chordBytes({{16}}));
    drawChordRecord(state, kChordChannel);
    // Stem up: the head column is 21..29 around the middle line (y 72).
    const int y = StepY(16);
    EXPECT_GT(InkIn(22, 28, y - 2, y + 2), 8 * zoom * zoom);
    EXPECT_EQ(InkIn(22, 27, y - 10, y - 6), 0) << "nothing above the head left of the stem";
    EXPECT_EQ(InkIn(22, 28, y + 6, y + 12), 0) << "nothing below the head";
    ASSERT_EQ(ndrawndata, 1);
    const DrawnEntry& e = drawndata[0];
    EXPECT_EQ(e.channel, kChordChannel);
    EXPECT_EQ(e.offset, 0);
    EXPECT_EQ(e.stave, 0);
    EXPECT_LE(e.x1, 21);
    EXPECT_GE(e.x2, 29);
    EXPECT_LE(e.y1, y - 3 * 6) << "the box covers the stem";
    EXPECT_GE(e.y2, y + 2);
    EXPECT_EQ(state.startPos[kChordChannel], 6);
    EXPECT_EQ(state.walkX, 20 + 3 * 6);
    EXPECT_EQ(state.lastChordX, 20);
    EXPECT_EQ(state.lastChordLowStep, 16);
    EXPECT_EQ(state.lastChordHighReach, 16 + 6);
  }
}

TEST_F(ChordDrawingTest, StemsRunUpOrDownToTheirLength) {
  const struct {
    const char* what;
    int step;
    bool down;
    int from, to;  // y (downward) the stem covers
  } cases[] = {
      {"up on the middle line: 3.5 gaps", 16, false, 71, 51},
      {"down on the middle line", 16, true, 73, 93},
      {"up two ledger lines below reaches the middle line", 8, false, 95, 72},
      {"down five ledger lines above reaches 2g+1 below the top line", 30, true, 31, 72},
  };
  for (double zoom : {1.0, 2.0}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at zoom " + std::to_string(zoom));
      UseZoom(zoom);
      PageWalkState state = Walk(chordBytes({{c.step}, 5, c.down}));
      drawChordRecord(state, kChordChannel);
      const double stemX = c.down ? 21 : 29;
      const int lo = std::min(c.from, c.to), hi = std::max(c.from, c.to);
      const int mid = (lo + hi) / 2;
      EXPECT_GT(InkIn(stemX - 1, stemX + 1, mid - 1, mid + 1), 0) << "ink along the stem";
      const int beyond = c.down ? hi + 3 : lo - 3;
      EXPECT_EQ(InkIn(stemX - 0.5, stemX + 0.5, beyond - 1, beyond), 0) << "no ink past the stem's end";
      const int inside = c.down ? hi - 1 : lo + 1;
      EXPECT_GT(InkIn(stemX - 1, stemX + 1, inside, inside), 0) << "ink up to the stem's end";
    }
  }
}

TEST_F(ChordDrawingTest, LedgerLinesAccidentalsAndDotsStandWhereTheyBelong) {
  UseZoom(2.0);
  // Two ledger lines below: at steps 10 and 8, none between.
  PageWalkState state = Walk(chordBytes({{8}}));
  drawChordRecord(state, kChordChannel);
  EXPECT_GT(InkIn(19, 20, StepY(10), StepY(10)), 0);
  EXPECT_GT(InkIn(19, 20, StepY(8), StepY(8)), 0);
  EXPECT_EQ(InkIn(19, 20, StepY(9), StepY(9)), 0);
  EXPECT_EQ(InkIn(19, 20, StepY(12), StepY(12)), 0) << "the bottom line is the stave's, not a ledger";

  // A head above the stave gets lines above only up to its own step.
  UseZoom(2.0);
  state = Walk(chordBytes({{23}}));
  drawChordRecord(state, kChordChannel);
  EXPECT_GT(InkIn(19, 20, StepY(22), StepY(22)), 0);
  EXPECT_EQ(InkIn(19, 20, StepY(24), StepY(24)), 0);

  // A sharp: the chord moves 8 right and the sharp stands left of the head.
  UseZoom(2.0);
  state = Walk(chordBytes({{16}, 5, false, 0, {2}}));
  drawChordRecord(state, kChordChannel);
  const int y = StepY(16);
  EXPECT_GT(InkIn(30, 36, y - 2, y + 2), 0) << "the head, 8 units right";
  EXPECT_GT(InkIn(18, 27, y - 6, y + 6), 10) << "the sharp left of it";
  EXPECT_EQ(InkIn(8, 16, y - 6, y + 6), 0);

  // Sharps a third apart stagger: the lower one moves a sharp's width left.
  UseZoom(2.0);
  state = Walk(chordBytes({{16, 18}, 5, false, 0, {2, 2}}));
  drawChordRecord(state, kChordChannel);
  EXPECT_GT(InkIn(10, 17, StepY(16) - 2, StepY(16) + 2), 0) << "lower sharp moved left";
  EXPECT_EQ(InkIn(10, 17, StepY(18) - 6, StepY(18) - 4), 0) << "upper sharp stays beside the head";

  // A dot in the space above a head on a line, right of the head.
  UseZoom(2.0);
  state = Walk(chordBytes({{16}, 5, false, 1}));
  drawChordRecord(state, kChordChannel);
  EXPECT_GT(InkIn(32, 36, StepY(17) - 2, StepY(17) + 1), 0);
  EXPECT_EQ(InkIn(32, 36, StepY(16) + 1, StepY(16) + 3), 0);
  EXPECT_EQ(state.walkX, 20 + 4 + 18) << "a dot takes its room";
}

TEST_F(ChordDrawingTest, HeadsASecondApartStandEitherSideOfTheStem) {
  const struct {
    const char* what;
    bool down;
    int rightStep, leftStep;  // which head stands right, which left of the stem at x 29
  } cases[] = {
      {"stem up: the upper head to the right", false, 16, 15},
      {"stem down: the lower head to the left", true, 16, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseZoom(2.0);
    PageWalkState state = Walk(chordBytes({{15, 16}, 5, c.down}));
    drawChordRecord(state, kChordChannel);
    // Probed on the far edge of each head, clear of the other head.
    const double rightY = StepY(c.rightStep) + (c.rightStep > c.leftStep ? -2 : 2);
    const double leftY = StepY(c.leftStep) + (c.leftStep > c.rightStep ? -2 : 2);
    EXPECT_GT(InkIn(32, 34, rightY - 0.5, rightY + 0.5), 0);
    EXPECT_EQ(InkIn(32, 34, leftY - 0.5, leftY + 0.5), 0);
    EXPECT_GT(InkIn(24, 26, leftY - 0.5, leftY + 0.5), 0);
    EXPECT_EQ(InkIn(24, 26, rightY - 0.5, rightY + 0.5), 0);
  }
}

TEST_F(ChordDrawingTest, UnbeamedEighthsDrawAFlagAndQuartersNone) {
  UseZoom(2.0);
  PageWalkState state = Walk(chordBytes({{16}, 5}));
  drawChordRecord(state, kChordChannel);
  const int quarterInk = InkIn(30, 36, 50, 62);
  UseZoom(2.0);
  state = Walk(chordBytes({{16}, 4}));
  drawChordRecord(state, kChordChannel);
  EXPECT_EQ(quarterInk, 0);
  EXPECT_GT(InkIn(30, 36, 50, 62), 10) << "the flag hangs right of the stem's top";
  UseZoom(2.0);
  state = Walk(chordBytes({{16}, 4, true}));
  drawChordRecord(state, kChordChannel);
  EXPECT_GT(InkIn(22, 28, 82, 94), 10) << "a down flag right of the stem's foot";
}

TEST_F(ChordDrawingTest, BeamedSixteenthsShareOneBeamAlongTheFittedLine) {
  UseZoom(2.0);
  // Rising heads: the fit is limited to a slope of 1/6.
  Bytes bytes;
  const int steps[] = {14, 16, 18, 20};
  for (int i = 0; i < 4; ++i) {
    const Bytes one = chordBytes({{steps[i]}, 3, false, 0, {}, true, i == 0});
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  const Bytes after = chordBytes({{16}, 5});
  bytes.insert(bytes.end(), after.begin(), after.end());
  PageWalkState state = Walk(bytes);
  for (int i = 0; i < 4; ++i) drawChordRecord(state, kChordChannel);
  EXPECT_EQ(stores_->store[0].count, 4);
  EXPECT_EQ(InkIn(33, 43, 30, 50), 0) << "nothing between the stems yet";
  EXPECT_EQ(InkIn(30, 36, 40, 56), 0) << "no flags on beamed notes";
  drawChordRecord(state, kChordChannel);  // the quarter ends the group
  EXPECT_EQ(stores_->store[0].count, 0);
  // The top of the beam along columns between the stems (29, 47, 65, 83).
  const double xs[] = {35, 50, 60, 75};
  int tops[4];
  for (int i = 0; i < 4; ++i) {
    tops[i] = TopInk(xs[i], 30, 60);
    ASSERT_GE(tops[i], 0) << "beam ink at x " << xs[i];
  }
  for (int i = 1; i < 4; ++i) {
    const double rise = (tops[0] - tops[i]) / (2.0 * (xs[i] - xs[0]));  // document units per unit
    EXPECT_NEAR(rise, 1.0 / 6, 0.03) << "on one line of slope 1/6, at x " << xs[i];
  }
  // Two levels: ink at the second level below the first, a gap between.
  const double second = tops[1] / 2.0 + 4;
  EXPECT_GT(InkIn(49, 51, second + 0.5, second + 1.5), 0);
  EXPECT_EQ(InkIn(49, 51, tops[1] / 2.0 + 2.5, tops[1] / 2.0 + 3.5), 0);
  // Every stem reaches the beam.
  EXPECT_GT(InkIn(82, 84, tops[3] / 2.0 + 1, tops[3] / 2.0 + 2), 0);
}

// Groups of up-stems ending at y 40 (downward, 36 for a lone note) drawn
// with drawlastbeams.
TEST_F(ChordDrawingTest, PartialBeamsPointToTheirNeighbour) {
  // Level 0 lies from y 34 to 36 and level 1 from 38 to 40.
  const struct {
    const char* what;
    std::vector<std::pair<double, int>> notes;
    bool groupStart;
    double inkX, emptyX;  // probed on level 1 only
  } cases[] = {
      {"a lone eighth that starts a group: stub to the right", {{50, 2}}, true, 55, 45},
      {"a lone eighth that ends a group: stub to the left", {{50, 2}}, false, 45, 55},
      {"eighth, sixteenth, eighth: the sixteenth's stub points left", {{40, 1}, {60, 2}, {80, 1}}, false, 56, 64},
      {"dotted eighth and sixteenth: a stub of 2/3 the distance", {{40, 1}, {49, 2}}, false, 45, 41.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseZoom(2.0);
    BeamStore& store = stores_->store[0];
    for (const auto& [x, beams] : c.notes)
      addBeamNote(store, BeamNote{x, c.notes.size() == 1 ? -36.0 : -40.0, beams, kScoreInk, false, false},
                  c.groupStart);
    drawlastbeams(store, stores_->deferred[0], nullptr, kScoreInk, 0, 0);
    EXPECT_EQ(store.count, 0);
    // A lone note's stubs hang from its stem end (y 36) instead.
    const double level1 = c.notes.size() == 1 ? 41.5 : 39;
    EXPECT_GT(InkIn(c.inkX - 0.5, c.inkX + 0.5, level1 - 0.5, level1), 0);
    EXPECT_EQ(InkIn(c.emptyX - 0.5, c.emptyX + 0.5, level1 - 0.5, level1), 0);
    if (c.notes.size() > 1) {
      EXPECT_GT(InkIn(c.notes[0].first + 3, c.notes[0].first + 4, 34.5, 35.5), 0) << "the full beam";
      EXPECT_EQ(InkIn(c.notes[0].first + 3, c.notes[0].first + 4, 31, 33), 0) << "6 units above the stems";
    }
  }
}

TEST_F(ChordDrawingTest, MixedStemsStackEveryBeamDownward) {
  UseZoom(2.0);
  BeamStore& store = stores_->store[0];
  addBeamNote(store, BeamNote{40, -40, 2, kScoreInk, false, false}, true);
  addBeamNote(store, BeamNote{60, -50, 2, kScoreInk, false, true}, false);
  drawlastbeams(store, stores_->deferred[0], nullptr, kScoreInk, 0, 0);
  // The line falls at the steep limit of 1/3 through y 45 at x 50; both
  // levels lie below it.
  EXPECT_GT(InkIn(49.5, 50.5, 45.5, 46.5), 0) << "first level";
  EXPECT_GT(InkIn(49.5, 50.5, 49.5, 50.5), 0) << "second level";
  EXPECT_EQ(InkIn(49.5, 50.5, 41.5, 43.5), 0) << "nothing stacked above the line";
}

TEST_F(ChordDrawingTest, StaccatoGoesBelowAnUpStemUnlessAnotherVoiceSharesTheTime) {
  UseZoom(2.0);
  PageWalkState state = Walk(chordBytes({{16}, 5, false, 0, {}, false, false, 0, false, kMarkStaccato}));
  drawChordRecord(state, kChordChannel);
  // Below: snapped into the space under the head.
  EXPECT_GT(InkIn(23, 27, 79, 83), 0);
  EXPECT_EQ(InkIn(23, 27, 44, 50), 0);
  UseZoom(2.0);
  state = Walk(chordBytes({{16}, 5, false, 0, {}, false, false, 0, true, kMarkStaccato}));
  state.lastChordX = 20;  // beside a chord of another voice at x 20
  drawChordRecord(state, kChordChannel);
  EXPECT_GT(InkIn(23, 27, 44, 50), 0) << "above the stem";
  EXPECT_EQ(InkIn(23, 27, 79, 83), 0);
}

TEST_F(ChordDrawingTest, StemSideArticulationOfABeamedEighthWaitsForTheBeam) {
  UseZoom(2.0);
  // Two beamed eighths of voice 1, stems down, with staccato below.
  const ChordSpec first{{16}, 4, true, 0, {}, true, true, 1, false, kMarkStaccato};
  const ChordSpec second{{16}, 4, true, 0, {}, true, false, 1, false, kMarkStaccato};
  PageWalkState state =
      Walk(cat({chordBytes(first), chordBytes(second), chordBytes({{16}, 5, true, 0, {}, false, false, 1})}));
  drawChordRecord(state, kChordChannel);
  drawChordRecord(state, kChordChannel);
  ASSERT_EQ(stores_->deferred[1].count, 2);
  EXPECT_EQ(stores_->deferred[1].entries[0].code, 5 * kArticulationSymbolCode);
  EXPECT_EQ(stores_->store[1].count, 2);
  EXPECT_TRUE(stores_->store[1].notes[0].stemDown);
  EXPECT_EQ(InkIn(23, 27, 86, 100), 0) << "nothing drawn at the stem end yet";
  drawChordRecord(state, kChordChannel);  // an unbeamed quarter ends the group
  EXPECT_EQ(stores_->deferred[1].count, 0);
  // The beam lies 6 below the stem ends (y 87), up to y 93; the dot beyond.
  EXPECT_GT(InkIn(30, 32, 91.5, 92.5), 0) << "the beam";
  EXPECT_GT(InkIn(23, 27, 94.5, 98), 0) << "the staccato beyond the beam";
  EXPECT_EQ(InkIn(23, 27, 86, 89), 0) << "not at the stem end";
}

TEST_F(ChordDrawingTest, SameTimeChordsStandBesideTheChordBefore) {
  const struct {
    const char* what;
    bool down;
    int secondStep;
    int dx, advance;
  } cases[] = {
      {"overlapping, stem down: 8 right", true, 15, 8, 8 + 18},
      {"overlapping, stem up: 6 left, 12 more after", false, 15, -6, -6 + 18 + 12},
      {"apart: same x", true, 8, 0, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseZoom(1.0);
    const Bytes first = chordBytes({{16}, 5});
    const Bytes second = chordBytes({{c.secondStep}, 5, c.down, 0, {}, false, false, 1, true});
    PageWalkState state = Walk(cat({first, second}));
    DrawAll(state);
    EXPECT_EQ(state.lastChordX, 20 + c.dx);
    EXPECT_EQ(state.walkX, 20 + c.advance);
    EXPECT_EQ(ndrawndata, 2);
  }
}

TEST_F(ChordDrawingTest, EveryChordGetsItsIndexEntryAndSkippedPassesOnlyCount) {
  const Bytes bytes = cat({chordBytes({{16}}), chordBytes({{12, 14, 16}}), chordBytes({}), chordBytes({{20}, 7})});
  PageWalkState state = Walk(bytes);
  DrawAll(state);
  ASSERT_EQ(ndrawndata, 4);
  const int offsets[] = {0, 6, 14, 19};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(drawndata[i].offset, offsets[i]);
    EXPECT_EQ(drawndata[i].channel, kChordChannel);
    EXPECT_LT(drawndata[i].x1, drawndata[i].x2);
    if (i > 0) {
      EXPECT_GT(drawndata[i].x1, drawndata[i - 1].x1);
    }
  }
  // The chord without heads keeps an 8-unit box.
  EXPECT_EQ(drawndata[2].x2 - drawndata[2].x1, 8);

  clearDrawnObjects();
  state = Walk(bytes);
  state.skipSymbols = true;
  DrawAll(state);
  EXPECT_EQ(ndrawndata, 4);
  EXPECT_EQ(state.startPos[kChordChannel], static_cast<int>(bytes.size()));
  EXPECT_EQ(state.walkX, 20) << "a skipping pass places nothing";
}

TEST_F(ChordDrawingTest, ThirtyOneHeadsAndRecordsCutShortAreReadWithinTheChannel) {
  UseZoom(1.0);
  ChordSpec full;
  for (int p = 0; p < 31; ++p) full.steps.push_back(p);
  full.accidentals.assign(31, 3);
  PageWalkState state = Walk(chordBytes(full));
  drawChordRecord(state, kChordChannel);
  EXPECT_EQ(ndrawndata, 1);
  EXPECT_EQ(state.startPos[kChordChannel], 36);

  // Records claiming more heads than the channel holds, and a page end
  // that lies past the channel's used bytes.
  const Bytes whole = chordBytes({{12, 14, 16, 18}});
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    clearDrawnObjects();
    state = Walk(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
    state.endPos[kChordChannel] = 100;
    drawChordRecord(state, kChordChannel);
    EXPECT_EQ(ndrawndata, 0);
    EXPECT_EQ(state.startPos[kChordChannel], 100) << "the channel's walk stops";
  }
}

TEST_F(ChordDrawingTest, TheSelectedChordTellsTheEditorWhereItsHeadsAre) {
  calls_.selected = 0;
  PageWalkState state = Walk(cat({chordBytes({{16, 18}, 6}), chordBytes({{16}, 7})}));
  drawChordRecord(state, kChordChannel);
  EXPECT_EQ(ednotex, 18);
  EXPECT_EQ(edledgerx1, 17);
  const int halfLedger = edledgerx2;
  EXPECT_EQ(ednotexs[16], 27);
  EXPECT_EQ(ednoteys[20], kChordStaveTop + 6 - 4);
  EXPECT_EQ(ednotexs[17], -1);
  calls_.selected = 1;
  state.walkX = 20;
  drawChordRecord(state, kChordChannel);
  EXPECT_EQ(edledgerx2, halfLedger + 3) << "a whole note's ledger reaches 3 further";
}

TEST_F(ChordDrawingTest, VoiceColoursRecolourEveryInkOfTheChord) {
  // Voice 2's colour, told apart from the score's black ink.
  const RGBColor saved = PaletteColour[VCol1 + 2];
  PaletteColour[VCol1 + 2] = RGBColor{0xFFFF, 0, 0};
  for (const bool show : {false, true}) {
    UseZoom(1.0);
    calls_.showChannels = show;
    PageWalkState state = Walk(chordBytes({{16}, 5, false, 0, {}, false, false, 2}));
    state.ink = kScoreInk;
    for (int i = 0; i < kTransEntries; ++i) state.inkTrans[i] = state.greyTrans[i] = state.guideTrans[i] = i;
    drawChordRecord(state, kChordChannel);
    const int want = show ? VCol1 + 2 : kScoreInk;
    for (int i = 3; i < kTransEntries; ++i) {
      EXPECT_EQ(state.inkTrans[i], show ? want : i) << "voice colours " << show;
      EXPECT_EQ(state.greyTrans[i], show ? want : i) << "grey parts, voice colours " << show;
      EXPECT_EQ(state.guideTrans[i], show ? want : i) << "guide parts, voice colours " << show;
    }
    // The head and stem take the voice's colour.
    int red = 0;
    for (int y = 0; y < kChordWorldHeight; ++y)
      for (int x = 0; x < kChordWorldWidth; ++x) {
        const RGBColor c = tb::PixelColor(world_, tb::GetBufferPixel(world_, x, y));
        red += c.red > 0xC000 && c.green < 0x4000;
      }
    if (show)
      EXPECT_GT(red, 20) << "a red head";
    else
      EXPECT_EQ(red, 0);
  }
  PaletteColour[VCol1 + 2] = saved;
  calls_.showChannels = false;
}

TEST_F(ChordDrawingTest, PendingFingeringIsDrawnUnderTheChordAndGetsItsBox) {
  UseZoom(2.0);
  // Five bytes of digits (1 and 3, the rest 0) before the chord; the misc
  // case has left its placeholder entry at position 0.
  Bytes fingers(kFingeringPayload);
  setFingeringSlot(fingers.data(), 0, 1);
  setFingeringSlot(fingers.data(), 1, 3);
  PageWalkState state = Walk(cat({fingers, chordBytes({{20}, 5, true})}));
  state.startPos[kChordChannel] = kFingeringPayload;  // the chord after the digits
  updatedrawndata(0, 0, 0, 0, -1, kChordChannel, 0);
  state.pendingFingering = 0;
  state.fingeringEntry = 0;
  state.fingeringInk = kScoreInk;
  drawChordRecord(state, kChordChannel);
  EXPECT_EQ(state.pendingFingering, -1);
  ASSERT_EQ(ndrawndata, 2);
  const DrawnEntry& f = drawndata[0];
  EXPECT_EQ(f.x1, drawndata[1].x1);
  EXPECT_EQ(f.y1, kChordStaveTop);
  EXPECT_EQ(f.y2, kChordStaveTop + 8 + 10) << "down to the second digit, 10 units below the first";
  EXPECT_GT(InkIn(f.x1, f.x1 + 12, kChordStaveTop + 8 - 10, kChordStaveTop + 8 + 2), 0);
  EXPECT_GT(InkIn(f.x1, f.x1 + 12, kChordStaveTop + 18 - 10, kChordStaveTop + 18 + 2), 0);
}

TEST_F(ChordDrawingTest, CrossStaveChordsStandOnTheStaveAboveOrBelow) {
  const struct {
    const char* what;
    int cross, channel, drawn;
    int headY;  // y (downward) of step 20, the top line of the stave drawn on
  } cases[] = {
      {"own stave", 0, 2, 1, kChordStaveTop},
      {"the stave above: its middle less half its height", 1, 2, 1, 100 - 12},
      {"no stave above on the first channel", 1, 1, 1, kChordStaveTop},
      {"the stave below", 2, 1, 0, 130 - 12},
      {"no stave below the page's last", 2, 1, 1, kChordStaveTop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearDrawnObjects();
    dstavey[0] = 100;
    dstavey[1] = 130;
    ndstaves = c.drawn;
    pagenstaves = 2;
    openScan.numStaves = 3;
    ChordSpec spec{{20}, 7};
    Bytes bytes = chordBytes(spec);
    NoteRecordWriter(bytes.data()).setCrossStave(c.cross);
    setChannel(c.channel, bytes);
    PageWalkState state;
    state.staveTopY = kChordStaveTop;
    state.walkX = 20;
    state.endPos[c.channel] = manuscriptPtr[c.channel];
    drawChordRecord(state, c.channel);
    ASSERT_EQ(ndrawndata, 1);
    EXPECT_EQ(drawndata[0].y1, c.headY - 3) << "the whole note's box starts half a gap above its head";
  }
  ndstaves = 0;
}

TEST_F(ChordDrawingTest, GraceNotesAreDrawnSmallerAndLeaveTheGraceFlagClear) {
  UseZoom(2.0);
  PageWalkState state = Walk(chordBytes({{16}, 4}));
  drawChordRecord(state, kChordChannel);
  const int normalInk = InkIn(10, 40, 40, 80);
  UseZoom(2.0);
  state = Walk(chordBytes({{16}, 4, false, 0, {}, false, false, 0, false, kMarkNone, 0, true}));
  drawChordRecord(state, kChordChannel);
  EXPECT_FALSE(R::IsAppoggiatura());
  const int graceInk = InkIn(10, 40, 40, 80);
  EXPECT_GT(graceInk, 0);
  EXPECT_LT(graceInk, normalInk * 3 / 4);
  EXPECT_EQ(InkIn(20, 30, 40, 50), 0) << "the grace stem is 2/3 long";
}

TEST_F(ChordDrawingTest, TablatureRhythmShowsOnScreenButIsNotPrintedUnlessAsked) {
  TabStave[kChordChannel] = 1;
  StaveNumLines[kChordChannel] = 6;
  const bool savedTabRhythm = g_PrintGuitarTabRhythm;
  const struct {
    const char* what;
    bool printing, printRhythm, stemShows;
  } cases[] = {
      {"on screen", false, false, true},
      {"printed", true, false, false},
      {"printed with the rhythm asked for", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseZoom(2.0);
    R::SetIsPrinting(c.printing);
    g_PrintGuitarTabRhythm = c.printRhythm;
    // Fret 3 on string 2 (the accidental bits of a tablature head): a
    // number on the third line (y 60 + 2 x 9), its stem hanging from 5
    // below it.
    PageWalkState state = Walk(chordBytes({{3}, 5, true, 0, {2}}));
    state.lineSpacing = 9;
    drawChordRecord(state, kChordChannel);
    R::SetIsPrinting(false);
    EXPECT_GT(InkIn(25, 31, 72, 79), 0) << "the fret number";
    EXPECT_EQ(InkIn(21, 23, 88, 95) > 0, c.stemShows) << "the stem below it";
    EXPECT_EQ(InkIn(21, 23, 81, 82), 0) << "clear of the number";
    EXPECT_EQ(ndrawndata, 1);
  }
  g_PrintGuitarTabRhythm = savedTabRhythm;
}

TEST_F(ChordDrawingTest, APictureOfChordsLooksLikeMusic) {
  UseZoom(2.0);
  DrawStave();
  Bytes bytes;
  auto add = [&](const ChordSpec& c) {
    const Bytes b = chordBytes(c);
    bytes.insert(bytes.end(), b.begin(), b.end());
  };
  add({{16, 18, 20}, 5, false, 0, {0, 2, 0}});
  add({{8}, 5, false, 1});
  add({{24}, 4, true});
  add({{14}, 3, false, 0, {}, true, true});
  add({{16}, 3, false, 0, {}, true, false});
  add({{18}, 3, false, 0, {}, true, false});
  add({{17}, 3, false, 0, {}, true, false});
  add({{16}, 6, true, 0, {3}, false, false, 0, false, 0, 1});
  PageWalkState state = Walk(bytes, 14);
  DrawAll(state);
  const std::string path = PictureBesideTestProgram("chords_zoom2.png");
  std::string error;
  ASSERT_TRUE(tb::WritePortPNG(world_, path, nullptr, &error)) << error;
  EXPECT_EQ(ndrawndata, 8);
}

}  // namespace
