// The renderer's state: document units to window, region and world
// coordinates at the zooms the program snaps to, zoom snapping and fitting,
// visible thicknesses, small-staff and grace-note scaling, the barline
// memory and the redraw rectangle.
#include "score/render/renderer_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/render/instrument_buttons.h"
#include "score/render/music_font.h"
#include "score/render/score_renderer.h"

namespace {

using R = CScoreRenderer;

// Puts the renderer back to a screen redraw of the whole window at zoom z.
class RendererStateTest : public ::testing::Test {
 protected:
  // The order matters. Printing goes off first because a zoom change calls setOutputSize only when
  // not printing. The origin follows the zoom because SetWindowOrigin divides by it, and the
  // redraw rectangle comes after both because its bounds are computed from them. Origin (1, 1)
  // stores a document offset of 0, since one is taken off each coordinate.
  void SetUp() override {
    R::SetIsPrinting(false);
    R::SetAbsoluteZoomFactor(DEFAULT_ZOOM_ADJUSTMENT, false);
    R::SetWindowOrigin(1, 1);
    R::SetRedrawRegion(tb::Rect{0, 0, 0, 0});
    R::SetCurrentStaff(0, 0);
    R::SetAppoggiatura(false);
    for (int16_t& s : SmallStave) s = 0;
  }
  // The renderer's state and SmallStave are static or global and outlive the fixture, so whatever
  // a test left behind would otherwise reach later tests in the same program.
  void TearDown() override {
    R::SetIsPrinting(false);
    R::SetAbsoluteZoomFactor(DEFAULT_ZOOM_ADJUSTMENT, false);
    for (int16_t& s : SmallStave) s = 0;
  }
};

TEST_F(RendererStateTest, DocumentUnitsMapToWindowRegionAndWorldAtEachSnappedZoom) {
  for (double zoom : {1.0, 1.33, 2.0}) {
    SCOPED_TRACE(zoom);
    R::SetAbsoluteZoomFactor(zoom, false);
    ASSERT_DOUBLE_EQ(R::GetAbsoluteZoomFactor(), zoom);
    // Scrolled 100 pixels right and 50 down: the document origin sits at
    // window (-99, -49) once the one-pixel border is taken off.
    R::SetWindowOrigin(-99, -49);
    EXPECT_DOUBLE_EQ(R::GetWindowOriginX(), -100 / zoom);
    EXPECT_DOUBLE_EQ(R::GetWindowOriginY(), -50 / zoom);
    // At zoom 2.0 the stored origin is -50 document units, so x = 300 gives (300 - 50) * 2 = 500,
    // the same as 300 * 2 - 100.
    EXPECT_NEAR(R::DocXToWindowX(300), 300 * zoom - 100, 1e-9);
    EXPECT_NEAR(R::DocYToWindowY(-240), -240 * zoom - 50, 1e-9);
    EXPECT_NEAR(R::DocDimToWindowDim(24), 24 * zoom, 1e-12);
    // WindowXToDocX takes a whole pixel. Rounding to one moves the position by up to half a pixel,
    // which is 0.5 / zoom document units, hence the wide tolerance.
    EXPECT_NEAR(R::WindowXToDocX(static_cast<int>(std::lround(R::DocXToWindowX(300)))), 300, 0.5 / zoom + 1e-9);
    // A y on a whole window pixel comes back negated: the inverse
    // measures downward.
    const double y = -150 / zoom;
    // Here y maps to window -150 - 50 = -200, and the way back gives -50 / zoom + 200 / zoom = 150
    // / zoom, which is -y.
    EXPECT_NEAR(R::WindowYToDocY(static_cast<int>(std::lround(R::DocYToWindowY(y)))), -y, 1e-9);
    // The int parameter drops the fraction: at 1.33, 12 * zoom is 15.96 and becomes 15, so the
    // result is about 11.28 and not 12.
    EXPECT_NEAR(R::WindowDToDocD(static_cast<int>(12 * zoom)), std::trunc(12 * zoom) / zoom, 1e-12);

    // A redraw rectangle with its top-left corner at window pixel (30, 40):
    // region x is window x less 30, region y window y (upward) plus 40.
    R::SetRedrawRegion(tb::Rect{40, 30, 240, 330});
    EXPECT_NEAR(R::DocXToRegionX(300), R::DocXToWindowX(300) - 30, 1e-9);
    EXPECT_NEAR(R::DocYToRegionY(-240), R::DocYToWindowY(-240) + 40, 1e-9);
    EXPECT_EQ(R::DocXToWorldX(300), static_cast<int>(std::floor(R::DocXToRegionX(300))));
    // World coordinates are floored, not truncated, which shows below zero: at 1.33 the region y
    // is -319.2 - 50 + 40 = -329.2, which becomes -330.
    EXPECT_EQ(R::DocYToWorldY(-240), static_cast<int>(std::floor(R::DocYToRegionY(-240))));
    EXPECT_EQ(R::DocDToWorldD(24), static_cast<int>(std::floor(24 * zoom)));
    // The rectangle's top-left corner is region (0, 0).
    EXPECT_NEAR(R::DocXToRegionX(R::WindowXToDocX(30)), 0, 1e-9);
    // The rectangle's top of 40 is measured downward, so it is window y -40. The outer minus
    // undoes the sign that WindowYToDocY turns round.
    EXPECT_NEAR(R::DocYToRegionY(-R::WindowYToDocY(-40)), 0, 1e-9);
  }
}

TEST_F(RendererStateTest, AStaveOfStaveSizePageUnitsIs24DocumentUnits) {
  const int32_t savedSize = StaveSize;
  for (int32_t size : {30, 40, 25}) {
    StaveSize = size;
    // setOutputSize derives both page scales from StaveSize. Size 30 gives 0.8 document units per
    // page unit, 40 gives 0.6 and 25 gives 0.96.
    setOutputSize(false);
    EXPECT_DOUBLE_EQ(mm0_1topix, 24.0 / size);
    EXPECT_DOUBLE_EQ(mm0_5topix, 5 * 24.0 / size);
    EXPECT_NEAR(size * mm0_1topix, 24.0, 1e-12);
    EXPECT_NEAR(R::DocDimToWindowDim(size * mm0_1topix), 24 * R::GetAbsoluteZoomFactor(), 1e-12);
  }
  StaveSize = savedSize;
  // Restoring StaveSize alone would leave the scales at those of size 25, so they are derived
  // again.
  setOutputSize(false);
}

TEST_F(RendererStateTest, ZoomSnapsOntoOneTwoAndTheDefault) {
  struct Case {
    const char* what;
    double asked, stored;
  } cases[] = {
      {"just above 1", 1.005, 1.0},          {"just below 2", 2.009, 2.0},         {"near the default", 1.335, 1.33},
      {"below the 1.0 band", 0.985, 0.985},  {"above the 1.0 band", 1.011, 1.011}, {"edge of the 1.0 band", 0.99, 1.0},
      {"edge of the 1.33 band", 1.34, 1.33}, {"far from every band", 3.7, 3.7},
  };
  for (const Case& c : cases) {
    // The snap bands include both of their ends, so 0.99 and 1.34 still snap, while 0.985 and
    // 1.011 are stored as asked.
    R::SetAbsoluteZoomFactor(c.asked, false);
    EXPECT_DOUBLE_EQ(R::GetAbsoluteZoomFactor(), c.stored) << c.what;
  }
  R::SetZoomFactor(1.0, false);
  EXPECT_DOUBLE_EQ(R::GetAbsoluteZoomFactor(), 1.33);
  EXPECT_DOUBLE_EQ(R::GetZoomFactor(), 1.0);
  // The relative zoom is multiplied by 1.33 before snapping, so 2.0 becomes 2.66, which lies in no
  // band, and not the absolute zoom 2.0.
  R::SetZoomFactor(2.0, false);
  EXPECT_DOUBLE_EQ(R::GetAbsoluteZoomFactor(), 2.66);

  // A zoom every mapping would divide by is refused; the zoom stays.
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    // The refusal returns before anything is stored or redrawn, even with redraw true, so 2.66
    // from the step above must survive each bad value.
    ScoreRenderer_SetAbsoluteZoomFactor(bad, true);
    EXPECT_DOUBLE_EQ(R::GetAbsoluteZoomFactor(), 2.66) << bad;
  }
}

TEST_F(RendererStateTest, ARedrawnZoomHasTheInstrumentButtonsBuiltAgain) {
  ninstbutts = 3;
  oninstbutts = 2;
  R::SetAbsoluteZoomFactor(2.0, false);
  EXPECT_EQ(ninstbutts, 3);
  EXPECT_EQ(oninstbutts, 2);
  // Going through the relative entry point also shows that SetZoomFactor hands the redraw flag on;
  // only with that flag set are the two counts cleared.
  R::SetZoomFactor(1.0, true);
  EXPECT_EQ(ninstbutts, 0);
  EXPECT_EQ(oninstbutts, 0);
}

TEST_F(RendererStateTest, FitToWindowTakesThePageAndTheStripIntoAccount) {
  const readscanattr savedPage = openScan;
  const double savedScale = mm0_1topix;
  const int32_t savedStrip = R::m_OutimageHeight1To1;
  openScan.pageWidth = 1050;
  openScan.pageHeight = 1485;
  // The scale is set directly, so the page is 1050 * 0.8 + 1 = 841 wide and 1485 * 0.8 + 1 = 1189
  // high whatever StaveSize holds.
  mm0_1topix = 0.8;
  double w = 0, h = 0;
  // The window's size is read back, not assumed, so the expected values follow whatever client
  // area it has.
  R::GetOutputMWinDimensions(&w, &h);
  const double pageW = 1050 * 0.8 + 1, pageH = 1485 * 0.8 + 1;

  // kNoOutimageStrip is a marker and not a height. Added to the page as one, it would shrink the
  // fit to almost nothing.
  R::m_OutimageHeight1To1 = kNoOutimageStrip;
  EXPECT_DOUBLE_EQ(ScoreRenderer_GetFitToWindowZoomFactor(),
                   std::min(std::min((w - 104) / pageW, h / pageH) - 0.001, 8.0));
  R::m_OutimageHeight1To1 = 110;
  EXPECT_DOUBLE_EQ(R::GetFitToWindowZoomFactor(),
                   std::min(std::min((w - 104) / pageW, h / (pageH + 110)) - 0.001, 8.0));
  // A tiny page would zoom past 8: the fit stops there.
  openScan.pageWidth = openScan.pageHeight = 0;
  // With no page size the sum is 1 unit wide and 1 + 110 = 111 high. The limit is reached only if
  // the window has room for 8 times that beside the 104 pixel margin, so a smaller window skips
  // the check.
  if (w > 104 + 8 && h > 8 * 111) {
    EXPECT_DOUBLE_EQ(R::GetFitToWindowZoomFactor(), 8.0);
  }

  openScan = savedPage;
  mm0_1topix = savedScale;
  R::m_OutimageHeight1To1 = savedStrip;
}

TEST_F(RendererStateTest, ThinLinesStayVisibleOnScreenOnly) {
  struct Case {
    double zoom, t, screen;
  } cases[] = {
      {1.33, 0.0, 1.01 / 1.33},    // a zero thickness included
      {1.33, 0.4, 1.01 / 1.33},    // a stave line
      {1.33, -0.2, -1.01 / 1.33},  // the sign is kept
      {1.33, 2.0, 2.0},            // thick enough already
      {2.0, 0.5, 0.5},             // exactly one pixel
      {1.0, -3.0, -3.0},
  };
  for (const Case& c : cases) {
    R::SetAbsoluteZoomFactor(c.zoom, false);
    double t = c.t;
    R::EnsureVisibleThickness(t);
    EXPECT_DOUBLE_EQ(t, c.screen) << c.zoom << " " << c.t;
    R::SetIsPrinting(true);
    // The screen call wrote its result through the reference, so t is loaded again before the
    // printing call.
    t = c.t;
    R::EnsureVisibleThickness(t);
    EXPECT_DOUBLE_EQ(t, c.t) << "printing " << c.t;
    R::SetIsPrinting(false);
  }
}

TEST_F(RendererStateTest, ThicknessesDifferBetweenScreenAndPrinter) {
  struct Case {
    bool printing;
    double beam, spacing, barline, thick;
  } cases[] = {{false, 2.0, 4.0, 1.0, 4.0}, {true, 2.38, 3.53, 0.71, 3.5}};
  for (const Case& c : cases) {
    R::SetIsPrinting(c.printing);
    EXPECT_DOUBLE_EQ(R::GetDefaultBeamThickness(), c.beam);
    EXPECT_DOUBLE_EQ(R::GetDefaultBeamSpacing(), c.spacing);
    EXPECT_DOUBLE_EQ(R::GetNormalBarlineThickness(), c.barline);
    EXPECT_DOUBLE_EQ(R::GetThickBarlineThickness(), c.thick);
    // On a small staff the beams shrink to two thirds.
    SmallStave[3] = 1;
    // Smallness is looked up by the second argument, the stave number, and not by the row, so 3
    // must match the SmallStave entry set above.
    R::SetCurrentStaff(0, 3);
    EXPECT_DOUBLE_EQ(R::GetBeamThickness(), c.beam * 2 / 3);
    EXPECT_DOUBLE_EQ(R::GetBeamSpacing(), c.spacing * 2 / 3);
    SmallStave[3] = 0;
  }
  // Printing shows no highlight.
  EXPECT_EQ(R::GetColour(HCol1), kScoreInk);
  EXPECT_EQ(R::GetColour(HCol2), kScoreInk);
  EXPECT_EQ(R::GetColour(HCol3), HCol3);
  R::SetIsPrinting(false);
  EXPECT_EQ(R::GetColour(HCol1), HCol1);
  EXPECT_EQ(HLightCol, HCol1);
}

TEST_F(RendererStateTest, DeviceUnitIsAHairMoreThanOnePixel) {
  for (double zoom : {1.0, 1.33, 2.0}) {
    R::SetAbsoluteZoomFactor(zoom, false);
    EXPECT_GT(R::GetOneDeviceUnit(), 1 / zoom);
    EXPECT_NEAR(R::GetOneDeviceUnit(), 1 / zoom, 1e-12);
    // The two differ only in using the precision on screen, and that is 1.0.
    EXPECT_DOUBLE_EQ(R::GetMacExtraPixel(), R::GetOneDeviceUnit());
  }
}

TEST_F(RendererStateTest, SmallStavesAndGraceNotesScaleToTwoThirds) {
  SmallStave[2] = 1;
  EXPECT_TRUE(R::IsSmallStaff(2));
  EXPECT_FALSE(R::IsSmallStaff(1));
  // Stave numbers outside the score's table are normal staves.
  EXPECT_FALSE(R::IsSmallStaff(-1));
  // kPageTableColumns is the first index past the end of the table.
  EXPECT_FALSE(R::IsSmallStaff(kPageTableColumns));
  EXPECT_EQ(R::GetVLineGap(2), 4);
  EXPECT_EQ(R::GetVLineGap(1), 6);

  R::SetCurrentStaff(5, 2);
  EXPECT_EQ(R::m_nCurrentStaff, 5);
  EXPECT_EQ(R::ScaleToStaff(7), 4);
  // -14 / 3 gives -4 in integer division, where flooring would give -5.
  EXPECT_EQ(R::ScaleToStaff(-7), -4);  // truncated toward zero
  EXPECT_DOUBLE_EQ(R::ScaleToStaff(9.0), 6.0);
  EXPECT_EQ(R::ScaleAppogg(9), 9);
  // The size class starts at the large staff's and goes up by one for a small staff and by one
  // more for a grace note.
  EXPECT_EQ(R::GetCurrentSymbolSize(), MUSICFONT_POINTSIZE_SMALL_STAFF);
  R::SetAppoggiatura(true);
  EXPECT_TRUE(R::IsAppoggiatura());
  EXPECT_EQ(R::ScaleAppoggToStaff(9), 4);  // 9 -> 6 -> 4
  EXPECT_DOUBLE_EQ(R::ScaleAppoggToStaff(9.0), 4.0);
  EXPECT_EQ(R::GetCurrentSymbolSize(), MUSICFONT_POINTSIZE_SMALL_APPOGG);

  R::SetCurrentStaff(0, 1);
  EXPECT_EQ(R::ScaleToStaff(7), 7);
  EXPECT_EQ(R::ScaleAppogg(-7), -4);
  EXPECT_EQ(R::GetCurrentSymbolSize(), MUSICFONT_POINTSIZE_SMALL_STAFF);  // a grace note on a normal staff
  R::SetAppoggiatura(false);
  EXPECT_EQ(R::GetCurrentSymbolSize(), MUSICFONT_POINTSIZE_LARGE_STAFF);
}

TEST_F(RendererStateTest, FontSizesFollowTheZoomUnlessFixed) {
  R::SetAbsoluteZoomFactor(2.0, false);
  EXPECT_DOUBLE_EQ(R::GetMacFontSize(48, false), 2.0 * 48 * 24 / 19);
  EXPECT_DOUBLE_EQ(R::GetMacFontSize(20, true), 20.0 * 24 / 19);
  R::SetAbsoluteZoomFactor(1.33, false);
  // 1.33 * 72 * 24 / 19 is about 120.96, and the cast drops the fraction.
  EXPECT_EQ(static_cast<int>(R::GetMacFontSize(72, false)), 120);
}

TEST_F(RendererStateTest, BarlinesAreRememberedSlotBySlotAcrossStaves) {
  R::OnStartOfNewStaff();
  R::RememberBarlinePosition(10, -20);
  R::RememberBarlinePosition(30, -40);
  // The next staff reads what the staff before remembered for each barline.
  R::OnStartOfNewStaff();
  double x = 0, y = 0;
  R::GetTopOfBarline(&x, &y);
  EXPECT_DOUBLE_EQ(x, 10);
  EXPECT_DOUBLE_EQ(y, -20);
  // A staff has to read a slot before remembering its own barline, because remembering overwrites
  // that slot and moves on to the next.
  R::RememberBarlinePosition(11, -100);
  R::GetTopOfBarline(&x, &y);
  EXPECT_DOUBLE_EQ(x, 30);
  EXPECT_DOUBLE_EQ(y, -40);

  // Past 200 barlines the count stops at 199 and the last slot is reused.
  R::OnStartOfNewStaff();
  // Values 0 to 198 fill their own slots and bring the count to 199. Value 199 goes into the last
  // slot without advancing, and 200 then replaces it.
  for (int i = 0; i < 201; ++i) R::RememberBarlinePosition(i, -i);
  EXPECT_EQ(R::m_nCurrentBarline, kBarlineMemorySlots - 1);
  R::GetTopOfBarline(&x, &y);
  EXPECT_DOUBLE_EQ(x, 200);
  EXPECT_DOUBLE_EQ(R::m_pnBarlineX[198], 198);
}

TEST_F(RendererStateTest, RedrawRectangleIsWidenedByTheFontsReach) {
  for (double zoom : {1.0, 2.0}) {
    R::SetAbsoluteZoomFactor(zoom, false);
    R::SetWindowOrigin(1, 1);
    // At zoom 2.0 the bounds come to x from -20 to 125 and y from -102 to 7.
    R::SetRedrawRegion(tb::Rect{20, 10, 120, 210});  // top, left, bottom, right
    EXPECT_EQ(R::m_RegionOriginX, 10);
    EXPECT_EQ(R::m_RegionOriginY, 20);
    EXPECT_DOUBLE_EQ(R::m_MinX, 10 / zoom - 25);
    EXPECT_DOUBLE_EQ(R::m_MaxX, 210 / zoom + 20);
    EXPECT_DOUBLE_EQ(R::m_MinY, -20 / zoom + 17);   // upper bound
    EXPECT_DOUBLE_EQ(R::m_MaxY, -120 / zoom - 42);  // lower bound
    struct Case {
      int x, y;
      bool inside;
    } cases[] = {
        {static_cast<int>(R::m_MinX) + 1, -50, true},  {static_cast<int>(std::ceil(R::m_MinX)) - 1, -50, false},
        {static_cast<int>(R::m_MaxX) + 1, -50, false}, {0, static_cast<int>(std::ceil(R::m_MinY)) + 1, false},
        {0, static_cast<int>(R::m_MaxY) - 1, false},   {0, -20, true},
    };
    // x = 0 and y = -50 lie inside the bounds at both zooms, so each outside case fails on one
    // side only.
    for (const Case& c : cases) EXPECT_EQ(R::IsInRedrawRect(c.x, c.y), c.inside) << zoom << ": " << c.x << "," << c.y;
  }
  // The bounds are strict.
  R::m_MinX = 0;
  R::m_MaxX = 10;
  // m_MinY is the upper bound, so it takes the larger number; swapped, no point could be inside.
  R::m_MinY = 10;
  R::m_MaxY = 0;
  EXPECT_FALSE(R::IsInRedrawRect(0, 5));
  EXPECT_FALSE(R::IsInRedrawRect(10, 5));
  EXPECT_FALSE(R::IsInRedrawRect(5, 0));
  EXPECT_FALSE(R::IsInRedrawRect(5, 10));
  EXPECT_TRUE(R::IsInRedrawRect(5, 5));
}

TEST_F(RendererStateTest, IntegerPixelXLandsOnAWholeWindowPixel) {
  R::SetAbsoluteZoomFactor(1.33, false);
  R::SetWindowOrigin(-9, 1);
  for (double x : {0.0, 3.3, 17.75, 100.2}) {
    // For x = 3.3 the window position is 4.389 - 10 = -5.611. It goes to pixel -6, which is
    // document x 4 / 1.33, about 3.008. Adding a half and flooring finds the nearest pixel left of
    // the window's edge too.
    const double snapped = R::AsIntegerPixelX(x);
    const double w = R::DocXToWindowX(snapped);
    EXPECT_NEAR(w, std::round(w), 1e-9) << x;
    EXPECT_LE(std::fabs(snapped - x), 0.5 / 1.33 + 1e-9) << x;
  }
  // The middle argument plays no part: 40 + 24 = 64.
  EXPECT_EQ(R::GetStartOfNextStaff(40, 0.5, 24), 64);
  R::m_OutimageHeight1To1 = 110;
  EXPECT_EQ(R::GetStaffRedrawHeight(), 310);
  EXPECT_EQ(R::OutImageHeight(), 110);
}

}  // namespace
