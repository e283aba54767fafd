// Image strips in offscreen worlds.
#include "runtime/graphics/image_list.h"

#include "platform/toolbox/qd_copybits.h"
#include "platform/toolbox/qd_draw.h"

// Keeps equal cells side by side in one offscreen world, with their masks at the same offsets in a
// second. Adding a picture widens the strip, draws the picture into the new cells and returns the
// first new index; drawing copies one cell to the current port. Both worlds start one cell in size
// while the count is 0, and a world that could not be made stays null, which the other methods
// test for. The cell size is a Point, so height comes before width.
P_ImageList::P_ImageList(int width, int height)
    : cellSize_{static_cast<int16_t>(height), static_cast<int16_t>(width)}, key_(RGB(255, 0, 255)) {
  tb::Rect one = tb::MakeRect(0, 0, width, height);
  if (tb::NewGWorld(&image_, 0, &one) != tb::kNoErr) image_ = nullptr;
  if (tb::NewGWorld(&mask_, 0, &one) != tb::kNoErr) mask_ = nullptr;
}

P_ImageList::~P_ImageList() {
  if (image_) tb::DisposeGWorld(image_);
  if (mask_) tb::DisposeGWorld(mask_);
}

tb::Rect P_ImageList::Cell(int index) const {
  return tb::MakeRect(index * cellSize_.h, 0, (index + 1) * cellSize_.h, cellSize_.v);
}

int P_ImageList::Grow(tb::PicHandle picture, bool withMask) {
  if (!picture || !image_ || (withMask && !mask_) || cellSize_.h <= 0) return -1;
  // Only whole cells count: a frame 84 wide gives 3 cells of 28, and one 27 wide gives 0 and is
  // refused.
  int n = tb::PictureFrame(picture).right / cellSize_.h;
  if (n <= 0) return -1;
  int first = count_;
  tb::Rect bounds = tb::MakeRect(0, 0, (first + n) * cellSize_.h, cellSize_.v);
  // kClipPix keeps the pixels of earlier cells in place instead of stretching them over the wider
  // strip. The call may replace the world, hence the pointer's address.
  if (tb::UpdateGWorld(&image_, 0, &bounds, nullptr, nullptr, tb::kClipPix) != tb::kNoErr) return -1;
  if (withMask && tb::UpdateGWorld(&mask_, 0, &bounds, nullptr, nullptr, tb::kClipPix) != tb::kNoErr) return -1;
  // The count moves only after the worlds have grown, so a failure adds no drawable cells.
  count_ = first + n;
  return first;
}

void P_ImageList::DrawInto(tb::GWorldPtr world, tb::PicHandle picture, int first, int n) {
  tb::CGrafPtr saved;
  tb::GDHandle device;
  tb::GetGWorld(&saved, &device);
  tb::LockPixels(tb::GetGWorldPixMap(world));
  tb::SetGWorld(world, nullptr);
  // The picture is scaled to fill its cells: a frame 60 wide with cells of 28 is squeezed into 56.
  tb::DrawPicture(picture, tb::MakeRect(first * cellSize_.h, 0, (first + n) * cellSize_.h, cellSize_.v));
  tb::SetGWorld(saved, device);
  tb::UnlockPixels(tb::GetGWorldPixMap(world));
}

int P_ImageList::AddBitmap(tb::PicHandle picture) {
  int first = Grow(picture, false);
  // 0 is also the first index of an empty strip, so only a change in Count() shows that cells were
  // added.
  if (first < 0) return 0;
  DrawInto(image_, picture, first, count_ - first);
  return first;
}

int P_ImageList::AddMaskedBitmap(tb::PicHandle picture, tb::PicHandle mask) {
  if (!mask) return 0;
  int first = Grow(picture, true);
  if (first < 0) return 0;
  int n = count_ - first;
  DrawInto(image_, picture, first, n);
  DrawInto(mask_, mask, first, n);
  tb::PortSaver on(mask_);
  // Mask pictures show the cell where they are white, while the mask copy passes pixels where the
  // mask is black. Only the new cells are inverted, as earlier ones already were.
  tb::InvertRect(tb::MakeRect(first * cellSize_.h, 0, (first + n) * cellSize_.h, cellSize_.v));
  return first;
}

void P_ImageList::Draw(int index, int x, int y) { Draw(index, x, y, 0, 0); }

void P_ImageList::Draw(int index, int x, int y, int w, int h) {
  if (!image_ || index < 0 || index >= count_) return;
  tb::GrafPtr port = tb::GetPort();
  if (!port || !tb::LockPixels(tb::GetGWorldPixMap(image_))) return;
  RGBColor back;
  tb::GetBackColor(&back);
  // Transparent mode skips source pixels that match the port's back colour, so the key goes there
  // for the copy and the caller's colour is put back after it.
  tb::RGBBackColor(key_);
  tb::Rect dst = tb::MakeRect(x, y, x + (w ? w : cellSize_.h), y + (h ? h : cellSize_.v));
  tb::CopyBits(tb::GetPortBitMapForCopyBits(image_), tb::GetPortBitMapForCopyBits(port), Cell(index), dst,
               tb::transparent, nullptr);
  tb::RGBBackColor(back);
  tb::UnlockPixels(tb::GetGWorldPixMap(image_));
}

void P_ImageList::DrawMasked(int index, int x, int y) {
  if (!image_ || !mask_ || index < 0 || index >= count_) return;
  tb::GrafPtr port = tb::GetPort();
  if (!port || !tb::LockPixels(tb::GetGWorldPixMap(image_))) return;
  RGBColor back;
  tb::GetBackColor(&back);
  tb::RGBBackColor(key_);
  tb::Rect dst = tb::MakeRect(x, y, x + cellSize_.h, y + cellSize_.v);
  tb::CopyDeepMask(image_, mask_, port, Cell(index), Cell(index), dst, tb::transparent, nullptr);
  tb::RGBBackColor(back);
  tb::UnlockPixels(tb::GetGWorldPixMap(image_));
}

void P_ImageList::BitmapSize(int& width, int& height) const {
  width = cellSize_.h;
  height = cellSize_.v;
}
