// The music font: the named music symbols of the score (noteheads, clefs,
// rests, flags, time-signature digits ...), each one character of the
// installed music font, selected in one of three size classes. Drawing code
// names symbols ("chead", "tclef", "flagu1"); the drawing primitives look
// them up here and draw them through the renderer's mapping.
#pragma once

#include <cstdint>

// Size classes of the music font.
inline constexpr int MUSICFONT_POINTSIZE_AUTO = -1;  // the renderer's current class
inline constexpr int MUSICFONT_POINTSIZE_LARGE_STAFF = 0;
inline constexpr int MUSICFONT_POINTSIZE_SMALL_STAFF = 1;
inline constexpr int MUSICFONT_POINTSIZE_SMALL_APPOGG = 2;

// One named symbol and the character that draws it.
class CMusicSymbol {
 public:
  // Draws the character (plus offset) at document position (x, y) in the
  // current colour, through the renderer's mapping.
  void Draw(double x, double y, int action, int offset) const;
};

class CMusicFont {
 public:
  // The first symbol of this name (exact comparison), or null.
  static const CMusicSymbol* FindSymbol(const char* name);
  // Selects the music font: a size class, or with fixed a point size.
  static void SelectFont(int size, bool fixed);
};

// Set while a symbol is drawn through the drawing primitives.
extern uint8_t g_MusicFont;
