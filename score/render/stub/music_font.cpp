// Stub of the music font (see score/render/music_font.h). The font's symbol
// table is not built yet: no name is found, so no symbol is drawn. The
// issue that builds the music font and its symbol table deletes this file.
#include "score/render/music_font.h"

uint8_t g_MusicFont = 0;

void CMusicSymbol::Draw(double, double, int, int) const {}
const CMusicSymbol* CMusicFont::FindSymbol(const char*) { return nullptr; }
void CMusicFont::SelectFont(int, bool) {}
