// Colours, the tables GFX_Setup builds, and the drawing lock.
#include "runtime/graphics/colours.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/toolbox/qd_draw.h"
#include "runtime/graphics/primitives.h"

namespace {

// Checks the colour helpers, the tables that GFX_Setup fills and the lock that worker drawing
// takes. Expected colours are compared as 0xRRGGBB numbers, which this helper packs from 16-bit
// channels. The tests share process-wide state, such as the transparency settings, the tables and
// the current port, so a test that changes the settings or the port puts it back or clears it. The
// last two tests call GFX_Setup first because the tables and GlobalDCMutex come from it.
uint32_t RGB8(const RGBColor& c) { return (GetR(c) << 16) | (GetG(c) << 8) | GetB(c); }

TEST(Colours, ChannelsAndRounding) {
  RGBColor c = RGB(255, 0, 128);
  EXPECT_EQ(c.red, 65535);
  EXPECT_EQ(c.green, 0);
  EXPECT_EQ(c.blue, 32896);
  EXPECT_EQ(GetR(RGBColor{65535, 0, 0}), 255u);
  // One 8-bit level is 257 steps of a 16-bit channel (128 * 257 = 32896), so 256 still reads as 0,
  // where a plain shift by 8 would give 1.
  EXPECT_EQ(GetR(RGBColor{256, 0, 0}), 0u);
  struct {
    unsigned a, b, q;
  } divs[] = {{5, 2, 3},
              {7, 3, 2},
              {0, 3, 0},
              {1, 2, 1},
              {9, 0, 0},
              // Dividends of 2^31 and more: twice them overflows 32 bits.
              {0x80000000u, 1, 0x80000000u},
              {0xFFFFFFFFu, 1, 0xFFFFFFFFu},
              {0xFFFFFFFFu, 2, 0x80000000u},
              {3000000000u, 3000000000u, 1}};
  // Halves round up, as 5/2 gives 3, and a zero divisor gives 0 instead of trapping.
  for (auto d : divs) EXPECT_EQ(roundDiv(d.a, d.b), d.q) << d.a << "/" << d.b;
}

TEST(Colours, DifferentColoursCompareUnequal) {
  // != answers true exactly when the colours differ.
  EXPECT_TRUE(RGB(1, 2, 3) != RGB(1, 2, 4));
  EXPECT_FALSE(RGB(1, 2, 3) != RGB(1, 2, 3));
  EXPECT_TRUE(RGB(1, 2, 3) == RGB(1, 2, 3));
}

TEST(Colours, TransparencyIsAlphaOrAFadeTowardWhite) {
  bool saved = g_TQDrawTransparencies;
  uint8_t savedT = CurrTransparency;
  g_TQDrawTransparencies = true;
  CurrTransparency = 100;
  Gdiplus::Color c = ColorFromRGBPlus(10, 20, 30, 0);
  EXPECT_EQ(c.A, 100);
  EXPECT_EQ(c.R, 10);
  g_TQDrawTransparencies = false;
  // With the flag off the result stays opaque, and CurrTransparency fades the channels instead:
  // 255 keeps them, 0 turns them white.
  CurrTransparency = 255;
  c = ColorFromRGBPlus(10, 20, 30, 200);
  EXPECT_EQ(c.A, 255);
  EXPECT_EQ(c.R, 10);
  EXPECT_EQ(c.B, 30);
  CurrTransparency = 0;
  c = ColorFromRGBPlus(RGB(10, 20, 30), 255);
  EXPECT_EQ(c.R, 255);
  EXPECT_EQ(c.G, 255);
  EXPECT_EQ(c.B, 255);
  g_TQDrawTransparencies = saved;
  CurrTransparency = savedT;
}

TEST(Colours, SetupFillsTheTables) {
  GFX_Setup();
  struct {
    int n;
    uint32_t rgb;
  } a[] = {{0, 0xFFFFFF},  {8, 0x000050},       {12, 0xF2E5DA}, {17, 0xFFFFFF}, {18, 0x999999}, {19, 0xE8E8E8},
           {20, 0x000000}, {21, 0x777777},      {22, 0},        {27, 0x085597}, {28, 0x555555}, {30, 0xEDEDED},
           {32, 0xFFFFFF}, {32 + 17, 0xDB8B77}, {63, 0x800080}};
  for (auto e : a) EXPECT_EQ(RGB8(PaletteColour[e.n]), e.rgb) << "PaletteColour " << e.n;
  EXPECT_EQ(RGB8(MyColours[1]), 0xDCDCD6u);
  // Entry 31 of this ramp is 31 * 255 / 32 = 247 for red and green and 31 * 187 / 32 = 181 for
  // blue, both truncated.
  EXPECT_EQ(RGB8(MyColours[64 + 31]),
            (uint32_t(31 * 255 / 32) << 16) | (uint32_t(31 * 255 / 32) << 8) | (31 * 187 / 32));
  EXPECT_EQ(RGB8(MyColours[200]), 0u);
  EXPECT_EQ(GreyConvert[4], 18);
  EXPECT_EQ(GreyShade[8], 5);
  ASSERT_TRUE(MainPalette);
  EXPECT_EQ(MainPalette->entries.size(), 64u);
  ASSERT_TRUE(buffCTabHandle);
  ASSERT_EQ(buffCTabHandle->entries.size(), 256u);
  EXPECT_EQ(buffCTabHandle->entries[31], (RGBColor{0xC0C0, 0xC0C0, 0xC0C0}));
  EXPECT_EQ(buffCTabHandle->entries[32], MyColours[12]);
  // Entries 32 to 239 hold a ramp that starts at the full MyColours[12] and ends at 48/255 of it;
  // from 240 the plain colours resume.
  EXPECT_EQ(buffCTabHandle->entries[239].red, MyColours[12].red * 48 / 255);
  EXPECT_EQ(buffCTabHandle->entries[240], MyColours[240]);
  EXPECT_NE(buffCTabHandle->flags & 0x4000, 0);
  ASSERT_TRUE(vudaCTabHandle);
  EXPECT_EQ(vudaCTabHandle->entries[40], MyColours[40]);  // no ramp
  ASSERT_NE(GlobalDCMutex, nullptr);
  NTMutex* lock = GlobalDCMutex;
  GFX_Setup();  // a second call replaces the tables but keeps the lock
  EXPECT_EQ(GlobalDCMutex, lock);
}

TEST(Colours, WorkerThreadsDrawOnlyUnderTheDrawingLock) {
  GFX_Setup();
  tb::GrafPtr port = tb::NewPort(10, 10);
  tb::SetPort(port);
  tb::RGBForeColor(RGB(0, 0, 0));
  // GFX_DrawLock skips the main thread, so the test has to take the mutex by hand to hold the
  // worker back.
  WaitForSingleObject(GlobalDCMutex, kNTWaitForever);  // the main thread is "updating"
  std::atomic<bool> done{false};
  std::thread worker([&] {
    GFX_RectangleFill(0, 0, 5, -5);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  EXPECT_EQ(tb::GetBufferPixel(port, 1, 1) & 0xFFFFFF, 0xFFFFFFu);  // nothing drawn meanwhile
  // The release must come before the join: the worker waits without a time limit, so joining first
  // would hang.
  ReleaseMutex(GlobalDCMutex);
  worker.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(tb::GetBufferPixel(port, 1, 1) & 0xFFFFFF, 0u);
  tb::SetPort(nullptr);
  tb::DisposePort(port);
}

}  // namespace
