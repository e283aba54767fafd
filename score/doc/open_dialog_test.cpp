// Tests of the Open dialog's filter: which files each choice of the type
// pop-up lists, by extension or by the Mac type the first bytes give.
#include "score/doc/open_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "score/doc/score_test_util.h"

namespace fs = std::filesystem;

namespace {

TEST(OpenDialogFilter, EachTypeListsItsFilesAndMidiNever) {
  const fs::path folder = useFreshMusicPagesFolder();
  const std::string riffWave("RIFF\x24\0\0\0WAVEfmt ", 16);
  const std::string aiff(
      "FORM\0\0\0\x20"
      "AIFFCOMM",
      16);
  const std::string score("Manscrpt\0Tamberlyn Quillora Lite\0", 33);
  const struct {
    const char* leaf;
    std::string bytes;
    const char* shown;  // per type All, Project, AIFF, Score, Wave: 1 listed
  } cases[] = {
      {"a.wav", "x", "10001"},     {"Take 3", riffWave, "10001"},  // a wave by its first bytes
      {"b.WAV", "x", "10001"},     {"c.aif", "x", "10100"},
      {"d.aiff", "x", "10100"},    {"Sound", aiff, "10100"},
      {"e.opt", "x", "10010"},     {"Score", score, "10010"},
      {"f.ttw", "x", "11000"},     {"Project", "....TTWProject....", "11000"},
      {"g.mid", "MThd", "00000"},  {"h.txt", "notes", "00000"},
      {"i.wave", "x", "00000"},    {"j.", "x", "00000"},
      {"k.opt.bak", "x", "00000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leaf);
    const fs::path p = folder / c.leaf;
    std::ofstream(p, std::ios::binary) << c.bytes;
    for (int type = 0; type < kOpenTypeCount; ++type)
      EXPECT_EQ(NavOpenObjectFilterUPP(p.string(), type), c.shown[type] == '1') << "type " << type;
  }
  EXPECT_TRUE(NavOpenObjectFilterUPP((folder / "missing.mid").string(), kOpenTypeWave))
      << "a file that cannot be read is listed";
  EXPECT_EQ(OpenFileMacType((folder / "Score").string()), 0x53434D53u);  // 'SCMS'
  EXPECT_EQ(OpenFileMacType((folder / "h.txt").string()), 0u);
}

}  // namespace
