// The beam line fit: slopes limited and flattened about the middle of the
// group, twice the slope for groups of mixed stem directions, and the
// degenerate groups.
#include "score/render/beams.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each row fits one group and probes the line at a single x. A limited or flattened row probes the
// middle, where the pivot keeps the height: 20 up over 40 is slope 1/2, cut to 1/6, and through
// (120, 10) that gives offset -10.
TEST(BeamLineFitTest, SlopesAreLimitedOrFlattenedAboutTheMiddleOfTheGroup) {
  const struct {
    const char* what;
    std::vector<double> x, y;
    bool steep;
    double slope;
    bool changed;
    int atX;
    double lineY;  // the line's height at atX
  } cases[] = {
      {"level stems give a level line through them", {100, 140}, {-40, -40}, false, 0, false, 120, -40},
      {"20 up over 40 is limited to 1/6, pivoting at the middle", {100, 140}, {0, 20}, false, 1.0 / 6, true, 120, 10},
      {"20 down over 40 is limited to -1/6", {100, 140}, {0, -20}, false, -1.0 / 6, true, 120, -10},
      {"a slope under 1/12 is flattened at the middle's height", {0, 120}, {0, 4}, false, 0, true, 60, 2},
      {"1/4 passes in a group of mixed directions", {0, 40}, {0, 10}, true, 0.25, false, 40, 10},
      {"1/4 is limited to 1/6 in a group of one direction", {0, 40}, {0, 10}, false, 1.0 / 6, true, 20, 5},
      {"a gentle slope passes unchanged", {0, 60}, {0, 8}, false, 8.0 / 60, false, 60, 8},
      {"stems at one x give no line", {50, 50}, {0, 30}, false, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // No row expects -99, so an output left unwritten fails the checks below.
    double slope = -99, offset = -99;
    const bool changed =
        getbestfitline(c.x.data(), c.y.data(), static_cast<short>(c.x.size()), &slope, &offset, c.steep);
    EXPECT_EQ(changed, c.changed);
    EXPECT_NEAR(slope, c.slope, 1e-9);
    EXPECT_NEAR(yequals(c.atX, slope, offset), c.lineY, 1e-9);
  }
  // With no points the arrays may be null; starting from 1 shows that both outputs are really set
  // to zero.
  double slope = 1, offset = 1;
  EXPECT_FALSE(getbestfitline(nullptr, nullptr, 0, &slope, &offset, false));
  EXPECT_EQ(slope, 0);
  EXPECT_EQ(offset, 0);
}

TEST(BeamLineFitTest, StoresRefuseNotesAndArticulationsPastTheirCapacity) {
  // Static because the eight voices' arrays take roughly 350 KB, much for a stack frame; it
  // outlives a repeated run, hence the clear.
  static BeamStores stores;
  stores.clear();
  BeamStore& store = stores.store[0];
  // Only the last note starts a group, so the refused note's false would show if it overwrote the
  // flag.
  for (int i = 0; i < kBeamStoreCapacity; ++i) ASSERT_TRUE(addBeamNote(store, BeamNote{}, i == kBeamStoreCapacity - 1));
  EXPECT_FALSE(addBeamNote(store, BeamNote{}, false));
  EXPECT_EQ(store.count, kBeamStoreCapacity);
  EXPECT_TRUE(store.groupStart) << "a refused note leaves the group as it was";
  for (int i = 0; i < kDeferredArticulationCapacity; ++i)
    ASSERT_TRUE(addDeferredArticulation(stores.deferred[0], i, 0, 1));
  EXPECT_FALSE(addDeferredArticulation(stores.deferred[0], 0, 0, 1));
  stores.clear();
  // The reference still points into stores, so it sees the cleared count.
  EXPECT_EQ(store.count, 0);
  EXPECT_EQ(stores.deferred[0].count, 0);
}

}  // namespace
