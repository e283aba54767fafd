// The music font's symbol table and its selection: names to characters,
// the table's life cycle, the point size of each size class at a zoom, and
// symbols drawn at a pixel position with the font's glyphs.
#include "score/render/music_font.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/music_font.h"
#include "platform/toolbox/qd_draw.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "score/render/renderer_state.h"

namespace {

class MusicSymbolTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CMusicFont::InitSymbols();
    savedZoom_ = CScoreRenderer::m_ZoomFactor;
  }
  void TearDown() override {
    CMusicFont::DeleteSymbols();
    CScoreRenderer::m_ZoomFactor = savedZoom_;
  }
  double savedZoom_ = 0;
};

int SymbolInk(tb::GrafPtr port, const tb::Rect& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (tb::Channel8(tb::PixelColor(port, tb::GetBufferPixel(port, x, y)).red) < 128) ++n;
  return n;
}

TEST_F(MusicSymbolTableTest, NamesFindTheirCharacters) {
  EXPECT_EQ(CMusicFont::m_nSymbolCount, 86);
  const struct {
    const char* name;
    char16_t code;
  } cases[] = {{"chead", 65},  {"tclef", 93},       {"flagd1", 97},     {"flagu1", 98},    {"flagu5", 106},
               {"44", 80},     {"timecount0", 90},  {"timecount8", 82}, {"ts9", 63},       {"pedalengage", 161},
               {"segno", 177}, {"repeatdots", 125}, {"xrest", 43},      {"shdsqrest", 53}, {"natflat", 41}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMusicSymbol* s = CMusicFont::FindSymbol(c.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetCode(), c.code);
    EXPECT_STREQ(s->GetName(), c.name);
  }
  // Three names share the dot, each its own entry.
  CMusicSymbol* dot = CMusicFont::FindSymbol("dot");
  CMusicSymbol* rdot = CMusicFont::FindSymbol("rdot");
  CMusicSymbol* staccato = CMusicFont::FindSymbol("staccato");
  ASSERT_TRUE(dot && rdot && staccato);
  EXPECT_TRUE(dot != rdot && rdot != staccato && dot != staccato);
  EXPECT_EQ(dot->GetCode(), 46);
  EXPECT_EQ(rdot->GetCode(), 46);
  EXPECT_EQ(staccato->GetCode(), 46);
  // Exact names only.
  EXPECT_EQ(CMusicFont::FindSymbol("Chead"), nullptr);
  EXPECT_EQ(CMusicFont::FindSymbol("chead "), nullptr);
  EXPECT_EQ(CMusicFont::FindSymbol("ts+"), nullptr);
  EXPECT_EQ(CMusicFont::FindSymbol(""), nullptr);
  EXPECT_EQ(CMusicFont::FindSymbol(nullptr), nullptr);
}

TEST_F(MusicSymbolTableTest, EverySymbolHasGlyphsInTheFont) {
  ASSERT_TRUE(musicfont::Load()) << musicfont::LastError();
  for (int i = 0; i < CMusicFont::m_nSymbolCount; ++i) {
    const CMusicSymbol& s = CMusicFont::m_arraySymbol[i];
    SCOPED_TRACE(s.GetName());
    EXPECT_EQ(CMusicFont::FindSymbol(s.GetName())->GetCode(), s.GetCode()) << "each name once, or first";
    const musicfont::CodeGlyph* glyph = musicfont::FindCode(s.GetCode());
    ASSERT_NE(glyph, nullptr);
    for (const musicfont::GlyphPart& p : glyph->parts) {
      if (p.glyph) {
        EXPECT_TRUE(musicfont::HasGlyph(p.glyph)) << p.glyph;
      }
    }
  }
  // The heads of up-stems, drawn as the character after the head's own.
  for (const char* head : {"chead", "mhead", "xhead"})
    EXPECT_NE(musicfont::FindCode(CMusicFont::FindSymbol(head)->GetCode() + 1), nullptr) << head;
}

TEST_F(MusicSymbolTableTest, TheTableIsBuiltOnceAndDeleted) {
  CMusicSymbol* first = CMusicFont::m_arraySymbol;
  CMusicFont::InitSymbols();
  EXPECT_EQ(CMusicFont::m_arraySymbol, first) << "a second build keeps the first table";
  EXPECT_EQ(CMusicFont::m_nSymbolCount, 86);
  CMusicFont::DeleteSymbols();
  EXPECT_EQ(CMusicFont::m_nSymbolCount, 0);
  EXPECT_EQ(CMusicFont::FindSymbol("chead"), nullptr);
  CMusicFont::DeleteSymbols();  // twice is harmless
  CMusicFont::InitSymbols();
  EXPECT_NE(CMusicFont::FindSymbol("chead"), nullptr);
}

TEST_F(MusicSymbolTableTest, SizeClassesSelectTheirPointSizes) {
  const struct {
    const char* what;
    int size;
    bool fixed;
    double zoom;
    int points;
  } cases[] = {
      {"small staff at zoom 2", 1, false, 2.0, 121},  // int(48 x 2 x 24 / 19)
      {"normal staff at the default zoom", 0, false, 1.33, 120},
      {"grace on a small staff at zoom 1", 2, false, 1.0, 40},
      {"fixed size at zoom 2", 20, true, 2.0, 25},  // int(20 x 24 / 19)
      {"fixed size at zoom 0.5", 20, true, 0.5, 25},
      {"a class out of range takes the normal size", 7, false, 1.0, 90},
  };
  tb::GrafPtr port = tb::NewPort(10, 10);
  tb::PortSaver saver(port);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CScoreRenderer::m_ZoomFactor = c.zoom;
    CMusicFont::SelectFont(c.size, c.fixed);
    EXPECT_EQ(port->text.size, c.points);
    EXPECT_EQ(port->text.font, musicfont::kFamilyNumber);
    EXPECT_EQ(port->text.face, 0);
    EXPECT_EQ(std::u16string(CMusicFont::strFontName), u"Quillora Extra");
  }
  tb::DisposePort(port);
}

TEST_F(MusicSymbolTableTest, UnscaledSymbolsDrawTheirGlyphsAtThePixel) {
  // 1.0 zoom, normal class: 90 points, a stave space of about 6 pixels.
  CScoreRenderer::m_ZoomFactor = 1.0;
  tb::GrafPtr port = tb::NewPort(80, 80);
  tb::PortSaver saver(port);
  CMusicFont::SelectFont(MUSICFONT_POINTSIZE_LARGE_STAFF, false);
  CMusicFont::FindSymbol("chead")->DrawUnscaled(port, 30, 40);
  // The head starts a pixel right of x (as every text does) and is centred
  // on y, one space high.
  EXPECT_EQ(SymbolInk(port, tb::MakeRect(0, 0, 30, 80)), 0);
  EXPECT_EQ(SymbolInk(port, tb::MakeRect(0, 0, 80, 36)), 0);
  EXPECT_EQ(SymbolInk(port, tb::MakeRect(0, 45, 80, 80)), 0);
  EXPECT_GT(SymbolInk(port, tb::MakeRect(31, 38, 38, 43)), 20);

  // A whole rest hangs below its line; a treble clef reaches well above.
  tb::EraseRect(port->portRect);
  CMusicFont::FindSymbol("sbrest")->DrawUnscaled(port, 10, 20);
  EXPECT_EQ(SymbolInk(port, tb::MakeRect(0, 0, 80, 19)), 0);
  EXPECT_GT(SymbolInk(port, tb::MakeRect(10, 20, 20, 24)), 10);
  tb::EraseRect(port->portRect);
  CMusicFont::FindSymbol("tclef")->DrawUnscaled(port, 10, 60);
  EXPECT_GT(SymbolInk(port, tb::MakeRect(10, 30, 30, 50)), 10);
  tb::DisposePort(port);
}

TEST_F(MusicSymbolTableTest, MappedDrawingKeepsTheForegroundColour) {
  // The symbol is drawn in the drawing layer's current colour; the port's
  // foreground colour is the caller's again afterwards.
  tb::GrafPtr port = tb::NewPort(40, 40);
  tb::PortSaver saver(port);
  const RGBColor red{0xFFFF, 0, 0};
  const RGBColor savedCurrent = CurrColour;
  CurrColour = RGBColor{0, 0, 0xFFFF};
  tb::RGBForeColor(red);
  CMusicFont::SelectFont(MUSICFONT_POINTSIZE_LARGE_STAFF, false);
  CMusicFont::FindSymbol("chead")->Draw(10, -20, 8, 1);
  RGBColor after;
  tb::GetForeColor(&after);
  EXPECT_EQ(after.red, red.red);
  EXPECT_EQ(after.blue, red.blue);
  CurrColour = savedCurrent;
  tb::DisposePort(port);
}

}  // namespace
