// The page-image window (see page_image_window.h).
#include "score/doc/page_image_window.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/toolbox/cursor.h"
#include "platform/toolbox/qd_copybits.h"
#include "platform/toolbox/qd_gworld.h"
#include "platform/toolbox/window.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/sprites.h"
#include "runtime/managed_windows.h"
#include "runtime/paths.h"
#include "runtime/strings.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/page_image_drawing.h"
#include "score/doc/page_staves.h"
#include "score/doc/page_state.h"
#include "score/doc/scan_store.h"
#include "score/doc/scanned_undo.h"

int32_t scannedZoom = 50;
bool scannedZoomFit = true;
char16_t spritePath[kPathMax];

namespace {

constexpr int kFitWidthSpare = 26, kFitHeightSpare = 48;
constexpr int kMinZoom = 1, kMaxZoom = 999;
constexpr int kPreviousImageItem = 10, kNextImageItem = 11;
constexpr short kStrBlank = 615, kStrTitleDash = 618, kStrZoomGap = 619, kStrPercent = 620;
constexpr short kMsgPageImage = 523, kMsgOf = 524, kMsgZoom = 525, kMsgPreview = 526;
constexpr short kStrPageWord = 1200, kStrPageWordShort = 1201;
constexpr int kTextUnits = 256;

std::u16string Text(short id) {
  char16_t text[kTextUnits] = {};
  UniLoadString(0, id, text, kTextUnits);
  return text;
}

std::u16string Number(int n) {
  char16_t digits[16];
  IntToString(digits, n);
  return digits;
}

bool exists(tb::WindowRef w) { return WindowExists(w); }

// The one buffer of the name helpers.
char16_t nameBuffer[kPathMax];

bool isDigitOrBlank(char16_t c) { return c == u' ' || (c >= u'0' && c <= u'9'); }

void dropTrailing(size_t* n, bool (*drop)(char16_t), size_t keep) {
  while (*n > keep && drop(nameBuffer[*n - 1])) --*n;
  nameBuffer[*n] = 0;
}

bool endsWithWord(size_t n, const std::u16string& word) {
  if (word.empty() || n <= word.size() + 1) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char16_t a = nameBuffer[n - word.size() + i], b = word[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b - u'A' + u'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

void IntToString(char16_t* buffer, int n) {
  char16_t digits[12];
  int k = 0;
  unsigned v = static_cast<unsigned>(std::max(0, n));
  do {
    digits[k++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v != 0 && k < 10);
  for (int i = 0; i < k; ++i) buffer[i] = digits[k - 1 - i];
  buffer[k] = 0;
}

char16_t* LoseEndNumbers(const char16_t* text) {
  Uni_strncpy(nameBuffer, text ? text : u"", kPathMax);
  size_t n = Uni_strlen(nameBuffer);
  dropTrailing(&n, isDigitOrBlank, 0);
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = nameBuffer[i];
    if (c == u':' || c == u'/' || c == u'"' || c == u'\'' || c == u'\\') nameBuffer[i] = u'_';
  }
  return nameBuffer;
}

char16_t* LoseEndPageAndNumbers(const char16_t* text) {
  Uni_strncpy(nameBuffer, text ? text : u"", kPathMax);
  size_t n = Uni_strlen(nameBuffer);
  for (size_t i = 1; i < n; ++i)
    if (nameBuffer[i] == u'.') {
      n = i;
      break;
    }
  nameBuffer[n] = 0;
  dropTrailing(&n, [](char16_t c) { return isDigitOrBlank(c) || c == u'_'; }, 1);
  const std::u16string page = Text(kStrPageWord), shortPage = Text(kStrPageWordShort);
  if (endsWithWord(n, page))
    n -= page.size();
  else if (endsWithWord(n, shortPage))
    n -= shortPage.size();
  nameBuffer[n] = 0;
  dropTrailing(&n, [](char16_t c) { return c == u' ' || c == u',' || c == u'.' || c == u':' || c == u'_'; }, 1);
  return nameBuffer;
}

int scannedZoomFor(int imageWidth, int imageHeight, int windowWidth, int windowHeight) {
  if (imageWidth <= 0 || imageHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return kMinZoom;
  int zoom;
  if (int64_t(windowHeight - kPageImageTitleBand) * 1024 / windowWidth > int64_t(imageHeight) * 1024 / imageWidth)
    zoom = (windowWidth * 100 - kFitWidthSpare * 100) / imageWidth;
  else
    zoom = (windowHeight * 100 - kFitHeightSpare * 100) / imageHeight;
  return std::clamp(zoom, kMinZoom, kMaxZoom);
}

int scannedZoomToFit() {
  Screen_CacheModeInfo();
  if (screen_size.x <= 0 || screen_size.y <= 0) return kMinZoom;
  RECT r{};
  if (exists(scannedWin)) {
    tb::Rect content{};
    tb::GetWindowBounds(scannedWin, tb::kWindowContentRgn, &content);
    r = RECT{content.left, content.top, content.right, content.bottom};
  } else {
    GetClientRect(nullptr, &r);
  }
  return scannedZoomFor(openScan.imageInfo.width, openScan.imageInfo.height, r.right - r.left, r.bottom - r.top);
}

void ScaleScanned(int* width, int* height) {
  const int w = scannedZoom * std::max(0, openScan.imageInfo.width) / 100 + 5;
  const int h = scannedZoom * std::max(0, openScan.imageInfo.height) / 100 + 4;
  if (exists(scannedWin)) {
    Window_SetExtent(scannedWin, 0, -h, w, 0);
    std::u16string title = Str_LeafName(scannedFile);
    title += Text(kStrTitleDash);
    if (PreviewMode) {
      title += Text(kMsgPreview);
    } else {
      title += Text(kMsgPageImage) + Text(kStrBlank) + Number(currScan + 1) + Text(kStrBlank) + Text(kMsgOf) +
               Text(kStrBlank) + Number(nScans);
    }
    title += Text(kStrZoomGap) + Text(kMsgZoom) + Text(kStrBlank) + Number(scannedZoom) + Text(kStrPercent);
    Window_SetTitle(scannedWin, title.c_str());
    Window_ForceWholeRedraw(scannedWin);
  }
  if (width) *width = w;
  if (height) *height = h;
}

void openImage(bool fit) {
  if (std::memcmp(openScan.imageName, kWaitImageName, sizeof openScan.imageName) == 0) return;
  if (fit && (scannedZoomFit || PreviewMode)) scannedZoom = scannedZoomToFit();
  if (!exists(scannedWin) || !tb::IsWindowActive(scannedWin)) {
    window_openblock open;
    open.window = scannedWin;
    Wimp_OpenWindow(&open);
    if (exists(scannedBar)) FW_ShowWindow(scannedBar);
  }
  ScaleScanned(nullptr, nullptr);
  if (!PreviewMode && currScan >= 0 && currScan < nScans) {
    // The leaf of the image path becomes the shown entry's name.
    char16_t* leaf = Str_LeafName(spritePath);
    const size_t room = kPathMax - static_cast<size_t>(leaf - spritePath);
    Uni_strncpy(leaf, ScanList[currScan].name, room);
  }
  selStave = -1;
  if (exists(scannedBar)) {
    Icon_SetShade(scannedBar, kPreviousImageItem, currScan < 1 || PreviewMode);
    Icon_SetShade(scannedBar, kNextImageItem, currScan >= nScans - 1 || PreviewMode);
  }
  resetScannedUndoBuffer();
}

void closePageImageWindow() {
  if (exists(scannedWin)) Wimp_CloseWindow(scannedWin);
}

void scrollPageImageWindow(int32_t hScroll, int32_t vScroll) {
  if (!exists(scannedWin)) return;
  scannedHScroll = std::max(0, hScroll);
  scannedVScroll = std::max(0, vScroll);
  Wimp_SetScroll(scannedWin);
  Window_ForceWholeRedraw(scannedWin);
}

void redrawPageImageWindow() {
  if (!exists(scannedWin)) return;
  Window_ForceWholeRedraw(scannedWin);
  UpdateWindow(scannedWin);
}

void RedrawScanned(int ox, int oy, tb::GrafPtr port, const RECT& rect) {
  if ((currScan < 0 && !PreviewMode) || !openScan.image || !port) return;
  if (rect.right < rect.left || rect.bottom < rect.top) return;
  const tb::Rect bounds{0, 0, static_cast<int16_t>(rect.bottom - rect.top + 1),
                        static_cast<int16_t>(rect.right - rect.left + 1)};
  tb::GWorldPtr buffer = nullptr;
  if (tb::NewGWorld(&buffer, 32, &bounds) != tb::kNoErr || !buffer) return;
  const tb::GrafPtr savedDC = GlobalDC;
  GlobalDC = buffer;
  {
    tb::PortSaver onBuffer(buffer);
    tb::SetOrigin(static_cast<int16_t>(rect.left), static_cast<int16_t>(rect.top));
    const bool waiting = std::memcmp(openScan.imageName, kWaitImageName, sizeof openScan.imageName) == 0;
    const int zoom = waiting ? 100 : scannedZoom;
    sprite_scalefactors factors{zoom, zoom, 100, 100};
    const double z = zoom / 100.0;
    wimp_point position{ox, oy - kPageImageTitleBand - static_cast<int>(openScan.imageInfo.height * z)};
    tb::Rect clip{static_cast<int16_t>(rect.top), static_cast<int16_t>(rect.left), static_cast<int16_t>(rect.bottom),
                  static_cast<int16_t>(rect.right)};
    drawSpriteAA(&openScan, &position, &factors, buffer, &clip, true, false, false);
    if (!PreviewMode) drawStaves(ox, oy - kPageImageTitleBand, nullptr);
    tb::SetOrigin(0, 0);
  }
  GlobalDC = savedDC;
  {
    tb::PortSaver onPort(port);
    tb::RGBForeColor(PaletteColour[7]);
    tb::RGBBackColor(PaletteColour[0]);
  }
  const tb::Rect target{static_cast<int16_t>(rect.top), static_cast<int16_t>(rect.left),
                        static_cast<int16_t>(rect.bottom + 1), static_cast<int16_t>(rect.right + 1)};
  tb::CopyBits(buffer, port, bounds, target, tb::srcCopy);
  tb::DisposeGWorld(buffer);
}

bool RotateImage(int angle, bool keepStaves) {
  if (angle != 0) return false;
  if (!getScanned(currScan, keepStaves)) return false;
  ScaleScanned(nullptr, nullptr);
  return true;
}

bool editStaves(event_pollblock*) { return false; }
bool scannedKey(int) { return false; }
void enterScanned() { tb::InitCursor(); }
void leaveScanned() { tb::InitCursor(); }
