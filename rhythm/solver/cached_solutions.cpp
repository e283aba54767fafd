// Keys, answers and the cache file of precomputed rhythm solutions. See
// cached_solutions.h.
#include "rhythm/solver/cached_solutions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "rhythm/solver/seams.h"
#include "runtime/byte_reader.h"

// Answers rhythm problems from a file of solutions worked out beforehand. ReadFromFile loads and
// checks the whole file and builds an index of pointers into its bytes; until it has succeeded,
// FindSolution finds nothing. A lookup packs a RhythmInput into the flat key form, searches the
// index by halving, unpacks each stored answer into a RhythmOutput and keeps the one that scores
// best against the real events. The packing, Decode, the two comparisons and the order of the
// records in the file must agree, so a change to one concerns them all. Both classes also have a
// text form.
const char* const calculatedSolutionsFilename = "bclsls_%d_%d";
const char* const calculatedSolutionsFilenameDev = "clslsd_%d_%d";

namespace {

// Made by the first Instance() and freed by Destroy(); a pointer kept across Destroy() dangles,
// and the next Instance() starts with an empty cache.
CalculatedSolutions* g_cache = nullptr;

constexpr std::uint8_t kCacheVersion = 1;
constexpr std::size_t kCacheHeader = 9;  // length word, version, record count
// One byte of depths, four of offset and one for each of up to two events.
constexpr int kRegionBytes = 7;          // one region of an answer in flat form

// Writes the low byte first whatever the machine's own byte order, so the file reads the same
// everywhere: 1.0f, which is 0x3F800000, becomes 00 00 80 3F.
void PutFloat(unsigned char* p, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

// The reverse of PutFloat. Going byte by byte also lets p stand at an odd address, as the offsets
// in the records do.
float GetFloat(const unsigned char* p) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Decoded flat key fields that take part in the order.
struct FlatKey {
  int maxDepth;
  float duration;
  int tupletDepth;  // -1 absent
  int events;
  // Points into the key itself, two bytes per event (flags and note id, then position), so the
  // key's bytes must outlive this struct.
  const unsigned char* event;
};

// Unpacks what CreateFlatVersion packed. The depth in byte 1 and the maximum position in byte 0
// are left out, as the order ignores them. A second byte of 0x32 has bit 4 set and gives tuplet
// depth 1; 0xE2 has it clear and gives -1.
FlatKey Decode(const unsigned char* k) {
  FlatKey f;
  f.maxDepth = k[0] & 7;
  f.tupletDepth = (k[1] & 0x10) ? (k[1] >> 5) & 7 : -1;
  f.duration = GetFloat(k + 2);
  f.events = k[6];
  f.event = k + 7;
  return f;
}

// Takes one word off the stream even when it is the wrong one. error may be null; otherwise it
// needs room for the message and its end mark, since strcpy does not measure it.
bool Expect(std::istream& in, const char* token, char* error, const char* message) {
  std::string t;
  if (in >> t && t == token) return true;
  if (error) std::strcpy(error, message);
  return false;
}

// The same contract as Expect, for a value instead of a fixed word.
template <class T>
bool Read(std::istream& in, T& value, char* error, const char* message) {
  if (in >> value) return true;
  if (error) std::strcpy(error, message);
  return false;
}

}  // namespace

// ---- RhythmInput -----------------------------------------------------------------

RhythmInput::RhythmInput(const CAssignedRegion& region, std::map<unsigned, unsigned>& noteIds) {
  const CMetricalDecisionTree* node = region.node_;
  duration_ = static_cast<float>(node->getLogicalDuration());
  // Only a tuplet node is asked for its tuplet's depth; -1 stands for none here, where
  // RhythmOutput uses 255.
  const CMetricalDecisionTree* tuplet = node->isTuplet() ? node->findTupletDepth() : nullptr;
  tupletDepth_ = static_cast<std::int8_t>(tuplet ? tuplet->depth() : -1);
  maxDepth_ = static_cast<std::uint8_t>(node->maxDepth());
  depth_ = static_cast<std::uint8_t>(node->depth());
  maxPosition_ = static_cast<std::uint8_t>(calcMaxPosition(node->maxNotesPerRegion()) & 0xFF);
  const CRegionSpec& span = region.getRegionSpec();
  for (const CEventRef& e : region.getEvents()) {
    InputEvent ie;
    ie.end = e->isNoteStart() ? 0 : 1;
    // Times become steps of a grid over the region, so that slightly uneven playing meets the same
    // key: with a span from 0 to 2 and 16 steps, an event at 0.51 gives 4.08 and is stored as 4.
    // An event before the span gets a negative position, and a span without length puts them all
    // at 0.
    const double p = span.length() ? (e->time() - span.start()) / span.length() * maxPosition_ : 0;
    ie.position = static_cast<std::int8_t>(std::round(p));
    // An index the map does not hold is inserted with id 0, so the caller must number the notes
    // first, or unrelated ones would share that id.
    ie.noteId = static_cast<std::uint8_t>(noteIds[e->tunewrightIndex()]);
    events_.push_back(ie);
  }
}

// Packs the key into 7 bytes plus 2 per event and returns that length. The result is 0 when the
// buffer is too small, with nothing written, and -1 with a reported error when a field does not
// fit its bits.
int RhythmInput::CreateFlatVersion(unsigned char* buffer, int size) const {
  const int n = static_cast<int>(events_.size());
  // The limits follow from the layout: three bits each for the maximum depth and the tuplet depth,
  // four for the depth, five for the maximum position and a whole byte for the event count.
  if (maxDepth_ > 7 || depth_ >= 16 || tupletDepth_ > 7 || maxPosition_ >= 32 || n >= 256) {
    RhythmSolver_ReportError(
        "Error writing binary cached solutions file\n\nCannot write RhythmInput into file format.");
    return -1;
  }
  if (size < 7 + 2 * n) return 0;
  // Maximum depth 5 with maximum position 16 gives 0x85.
  buffer[0] = static_cast<unsigned char>((maxDepth_ & 7) | (maxPosition_ << 3));
  // Bit 4 says whether a tuplet depth is present: depth 2 in a tuplet of depth 1 gives 0x32,
  // without one 0xE2.
  buffer[1] = static_cast<unsigned char>((depth_ & 0x0F) | (tupletDepth_ >= 0 ? 0x10 | (tupletDepth_ << 5) : 0xE0));
  PutFloat(buffer + 2, duration_.val());
  buffer[6] = static_cast<unsigned char>(n);
  for (int i = 0; i < n; ++i) {
    const InputEvent& e = events_[static_cast<unsigned>(i)];
    if (e.noteId >= 64)
      RhythmSolver_ReportError(
          "Error writing binary cached solutions file\n\nInput Event cannot be written into file format.");
    // Bit 7 is set on every event and bit 6 on a start: note 3 gives 0xC3 where it starts and 0x83
    // where it ends.
    buffer[7 + 2 * i] = static_cast<unsigned char>(0x80 | (e.end ? 0 : 0x40) | (e.noteId & 0x3F));
    buffer[8 + 2 * i] = static_cast<unsigned char>(e.position);
  }
  return 7 + 2 * n;
}

// The order of the records in the file, and so the one the binary search relies on: maximum depth,
// duration, tuplet depth, number of events, then the events one by one. Keys that differ only in
// depth or maximum position count as equal.
int RhythmInput::CompareFlatVersion(const void* a, const void* b) {
  const FlatKey x = Decode(static_cast<const unsigned char*>(a));
  const FlatKey y = Decode(static_cast<const unsigned char*>(b));
  if (x.maxDepth != y.maxDepth) return x.maxDepth < y.maxDepth ? -1 : 1;
  // Durations go through TQFloat's operators, not those of plain float, as both comparisons must
  // judge nearly equal ones alike.
  const TQFloat d(x.duration);
  if (d < y.duration) return -1;
  if (d > y.duration) return 1;
  if (x.tupletDepth != y.tupletDepth) return x.tupletDepth < y.tupletDepth ? -1 : 1;
  if (x.events != y.events) return x.events < y.events ? -1 : 1;
  for (int i = 0; i < x.events; ++i) {
    // Positions are signed: read as unsigned, the byte FF of position -1 would sort after all the
    // positions inside the region.
    const auto px = static_cast<std::int8_t>(x.event[2 * i + 1]);
    const auto py = static_cast<std::int8_t>(y.event[2 * i + 1]);
    if (px != py) return px < py ? -1 : 1;
    const int idx = x.event[2 * i] & 0x3F, idy = y.event[2 * i] & 0x3F;
    if (idx != idy) return idx < idy ? -1 : 1;
    const bool sx = x.event[2 * i] & 0x40, sy = y.event[2 * i] & 0x40;
    // With position and note the same, a start comes before an end.
    if (sx != sy) return sx ? -1 : 1;
  }
  return 0;
}

// The same order as CompareFlatVersion, taken from the unpacked fields; end is 0 for a start,
// which puts starts first here too. The two must be changed together.
int RhythmInput::compare(const RhythmInput& o) const {
  if (maxDepth_ != o.maxDepth_) return maxDepth_ < o.maxDepth_ ? -1 : 1;
  if (duration_ < o.duration_) return -1;
  if (duration_ > o.duration_) return 1;
  if (tupletDepth_ != o.tupletDepth_) return tupletDepth_ < o.tupletDepth_ ? -1 : 1;
  if (events_.size() != o.events_.size()) return events_.size() < o.events_.size() ? -1 : 1;
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const InputEvent& a = events_[i];
    const InputEvent& b = o.events_[i];
    if (a.position != b.position) return a.position < b.position ? -1 : 1;
    if (a.noteId != b.noteId) return a.noteId < b.noteId ? -1 : 1;
    if (a.end != b.end) return a.end < b.end ? -1 : 1;
  }
  return 0;
}

// Writes a marker line, a line of fields and one line per event. The verbose form adds labels and
// a ruler, but each event line ends in the same three words in both forms, and Deserialize counts
// on that.
void RhythmInput::Serialize(std::ostream& out, unsigned verbose) const {
  out << (verbose ? "INPUT 1" : "I 1") << "\n";
  if (verbose)
    out << "MxDph: " << int(maxDepth_) << " Depth: " << int(depth_) << " Tuplt: " << int(tupletDepth_)
        << " Durtn: " << duration_.val() << " MxPos: " << int(maxPosition_) << " Evnts: " << events_.size() << "\n";
  else
    out << int(maxDepth_) << " " << int(depth_) << " " << int(tupletDepth_) << " " << duration_.val() << " "
        << int(maxPosition_) << " " << events_.size() << "\n";
  for (const InputEvent& e : events_) {
    if (verbose) {
      // A ruler from -50 % to 150 % of the region in steps of 10 %.
      const double pct = maxPosition_ ? 100.0 * e.position / maxPosition_ : 0;
      // Rounds to the nearest mark: position 4 of 16 is 25 %, which is drawn at the 30 % mark.
      const int step = static_cast<int>(std::floor(pct / 10.0 + 0.5));
      if (step < -5) out << "<-";
      // The bars at marks 0 and 10 show where the region begins and ends, unless an event takes
      // their place.
      for (int k = -5; k <= 15; ++k) {
        if (k == step)
          out << (e.end ? "E" : "S") << int(e.noteId);
        else if (k == 0 || k == 10)
          out << "|";
        else
          out << "..";
      }
      if (step > 15) out << "->";
      out << " ";
    }
    out << (e.end ? "E " : "S ") << int(e.noteId) << " " << int(e.position) << "\n";
  }
}

// Reads what Serialize wrote with the same verbose setting and returns the number of lines, or 0
// with error naming the field that failed. The fields are set only once both header lines have
// been read; a failure in a later event line leaves the object half filled, to be thrown away.
int RhythmInput::Deserialize(std::istream& in, unsigned verbose, char* error) {
  int version = 0, maxDepth = 0, depth = 0, tuplet = 0, maxPos = 0;
  unsigned n = 0;
  float duration = 0;
  if (!Expect(in, verbose ? "INPUT" : "I", error, "INPUT marker")) return 0;
  if (!Read(in, version, error, "Input version") || version != 1) {
    if (error) std::strcpy(error, "Input version");
    return 0;
  }
  if ((verbose && !Expect(in, "MxDph:", error, "Input Max Depth marker")) ||
      !Read(in, maxDepth, error, "Input Max Depth marker"))
    return 0;
  if ((verbose && !Expect(in, "Depth:", error, "Input Depth marker")) || !Read(in, depth, error, "Input Depth marker"))
    return 0;
  if ((verbose && !Expect(in, "Tuplt:", error, "Input Tuplt marker")) || !Read(in, tuplet, error, "Input Tuplt marker"))
    return 0;
  if ((verbose && !Expect(in, "Durtn:", error, "Input Durtn marker")) ||
      !Read(in, duration, error, "Input Durtn marker"))
    return 0;
  if ((verbose && !Expect(in, "MxPos:", error, "Input Max Position marker")) ||
      !Read(in, maxPos, error, "Input Max Position marker"))
    return 0;
  // More than 255 events would not fit the count byte of the flat form.
  if ((verbose && !Expect(in, "Evnts:", error, "Input Evnts marker")) || !Read(in, n, error, "Input Evnts marker") ||
      n > 255) {
    if (error) std::strcpy(error, "Input Evnts marker");
    return 0;
  }
  maxDepth_ = static_cast<std::uint8_t>(maxDepth);
  depth_ = static_cast<std::uint8_t>(depth);
  tupletDepth_ = static_cast<std::int8_t>(tuplet);
  duration_ = duration;
  maxPosition_ = static_cast<std::uint8_t>(maxPos);
  events_.clear();
  std::string line;
  // The reads above stop before the line's end. Without this the first event would be taken from
  // the empty rest of the header line.
  std::getline(in, line);
  for (unsigned i = 0; i < n; ++i) {
    if (!std::getline(in, line)) {
      if (error) std::strcpy(error, "Input Evnts marker");
      return 0;
    }
    // The last three words: "S"/"E", the note id and the position (a verbose
    // line begins with its ruler).
    std::istringstream words(line);
    // The ruler holds no blanks, so it makes a single word, and counting from the end finds the
    // same three words with or without it.
    std::vector<std::string> w;
    for (std::string t; words >> t;) w.push_back(t);
    if (w.size() < 3 || (w[w.size() - 3] != "S" && w[w.size() - 3] != "E")) {
      if (error) std::strcpy(error, "Input Evnts marker");
      return 0;
    }
    InputEvent e;
    e.end = w[w.size() - 3] == "E";
    e.noteId = static_cast<std::uint8_t>(std::atoi(w[w.size() - 2].c_str()));
    e.position = static_cast<std::int8_t>(std::atoi(w[w.size() - 1].c_str()));
    events_.push_back(e);
  }
  return static_cast<int>(n) + 2;
}

// ---- RhythmOutput ----------------------------------------------------------------

int RhythmOutput::FlatLength(const unsigned char* flat, int size) {
  if (size < 1) return -1;
  // Three regions take 1 + 7 * 3 = 22 bytes.
  const int length = 1 + kRegionBytes * flat[0];
  // An answer that would run past the bytes given is refused, so callers may pass all that is left
  // of the file as size.
  return length <= size ? length : -1;
}

// Unpacks one stored answer. Bytes too short for it leave valid_ false and no regions. The flat
// form carries no score; FindSolution works one out from the real events.
RhythmOutput::RhythmOutput(const unsigned char* flat, int size) : complete_(1) {
  if (FlatLength(flat, size) < 0) {
    valid_ = false;
    return;
  }
  const int m = flat[0];
  for (int r = 0; r < m; ++r) {
    const unsigned char* p = flat + 1 + kRegionBytes * r;
    OutputRegion region;
    // The same split as byte 1 of a key: depth in the low four bits, bit 4 for a tuplet and its
    // depth above that, with 255 for none.
    region.depth = p[0] & 0x0F;
    region.tupletDepth = (p[0] & 0x10) ? (p[0] >> 5) & 7 : 255;
    region.offset = GetFloat(p + 1);
    // The first event is taken as present, while the second counts only with bit 7 set, so a
    // region holds one or two. Bit 6 marks a start, hence the negation for end.
    region.events.push_back({!(p[5] & 0x40), static_cast<std::uint8_t>(p[5] & 0x3F)});
    if (p[6] & 0x80) region.events.push_back({!(p[6] & 0x40), static_cast<std::uint8_t>(p[6] & 0x3F)});
    regions_.push_back(region);
  }
}

RhythmOutput::RhythmOutput(const CSolution& solution, const CMetricalDecisionTree* node,
                           std::map<unsigned, unsigned>& noteIds, unsigned value, unsigned complete)
    : complete_(complete), value_(value) {
  const double base = node->getRelativeOffset();
  const double duration = node->getLogicalDuration();
  for (const CAssignedRegion& r : solution.getSolvedRegions()) {
    const CMetricalDecisionTree* n = r.node_;
    if (!n) continue;
    const double offset = n->getRelativeOffset();
    // A region as deep as node belongs only if it starts where node does; a deeper one is judged
    // by its start, and a shallower one is never kept. The margin of 0.0001 absorbs rounding in
    // the offsets.
    const bool inside = (n->depth() == node->depth() && std::fabs(offset - base) <= 0.0001) ||
                        (n->depth() > node->depth() && offset >= base - 0.0001 && offset < base + duration + 0.0001);
    if (!inside) continue;
    OutputRegion out;
    out.depth = static_cast<std::uint8_t>(n->depth());
    const CMetricalDecisionTree* t = n->isTuplet() ? n->findTupletDepth() : nullptr;
    out.tupletDepth = static_cast<std::uint8_t>(t ? t->depth() : 255);
    // Stored relative to node, so that the answer can be laid on a node at another place in the
    // bar.
    out.offset = static_cast<float>(offset - base);
    for (const CEventRef& e : r.getEvents())
      out.events.push_back({!e->isNoteStart(), static_cast<std::uint8_t>(noteIds[e->tunewrightIndex()])});
    regions_.push_back(out);
    score_ += r.getTotalResolutionPenalty();
  }
  if (!solution.getSolvedRegions().empty()) score_ /= static_cast<double>(solution.getSolvedRegions().size());
}

const CMetricalDecisionTree* RhythmOutput::findDTBranch(const OutputRegion& region, const CMetricalDecisionTree* node,
                                                        const TQFloat& base) {
  // Goes down one level per round, choosing first a division and then the child that holds the
  // region's offset. A node already at the wanted depth comes back unchanged, and a level without
  // a fitting division gives null.
  while (node && node->depth() < region.depth) {
    node->extendTreeIfNecessary();
    const CDivisionSpec* division = nullptr;
    for (auto& [n, spec] : node->divisions()) {
      // Only the step that arrives at the tuplet's depth takes a tuplet division: with tuplet
      // depth 2, that is the step from depth 1, and the others take a plain one.
      const bool wantTuplet = region.tupletDepth != 255 && region.tupletDepth == node->depth() + 1;
      if (static_cast<bool>(spec.isTupletDivision()) == wantTuplet) {
        division = &spec;
        break;
      }
    }
    if (!division || division->children().empty()) return nullptr;
    // The last child stands unless the loop finds another. With children at 0, .25, .5 and .75, an
    // offset of .6 stops at .5 because the next start is beyond it, while .8 passes them all and
    // keeps the last.
    const CMetricalDecisionTree* chosen = &division->children().back();
    for (auto it = division->children().begin(); it != division->children().end(); ++it) {
      const TQFloat start(static_cast<float>(it->getRelativeOffset()) - base.val());
      auto next = std::next(it);
      if (start == region.offset) {
        chosen = &*it;
        break;
      }
      if (next != division->children().end()) {
        const TQFloat nextStart(static_cast<float>(next->getRelativeOffset()) - base.val());
        if (region.offset < nextStart) {
          chosen = &*it;
          break;
        }
      }
    }
    node = chosen;
  }
  return node;
}

// Lays the stored regions on the real events and returns their mean penalty, or 0 without regions.
// With a solution given, the rebuilt regions are added to it as well; null asks for the score
// alone.
double RhythmOutput::scoreAndUpdateSolution(CSolution* solution, const CMetricalDecisionTree* node,
                                            const CRegionSpec& span, const CEventRefList& events) const {
  std::map<unsigned, unsigned> ids;
  std::vector<unsigned> sorted;
  for (const CEventRef& e : events) sorted.push_back(e->tunewrightIndex());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // Notes are numbered by the rank of their index, with repeats counted once: 12, 7, 12 and 9 give
  // 7 the id 0, 9 the id 1 and 12 the id 2. The map used to build the key must number them the
  // same way, or the answer's ids would name other notes.
  for (unsigned i = 0; i < sorted.size(); ++i) ids[sorted[i]] = i;

  const TQFloat base(static_cast<float>(node->getRelativeOffset()));
  // `span` is the problem's own span, which is node's share of the bar: the
  // bar's length follows from it, and the regions of the answer are placed
  // and scored against that bar.
  const double barLength = span.length() / node->getLogicalDuration();
  // A node at offset .25 with duration .25 and a span from 0.5 to 1 gives a bar of length 2 that
  // starts at 0.
  const double barStart = span.start() - base.val() * barLength;
  const CRegionSpec bar(barStart, barStart + barLength);
  double total = 0;
  for (const OutputRegion& out : regions_) {
    const CMetricalDecisionTree* n = findDTBranch(out, node, base);
    if (!n) continue;
    // In that bar a region at offset .375 starts at 0.5 + 2 * .125 = 0.75.
    const double start = span.start() + barLength * (n->getRelativeOffset() - base.val());
    const double end = start + n->getLogicalDuration() * barLength;
    CEventList list(start, end);
    for (const OutputEvent& oe : out.events)
      for (const CEventRef& e : events)
        if (ids[e->tunewrightIndex()] == oe.noteId && e->isNoteStart() == !oe.end) {
          // Only the first event of that note and kind is taken.
          list.addEvent(e);
          break;
        }
    const CAssignedRegion region(list, n, bar);
    total += region.getTotalResolutionPenalty();
    if (solution) solution->addSolvedRegion(region);
  }
  return regions_.empty() ? 0 : total / static_cast<double>(regions_.size());
}

// Compares the regions alone, in their order; scores, value and completeness play no part.
bool RhythmOutput::operator==(const RhythmOutput& o) const {
  if (regions_.size() != o.regions_.size()) return false;
  for (std::size_t i = 0; i < regions_.size(); ++i) {
    const OutputRegion& a = regions_[i];
    const OutputRegion& b = o.regions_[i];
    if (a.depth != b.depth || a.tupletDepth != b.tupletDepth || a.offset != b.offset ||
        a.events.size() != b.events.size())
      return false;
    for (std::size_t j = 0; j < a.events.size(); ++j)
      if (a.events[j].end != b.events[j].end || a.events[j].noteId != b.events[j].noteId) return false;
  }
  return true;
}

// Writes two header lines, then for each region its own line followed by one line per event.
void RhythmOutput::Serialize(std::ostream& out, unsigned verbose, const RhythmInput* input) const {
  out << (verbose ? "OUTPUT 1" : "O 1") << "\n";
  if (verbose)
    out << "Score: " << score_ << " Regions: " << regions_.size() << "\n";
  else
    out << score_ << " " << regions_.size() << "\n";
  for (const OutputRegion& r : regions_) {
    if (verbose)
      out << "Region: depth: " << int(r.depth) << " tuplt: " << int(r.tupletDepth) << " rloff: " << r.offset.val()
          << " evnts: " << r.events.size();
    else
      out << int(r.depth) << " " << int(r.tupletDepth) << " " << r.offset.val() << " " << r.events.size();
    // These extra words are for people: a tag saying whether the region holds starts, ends or
    // both, then the input's depth and event count and the offset. Deserialize stops reading the
    // region's line before them.
    if (input) {
      bool s = false, e = false;
      for (const OutputEvent& ev : r.events) (ev.end ? e : s) = true;
      out << " "
          << (s && e ? "se-"
              : s    ? "s-"
                     : "e-")
          << int(input->GetDepth()) << " " << input->GetEventCount() << " " << r.offset.val();
    }
    out << "\n";
    for (const OutputEvent& ev : r.events) out << (ev.end ? "E " : "S ") << int(ev.noteId) << "\n";
  }
}

// Returns the number of regions plus two, so that an answer without regions still differs from the
// 0 of a failure. The regions read before a failure stay in the object.
int RhythmOutput::Deserialize(std::istream& in, unsigned verbose, char* error) {
  int version = 0;
  std::size_t m = 0;
  if (!Expect(in, verbose ? "OUTPUT" : "O", error, "OUTPUT marker")) return 0;
  if (!Read(in, version, error, "Output version") || version != 1) {
    if (error) std::strcpy(error, "Output version");
    return 0;
  }
  if ((verbose && !Expect(in, "Score:", error, "Output Score marker")) ||
      !Read(in, score_, error, "Output Score marker"))
    return 0;
  if ((verbose && !Expect(in, "Regions:", error, "Output Regions marker")) ||
      !Read(in, m, error, "Output Regions marker") || m > 255) {
    if (error) std::strcpy(error, "Output Regions marker");
    return 0;
  }
  regions_.clear();
  std::string line;
  std::getline(in, line);
  for (std::size_t r = 0; r < m; ++r) {
    if (!std::getline(in, line)) {
      if (error) std::strcpy(error, "Output Region marker");
      return 0;
    }
    // A stream of its own for each region line keeps the words after the event count out of the
    // way.
    std::istringstream words(line);
    int depth = 0, tuplet = 0;
    float offset = 0;
    std::size_t n = 0;
    if (verbose && !Expect(words, "Region:", error, "Output Region marker")) return 0;
    if ((verbose && !Expect(words, "depth:", error, "Output depth marker")) ||
        !Read(words, depth, error, "Output depth marker"))
      return 0;
    if ((verbose && !Expect(words, "tuplt:", error, "Output tuplt marker")) ||
        !Read(words, tuplet, error, "Output tuplt marker"))
      return 0;
    if ((verbose && !Expect(words, "rloff:", error, "Output rloff marker")) ||
        !Read(words, offset, error, "Output rloff marker"))
      return 0;
    // Two events at most, as in the flat form.
    if ((verbose && !Expect(words, "evnts:", error, "Output evnts marker")) ||
        !Read(words, n, error, "Output evnts marker") || n > 2) {
      if (error) std::strcpy(error, "Output evnts marker");
      return 0;
    }
    OutputRegion region;
    region.depth = static_cast<std::uint8_t>(depth);
    region.tupletDepth = static_cast<std::uint8_t>(tuplet);
    region.offset = offset;
    for (std::size_t i = 0; i < n; ++i) {
      std::string kind;
      int id = 0;
      if (!(in >> kind >> id) || (kind != "S" && kind != "E")) {
        if (error) std::strcpy(error, "Output evnts marker");
        return 0;
      }
      region.events.push_back({kind == "E", static_cast<std::uint8_t>(id)});
    }
    // Drops the end of the last event's line. A region without events has left nothing to drop,
    // and reading here would swallow the next region's line.
    if (n) std::getline(in, line);
    regions_.push_back(region);
  }
  complete_ = 1;
  return static_cast<int>(m) + 2;
}

// ---- The cache -------------------------------------------------------------------------

CalculatedSolutions* CalculatedSolutions::Instance() {
  if (!g_cache) g_cache = new CalculatedSolutions();
  return g_cache;
}

void CalculatedSolutions::Destroy() {
  delete g_cache;
  g_cache = nullptr;
}

// The index points into data_, so the two go together. With count_ at 0 a lookup returns at once;
// lastError_ is kept.
void CalculatedSolutions::clear() {
  delete[] data_;
  delete[] index_;
  data_ = nullptr;
  index_ = nullptr;
  dataLength_ = 0;
  count_ = 0;
}

// Empties the cache, so that no failed load leaves part of a file to be searched.
void CalculatedSolutions::fail(const std::string& message) {
  clear();
  lastError_ = message;
  RhythmSolver_ReportError(message.c_str());
}

// Replaces what was loaded before, even when the new file then fails.
bool CalculatedSolutions::ReadFromFile(std::FILE* file) {
  clear();
  lastError_.clear();
  if (!file) {
    fail("Error reading binary cached solutions file (2).");
    return false;
  }
  if (std::fseek(file, 0, SEEK_END) != 0) {
    fail("Error reading binary cached solutions file (2).");
    return false;
  }
  // A failed ftell gives -1, which the length check below turns away.
  const long fileLength = std::ftell(file);
  std::rewind(file);
  ByteReader in(file, fileLength);
  const std::uint32_t lengthWord = in.u32();
  // The first word holds the length of the whole file, itself included, so a file cut short or
  // added to is refused; one without records has 9 bytes and says 9.
  if (fileLength < static_cast<long>(kCacheHeader) || !in.ok() ||
      lengthWord != static_cast<std::uint32_t>(fileLength)) {
    fail("Error reading binary cached solutions file\n\nFile corrupt.");
    return false;
  }
  // The length word is not kept: data_ begins with the version byte.
  dataLength_ = static_cast<std::size_t>(fileLength) - 4;
  data_ = new (std::nothrow) unsigned char[dataLength_];
  if (!data_) {
    fail("Error reading binary cached solutions file (1).");
    return false;
  }
  if (!in.bytes(data_, dataLength_)) {
    fail("Error reading binary cached solutions file (2).");
    return false;
  }
  // The records stay where they were read; the index points into them.
  ByteReader r(data_, dataLength_);
  if (r.u8() != kCacheVersion) {
    fail("Error reading binary cached solutions file\n\nVersion != 1.");
    return false;
  }
  const std::uint32_t count = r.u32();
  // Every record takes at least 8 bytes: a count beyond that cannot be true.
  if (!r.fits(count, 8)) {
    fail("Error reading binary cached solutions file\n\nFile corrupt.");
    return false;
  }
  index_ = new (std::nothrow) const unsigned char*[count ? count : 1];
  if (!index_) {
    fail("Error reading binary cached solutions file (3).");
    return false;
  }
  // The index keeps the order of the file and nothing sorts it, so the records must have been
  // written in the order of CompareFlatVersion, or the search would miss some.
  for (std::uint32_t n = 0; n < count; ++n) {
    // Key, answer count and answers, each checked against the bytes left.
    const unsigned char* record = data_ + r.pos();
    // The fixed 7 bytes are checked first because the event count that decides the key's length
    // lies among them; the extra byte is the answer count. A key with 4 events needs 15 + 1.
    if (!r.has(7) || !r.has(static_cast<std::uint64_t>(RhythmInput::FlatLength(record)) + 1)) {
      fail("Error reading binary cached solutions file\n\nFile corrupt.");
      return false;
    }
    index_[n] = record;
    r.skip(static_cast<std::uint64_t>(RhythmInput::FlatLength(record)));
    const unsigned answers = r.u8();
    // The answers are only measured and passed over here; they are unpacked when a lookup reaches
    // them.
    for (unsigned a = 0; a < answers; ++a) {
      const int length = RhythmOutput::FlatLength(data_ + r.pos(), static_cast<int>(r.left()));
      if (length < 0) {
        fail("Error reading binary cached solutions file\n\nFile corrupt.");
        return false;
      }
      r.skip(static_cast<std::uint64_t>(length));
    }
  }
  count_ = count;
  return true;
}

// Keeps lookups to at most 16 grid steps and 16 events, at nodes with at least two levels below
// them: with maximum depth 5, depths 0 to 3 pass.
bool CalculatedSolutions::inputParamsOkay(const RhythmInput& input) {
  return input.GetMaxPosition() <= 16 && input.GetEventCount() <= 16 &&
         static_cast<int>(input.GetDepth()) < static_cast<int>(input.GetMaxDepth()) - 1;
}

// Returns a new object that the caller must delete, or null when the input is outside the limits,
// has no record or its record has no answers.
RhythmOutput* CalculatedSolutions::FindSolution(const RhythmInput& input, const CAssignedRegion& region,
                                                const CEventRefList& events, std::map<unsigned, unsigned>&) const {
  if (!inputParamsOkay(input) || count_ == 0) return nullptr;
  // Room for the 255 events that a count byte can express.
  unsigned char key[7 + 2 * 255];
  // Covers both the field that does not fit (-1) and the short buffer (0).
  if (input.CreateFlatVersion(key, sizeof key) <= 0) return nullptr;
  const unsigned char* const* found = static_cast<const unsigned char* const*>(
      std::bsearch(key, index_, count_, sizeof(const unsigned char*), [](const void* k, const void* entry) {
        // bsearch hands over the key itself first and then the address of an index entry, which
        // needs one more dereference to reach the record.
        return RhythmInput::CompareFlatVersion(k, *static_cast<const unsigned char* const*>(entry));
      }));
  if (!found) return nullptr;
  const unsigned char* record = *found;
  const unsigned char* p = record + RhythmInput::FlatLength(record);
  const unsigned answers = *p++;
  const unsigned char* end = data_ + dataLength_;
  RhythmOutput* best = nullptr;
  double bestScore = 0;
  // The key holds rounded positions, so the record's answers are weighed against the real event
  // times. The lowest score wins, and of equal ones the first.
  for (unsigned a = 0; a < answers; ++a) {
    const int length = RhythmOutput::FlatLength(p, static_cast<int>(end - p));
    if (length < 0) break;
    auto* answer = new RhythmOutput(p, length);
    const double score = answer->scoreSolution(region.node_, region.getRegionSpec(), events);
    if (!best || score < bestScore) {
      delete best;
      // Deleting the null of the first round does nothing; later this frees the answer just
      // beaten, so one at most is left over.
      best = answer;
      bestScore = score;
    } else {
      delete answer;
    }
    p += length;
  }
  return best;
}
