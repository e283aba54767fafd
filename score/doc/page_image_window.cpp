// The page-image window (see page_image_window.h).
#include "score/doc/page_image_window.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/toolbox/cursor.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/qd_copybits.h"
#include "platform/toolbox/qd_gworld.h"
#include "platform/toolbox/window.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/events.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/recolour.h"
#include "runtime/graphics/sprites.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/managed_windows.h"
#include "runtime/paths.h"
#include "runtime/runtime_calls.h"
#include "runtime/strings.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/page_image_drawing.h"
#include "score/doc/page_reading_control.h"
#include "score/doc/page_staves.h"
#include "score/doc/page_state.h"
#include "score/doc/scan_store.h"
#include "score/doc/scanned_undo.h"
#include "score/doc/score_channels.h"

// Keeps the zoom, scroll, title and pointer state of the page-image window and draws its contents.
// Opening an image settles the zoom first, because the window's extent, its title and the later
// redraw are all derived from scannedZoom and the image size in openScan. Redraws compose the
// image and its overlays in an offscreen buffer, then copy the finished picture to the window in
// one step. While the pointer is over the window, an idle handler converts its position to image
// pixels and records the stave or preview handle there. The name helpers at the top are separate
// from this and share a single static buffer.
int32_t scannedZoom = 50;
bool scannedZoomFit = true;
char16_t spritePath[kPathMax];
int32_t selStavePtr = -1, selStavePtrN = -1, PreviewHandle = 0;
bool draggingpreview = false;

namespace {

// Window units left free beside and below the image when the zoom is fitted; the height allowance
// also has to cover the title band.
constexpr int kFitWidthSpare = 26, kFitHeightSpare = 48;
constexpr int kMinZoom = 1, kMaxZoom = 999;
constexpr int kPreviousImageItem = 10, kNextImageItem = 11;
constexpr short kStrBlank = 615, kStrTitleDash = 618, kStrZoomGap = 619, kStrPercent = 620;
constexpr short kMsgPageImage = 523, kMsgOf = 524, kMsgZoom = 525, kMsgPreview = 526;
constexpr short kStrPageWord = 1200, kStrPageWordShort = 1201;
constexpr int kTextUnits = 256;
constexpr int kPreviewPen = 0;            // the preview rectangle's pen: the thinnest
constexpr int kPreviewNearEdge = 4;       // window units either side of a preview edge that take it
constexpr int kStaveHandleSize = 9;       // window units of a stave's handles
constexpr int kPreviewLight = 0, kPreviewShadow = 3;  // palette colours of the preview's edges
constexpr int kReadInk = 1;               // palette colour of the ink of the part already read

// The array starts zeroed, so a load that writes nothing yields an empty string rather than stray
// characters.
std::u16string Text(short id) {
  char16_t text[kTextUnits] = {};
  UniLoadString(0, id, text, kTextUnits);
  return text;
}

// Sixteen units are ample, since IntToString writes at most ten digits and a terminator.
std::u16string Number(int n) {
  char16_t digits[16];
  IntToString(digits, n);
  return digits;
}

bool exists(tb::WindowRef w) { return WindowExists(w); }

// The one buffer of the name helpers.
char16_t nameBuffer[kPathMax];

bool isDigitOrBlank(char16_t c) { return c == u' ' || (c >= u'0' && c <= u'9'); }

// Shortens the name in nameBuffer while its last character satisfies drop, but never below keep
// characters, and updates the caller's length along with the terminator.
void dropTrailing(size_t* n, bool (*drop)(char16_t), size_t keep) {
  while (*n > keep && drop(nameBuffer[*n - 1])) --*n;
  nameBuffer[*n] = 0;
}

// Compares only the last word.size() characters, folding case for A to Z alone. The length test
// demands at least two characters before the word, so a name that is little more than the page
// word is left whole, and an empty word never matches.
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

// The buffer must hold eleven units. A negative number is written as 0.
void IntToString(char16_t* buffer, int n) {
  char16_t digits[12];
  int k = 0;
  unsigned v = static_cast<unsigned>(std::max(0, n));
  // Digits come out lowest first and are reversed below: 407 is collected as 7, 0, 4. Testing
  // after the first pass makes zero produce one digit.
  do {
    digits[k++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v != 0 && k < 10);
  for (int i = 0; i < k; ++i) buffer[i] = digits[k - 1 - i];
  buffer[k] = 0;
}

// The result points into nameBuffer, so the next call of either name helper overwrites it; copy it
// to keep it. A null text counts as empty, and a name made only of digits and blanks becomes
// empty.
char16_t* LoseEndNumbers(const char16_t* text) {
  Uni_strncpy(nameBuffer, text ? text : u"", kPathMax);
  size_t n = Uni_strlen(nameBuffer);
  // Trimming comes before the replacement, so "Suite: 12" becomes "Suite:" and then "Suite_".
  dropTrailing(&n, isDigitOrBlank, 0);
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = nameBuffer[i];
    if (c == u':' || c == u'/' || c == u'"' || c == u'\'' || c == u'\\') nameBuffer[i] = u'_';
  }
  return nameBuffer;
}

// Trims in stages: extension, trailing numbers, page word, then the separators left before it. If
// string 1200 is "page", "Sonata, page 12.png" passes through "Sonata, page 12", "Sonata, page"
// and "Sonata, " to "Sonata". The result shares nameBuffer with LoseEndNumbers.
char16_t* LoseEndPageAndNumbers(const char16_t* text) {
  Uni_strncpy(nameBuffer, text ? text : u"", kPathMax);
  size_t n = Uni_strlen(nameBuffer);
  // The cut is at the first dot, not the last, and the search starts at 1 so that a leading dot
  // does not empty the name.
  for (size_t i = 1; i < n; ++i)
    if (nameBuffer[i] == u'.') {
      n = i;
      break;
    }
  nameBuffer[n] = 0;
  // The numbers must go first, as the page word is recognised only at the very end. Keeping one
  // character stops a purely numeric name from vanishing.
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

// Picks the side that limits the fit by comparing height-to-width ratios, scaled by 1024 to stay
// in integers. For an image of 1000 by 1400 in a window of 800 by 1000, the window gives 1246 and
// the image 1433, so height limits and the zoom is (100000 - 4800) / 1400 = 68. Sizes of zero or
// less give the minimum zoom, which also keeps the divisions valid.
int scannedZoomFor(int imageWidth, int imageHeight, int windowWidth, int windowHeight) {
  if (imageWidth <= 0 || imageHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return kMinZoom;
  int zoom;
  if (int64_t(windowHeight - kPageImageTitleBand) * 1024 / windowWidth > int64_t(imageHeight) * 1024 / imageWidth)
    zoom = (windowWidth * 100 - kFitWidthSpare * 100) / imageWidth;
  else
    zoom = (windowHeight * 100 - kFitHeightSpare * 100) / imageHeight;
  // A window smaller than the spare margin gives a negative zoom here, which the clamp raises to
  // 1.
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
  // The zoomed size rounds down before a small margin is added: 1000 by 1400 pixels at 50 percent
  // give 505 by 704.
  const int w = scannedZoom * std::max(0, openScan.imageInfo.width) / 100 + 5;
  const int h = scannedZoom * std::max(0, openScan.imageInfo.height) / 100 + 4;
  if (exists(scannedWin)) {
    // The extent runs from -h up to 0 because work-area y grows upward from an origin at the top.
    Window_SetExtent(scannedWin, 0, -h, w, 0);
    std::u16string title = Str_LeafName(scannedFile);
    title += Text(kStrTitleDash);
    if (PreviewMode) {
      title += Text(kMsgPreview);
    } else {
      // currScan counts from zero, so the title shows it plus one.
      title += Text(kMsgPageImage) + Text(kStrBlank) + Number(currScan + 1) + Text(kStrBlank) + Text(kMsgOf) +
               Text(kStrBlank) + Number(nScans);
    }
    title += Text(kStrZoomGap) + Text(kMsgZoom) + Text(kStrBlank) + Number(scannedZoom) + Text(kStrPercent);
    Window_SetTitle(scannedWin, title.c_str());
    Window_ForceWholeRedraw(scannedWin);
  }
  // The size is handed back even without a window, and either pointer may be null.
  if (width) *width = w;
  if (height) *height = h;
}

void openImage(bool fit) {
  // While openScan holds the waiting placeholder nothing changes here: zoom, title, selection and
  // undo buffer all stay as they are.
  if (std::memcmp(openScan.imageName, kWaitImageName, sizeof openScan.imageName) == 0) return;
  // Must precede ScaleScanned, which uses the zoom for the extent and title. Preview mode fits
  // even when scannedZoomFit is off, but only if the caller asked for a fit.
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
    // Only the space after the folder part is available to the new leaf, so the copy is bounded by
    // that and not by kPathMax.
    const size_t room = kPathMax - static_cast<size_t>(leaf - spritePath);
    Uni_strncpy(leaf, ScanList[currScan].name, room);
  }
  // A stave index belongs to the page it was chosen on, so the selection is dropped when an image
  // is opened.
  selStave = -1;
  if (exists(scannedBar)) {
    // Both arrows are shaded in preview mode; otherwise the first entry shades the previous arrow
    // and the last entry the next one.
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
  // Negative positions become 0; no upper limit is applied here.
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

namespace {

// The preview rectangle p (image pixels) over the image whose top-left
// corner lies at window (ox, top), y upward: its left and top edges light,
// its right and bottom edges dark.
void drawPreviewRectangle(const tb::Rect& p, int ox, int top, double z) {
  // Image y grows downward and window y upward, so the scaled top and bottom are subtracted. At
  // zoom 0.5 an edge at image row 200 lies 100 units below the image's top.
  const int left = ox + static_cast<int>(p.left * z), right = ox + static_cast<int>(p.right * z);
  const int upper = top - static_cast<int>(p.top * z), lower = top - static_cast<int>(p.bottom * z);
  Wimp_SetColour(kPreviewLight);
  GFX_Move(left, lower);
  GFX_Draw(left, upper, kPreviewPen);
  GFX_Draw(right, upper, kPreviewPen);
  Wimp_SetColour(kPreviewShadow);
  GFX_Draw(right, lower, kPreviewPen);
  GFX_Draw(left, lower, kPreviewPen);
}

}  // namespace

void RedrawScanned(int ox, int oy, tb::GrafPtr port, const RECT& rect) {
  if ((currScan < 0 && !PreviewMode) || !openScan.image || !port) return;
  if (rect.right < rect.left || rect.bottom < rect.top) return;
  // The right and bottom of rect are inclusive, hence the added 1: columns 10 to 19 need a buffer
  // 10 wide.
  const tb::Rect bounds{0, 0, static_cast<int16_t>(rect.bottom - rect.top + 1),
                        static_cast<int16_t>(rect.right - rect.left + 1)};
  tb::GWorldPtr buffer = nullptr;
  // Without a buffer nothing is drawn and the port keeps its contents.
  if (tb::NewGWorld(&buffer, 32, &bounds) != tb::kNoErr || !buffer) return;
  // GlobalDC points at the buffer only while the picture is composed and must be put back before
  // the buffer is disposed of.
  const tb::GrafPtr savedDC = GlobalDC;
  GlobalDC = buffer;
  {
    tb::PortSaver onBuffer(buffer);
    // Shifts the buffer's origin to the corner of rect, so the drawing below can use window
    // coordinates unchanged.
    tb::SetOrigin(static_cast<int16_t>(rect.left), static_cast<int16_t>(rect.top));
    const bool waiting = std::memcmp(openScan.imageName, kWaitImageName, sizeof openScan.imageName) == 0;
    // The waiting placeholder is shown at full size, whatever the page's zoom.
    const int zoom = waiting ? 100 : scannedZoom;
    sprite_scalefactors factors{zoom, zoom, 100, 100};
    const double z = zoom / 100.0;
    // The sprite is placed by its lower left corner, so the zoomed height is taken off as well as
    // the title band.
    wimp_point position{ox, oy - kPageImageTitleBand - static_cast<int>(openScan.imageInfo.height * z)};
    tb::Rect clip{static_cast<int16_t>(rect.top), static_cast<int16_t>(rect.left), static_cast<int16_t>(rect.bottom),
                  static_cast<int16_t>(rect.right)};
    drawSpriteAA(&openScan, &position, &factors, buffer, &clip, {.surround = true});
    tb::Rect preview;
    // When preview mode has no rectangle to offer, neither it nor the staves are drawn.
    if (PreviewMode && Runtime_Calls().PagePreview(&preview))
      drawPreviewRectangle(preview, ox, oy - kPageImageTitleBand, z);
    else if (!PreviewMode)
      drawStaves(ox, oy - kPageImageTitleBand, nullptr);
    // While a page is read, the rows read so far show their ink in another
    // colour.
    if (ReadingThread && ReadingGrey > 0) {
      // ReadingGrey counts image rows, so it is zoomed like the image: 300 rows at 50 percent
      // recolour the top 150 units.
      const int top = oy - kPageImageTitleBand;
      changeBlockColour(ox, top, ox + static_cast<int>(openScan.imageInfo.width * z),
                        top - static_cast<int>(ReadingGrey * z), spritecol, kReadInk, buffer);
    }
    // CopyBits below takes its source rectangle from zero, so the shifted origin must be undone
    // first.
    tb::SetOrigin(0, 0);
  }
  GlobalDC = savedDC;
  {
    tb::PortSaver onPort(port);
    // QuickDraw's CopyBits can tint a copy with the port's foreground and background colours, so
    // both are set to fixed palette entries beforehand.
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
  // The fetch has to succeed before scaling, since ScaleScanned reads the fetched image's size; on
  // failure the old extent stays.
  if (!getScanned(currScan, keepStaves)) return false;
  ScaleScanned(nullptr, nullptr);
  return true;
}

bool editStaves(event_pollblock*) { return false; }
bool scannedKey(int) { return false; }

void enterScanned() {
  Event_Claim(kEventNull, scannedWin, event_ANYI, ScannedHandler);
  // Forgetting the last handle matters as much as resetting the pointer: staveHandleAt changes the
  // pointer only when the handle differs from selStavePtr.
  selStavePtr = -1;
  GFX_SetDefaultPtr();
}

void leaveScanned() {
  // Names the same event, window, icon and handler as the claim in enterScanned; keep the two
  // calls matched.
  Event_Release(kEventNull, scannedWin, event_ANYI, ScannedHandler);
  GFX_SetDefaultPtr();
  selStavePtr = -1;
}

namespace {

// The pointer over the window's image, in image pixels (truncated toward
// zero): the image's top-left corner lies at the work-area origin, below
// the title band. False when the pointer is not in the window.
bool pointerOnImage(double z, int* g, int* h) {
  const tb::Point global = tb::GetGlobalMouse();
  tb::WindowRef under = nullptr;
  if (tb::FindWindow(global, &under) != tb::inContent || under != scannedWin) return false;
  const tb::Point local = tb::GlobalToLocal(scannedWin, global);
  // Undoes scroll and title band before dividing by the zoom. With no horizontal scroll, a
  // vertical scroll of 100 and zoom 0.5, local point (201, 226) is image pixel (400, 600). Points
  // in the band or beyond the image still count, with coordinates outside its bounds.
  const int originX = 1 - scannedHScroll;  // the work area's origin as the window's redraw places it
  *g = static_cast<int>((local.h - originX) / z);
  *h = static_cast<int>((local.v + scannedVScroll - kPageImageTitleBand) / z);
  return true;
}

// Preview mode: the corner or edge of the preview rectangle p under image
// point (g, h), each grabbing kPreviewNearEdge window units either side.
void previewFeedback(const tb::Rect& p, int g, int h, double z) {
  // Dividing by the zoom keeps the grab distance constant on screen. At zoom 0.5 it is 8 image
  // pixels, so an edge at 100 is taken from 93 to 108; the lower limit itself is excluded.
  const double t = kPreviewNearEdge / z;
  const auto on = [t](double v, double line) { return line - t < v && v <= line + t; };
  // The spans of the edges leave out the corner zones, so in a rectangle of ordinary size a corner
  // and its neighbouring edges do not compete.
  const bool acrossTop = p.left + t < g && g <= p.right - t;
  const bool downSide = p.top + t < h && h <= p.bottom - t;
  struct Test {
    bool holds;
    int handle;
  };
  // In order; a later test that holds wins.
  const Test tests[] = {
      {on(g, p.left) && on(h, p.top), 1},  {on(h, p.top) && acrossTop, 2},     {on(g, p.right) && on(h, p.top), 3},
      {on(g, p.right) && downSide, 4},     {on(g, p.right) && on(h, p.bottom), 5}, {on(h, p.bottom) && acrossTop, 6},
      {on(g, p.left) && on(h, p.bottom), 7}, {on(g, p.left) && downSide, 8},
  };
  // Inside or outside is only the starting answer; a corner or edge that matches replaces it.
  int handle = p.left < g && g < p.right && p.top < h && h < p.bottom ? 9 : 0;
  for (const Test& test : tests)
    if (test.holds) handle = test.handle;
  PreviewHandle = handle;
  // The pointer of each handle: the diagonals, the vertical and the
  // horizontal arrows; the arrow inside and outside.
  const CCrsrHandle pointers[] = {ptr_default,  ptr_adjustd2, ptr_adjustv, ptr_adjustd1, ptr_adjusth,
                                  ptr_adjustd2, ptr_adjustv,  ptr_adjustd1, ptr_adjusth, ptr_default};
  // The table is indexed by handle, so its ten entries must keep the order of the numbers 0 to 9.
  GFX_SetPtr(pointers[handle]);
}

// The handles of the selected stave and the staves under image point
// (g, h); true when the pointer is on a handle of the selected stave.
bool staveHandleAt(const StaveData* staves, int i, int g, int h, double z) {
  const StaveData& s = staves[i];
  // The handle size m and one window unit o, both in image pixels: at zoom 0.5 they are 18 and 2.
  const double m = kStaveHandleSize / z, o = 1 / z;
  const auto within = [](double v, double low, double high) { return low <= v && v <= high; };
  // Records the hit, touching the pointer only when the handle changes, so idle events do not keep
  // setting it. It always returns true so that the tests below can return it directly.
  const auto take = [i](int handle, CCrsrHandle pointer) {
    selStavePtrN = i;
    if (selStavePtr != handle) {
      selStavePtr = handle;
      GFX_SetPtr(pointer);
    }
    return true;
  };
  // rightY is the upper edge at the right end; adding half the left end's height gives the middle
  // there, so a sloping stave has its end handles at different heights.
  const double leftMiddle = (s.y1 + s.y2) / 2.0, rightMiddle = s.rightY + (s.y2 - s.y1) / 2.0;
  const auto nearMiddle = [&](double middle) { return within(h, middle - m / 2 - o / 2 + 0.5, middle + m / 2); };
  // The end handles lie outside the stave. With x1 at 100 and zoom 0.5, the left one spans 78.5 to
  // 96.5. Tests run in order, and the first that holds decides.
  if (within(g, s.x1 - m - 2 * o + 0.5, s.x1 - 2 * o + 0.5) && nearMiddle(leftMiddle))
    return take(2, ptr_adjusthv);
  if (within(g, s.x2, s.x2 + m) && nearMiddle(rightMiddle)) return take(1, ptr_adjusthv);
  // The bend handle sits just above the stave's upper edge at bendX.
  const double bendTop = GetStaveY2(staves, i, s.bendX);
  if (within(g, s.bendX - m / 2 - o + 0.5, s.bendX + m / 2 - o + 0.5) && bendTop - m - o + 0.5 < h &&
      h <= bendTop - o + 0.5)
    return take(3, ptr_adjusthv);
  const int middle = (s.x1 + s.x2) / 2;
  // Adding the stave's height to its upper edge at the middle gives the lower edge there, and the
  // handle hangs just below it.
  const double bottom = GetStaveY2(staves, i, middle) + s.y2 - s.y1;
  if (std::abs(g - (s.x1 + s.x2) / 2.0) <= m / 2 && bottom < h && h <= bottom + m) return take(4, ptr_adjustv);
  // The interior comes last, so handles take precedence. It counts as a hit with handle 0, which
  // differs from -1 for no handle.
  if (s.x1 <= g && g <= s.x2 && withinStaffVertically(g, h, staves, i, static_cast<float>(z), false))
    return take(0, ptr_default);
  return false;
}

void staveFeedback(int g, int h, double z) {
  const StaveData* staves = openScan.staves;
  // The stored count is limited to the table's capacity before it bounds the loop.
  const int count = std::clamp<int>(openScan.nstaves, 0, kMaxPageStaves);
  selStavePtrN = -1;
  for (int i = 0; i < count; ++i) {
    // The selected stave is tested with its handles, which reach beyond its body; the others only
    // by their body. The first match in index order ends the search.
    if (i == selStave) {
      if (staveHandleAt(staves, i, g, h, z)) return;
      continue;
    }
    const StaveData& s = staves[i];
    if (s.x1 <= g && g <= s.x2 && withinStaffVertically(g, h, staves, i, static_cast<float>(z), false)) {
      selStavePtrN = i;
      break;
    }
  }
  // Reached unless the selected stave was hit. An unselected stave sets selStavePtrN but still
  // gets the default pointer, as it offers no handles.
  if (selStavePtr != -1) {
    GFX_SetDefaultPtr();
    selStavePtr = -1;
  }
}

}  // namespace

bool ScannedHandler(event_pollblock*, void*) {
  // Leaving early during a drag keeps the recorded handle and stave as they were when the drag
  // began.
  if (draggingstave != -1 || draggingpreview || openScan.pageWidth == 0) return true;
  const double z = scannedZoom / 100.0;
  if (z <= 0) return true;
  int g = 0, h = 0;
  if (!pointerOnImage(z, &g, &h)) return true;
  tb::Rect preview;
  // Preview mode without a rectangle falls through to the stave test.
  if (PreviewMode && Runtime_Calls().PagePreview(&preview))
    previewFeedback(preview, g, h, z);
  else
    staveFeedback(g, h, z);
  return true;
}
