// The music font and its symbol table: every notehead, accidental, clef,
// rest, flag, time-signature digit and ornament of the score is one
// character of the music font "Quillora Extra" (drawn on this platform from
// Emmentaler's glyphs, platform/music_font.h). CMusicFont names 86 symbols
// ("chead", "tclef", "flagu1") by their characters and selects the font in
// one of three size classes; CMusicSymbol draws one symbol at a document
// position through the renderer's mapping (the score window and printing)
// or at a plain pixel position (the symbol dialog and the wave view's
// notation). The drawing primitives (SSpriteOp) and the page walk call it;
// the shell builds the table at start-up and deletes it at shut-down.
#pragma once

#include <cstdint>

#include "platform/toolbox/port.h"

// Size classes of the music font, and their point sizes.
inline constexpr int MUSICFONT_POINTSIZE_AUTO = -1;  // the renderer's class
inline constexpr int MUSICFONT_POINTSIZE_LARGE_STAFF = 0;
inline constexpr int MUSICFONT_POINTSIZE_SMALL_STAFF = 1;
inline constexpr int MUSICFONT_POINTSIZE_SMALL_APPOGG = 2;
inline constexpr int MUSICFONT_POINTSIZE[3] = {72, 48, 32};  // points, by class

// 1 while a symbol is drawn through SSpriteOp, 0 otherwise.
extern uint8_t g_MusicFont;

// One named symbol: its name (a constant string, not owned) and its
// character in the music font.
class CMusicSymbol {
 public:
  void Init(const char* name, char16_t code);
  bool IsCalled(const char* name) const;
  const char* GetName() const { return m_name; }
  char16_t GetCode() const { return m_code; }

  // Draws the character code + offset at document (x, y) through the
  // renderer's mapping in the drawing layer's current colour, in the font
  // that is selected; the third argument is not used.
  void Draw(double x, double y, int action, int offset) const;
  // Draws the character with its baseline start at pixel (x, y) of the
  // port in the selected font and colour, without zoom.
  void DrawUnscaled(tb::GrafPtr port, int x, int y) const;

 private:
  const char* m_name = nullptr;
  char16_t m_code = 0;
};

class CMusicFont {
 public:
  static constexpr int kSymbolCount = 86;

  static CMusicSymbol* m_arraySymbol;  // the table; null before start-up
  static int32_t m_nSymbolCount;       // 0 without a table, 86 with one
  static bool m_fIsFontSelected;       // never changed
  static const char16_t* LPCTSTR_QUILLORA_FONTNAME;
  static char16_t strFontName[64];  // the name, copied at each selection

  // Builds the table once (nothing when it exists); throws the export
  // layer's error when it does not hold 86 symbols.
  static void InitSymbols();
  // Frees the table and sets the count to 0.
  static void DeleteSymbols();
  // The first symbol of this name (exact comparison), null when none.
  static CMusicSymbol* FindSymbol(const char* name);

  // Selects the font in the current port: a size class (fixed false) or a
  // point size that does not follow the zoom (fixed true).
  static void SelectFont(int size, bool fixed);
  static void MacSelectFont(int size, bool fixed);

  // The font is an installed font selected by name on every use: these do
  // nothing.
  static void LoadMusicFont(tb::GrafPtr port, bool);
  static void UnloadMusicFont();
  static void LoadMusicFontInSize(tb::GrafPtr port, unsigned*, int, int);
  static void SelectFont(unsigned);
  static void DeselectFont();
};
