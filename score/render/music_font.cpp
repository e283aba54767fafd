// The music font's symbol table, its selection in the current port and the
// drawing of one symbol (see music_font.h). The characters are those of the
// font "Quillora Extra"; the text layer draws them (platform/music_font.h
// holds their glyphs).
#include "score/render/music_font.h"

#include <cstring>
#include <string>

#include "FileExporting/beat_counter.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "runtime/text.h"
#include "score/render/drawing_primitives.h"
#include "score/render/renderer_state.h"

uint8_t g_MusicFont = 0;

CMusicSymbol* CMusicFont::m_arraySymbol = nullptr;
int32_t CMusicFont::m_nSymbolCount = 0;
bool CMusicFont::m_fIsFontSelected = false;
const char16_t* CMusicFont::LPCTSTR_QUILLORA_FONTNAME = u"Quillora Extra";
char16_t CMusicFont::strFontName[64] = {};

namespace {

struct SymbolDef {
  const char* name;
  char16_t code;
};

// The table, in its order: heads, accidentals, clefs, dots and
// articulations, rests, flags (down- and up-stem characters alternate),
// repeat dots, octave marks, time symbols and digits (the timing report's
// notes run downward from 90), pedal marks and ornaments.
constexpr SymbolDef kSymbols[] = {
    {"chead", 65},        {"mhead", 67},      {"sbhead", 69},       {"bhead", 70},         {"xhead", 71},
    {"sharp", 35},        {"flat", 36},       {"dsharp", 37},       {"dflat", 38},         {"natural", 39},
    {"natsharp", 40},     {"natflat", 41},    {"tclef", 93},        {"aclef", 92},         {"bclef", 91},
    {"tab", 107},         {"tabs", 108},      {"dot", 46},          {"rdot", 46},          {"staccato", 46},
    {"accent", 116},      {"tenuto", 120},    {"plus", 119},        {"upbow", 122},        {"downbow", 121},
    {"fermatau", 118},    {"fermatad", 117},  {"marcatou", 113},    {"marcatod", 112},     {"staccatissu", 115},
    {"staccatissd", 114}, {"harmonic", 111},  {"xrest", 43},        {"brest", 44},         {"sbrest", 45},
    {"mrest", 47},        {"crest", 48},      {"qrest", 49},        {"sqrest", 50},        {"dsqrest", 51},
    {"hdsqrest", 52},     {"shdsqrest", 53},  {"flagd1", 97},       {"flagd2", 99},        {"flagd3", 101},
    {"flagd4", 103},      {"flagd5", 105},    {"flagu1", 98},       {"flagu2", 100},       {"flagu3", 102},
    {"flagu4", 104},      {"flagu5", 106},    {"repeatdots", 125},  {"bracket1", 123},     {"clefs8", 78},
    {"clefs15", 79},      {"44", 80},         {"24", 81},           {"timecount0", 90},    {"timecount1", 89},
    {"timecount2", 88},   {"timecount3", 87}, {"timecount4", 86},   {"timecount5", 85},    {"timecount6", 84},
    {"timecount7", 83},   {"timecount8", 82}, {"ts0", 54},          {"ts1", 55},           {"ts2", 56},
    {"ts3", 57},          {"ts4", 58},        {"ts5", 59},          {"ts6", 60},           {"ts7", 61},
    {"ts8", 62},          {"ts9", 63},        {"pedalengage", 161}, {"pedalrelease", 162}, {"trill", 168},
    {"mordentu", 169},    {"mordentl", 170},  {"turn", 172},        {"turni", 174},        {"coda", 176},
    {"segno", 177},
};

// Export error of a table that does not hold its 86 symbols.
constexpr uint8_t kTableErrorClass = 1;
constexpr uint8_t kTableErrorReason = 0;

// The one character code followed by its terminating zero.
struct OneChar {
  char16_t text[8] = {};
  explicit OneChar(int code) { text[0] = static_cast<char16_t>(code); }
};

}  // namespace

void CMusicSymbol::Init(const char* name, char16_t code) {
  m_name = name;
  m_code = code;
}

bool CMusicSymbol::IsCalled(const char* name) const { return m_name && name && std::strcmp(m_name, name) == 0; }

void CMusicSymbol::Draw(double x, double y, int, int offset) const {
  OneChar one(m_code + offset);
  RGBColor previous;
  tb::GetForeColor(&previous);
  tb::RGBForeColor(CurrColour);
  TextSize16 size;
  UniGetTextExtentPoint32(tb::GetPort(), one.text, 1, &size);
  if (Rredraw(static_cast<int>(x - 16), static_cast<int>(y - 32), size.cx + 20, 64))
    CScoreRenderer::UniTextOut(tb::GetPort(), x, -y, one.text, 1);
  tb::RGBForeColor(previous);
}

void CMusicSymbol::DrawUnscaled(tb::GrafPtr port, int x, int y) const {
  OneChar one(m_code);
  UniTextOut(port, x, y, one.text, 1);
}

void CMusicFont::InitSymbols() {
  if (m_nSymbolCount != 0) return;
  m_arraySymbol = new CMusicSymbol[std::size(kSymbols)];
  for (const SymbolDef& s : kSymbols) m_arraySymbol[m_nSymbolCount++].Init(s.name, s.code);
  NIFF_ASSERT(m_nSymbolCount == kSymbolCount, CNiffWriterError(kTableErrorClass, kTableErrorReason),
              "music symbol table");
}

void CMusicFont::DeleteSymbols() {
  if (!m_arraySymbol) return;
  m_nSymbolCount = 0;
  delete[] m_arraySymbol;
  // Cleared, so that a second call does not free the table again.
  m_arraySymbol = nullptr;
}

CMusicSymbol* CMusicFont::FindSymbol(const char* name) {
  for (int32_t i = 0; i < m_nSymbolCount; ++i)
    if (m_arraySymbol[i].IsCalled(name)) return &m_arraySymbol[i];
  return nullptr;
}

void CMusicFont::SelectFont(int size, bool fixed) {
  if (!fixed) {
    // A class out of range takes the normal size rather than reading past
    // the table.
    if (size < 0 || size > MUSICFONT_POINTSIZE_SMALL_APPOGG) size = MUSICFONT_POINTSIZE_LARGE_STAFF;
    size = MUSICFONT_POINTSIZE[size];
  }
  MacSelectFont(size, fixed);
}

void CMusicFont::MacSelectFont(int size, bool fixed) {
  std::u16string name(LPCTSTR_QUILLORA_FONTNAME);
  name.resize(std::min(name.size(), std::size(strFontName) - 1));
  std::copy(name.begin(), name.end(), strFontName);
  strFontName[name.size()] = 0;
  // The family is found by its length-prefixed 8-bit name.
  unsigned char pascal[64] = {};
  for (std::size_t i = 0; i < name.size(); ++i) pascal[i + 1] = static_cast<unsigned char>(name[i]);
  pascal[0] = static_cast<unsigned char>(name.size());
  int family = GetFontFromPString(pascal);
  Font_SetFont(family, 0, static_cast<int>(CScoreRenderer::GetMacFontSize(size, fixed)));
}

void CMusicFont::LoadMusicFont(tb::GrafPtr, bool) {}
void CMusicFont::UnloadMusicFont() {}
void CMusicFont::LoadMusicFontInSize(tb::GrafPtr, unsigned*, int, int) {}
void CMusicFont::SelectFont(unsigned) {}
void CMusicFont::DeselectFont() {}
