// The music font drawn from Emmentaler: every code's glyphs are in the font
// file, a notehead fills one stave space where the text layer puts it, and
// a missing font file draws nothing instead of failing.
#include "platform/music_font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/toolbox/png.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/text.h"
#include "platform/utf8.h"

namespace {

// Restores the default font file however a test ends.
struct MusicFontFileGuard {
  ~MusicFontFileGuard() { musicfont::SetFontFile(musicfont::DefaultFontFile()); }
};

int MusicInk(tb::GrafPtr port, const tb::Rect& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (tb::Channel8(tb::PixelColor(port, tb::GetBufferPixel(port, x, y)).red) < 128) ++n;
  return n;
}

// Rows of the port (within columns left..right) that hold ink.
std::pair<int, int> MusicInkRows(tb::GrafPtr port) {
  int first = -1, last = -1;
  for (int y = 0; y < port->height; ++y)
    if (MusicInk(port, tb::MakeRect(0, y, port->width, y + 1)) > 0) {
      if (first < 0) first = y;
      last = y;
    }
  return {first, last};
}

std::string MusicCodeText(char16_t code) { return Utf8_FromUtf16(std::u16string(1, code)); }

// Draws one code in the music font on the current port, the baseline's
// start at (x, y).
void DrawMusicCode(int points, int x, int y, char16_t code) {
  tb::TextFont(musicfont::kFamilyNumber);
  tb::TextSize(points);
  tb::MoveTo(x, y);
  tb::DrawString(MusicCodeText(code));
}

TEST(MusicFontTable, EveryCodeDrawsGlyphsTheFontHas) {
  ASSERT_TRUE(musicfont::Load()) << musicfont::LastError();
  char16_t previous = 0;
  for (const musicfont::CodeGlyph& c : musicfont::Table()) {
    SCOPED_TRACE(c.symbol);
    EXPECT_GT(c.code, previous) << "the table is ordered by code, each code once";
    previous = c.code;
    EXPECT_EQ(musicfont::FindCode(c.code), &c);
    ASSERT_NE(c.parts[0].glyph, nullptr);
    for (const musicfont::GlyphPart& p : c.parts) {
      if (p.glyph) {
        EXPECT_TRUE(musicfont::HasGlyph(p.glyph)) << p.glyph;
      }
    }
    // Heads of up-stems stand left of the pen and do not move it.
    if (c.align == musicfont::HAlign::kInkRight) {
      EXPECT_EQ(musicfont::Advance(MusicCodeText(c.code), 90), 0);
    } else {
      EXPECT_GT(musicfont::Advance(MusicCodeText(c.code), 90), 0);
    }
    musicfont::Mask mask;
    EXPECT_TRUE(musicfont::RenderMask(MusicCodeText(c.code), 90, &mask));
  }
  EXPECT_EQ(musicfont::FindCode(u'Z' + 100), nullptr);
  EXPECT_EQ(musicfont::FindCode(32), nullptr);  // a space draws and takes nothing
  EXPECT_EQ(musicfont::Advance(" ", 90), 0);
}

TEST(MusicFontTable, TheTextLayerKnowsTheFamilyByName) {
  EXPECT_EQ(tb::FMGetFontFamilyFromName("Quillora Extra"), musicfont::kFamilyNumber);
  EXPECT_EQ(tb::FMGetFontFamilyFromName("quillora extra"), musicfont::kFamilyNumber);
  EXPECT_EQ(tb::FontFamilyName(musicfont::kFamilyNumber), "Quillora Extra");
}

TEST(MusicFontDrawing, NoteheadFillsOneStaveSpaceAtItsPlace) {
  // At 91 points (the normal class at zoom 1) a stave space is 6 pixels.
  constexpr int kPoints = 91;
  const double space = kPoints * musicfont::kStaveSpacePerPoint;
  tb::GrafPtr port = tb::NewPort(60, 60);
  tb::PortSaver saver(port);
  DrawMusicCode(kPoints, 20, 30, 65);  // a head of a down-stem, from its left edge
  auto [top, bottom] = MusicInkRows(port);
  ASSERT_GE(top, 0) << "the head is drawn";
  // Centred on the baseline, one space high (half a line's overlap allowed).
  EXPECT_NEAR((top + bottom + 1) / 2.0, 30.0, 1.0);
  EXPECT_NEAR(bottom + 1 - top, space, 1.5);
  EXPECT_EQ(MusicInk(port, tb::MakeRect(0, 0, 19, 60)), 0) << "nothing left of the reference point";
  EXPECT_GT(MusicInk(port, tb::MakeRect(20, 28, 27, 33)), 15);
  EXPECT_EQ(MusicInk(port, tb::MakeRect(30, 0, 60, 60)), 0) << "about 1.2 spaces wide";
  int advance = tb::TextWidth(MusicCodeText(65));
  EXPECT_NEAR(advance, 1.2 * space, 1.0);
  EXPECT_EQ(port->pen.pnLoc.h, 20 + advance);

  // The head of an up-stem stands left of its reference point (the stem).
  tb::EraseRect(port->portRect);
  DrawMusicCode(kPoints, 30, 30, 66);
  EXPECT_EQ(MusicInk(port, tb::MakeRect(31, 0, 60, 60)), 0);
  EXPECT_GT(MusicInk(port, tb::MakeRect(22, 28, 30, 33)), 15);
  tb::DisposePort(port);
}

TEST(MusicFontDrawing, SizesFollowThePointSize) {
  // A treble clef is about seven spaces high at every size, and a flag of an
  // up-stem hangs from the stem's end, 19/6 spaces above its reference point,
  // down to about that point.
  for (int points : {48, 91, 121}) {
    SCOPED_TRACE(points);
    const double space = points * musicfont::kStaveSpacePerPoint;
    tb::GrafPtr port = tb::NewPort(120, 160);
    tb::PortSaver saver(port);
    DrawMusicCode(points, 10, 100, 93);
    auto [top, bottom] = MusicInkRows(port);
    EXPECT_NEAR((bottom + 1 - top) / space, 6.7, 0.4);
    EXPECT_NEAR((100 - top) / space, 4.4, 0.3) << "the clef's curl sits on its line";
    musicfont::Mask flag;
    ASSERT_TRUE(musicfont::RenderMask(MusicCodeText(98), points, &flag));
    EXPECT_NEAR(-flag.top, 19.0 / 6.0 * space, 0.2 * space + 2) << "the flag hangs from the stem's end";
    EXPECT_NEAR(flag.top + flag.height, 0, 0.2 * space + 2) << "down to about the reference point";
    tb::DisposePort(port);
  }
}

TEST(MusicFontDrawing, AMissingFontFileDrawsNothing) {
  MusicFontFileGuard guard;
  musicfont::SetFontFile("/nonexistent/emmentaler-20.otf");
  EXPECT_FALSE(musicfont::Load());
  EXPECT_NE(musicfont::LastError().find("/nonexistent/emmentaler-20.otf"), std::string::npos) << musicfont::LastError();
  EXPECT_FALSE(musicfont::HasGlyph("noteheads.s2"));
  EXPECT_EQ(musicfont::Advance(MusicCodeText(65), 90), 0);
  musicfont::Mask mask;
  EXPECT_FALSE(musicfont::RenderMask(MusicCodeText(65), 90, &mask));
  EXPECT_TRUE(mask.alpha.empty());

  tb::GrafPtr port = tb::NewPort(40, 40);
  tb::PortSaver saver(port);
  DrawMusicCode(90, 10, 20, 65);
  EXPECT_EQ(MusicInk(port, port->portRect), 0);
  EXPECT_EQ(tb::TextWidth(MusicCodeText(65)), 0);
  tb::DisposePort(port);

  // A file that is not a font fails the same way.
  std::string notAFont = (std::filesystem::temp_directory_path() / "music_font_test_not_a_font.otf").string();
  {
    FILE* f = std::fopen(notAFont.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a font", f);
    std::fclose(f);
  }
  musicfont::SetFontFile(notAFont);
  EXPECT_FALSE(musicfont::Load());
  EXPECT_FALSE(musicfont::LastError().empty());
  std::filesystem::remove(notAFont);

  musicfont::SetFontFile(musicfont::DefaultFontFile());
  EXPECT_TRUE(musicfont::Load()) << "the font opens again";
  EXPECT_TRUE(musicfont::LastError().empty());
}

TEST(MusicFontDrawing, SampleSheetForTheEye) {
  // A staff with clefs, heads, accidentals, rests, flags and signs, each at
  // its reference point as the score places it, written to the build tree
  // for a person to look at.
  constexpr int kSpace = 16;                  // pixels
  constexpr int kPoints = kSpace * 288 / 19;  // 242 points
  tb::GrafPtr port = tb::NewPort(1600, 200);
  tb::PortSaver saver(port);
  const int top = 60, middle = top + 2 * kSpace, bottomLine = top + 4 * kSpace;
  for (int line = 0; line < 5; ++line) {
    tb::MoveTo(5, top + line * kSpace);
    tb::LineTo(1595, top + line * kSpace);
  }
  struct SampleAt {
    char16_t code;
    int y;
  };
  const SampleAt row[] = {{93, top + 3 * kSpace},
                          {35, top + kSpace},
                          {36, middle},
                          {80, middle},
                          {65, bottomLine},
                          {67, middle},
                          {69, top + kSpace},
                          {70, middle},
                          {71, middle},
                          {44, middle},
                          {48, middle},
                          {49, middle},
                          {50, middle},
                          {51, middle},
                          {53, middle},
                          {47, middle},
                          {45, top + kSpace},
                          {39, middle},
                          {37, middle},
                          {38, middle},
                          {40, middle},
                          {41, middle},
                          {91, top + kSpace},
                          {92, middle},
                          {118, top - kSpace},
                          {116, top - kSpace},
                          {120, top - kSpace},
                          {113, top - kSpace},
                          {54, middle},
                          {55, middle},
                          {56, bottomLine},
                          {62, bottomLine},
                          {78, top - kSpace},
                          {79, top - kSpace},
                          {161, bottomLine + 2 * kSpace},
                          {162, bottomLine + 2 * kSpace},
                          {168, top - kSpace},
                          {169, top - kSpace},
                          {172, top - kSpace},
                          {176, top - kSpace},
                          {177, top - kSpace},
                          {90, bottomLine + 2 * kSpace},
                          {84, bottomLine + 2 * kSpace}};
  int x = 12;
  for (const SampleAt& a : row) {
    DrawMusicCode(kPoints, x, a.y, a.code);
    x += std::max(tb::TextWidth(MusicCodeText(a.code)), kSpace) + kSpace / 2;
  }
  // A sixteenth with its stem up: the head left of the stem, the flag 19/6
  // spaces below the stem's end; and one with its stem down.
  const int stemX = x + 20, stemTop = middle - 7 * kSpace / 2;
  DrawMusicCode(kPoints, stemX, middle, 66);
  tb::MoveTo(stemX - 1, middle);
  tb::LineTo(stemX - 1, stemTop);
  DrawMusicCode(kPoints, stemX, stemTop + 19 * kSpace / 6, 100);
  const int downX = stemX + 3 * kSpace, stemEnd = top + kSpace / 2 + 7 * kSpace / 2;
  DrawMusicCode(kPoints, downX, top + kSpace / 2, 65);
  tb::MoveTo(downX, top + kSpace / 2);
  tb::LineTo(downX, stemEnd);
  DrawMusicCode(kPoints, downX, stemEnd, 99);
  std::string error;
  EXPECT_TRUE(tb::WritePortPNG(port, PictureBesideTestProgram("music_font_sample.png"), nullptr, &error)) << error;
  EXPECT_GT(MusicInk(port, tb::MakeRect(12, 0, 1600, 200)), 8000);
  tb::DisposePort(port);
}

}  // namespace
