// The start values of globals, put back.
#include "runtime/start_values.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int g_startCount = 3;
double g_startLevel = 0.5;
std::string g_startName = "first";
// Has to stand below the three globals: within one file, dynamic initialisation follows the order
// of definition, so g_startName is built before it is copied here.
const StartValues kStartOfTest(g_startCount, g_startLevel, g_startName);

TEST(StartValues, PutsBackWhatTheGlobalsHeldAtStartAsOftenAsAsked) {
  // The second round shows that Restore leaves the saved values intact.
  for (int round = 0; round < 2; ++round) {
    g_startCount = 7;
    g_startLevel = -1.0;
    g_startName = "changed";
    kStartOfTest.Restore();
    EXPECT_EQ(g_startCount, 3) << round;
    EXPECT_EQ(g_startLevel, 0.5) << round;
    EXPECT_EQ(g_startName, "first") << round;
  }
}

}  // namespace
