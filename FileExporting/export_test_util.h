// Test helpers shared by the score writers' tests: colon paths of test
// files, and the stave line counts the General MIDI kit look-ups ask for.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FileExporting/midi_programs.h"
#include "runtime/paths.h"
#include "score/doc/score_channels.h"

namespace export_test {

inline std::u16string colonPath(const std::filesystem::path& p) {
  char16_t out[kPathMax] = {};
  EXPECT_EQ(Filename_PosixToSemiPosix(p.c_str(), out, kPathMax), 0);
  return out;
}

// Stave line counts and tablature flags for the kit look-ups.
class ScoreStaveLines : public IMIDIProgramCalls {
 public:
  bool staveLines(int stave, int* lines, bool* tablature) override {
    if (stave < 0 || stave >= kPageTableColumns) return false;
    *lines = StaveNumLines[stave];
    *tablature = TabStave[stave] != 0;
    return true;
  }
};

}  // namespace export_test
