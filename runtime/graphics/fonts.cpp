// Fonts and text on the toolbox text layer. The system reports a version
// above 10.4, so every string goes through the text-box path.
#include "runtime/graphics/fonts.h"

#include <string>

#include "platform/toolbox/text.h"
#include "runtime/graphics/draw_lock.h"
#include "runtime/text.h"

int currfonth = 0;

namespace {
constexpr int kFormatBuffer = 2048;  // 16-bit units of the spaced string

}  // namespace

int Font_SetFont(int font, uint8_t style, int size) {
  tb::TextFont(font);
  tb::TextFace(style);
  tb::TextSize(size);
  return 0;
}

int GetFontFromPString(const unsigned char* name) {
  if (!name || name[0] == 0) return 0;
  std::u16string wide;
  Text_Decode(kTextEncodingMacRoman, reinterpret_cast<const char*>(name + 1), name[0], wide);
  return tb::FMGetFontFamilyFromName(Uni_ToUTF8(wide));
}

int Font_TextOut(int x, int y, const char16_t* text) {
  GFX_DrawLock lock;
  static const uint32_t version = kSystemVersion;  // read once, on the first call
  std::u16string body = text ? std::u16string(text) : std::u16string();
  bool ascii = true;
  for (char16_t c : body) ascii = ascii && c <= 0x7F;
  if (version <= 0x103F && ascii) {
    tb::MoveTo(x, y);
    tb::DrawString(Uni_ToUTF8(body));
    return 0;
  }
  // The text box: measure the text alone and with a leading space, then
  // draw the spaced string shifted so the text itself starts at x + 1 and
  // its line sits 13/16 of the box height above y.
  std::string plain = Uni_ToUTF8(body);
  std::u16string spacedWide = u" " + body;
  if (spacedWide.size() > kFormatBuffer - 1) spacedWide.resize(kFormatBuffer - 1);
  std::string spaced = Uni_ToUTF8(spacedWide);
  tb::TextExtent w1 = tb::MeasureTextBox(plain);
  tb::TextExtent w2 = tb::MeasureTextBox(spaced);
  int left = x + 1 + w1.width - w2.width;
  int top = y - w2.height * 13 / 16;
  tb::Rect box = tb::MakeRect(left, top, std::min(left + w2.width + 2, 32767), std::min(top + w2.height + 2, 32767));
  tb::DrawTextBox(spaced, box);
  return 0;
}

int UniTextOut(tb::GrafPtr, int x, int y, const char16_t* text, int) { return Font_TextOut(x, y, text); }

void SetTextColor(tb::GrafPtr, const RGBColor& colour) { tb::RGBForeColor(colour); }

void UniGetTextExtentPoint32(tb::GrafPtr, const char16_t* text, int, TextSize16* size) {
  if (!size) return;
  // The width of the text's 8-bit (length-prefixed) form.
  const unsigned char* p = c2pstrnew(text ? text : u"");
  std::u16string wide;
  if (p) Text_Decode(kTextEncodingMacRoman, reinterpret_cast<const char*>(p + 1), p[0], wide);
  size->cx = tb::TextWidth(Uni_ToUTF8(wide));
  size->cy = 0;
}

int Font2_ClaimFont(int* handle) {
  if (handle) *handle = currfonth++;
  return 0;
}

void GFX_DrawHighlightedText(int x, int y, const char16_t* text, const RGBColor& textColour,
                             const RGBColor& haloColour) {
  GFX_DrawLock lock;
  tb::GrafPtr port = tb::GetPort();
  tb::RGBForeColor(haloColour);
  static const int kHalo[8][2] = {{1, 1}, {-1, -1}, {-1, 1}, {1, -1}, {0, 1}, {0, -1}, {-1, 0}, {1, 0}};
  for (auto& d : kHalo) UniTextOut(port, x + d[0], y + d[1], text, -1);
  SetTextColor(port, textColour);
  UniTextOut(port, x, y, text, -1);
}
