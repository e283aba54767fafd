// Helpers of the editor's bar and attachment tests: a shown page made of
// records on stave channels, each given its drawn position, its drawn
// stave and its object box (x1, x2, y1, y2) in the page state.
#pragma once

#include <vector>

#include "score/doc/page_state.h"
#include "score/doc/score_test_util.h"
#include "score/editor/core/bar_test_records.h"
#include "score/editor/selection.h"
#include "score/render/drawn_objects.h"

namespace drawn_page {

struct Placed {
  Bytes record;
  int x1, x2;
  int y1 = 0, y2 = 10;
};

// Lays out one channel per drawn stave (channel s + 1 on stave s), in
// order, every record given a drawn position and a box; returns the first
// position of each stave.
inline std::vector<int> layOut(const std::vector<std::vector<Placed>>& staves) {
  bar_records::resetBarCorrection();
  clearDrawnObjects();
  ndstaves = 0;
  openScan.nBoxes = 0;
  openScan.dpi = 0;
  editrectn = -1;
  selrectn = -1;
  std::vector<int> firsts;
  for (size_t s = 0; s < staves.size(); ++s) {
    const int channel = static_cast<int>(s) + 1;
    Bytes bytes;
    dstaveptr[s] = ndrawndata;
    firsts.push_back(ndrawndata);
    for (const Placed& p : staves[s]) {
      const int n = ndrawndata;
      drawndata[n] = {0, 0, 0, 0, channel, static_cast<int32_t>(bytes.size()), static_cast<int32_t>(s)};
      ++ndrawndata;
      openScan.boxes[n][0] = static_cast<int16_t>(p.x1);
      openScan.boxes[n][1] = static_cast<int16_t>(p.x2);
      openScan.boxes[n][2] = static_cast<int16_t>(p.y1);
      openScan.boxes[n][3] = static_cast<int16_t>(p.y2);
      bytes.insert(bytes.end(), p.record.begin(), p.record.end());
    }
    setChannel(channel, bytes);
    ++ndstaves;
  }
  openScan.nBoxes = ndrawndata;
  return firsts;
}

// The x1 of every drawn position in order.
inline std::vector<int> boxLefts() {
  std::vector<int> out;
  for (int n = 0; n < ndrawndata; ++n) out.push_back(openScan.boxes[n][0]);
  return out;
}

}  // namespace drawn_page
