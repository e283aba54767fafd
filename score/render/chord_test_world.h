// Tests of the score renderer: an off-screen world that the renderer draws
// into, made the current port and GlobalDC for the life of the object, and
// the palette saved and given back. The fixtures set the palette entries
// they probe for and the zoom they draw at.
#pragma once

#include <algorithm>
#include <iterator>

#include "platform/toolbox/qd_gworld.h"
#include "runtime/graphics/colours.h"
#include "runtime/windows.h"
#include "score/render/renderer_state.h"

class ChordTestWorld {
 public:
  ChordTestWorld(int width, int height) {
    std::copy(std::begin(PaletteColour), std::end(PaletteColour), savedPalette_);
    const tb::Rect bounds{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    if (tb::NewGWorld(&world_, 32, &bounds) != tb::kNoErr) world_ = nullptr;
    tb::GetGWorld(&savedPort_, &savedDevice_);
    if (world_) tb::SetGWorld(world_, nullptr);
    savedGlobalDC_ = GlobalDC;
    GlobalDC = world_;
  }
  ~ChordTestWorld() {
    GlobalDC = savedGlobalDC_;
    tb::SetGWorld(savedPort_, savedDevice_);
    if (world_) tb::DisposeGWorld(world_);
    std::copy(std::begin(savedPalette_), std::end(savedPalette_), PaletteColour);
    Wimp_SetColour(kScoreInk);
  }
  ChordTestWorld(const ChordTestWorld&) = delete;
  ChordTestWorld& operator=(const ChordTestWorld&) = delete;

  // Null when the world could not be made.
  tb::GWorldPtr world() const { return world_; }

 private:
  tb::GWorldPtr world_ = nullptr;
  RGBColor savedPalette_[kPaletteColourCount];
  tb::CGrafPtr savedPort_ = nullptr;
  tb::GDHandle savedDevice_ = nullptr;
  tb::GrafPtr savedGlobalDC_ = nullptr;
};
