// The run of a harness's pieces: each in a child process of its own, its
// figures and text carried back in the pieces' order, a child that dies a
// failure of its piece only, and the summary table with every figure.
#include "bench/pieces/piece_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace bench {
namespace {

namespace fs = std::filesystem;

// Checks RunPieces with callbacks whose results are known beforehand, passes the outcomes on to
// WriteSummary, and separately drives ParseRunOptions through a table of argument lists. The
// evaluate callback renders nothing: the seed alone decides between figures, a failure and an
// abort, so each path turns up at a known index. It runs in a child process, so what it finds
// comes back only through its PieceOutcome, while the finished callback can fill a set that
// belongs to the test.
TEST(PieceRunner, PiecesRunApartAndComeBackInOrder) {
  Selection s;
  s.seedRange = true;
  s.firstSeed = 1000;
  s.lastSeed = 1004;
  // Seeds 1000 to 1004 lie in the tuning range and no name filter is set, so index i holds seed
  // 1000 + i; the check of outcomes[3] relies on it.
  const std::vector<PieceSpec> pieces = SelectPieces(s);
  ASSERT_EQ(pieces.size(), 5u);
  std::set<size_t> told;
  const auto outcomes = RunPieces(
      pieces, 3, 60.0, "",
      [](const PieceSpec& spec, const std::string& folder) {
        PieceOutcome o;
        if (spec.seed == 1002) std::abort();  // dies: the others go on
        o.set("seed", static_cast<double>(spec.seed));
        o.set("own_folder", std::getenv("TMPDIR") == folder ? 1 : 0);
        if (spec.seed == 1003) o.failure = "nothing to analyse\nat all";
        o.text = "text of " + spec.name + "\n";
        return o;
      },
      [&](size_t i, const PieceOutcome&) { told.insert(i); });
  ASSERT_EQ(outcomes.size(), 5u);
  EXPECT_EQ(told.size(), 5u) << "every piece told as it ended";
  for (size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE(pieces[i].name);
    if (pieces[i].seed == 1002) {
      EXPECT_NE(outcomes[i].failure.find("died"), std::string::npos) << outcomes[i].failure;
      // The abort came before the first figure was set, and NaN differs even from itself, so only
      // isnan can test for it.
      EXPECT_TRUE(std::isnan(outcomes[i].get("seed")));
      continue;
    }
    // Seed 1003 passes through here too: an outcome with a failure still brings its figures and
    // text.
    EXPECT_EQ(outcomes[i].get("seed"), static_cast<double>(pieces[i].seed));
    EXPECT_EQ(outcomes[i].get("own_folder"), 1) << "TMPDIR is the piece's own folder";
    EXPECT_EQ(outcomes[i].text, "text of " + pieces[i].name + "\n");
  }
  EXPECT_EQ(outcomes[3].failure, "nothing to analyse at all") << "a failure is one line";

  const std::string summary = (fs::temp_directory_path() / "piece-runner-summary.tsv").string();
  ASSERT_TRUE(WriteSummary(summary, pieces, outcomes));
  std::ifstream in(summary);
  std::string header, line;
  std::getline(in, header);
  // "seed" stands twice: once as the piece's own column, once as the figure the callback set under
  // that name.
  EXPECT_EQ(header, "set\tseed\tname\ttexture\tsource\tmetre\ttempo\tpickup\tbars\tfailure\tseed\town_folder");
  int rows = 0;
  while (std::getline(in, line)) {
    ++rows;
    // Seed 1002 has no figures, yet its row needs the header's 11 tabs, or its cells would no
    // longer line up with the columns.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), std::count(header.begin(), header.end(), '\t')) << line;
  }
  EXPECT_EQ(rows, 5);
  fs::remove(summary);
}

TEST(PieceRunner, OptionsAreCheckedAndTheHarnessKeepsItsOwn) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
  };
  const std::vector<Case> cases = {
      {{"--set", "heldout", "--seeds", "5000-5004", "--jobs", "6", "--verbose", "--only", "flute", "--mine"}, true},
      {{"--set", "all"}, false},
      {{"--seeds", "5004-5000"}, false},
      {{"--seeds", "50x"}, false},
      {{"--jobs", "0"}, false},
      {{"--unknown"}, false},
      {{"--keep"}, false},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv = {const_cast<char*>("harness")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    RunOptions o;
    std::string error;
    bool mine = false;
    // Returning 0 hands an argument back to the parser, so "--unknown" is claimed by neither side
    // and has to fail; returning 1 takes "--mine" alone, without a value.
    const ExtraOption extra = [&mine](int, char** args, int i) {
      if (std::string(args[i]) != "--mine") return 0;
      mine = true;
      return 1;
    };
    EXPECT_EQ(ParseRunOptions(static_cast<int>(argv.size()), argv.data(), extra, &o, &error), c.ok)
        << c.args.front() << ": " << error;
    // Only the first case gets here, so the values below are the ones from its argument list.
    if (c.ok) {
      EXPECT_TRUE(mine);
      EXPECT_FALSE(o.selection.tuning);
      EXPECT_TRUE(o.selection.heldOut);
      EXPECT_EQ(o.selection.firstSeed, 5000u);
      EXPECT_EQ(o.selection.lastSeed, 5004u);
      EXPECT_EQ(o.jobs, 6);
      EXPECT_TRUE(o.verbose);
      EXPECT_EQ(o.selection.only, "flute");
    }
  }
}

}  // namespace
}  // namespace bench
