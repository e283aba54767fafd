// Image lists: horizontal strips of equal-size images in an offscreen
// world, with a second world of masks. Pictures are cut into cells, and a
// cell is drawn into the current port by index, magenta being transparent,
// or through its mask. The toolbar and keypad painters draw the strips
// that toolbar_bitmaps.h loads at start-up.
#pragma once

#include "platform/toolbox/picture.h"
#include "platform/toolbox/qd_gworld.h"
#include "runtime/graphics/colours.h"

class P_ImageList {
 public:
  P_ImageList(int width, int height);
  ~P_ImageList();
  P_ImageList(const P_ImageList&) = delete;
  P_ImageList& operator=(const P_ImageList&) = delete;

  int AddBitmap(tb::PicHandle picture);
  int AddMaskedBitmap(tb::PicHandle picture, tb::PicHandle mask);
  // Cells at or beyond the count draw nothing.
  void Draw(int index, int x, int y);
  void Draw(int index, int x, int y, int w, int h);
  void DrawMasked(int index, int x, int y);
  void BitmapSize(int& width, int& height) const;
  int Count() const { return count_; }
  tb::GWorldPtr ImageWorld() const { return image_; }
  tb::GWorldPtr MaskWorld() const { return mask_; }

 private:
  // Cells a picture adds (its frame's right edge / cell width) and the
  // strip grown for them; -1 when nothing is added.
  int Grow(tb::PicHandle picture, bool withMask);
  void DrawInto(tb::GWorldPtr world, tb::PicHandle picture, int first, int n);
  tb::Rect Cell(int index) const;

  tb::GWorldPtr image_ = nullptr;
  tb::GWorldPtr mask_ = nullptr;
  tb::Point cellSize_;  // v: cell height, h: cell width
  int32_t count_ = 0;
  RGBColor key_;
};

class GuiImageList {
 public:
  GuiImageList(int width, int height) : p_(new P_ImageList(width, height)) {}
  ~GuiImageList() { delete p_; }
  GuiImageList(const GuiImageList&) = delete;
  GuiImageList& operator=(const GuiImageList&) = delete;

  int AddBitmap(tb::PicHandle picture) { return p_->AddBitmap(picture); }
  int AddMaskedBitmap(tb::PicHandle picture, tb::PicHandle mask) { return p_->AddMaskedBitmap(picture, mask); }
  void Draw(int index, int x, int y) { p_->Draw(index, x, y); }
  void Draw(int index, int x, int y, int w, int h) { p_->Draw(index, x, y, w, h); }
  void DrawMasked(int index, int x, int y) { p_->DrawMasked(index, x, y); }
  void BitmapSize(int& width, int& height) const { p_->BitmapSize(width, height); }
  int Count() const { return p_->Count(); }

 private:
  P_ImageList* p_;
};
