// The resources' pictures and cursors, and the strips cut from them.
#include "runtime/graphics/toolbar_bitmaps.h"

#include <gtest/gtest.h>

#include "platform/resources.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/graphics_resources.h"

namespace {

// These tests load the real resources and check that they parse, that both picture sets and the
// cursors are complete, and that damaged definitions are refused. Switching UseV4KeyPad and
// running GFX_Setup again exercises the reload path, since the flag is read only while loading.
// Further tests set the pointer and read it back from the toolbox, and draw a picture at twice its
// size to inspect pixels.
TEST(ToolbarBitmaps, TheResourceFilesReadCleanly) {
  GFX_RegisterResourceTypes();
  tb::Cursor unused;
  tb::GetCursor(110, &unused);  // registers the cursor reader, which checks every CURS block
  ASSERT_TRUE(Res_Load());
  for (const std::string& e : Res_LoadErrors())
    if (e.find("graphics.txt") != std::string::npos) ADD_FAILURE() << e;
}

TEST(ToolbarBitmaps, EveryPictureAndCursorIsThere) {
  // The flag is a global shared with the other tests, so its value is put back at the end.
  bool saved = UseV4KeyPad;
  for (bool v4 : {false, true}) {
    UseV4KeyPad = v4;
    GFX_Setup();
#define TW_CHECK_STRIP(name, ...)                       \
  EXPECT_NE(name##P, nullptr) << #name << " v4=" << v4; \
  EXPECT_EQ(name->Count(), 1) << #name << " v4=" << v4;
    TW_KEYPAD_STRIPS(TW_CHECK_STRIP)
    TW_FRAME_STRIPS(TW_CHECK_STRIP)
#undef TW_CHECK_STRIP
#define TW_CHECK_CURSOR(name, id) EXPECT_NE(name, nullptr) << #name;
    TW_CURSORS(TW_CHECK_CURSOR)
#undef TW_CHECK_CURSOR
  }
  UseV4KeyPad = false;
  GFX_Setup();
  int w = 0, h = 0;
  // The cell size tells the two sets apart: Tab1_Grey is 20 by 18 in the older set and 22 wide in
  // the other.
  Tab1_Grey->BitmapSize(w, h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 18);
  EXPECT_EQ(GFX_CursorResource(ptr_cross), kCrossCursorOld);
  UseV4KeyPad = true;
  GFX_Setup();
  Tab1_Grey->BitmapSize(w, h);
  EXPECT_EQ(w, 22);
  EXPECT_EQ(GFX_CursorResource(ptr_cross), kCrossCursorV4);
  UseV4KeyPad = saved;
}

TEST(ToolbarBitmaps, SettingThePointer) {
  GFX_Setup();
  GFX_SetPtr(ptr_hand);
  bool custom = false;
  tb::Cursor shown;
  tb::CurrentThemeCursor(&custom, &shown);
  EXPECT_TRUE(custom);
  EXPECT_EQ(GFX_CursorResource(ptr_hand), 131);
  EXPECT_EQ(shown.hotSpot, ptr_hand->hotSpot);
  GFX_SetPtr(ptr_default);
  EXPECT_EQ(tb::CurrentThemeCursor(&custom), tb::ThemeCursor::Arrow);
  EXPECT_FALSE(custom);
  // A custom cursor is set again first, so that the check afterwards shows a real change back to
  // the arrow.
  GFX_SetPtr(ptr_hand);
  GFX_SetDefaultPtr();
  tb::CurrentThemeCursor(&custom);
  EXPECT_FALSE(custom);
}

TEST(ToolbarBitmaps, PicturesScaleAndMissingOnesAreNull) {
  EXPECT_EQ(GetPicture(31999), nullptr);
  tb::PicHandle key = GetPicture(164);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(tb::PictureFrame(key), tb::MakeRect(0, 0, 28, 28));
  tb::GrafPtr port = tb::NewPort(56, 56);
  tb::SetPort(port);
  // The 28 by 28 picture is doubled, so port pixel (28, 28) shows picture pixel (14, 14).
  tb::DrawPicture(key, tb::MakeRect(0, 0, 56, 56));
  EXPECT_EQ(tb::GetBufferPixel(port, 28, 28) & 0xFFFFFF, 0xECECECu);  // the key's body
  EXPECT_EQ(tb::GetBufferPixel(port, 0, 0) & 0xFFFFFF, 0xFF00FFu);    // transparent corner
  // The port is deselected before it is disposed of, so the current port does not point at freed
  // memory.
  tb::SetPort(nullptr);
  tb::DisposePort(port);
  ReleaseResource(key);
  ASSERT_NE(tb::GetCTable(128), nullptr);
  EXPECT_EQ(tb::GetCTable(128)->entries.size(), 256u);
}

TEST(ToolbarBitmaps, DamagedPicturesAreRefused) {
  GFX_RegisterResourceTypes();
  std::vector<std::string> errors;
  Res_LoadText("PICT 30001 10 10\n  paint blob 1 2 3 4\nend\n", "bad.txt", &errors);
  EXPECT_FALSE(errors.empty());
  EXPECT_EQ(GetPicture(30001), nullptr);
  errors.clear();
  // Each of the two definitions must add one error, so reading has to carry on after the first bad
  // one.
  Res_LoadText("PICT 30002 0 10\nend\nclut 30003 999\nend\n", "bad2.txt", &errors);
  EXPECT_EQ(errors.size(), 2u);
  Res_Unload();
}

}  // namespace
