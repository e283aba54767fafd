// The music font "Quillora Extra" drawn from Emmentaler's glyphs: the code
// table, the font file opened with FreeType, and the layout and Cairo
// drawing of a string of codes into a coverage mask that the text layer
// applies to a port (platform/toolbox/text.cpp).
//
// Reference points follow what the score's drawing code expects of each
// symbol: heads, accidentals, dots and articulations from their left edge
// (a head of an up-stem from its right edge, where the stem stands), heads,
// accidentals and dots centred on their line or space, clefs on their line,
// rests on the stave's middle line (the half rest sitting on it, the whole
// rest hanging from its line), time-signature digits and octave marks from
// their foot, down-stem flags from the stem's end and up-stem flags 19
// document units (19/6 of a stave space) below it. Emmentaler places most of
// them so already.
#include "platform/music_font.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/utf8.h"

namespace musicfont {
namespace {

constexpr HAlign kOrigin = HAlign::kOrigin;
constexpr HAlign kLeft = HAlign::kInkLeft;
constexpr HAlign kRight = HAlign::kInkRight;

constexpr int16_t kUpFlagRise = 861;  // 19/6 stave spaces of 272 font units
constexpr int16_t kStemTop = 952;     // 3.5 stave spaces: the report's notes
constexpr int16_t kStemFoot = 40;     // font units above the head's middle
constexpr int16_t kStemWidth = 32;    // font units
constexpr float kMarkScale = 0.6f;    // octave marks of clefs
constexpr float kCountScale = 0.7f;   // the timing report's small notes

// A small black note of the timing report with its stem and flags.
constexpr CodeGlyph CountNoteWithFlag(char16_t code, const char* symbol, const char* flag) {
  return CodeGlyph{code,  symbol, {{"noteheads.s2", 0, 0}, {nullptr, 294, kStemTop}, {flag, 310, kStemTop}},
                   kLeft, 0,      kCountScale};
}

// Ordered by code. The heads of up-stems (66, 68, 72) are the characters
// after their heads, drawn when the renderer asks for the alternate.
const CodeGlyph kTable[] = {
    {35, "sharp", {{"accidentals.sharp", 0, 0}}, kLeft, 0, 1.0f},
    {36, "flat", {{"accidentals.flat", 0, 0}}, kLeft, 0, 1.0f},
    {37, "dsharp", {{"accidentals.doublesharp", 0, 0}}, kLeft, 0, 1.0f},
    {38, "dflat", {{"accidentals.flatflat", 0, 0}}, kLeft, 0, 1.0f},
    {39, "natural", {{"accidentals.natural", 0, 0}}, kLeft, 0, 1.0f},
    {40, "natsharp", {{"accidentals.natural", 0, 0}, {"accidentals.sharp", 220, 0}}, kLeft, 0, 1.0f},
    {41, "natflat", {{"accidentals.natural", 0, 0}, {"accidentals.flat", 220, 0}}, kLeft, 0, 1.0f},
    {43, "xrest", {{"rests.M2", 0, 0}}, kLeft, 0, 1.0f},
    {44, "brest", {{"rests.M1", 0, 0}}, kLeft, 0, 1.0f},
    {45, "sbrest", {{"rests.0", 0, 0}}, kLeft, 0, 1.0f},
    {46, "dot", {{"dots.dot", 0, 0}}, kLeft, 0, 1.0f},
    {47, "mrest", {{"rests.1", 0, 0}}, kLeft, 0, 1.0f},
    {48, "crest", {{"rests.2", 0, 0}}, kLeft, 0, 1.0f},
    {49, "qrest", {{"rests.3", 0, 0}}, kLeft, 0, 1.0f},
    {50, "sqrest", {{"rests.4", 0, 0}}, kLeft, 0, 1.0f},
    {51, "dsqrest", {{"rests.5", 0, 0}}, kLeft, 0, 1.0f},
    {52, "hdsqrest", {{"rests.6", 0, 0}}, kLeft, 0, 1.0f},
    {53, "shdsqrest", {{"rests.7", 0, 0}}, kLeft, 0, 1.0f},
    {54, "ts0", {{"zero", 0, 0}}, kOrigin, 0, 1.0f},
    {55, "ts1", {{"one", 0, 0}}, kOrigin, 0, 1.0f},
    {56, "ts2", {{"two", 0, 0}}, kOrigin, 0, 1.0f},
    {57, "ts3", {{"three", 0, 0}}, kOrigin, 0, 1.0f},
    {58, "ts4", {{"four", 0, 0}}, kOrigin, 0, 1.0f},
    {59, "ts5", {{"five", 0, 0}}, kOrigin, 0, 1.0f},
    {60, "ts6", {{"six", 0, 0}}, kOrigin, 0, 1.0f},
    {61, "ts7", {{"seven", 0, 0}}, kOrigin, 0, 1.0f},
    {62, "ts8", {{"eight", 0, 0}}, kOrigin, 0, 1.0f},
    {63, "ts9", {{"nine", 0, 0}}, kOrigin, 0, 1.0f},
    {65, "chead", {{"noteheads.s2", 0, 0}}, kLeft, 0, 1.0f},
    {66, "chead, stem up", {{"noteheads.s2", 0, 0}}, kRight, 0, 1.0f},
    {67, "mhead", {{"noteheads.s1", 0, 0}}, kLeft, 0, 1.0f},
    {68, "mhead, stem up", {{"noteheads.s1", 0, 0}}, kRight, 0, 1.0f},
    {69, "sbhead", {{"noteheads.s0", 0, 0}}, kLeft, 0, 1.0f},
    {70, "bhead", {{"noteheads.sM1", 0, 0}}, kLeft, 0, 1.0f},
    {71, "xhead", {{"noteheads.s2cross", 0, 0}}, kLeft, 0, 1.0f},
    {72, "xhead, stem up", {{"noteheads.s2cross", 0, 0}}, kRight, 0, 1.0f},
    {78, "clefs8", {{"eight", 0, 0}}, kLeft, 0, kMarkScale},
    {79, "clefs15", {{"one", 0, 0}, {"five", 317, 0}}, kLeft, 0, kMarkScale},
    {80, "44", {{"timesig.C44", 0, 0}}, kLeft, 0, 1.0f},
    {81, "24", {{"timesig.C22", 0, 0}}, kLeft, 0, 1.0f},
    // The timing report's notes, a breve (82) down to a 128th (90).
    {82, "timecount8", {{"noteheads.sM1", 0, 0}}, kLeft, 0, kCountScale},
    {83, "timecount7", {{"noteheads.s0", 0, 0}}, kLeft, 0, kCountScale},
    {84, "timecount6", {{"noteheads.s1", 0, 0}, {nullptr, 312, kStemTop}}, kLeft, 0, kCountScale},
    {85, "timecount5", {{"noteheads.s2", 0, 0}, {nullptr, 294, kStemTop}}, kLeft, 0, kCountScale},
    CountNoteWithFlag(86, "timecount4", "flags.u3"),
    CountNoteWithFlag(87, "timecount3", "flags.u4"),
    CountNoteWithFlag(88, "timecount2", "flags.u5"),
    CountNoteWithFlag(89, "timecount1", "flags.u6"),
    CountNoteWithFlag(90, "timecount0", "flags.u7"),
    {91, "bclef", {{"clefs.F", 0, 0}}, kLeft, 0, 1.0f},
    {92, "aclef", {{"clefs.C", 0, 0}}, kLeft, 0, 1.0f},
    {93, "tclef", {{"clefs.G", 0, 0}}, kLeft, 0, 1.0f},
    {97, "flagd1", {{"flags.d3", 0, 0}}, kOrigin, 0, 1.0f},
    {98, "flagu1", {{"flags.u3", 0, 0}}, kOrigin, kUpFlagRise, 1.0f},
    {99, "flagd2", {{"flags.d4", 0, 0}}, kOrigin, 0, 1.0f},
    {100, "flagu2", {{"flags.u4", 0, 0}}, kOrigin, kUpFlagRise, 1.0f},
    {101, "flagd3", {{"flags.d5", 0, 0}}, kOrigin, 0, 1.0f},
    {102, "flagu3", {{"flags.u5", 0, 0}}, kOrigin, kUpFlagRise, 1.0f},
    {103, "flagd4", {{"flags.d6", 0, 0}}, kOrigin, 0, 1.0f},
    {104, "flagu4", {{"flags.u6", 0, 0}}, kOrigin, kUpFlagRise, 1.0f},
    {105, "flagd5", {{"flags.d7", 0, 0}}, kOrigin, 0, 1.0f},
    {106, "flagu5", {{"flags.u7", 0, 0}}, kOrigin, kUpFlagRise, 1.0f},
    // The tablature clef stands on the stave's bottom line.
    {107, "tab", {{"clefs.tab", 0, 0}}, kLeft, 1000, 1.0f},
    {108, "tabs", {{"clefs.tab", 0, 0}}, kLeft, 1000, 0.67f},
    {111, "harmonic", {{"scripts.flageolet", 0, 0}}, kLeft, 0, 1.0f},
    {112, "marcatod", {{"scripts.dmarcato", 0, 0}}, kLeft, 0, 1.0f},
    {113, "marcatou", {{"scripts.umarcato", 0, 0}}, kLeft, 0, 1.0f},
    {114, "staccatissd", {{"scripts.dstaccatissimo", 0, 0}}, kLeft, 0, 1.0f},
    {115, "staccatissu", {{"scripts.ustaccatissimo", 0, 0}}, kLeft, 0, 1.0f},
    {116, "accent", {{"scripts.sforzato", 0, 0}}, kLeft, 0, 1.0f},
    {117, "fermatad", {{"scripts.dfermata", 0, 0}}, kLeft, 0, 1.0f},
    {118, "fermatau", {{"scripts.ufermata", 0, 0}}, kLeft, 0, 1.0f},
    {119, "plus", {{"scripts.stopped", 0, 0}}, kLeft, 0, 1.0f},
    {120, "tenuto", {{"scripts.tenuto", 0, 0}}, kLeft, 0, 1.0f},
    {121, "downbow", {{"scripts.downbow", 0, 0}}, kLeft, 0, 1.0f},
    {122, "upbow", {{"scripts.upbow", 0, 0}}, kLeft, 0, 1.0f},
    {123, "bracket1", {{"brackettips.up", 0, 0}}, kLeft, 0, 1.0f},
    {125, "repeatdots", {{"dots.dot", 0, -136}, {"dots.dot", 0, 136}}, kLeft, 0, 1.0f},
    {161, "pedalengage", {{"pedal.Ped", 0, 0}}, kLeft, 0, 1.0f},
    {162, "pedalrelease", {{"pedal.*", 0, 0}}, kLeft, 0, 1.0f},
    {168, "trill", {{"scripts.trill", 0, 0}}, kLeft, 0, 1.0f},
    {169, "mordentu", {{"scripts.prall", 0, 0}}, kLeft, 0, 1.0f},
    {170, "mordentl", {{"scripts.mordent", 0, 0}}, kLeft, 0, 1.0f},
    {172, "turn", {{"scripts.turn", 0, 0}}, kLeft, 0, 1.0f},
    {174, "turni", {{"scripts.reverseturn", 0, 0}}, kLeft, 0, 1.0f},
    {176, "coda", {{"scripts.coda", 0, 0}}, kLeft, 0, 1.0f},
    {177, "segno", {{"scripts.segno", 0, 0}}, kLeft, 0, 1.0f},
};

// The glyph whose height is one stave space.
constexpr char kScaleGlyph[] = "noteheads.s2";

// Ink box of a glyph in font units, y upward.
struct Box {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool empty = true;
  void Add(double ax0, double ay0, double ax1, double ay1) {
    if (empty) {
      x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1;
      empty = false;
      return;
    }
    x0 = std::min(x0, ax0), y0 = std::min(y0, ay0), x1 = std::max(x1, ax1), y1 = std::max(y1, ay1);
  }
};

struct Glyph {
  FT_UInt index = 0;
  Box box;
};

// The open font. Guarded by g_fontMutex; the glyph boxes are read once when
// the file opens, so that no FreeType call runs while Cairo draws.
struct FontState {
  std::string path;
  bool tried = false;
  std::string error;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  cairo_font_face_t* cairoFace = nullptr;
  double unitsPerEm = 1000;
  double staveSpaceUnits = 0;  // the scale glyph's height
  std::map<std::string, Glyph, std::less<>> glyphs;
};

std::mutex g_fontMutex;

FontState& State() {
  static FontState state;
  return state;
}

const cairo_user_data_key_t kFaceKey{};

void DoneFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

void CloseLocked(FontState& s) {
  // Cairo may keep the face in its caches; the face is freed with it.
  if (s.cairoFace)
    cairo_font_face_destroy(s.cairoFace);
  else if (s.face)
    FT_Done_Face(s.face);
  s.cairoFace = nullptr;
  s.face = nullptr;
  s.glyphs.clear();
  s.staveSpaceUnits = 0;
  s.tried = false;
  s.error.clear();
}

bool LoadLocked(FontState& s) {
  if (s.cairoFace) return true;
  if (s.tried) return false;
  s.tried = true;
  if (s.path.empty()) s.path = DefaultFontFile();
  auto fail = [&](const std::string& why) {
    s.error = "The music font \"" + std::string(kFamilyName) + "\" cannot be drawn: " + why;
    std::fprintf(stderr, "%s\n", s.error.c_str());
    if (s.face) FT_Done_Face(s.face);
    s.face = nullptr;
    return false;
  };
  if (s.path.empty()) return fail("no Emmentaler font file is installed (package lilypond-fonts)");
  if (!s.library && FT_Init_FreeType(&s.library) != 0) return fail("FreeType could not start");
  if (FT_Error e = FT_New_Face(s.library, s.path.c_str(), 0, &s.face); e != 0) {
    s.face = nullptr;
    return fail("the file " + s.path + " could not be opened (FreeType error " + std::to_string(e) + ")");
  }
  if (!FT_HAS_GLYPH_NAMES(s.face)) return fail("the file " + s.path + " has no glyph names");
  s.unitsPerEm = s.face->units_per_EM > 0 ? s.face->units_per_EM : 1000;
  auto read = [&](const char* name) {
    FT_UInt index = FT_Get_Name_Index(s.face, name);
    if (index == 0 || FT_Load_Glyph(s.face, index, FT_LOAD_NO_SCALE) != 0) return;
    const FT_Glyph_Metrics& m = s.face->glyph->metrics;
    Glyph g;
    g.index = index;
    g.box.Add(m.horiBearingX, m.horiBearingY - m.height, m.horiBearingX + m.width, m.horiBearingY);
    s.glyphs.emplace(name, g);
  };
  read(kScaleGlyph);
  for (const CodeGlyph& c : kTable)
    for (const GlyphPart& p : c.parts)
      if (p.glyph && !s.glyphs.count(p.glyph)) read(p.glyph);
  auto head = s.glyphs.find(kScaleGlyph);
  if (head == s.glyphs.end() || head->second.box.y1 - head->second.box.y0 <= 0)
    return fail("the file " + s.path + " has no glyph \"" + kScaleGlyph + "\"");
  s.staveSpaceUnits = head->second.box.y1 - head->second.box.y0;
  s.cairoFace = cairo_ft_font_face_create_for_ft_face(s.face, FT_LOAD_NO_HINTING);
  if (cairo_font_face_set_user_data(s.cairoFace, &kFaceKey, s.face, DoneFace) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(s.cairoFace);
    s.cairoFace = nullptr;
    return fail("Cairo could not take the font");
  }
  return true;
}

// One glyph or stem placed in pixels, y downward from the baseline.
struct Placed {
  FT_UInt index = 0;  // 0 for a stem
  double x = 0, y = 0;
  double stemWidth = 0, stemHeight = 0;
  double emPixels = 0;
};

// Lays out a string: pen advances in pixels, the placed pieces and their
// ink box (pixels, y downward). Needs the font open.
struct Layout {
  std::vector<Placed> pieces;
  Box ink;
  double advance = 0;
};

Layout LayOut(const FontState& s, std::string_view utf8, int pointSize) {
  Layout out;
  double spacePixels = std::max(pointSize, 0) * kStaveSpacePerPoint;
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t cp = 0;
    std::size_t n = Utf8_Decode(utf8, at, cp);
    at += n ? n : 1;
    const CodeGlyph* c = cp <= 0xFFFF ? FindCode(static_cast<char16_t>(cp)) : nullptr;
    if (!c) continue;
    double unit = spacePixels / s.staveSpaceUnits * c->scale;  // pixels per font unit
    Box box;
    for (const GlyphPart& p : c->parts) {
      if (!p.glyph) {
        if (p.dy != 0) box.Add(p.dx, kStemFoot, p.dx + kStemWidth, p.dy);
        continue;
      }
      auto g = s.glyphs.find(p.glyph);
      if (g == s.glyphs.end()) continue;
      const Box& b = g->second.box;
      box.Add(b.x0 + p.dx, b.y0 + p.dy, b.x1 + p.dx, b.y1 + p.dy);
    }
    if (box.empty) continue;
    double shift = c->align == HAlign::kInkLeft ? -box.x0 : c->align == HAlign::kInkRight ? -box.x1 : 0;
    for (const GlyphPart& p : c->parts) {
      Placed piece;
      piece.x = out.advance + (p.dx + shift) * unit;
      piece.emPixels = s.unitsPerEm * unit;
      if (!p.glyph) {
        if (p.dy == 0) continue;
        piece.y = -(p.dy + c->rise) * unit;
        piece.stemWidth = kStemWidth * unit;
        piece.stemHeight = (p.dy - kStemFoot) * unit;
      } else {
        auto g = s.glyphs.find(p.glyph);
        if (g == s.glyphs.end()) continue;
        piece.index = g->second.index;
        piece.y = -(p.dy + c->rise) * unit;
      }
      out.pieces.push_back(piece);
    }
    out.ink.Add(out.advance + (box.x0 + shift) * unit, -(box.y1 + c->rise) * unit,
                out.advance + (box.x1 + shift) * unit, -(box.y0 + c->rise) * unit);
    out.advance += std::max(0.0, (box.x1 + shift) * unit);
  }
  return out;
}

}  // namespace

std::span<const CodeGlyph> Table() { return kTable; }

const CodeGlyph* FindCode(char16_t code) {
  auto it = std::lower_bound(std::begin(kTable), std::end(kTable), code,
                             [](const CodeGlyph& c, char16_t v) { return c.code < v; });
  return it != std::end(kTable) && it->code == code ? &*it : nullptr;
}

std::string DefaultFontFile() {
  // /usr/share/lilypond/<version>/fonts/otf/emmentaler-20.otf, the newest
  // version when several are installed.
  std::error_code ec;
  std::filesystem::path root("/usr/share/lilypond");
  std::string best;
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    std::filesystem::path file = entry.path() / "fonts" / "otf" / "emmentaler-20.otf";
    if (std::filesystem::is_regular_file(file, ec) && file.string() > best) best = file.string();
  }
  return best;
}

void SetFontFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_fontMutex);
  FontState& s = State();
  CloseLocked(s);
  s.path = path;
}

std::string FontFile() {
  std::lock_guard<std::mutex> lock(g_fontMutex);
  FontState& s = State();
  return s.path.empty() ? DefaultFontFile() : s.path;
}

bool Load() {
  std::lock_guard<std::mutex> lock(g_fontMutex);
  return LoadLocked(State());
}

std::string LastError() {
  std::lock_guard<std::mutex> lock(g_fontMutex);
  return State().error;
}

bool HasGlyph(const char* glyphName) {
  std::lock_guard<std::mutex> lock(g_fontMutex);
  FontState& s = State();
  if (!glyphName || !LoadLocked(s)) return false;
  if (s.glyphs.count(glyphName)) return true;
  return FT_Get_Name_Index(s.face, glyphName) != 0;
}

LineMetrics Metrics(int pointSize) {
  LineMetrics m;
  m.height = 2 * std::max(pointSize, 1);
  m.ascent = m.height * 13 / 16;
  return m;
}

int Advance(std::string_view utf8, int pointSize) {
  std::lock_guard<std::mutex> lock(g_fontMutex);
  FontState& s = State();
  if (!LoadLocked(s)) return 0;
  return static_cast<int>(std::lround(LayOut(s, utf8, pointSize).advance));
}

namespace {

// Draws the laid-out pieces with the baseline start at (x, y): each glyph
// at its size, each stem as a rectangle. The caller holds g_fontMutex.
void DrawPieces(cairo_t* cr, const FontState& s, const Layout& layout, double x, double y) {
  cairo_set_font_face(cr, s.cairoFace);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  for (const Placed& p : layout.pieces) {
    if (p.index == 0) {
      cairo_rectangle(cr, x + p.x, y + p.y, p.stemWidth, p.stemHeight);
      cairo_fill(cr);
      continue;
    }
    cairo_set_font_size(cr, p.emPixels);
    cairo_glyph_t glyph{p.index, x + p.x, y + p.y};
    cairo_show_glyphs(cr, &glyph, 1);
  }
}

}  // namespace

bool RenderMask(std::string_view utf8, int pointSize, Mask* mask) {
  if (!mask) return false;
  *mask = Mask{};
  std::lock_guard<std::mutex> lock(g_fontMutex);
  FontState& s = State();
  if (!LoadLocked(s)) return false;
  Layout layout = LayOut(s, utf8, pointSize);
  if (layout.pieces.empty() || layout.ink.empty) return false;
  int left = static_cast<int>(std::floor(layout.ink.x0)) - 1;
  int top = static_cast<int>(std::floor(layout.ink.y0)) - 1;
  int right = static_cast<int>(std::ceil(layout.ink.x1)) + 1;
  int bottom = static_cast<int>(std::ceil(layout.ink.y1)) + 1;
  int width = right - left, height = bottom - top;
  constexpr int kMaxSide = 8192;  // pixels; larger symbols are not drawn
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_t* cr = cairo_create(surface);
  DrawPieces(cr, s, layout, -left, -top);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  mask->width = width;
  mask->height = height;
  mask->left = left;
  mask->top = top;
  mask->alpha.resize(static_cast<std::size_t>(width) * height);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y)
    std::copy_n(data + static_cast<std::size_t>(y) * stride, width,
                mask->alpha.data() + static_cast<std::size_t>(y) * width);
  cairo_surface_destroy(surface);
  return true;
}

bool DrawString(cairo_t* cr, std::string_view utf8, int pointSize, double x, double y) {
  if (!cr) return false;
  std::lock_guard<std::mutex> lock(g_fontMutex);
  FontState& s = State();
  if (!LoadLocked(s)) return false;
  const Layout layout = LayOut(s, utf8, pointSize);
  if (layout.pieces.empty()) return false;
  cairo_save(cr);
  DrawPieces(cr, s, layout, x, y);
  cairo_restore(cr);
  return true;
}

}  // namespace musicfont
