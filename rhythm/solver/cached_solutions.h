// Cached rhythm solutions: precomputed answers for small rhythm problems.
//
// A region of a decision tree with its events reduces to a compact key
// (RhythmInput); a binary cache file holds, for each key, one or more answers
// (RhythmOutput), each a list of resolved regions that can be scored and
// turned into a CSolution. CalculatedSolutions is the process-wide cache that
// reads such a file and looks keys up by binary search. Nothing in the program
// loads a cache yet (LoadSolutions does nothing); the types, their flat and
// text forms and the reader are here so that one can be built and used.
//
// Cache file (little-endian): total length (4 bytes, itself included),
// version 1 (1 byte), record count (4 bytes), then the records sorted by key:
// the key in flat form, an answer count k (1 byte) and k answers in flat form.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "rhythm/solver/events.h"
#include "rhythm/solver/solution_search.h"
#include "rhythm/solver/time_sig.h"

extern const char* const calculatedSolutionsFilename;     // "bclsls_%d_%d"
extern const char* const calculatedSolutionsFilenameDev;  // "clslsd_%d_%d"

class RhythmInput {
 public:
  struct InputEvent {
    std::int8_t position = 0;
    std::uint8_t end = 0;  // 1 for a note end
    std::uint8_t noteId = 0;
  };

  RhythmInput() = default;
  RhythmInput(const CAssignedRegion& region, std::map<unsigned, unsigned>& noteIds);

  unsigned GetDepth() const { return depth_; }
  unsigned GetMaxDepth() const { return maxDepth_; }
  unsigned GetMaxPosition() const { return maxPosition_; }
  unsigned GetEventCount() const { return static_cast<unsigned>(events_.size()); }
  int GetTupletDepth() const { return tupletDepth_; }
  const TQFloat& GetDuration() const { return duration_; }
  const std::vector<InputEvent>& Events() const { return events_; }
  static int calcMaxPosition(int notesPerRegion) { return notesPerRegion; }
  void RoundNote() {}

  // Length written, 0 when the buffer is too short, -1 (reported) when the
  // key cannot be put in the flat form.
  int CreateFlatVersion(unsigned char* buffer, int size) const;
  static int FlatLength(const unsigned char* flat) { return 7 + 2 * flat[6]; }
  // Key order over pointers to flat keys: -1, 0 or 1.
  static int CompareFlatVersion(const void* a, const void* b);

  bool operator==(const RhythmInput& o) const { return compare(o) == 0; }
  bool operator!=(const RhythmInput& o) const { return compare(o) != 0; }
  bool operator<(const RhythmInput& o) const { return compare(o) < 0; }

  void Serialize(std::ostream& out, unsigned verbose) const;
  // 0 on a missing or wrong token (error named in `error` when given), else
  // the number of events + 2.
  int Deserialize(std::istream& in, unsigned verbose, char* error);

 private:
  int compare(const RhythmInput& o) const;

  TQFloat duration_;
  std::int8_t tupletDepth_ = -1;
  std::uint8_t maxDepth_ = 0;
  std::uint8_t depth_ = 0;
  std::uint8_t maxPosition_ = 0;
  std::vector<InputEvent> events_;
};

class RhythmOutput {
 public:
  struct OutputEvent {
    bool end = false;
    std::uint8_t noteId = 0;
  };
  struct OutputRegion {
    std::uint8_t depth = 0;
    std::uint8_t tupletDepth = 255;  // 255: not a tuplet
    TQFloat offset;                  // relative to the problem's node, fraction of the bar
    std::vector<OutputEvent> events;
  };

  RhythmOutput() = default;
  // Parses an answer in flat form of at most `size` bytes; Valid() false when
  // it does not fit.
  RhythmOutput(const unsigned char* flat, int size);
  RhythmOutput(const CSolution& solution, const CMetricalDecisionTree* node, std::map<unsigned, unsigned>& noteIds,
               unsigned value, unsigned complete);

  static const CMetricalDecisionTree* findDTBranch(const OutputRegion& region, const CMetricalDecisionTree* node,
                                                   const TQFloat& base);
  double scoreAndUpdateSolution(CSolution* solution, const CMetricalDecisionTree* node, const CRegionSpec& span,
                                const CEventRefList& events) const;
  double scoreSolution(const CMetricalDecisionTree* node, const CRegionSpec& span, const CEventRefList& events) const {
    return scoreAndUpdateSolution(nullptr, node, span, events);
  }
  double updateSolution(CSolution& solution, const CMetricalDecisionTree* node, const CRegionSpec& span,
                        const CEventRefList& events) const {
    return scoreAndUpdateSolution(&solution, node, span, events);
  }

  void setComplete() { complete_ = 1; }
  unsigned Complete() const { return complete_; }
  bool Valid() const { return valid_; }
  double Score() const { return score_; }
  const std::vector<OutputRegion>& Regions() const { return regions_; }
  std::vector<OutputRegion>& Regions() { return regions_; }
  // Length of an answer in flat form, -1 when it does not fit in `size`.
  static int FlatLength(const unsigned char* flat, int size);

  bool operator==(const RhythmOutput& o) const;
  bool operator!=(const RhythmOutput& o) const { return !(*this == o); }

  void Serialize(std::ostream& out, unsigned verbose, const RhythmInput* input) const;
  int Deserialize(std::istream& in, unsigned verbose, char* error);

 private:
  std::vector<OutputRegion> regions_;
  double score_ = 0;
  unsigned complete_ = 0;
  unsigned value_ = 0;
  bool valid_ = true;
};

class CalculatedSolutions {
 public:
  static CalculatedSolutions* Instance();
  static void Destroy();
  static void Create() {}
  static void LoadSolutions(int, int) {}

  // Reads a cache file. A damaged file (length, version or any record not
  // matching the bytes there are) is reported and leaves the cache empty.
  bool ReadFromFile(std::FILE* file);
  static bool inputParamsOkay(const RhythmInput& input);
  // A new answer owned by the caller, or null.
  RhythmOutput* FindSolution(const RhythmInput& input, const CAssignedRegion& region, const CEventRefList& events,
                             std::map<unsigned, unsigned>& noteIds) const;
  unsigned Count() const { return count_; }
  // The message of the last failed read, empty when it succeeded.
  const std::string& LastError() const { return lastError_; }

 private:
  CalculatedSolutions() = default;
  ~CalculatedSolutions() { clear(); }
  void clear();
  void fail(const std::string& message);

  unsigned char* data_ = nullptr;
  std::size_t dataLength_ = 0;
  const unsigned char** index_ = nullptr;
  unsigned count_ = 0;
  std::string lastError_;
};
