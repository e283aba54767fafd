// What the evaluation programs share around their pieces: the options every
// one of them takes, the run of the pieces in child processes (several at
// once, each with a temporary folder of its own, so that the engine's
// globals and a crash stay with one piece), and the summary table a run
// leaves in its keep folder for comparing runs.
//
// Options:  --set tuning|heldout|both   the sets to run (both)
//           --seeds A-B                 the seeds A to B instead of each
//                                       set's default seeds (piece_sets.h)
//           --only NAME                 the pieces whose name contains NAME
//           --jobs N                    pieces analysed at once (1)
//           --keep FOLDER               keep each piece's files and the
//                                       summary table in FOLDER
//           --piano FOLDER              the piano samples (bench/fetch-piano)
//           --verbose                   each piece's details
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/pieces/piece_sets.h"

namespace bench {

struct RunOptions {
  Selection selection;
  int jobs = 1;
  std::string keep;
  std::string piano;
  bool verbose = false;
};

// A harness's own options: given the arguments and the index of one, the
// number of arguments it took (0 when it is not one of the harness's, -1
// when it is wrong).
using ExtraOption = std::function<int(int argc, char** argv, int i)>;

// False, with the reason, on an unknown or malformed option.
bool ParseRunOptions(int argc, char** argv, const ExtraOption& extra, RunOptions* options, std::string* error);
// The usage lines of the shared options.
const char* RunOptionsUsage();

// What one piece gave: its figures by column (NaN where one does not
// apply), the reason it could not be evaluated (empty when it was), and
// text shown under it with --verbose.
struct PieceOutcome {
  std::string failure;
  std::vector<std::pair<std::string, double>> figures;
  std::string text;

  void set(const std::string& name, double value);
  // The figure of that name; NaN when there is none.
  double get(const std::string& name) const;
};

// Evaluates one piece in a child process; `folder` is its own scratch
// folder (also its TMPDIR), removed after it.
using EvaluatePiece = std::function<PieceOutcome(const PieceSpec& spec, const std::string& folder)>;

// Runs `evaluate` on every piece, `jobs` at a time, each in a child process
// whose output goes to a log (kept as STEM.log in `keep` unless that is
// empty); `finished` is told of each piece as it ends (index into pieces). A child that dies or overruns
// `limitSeconds` is a failure of its piece, and the run goes on. The
// outcomes come back in the pieces' order.
std::vector<PieceOutcome> RunPieces(const std::vector<PieceSpec>& pieces, int jobs, double limitSeconds,
                                    const std::string& keep, const EvaluatePiece& evaluate,
                                    const std::function<void(size_t, const PieceOutcome&)>& finished);

// The piece's name as a file stem: "h5003_flute_melody_FluidR3".
std::string FileStem(const PieceSpec& spec);

// Writes the summary table (tab-separated, one row a piece: set, seed,
// name, texture, metre, tempo, pickup, bars, failure, then every figure)
// to `path`; false when it cannot be written.
bool WriteSummary(const std::string& path, const std::vector<PieceSpec>& pieces,
                  const std::vector<PieceOutcome>& outcomes);

// The mean of a figure over the pieces `take` accepts that have it (NaN
// when none has), and how many had it.
double MeanOf(const std::vector<PieceSpec>& pieces, const std::vector<PieceOutcome>& outcomes,
              const std::string& figure, const std::function<bool(const PieceSpec&)>& take, int* count = nullptr);

}  // namespace bench
