// Tests of the cached rhythm solutions: keys and answers in their flat and
// text forms, cache hits and misses, and damaged cache files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <sstream>
#include <vector>

#include "rhythm/solver/cached_solutions.h"

using Talvest::CTimeSig;

namespace {

// Goes one level down the decision tree: takes the division into two parts and returns its first
// part. The node must have such a division. The reference points into the tree passed in, so that
// tree has to outlive it.
const CMetricalDecisionTree& FirstChild(const CMetricalDecisionTree& n) {
  return n.divisions().at(2).children().front();
}

// The second beat of a 4/4 bar (2 seconds) holding two eighths.
struct BeatProblem {
  // With a finest value of 16 this tree has its deepest level at 4, which leaves a depth 2 beat
  // 2^(4-2) = 4 position slots.
  CMetricalDecisionTree tree{CTimeSig(4, 4), 16};
  std::list<CNote> notes;
  CRegionSpec bar{0.0, 2.0};
  // Points at a node inside this object's own tree, so a copy of the struct would still refer to
  // the original's tree.
  const CMetricalDecisionTree* beat;
  CAssignedRegion region;
  explicit BeatProblem(double split = 0.75) {
    beat = &*std::next(FirstChild(tree).divisions().at(2).children().begin());  // depth 2, offset 1/4
    // Both notes share the boundary `split`. In the beat from 0.5 to 1.0 s, 0.75 falls on slot 2
    // of 4 and 0.625 on slot 1. The ids 7 and 9 are deliberately not 0 and 1, so the tests go
    // through the id map.
    notes.emplace_back(0.5, split, 7, 0);
    notes.emplace_back(split, 1.0, 9, 0);
    CEventList events(notes, CRegionSpec(0.5, 1.0));
    region = CAssignedRegion(events, beat, bar);
  }
};

// Writes a cache file of records (key bytes, answers) to a temporary file.
std::FILE* CacheFile(
    const std::vector<std::pair<std::vector<unsigned char>, std::vector<std::vector<unsigned char>>>>& records,
    int lengthAdjust = 0, unsigned char version = 1, int countAdjust = 0) {
  std::vector<unsigned char> body;
  body.push_back(version);
  // countAdjust changes only the count in the header, not the records written, so a test can
  // announce more records than follow.
  const std::uint32_t count = static_cast<std::uint32_t>(records.size() + countAdjust);
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<unsigned char>(count >> (8 * i)));
  // Records go out in the order given. The lookup is a binary search, so a caller passing several
  // records must sort them by key first.
  for (const auto& [key, answers] : records) {
    body.insert(body.end(), key.begin(), key.end());
    body.push_back(static_cast<unsigned char>(answers.size()));
    for (const auto& a : answers) body.insert(body.end(), a.begin(), a.end());
  }
  // The 4 covers the length word itself. One record with a 15 byte key and a 15 byte answer gives
  // a body of 1 + 4 + 15 + 1 + 15 = 36 and a total of 40; a lengthAdjust of 3 would claim 43 with
  // the same bytes.
  const std::uint32_t total = static_cast<std::uint32_t>(body.size() + 4 + lengthAdjust);
  std::FILE* f = std::tmpfile();
  for (int i = 0; i < 4; ++i) std::fputc(static_cast<int>((total >> (8 * i)) & 0xFF), f);
  std::fwrite(body.data(), 1, body.size(), f);
  // The reader starts at the current position, so the file must be back at its length word. The
  // caller closes the file, which also deletes it.
  std::rewind(f);
  return f;
}

// Shifting the bit pattern out gives little-endian bytes on any host: 0.125f is 0x3E000000 and
// becomes 00 00 00 3E.
std::vector<unsigned char> FloatBytes(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  return {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u >> 16),
          static_cast<unsigned char>(u >> 24)};
}

// An answer: the beat split into two eighths, note 0 in the first, note 1 in
// the second (both events of each).
std::vector<unsigned char> TwoEighthsAnswer() {
  // The leading byte is the region count. Each region then takes 1 + 4 + 2 bytes, so the whole
  // answer is 1 + 2 * 7 = 15 bytes long.
  std::vector<unsigned char> a{2};
  for (int r = 0; r < 2; ++r) {
    a.push_back(3);  // depth 3, no tuplet
    // Offsets are fractions of the bar counted from the beat: 0 and 1/8, which in the 2 second bar
    // puts the second region at 0.5 + 0.25 = 0.75 s.
    auto f = FloatBytes(r * 0.125f);
    a.insert(a.end(), f.begin(), f.end());
    // No event count is stored for a region. Event bytes have the 0x80 bit set, while the depth
    // byte 3 that opens a region does not.
    a.push_back(static_cast<unsigned char>(0x80 | 0x40 | r));  // start of note r
    a.push_back(static_cast<unsigned char>(0x80 | r));         // end of note r
  }
  return a;
}

std::vector<unsigned char> KeyOf(const CAssignedRegion& region) {
  std::map<unsigned, unsigned> ids{{7, 0}, {9, 1}};
  RhythmInput input(region, ids);
  // Sized to exactly 7 header bytes plus 2 per event, the same sum as FlatLength, so this also
  // checks that an exact fit is accepted.
  std::vector<unsigned char> key(7 + 2 * input.GetEventCount());
  EXPECT_EQ(input.CreateFlatVersion(key.data(), static_cast<int>(key.size())), static_cast<int>(key.size()));
  return key;
}

class Cache : public ::testing::Test {
 protected:
  // The cache is process-wide, so it is destroyed after each test; otherwise records loaded by one
  // test would still be there in the next.
  void TearDown() override { CalculatedSolutions::Destroy(); }
};

TEST(CachedKey, FromARegionAndItsFlatForm) {
  BeatProblem p;
  std::map<unsigned, unsigned> ids{{7, 0}, {9, 1}};
  RhythmInput input(p.region, ids);
  EXPECT_EQ(input.GetDepth(), 2u);
  EXPECT_EQ(input.GetMaxDepth(), 4u);
  EXPECT_EQ(input.GetMaxPosition(), 4u);
  EXPECT_EQ(input.GetTupletDepth(), -1);
  EXPECT_FLOAT_EQ(input.GetDuration().val(), 0.25f);
  ASSERT_EQ(input.GetEventCount(), 4u);
  // Start of note 0 at 0, end of note 0 and start of note 1 at 2, end at 4.
  std::vector<int> positions;
  for (const auto& e : input.Events()) positions.push_back(e.position);
  EXPECT_EQ(positions, (std::vector<int>{0, 2, 2, 4}));

  unsigned char flat[64];
  // Four events need 7 + 2 * 4 = 15 bytes. A short buffer gives 0, distinct from the -1 for a key
  // that has no flat form.
  EXPECT_EQ(input.CreateFlatVersion(flat, 10), 0);  // too short
  ASSERT_EQ(input.CreateFlatVersion(flat, sizeof flat), 15);
  EXPECT_EQ(flat[0], 4 | (4 << 3));
  // Depth 2 sits in the low five bits. The top three are all ones, as the low bits of a tuplet
  // depth of -1 are.
  EXPECT_EQ(flat[1], 2 | 0xE0);
  EXPECT_EQ(flat[7], 0x80 | 0x40 | 0);
  EXPECT_EQ(flat[9], 0x80 | 0);  // the end sorts before the start at the same time
  EXPECT_EQ(RhythmInput::CompareFlatVersion(flat, flat), 0);

  BeatProblem other(0.625);  // a sixteenth-shorter first note: later keys
  const auto k2 = KeyOf(other.region);
  // The two keys differ only in their middle events, at slot 2 here and slot 1 in the other, so
  // this key is the greater one.
  EXPECT_EQ(RhythmInput::CompareFlatVersion(flat, k2.data()), 1);
  EXPECT_EQ(RhythmInput::CompareFlatVersion(k2.data(), flat), -1);
}

TEST(CachedKey, TextFormsRoundTrip) {
  BeatProblem p;
  std::map<unsigned, unsigned> ids{{7, 0}, {9, 1}};
  RhythmInput input(p.region, ids);
  for (unsigned verbose : {0u, 1u}) {
    std::stringstream text;
    input.Serialize(text, verbose);
    RhythmInput back;
    char error[64] = "";
    // The result is the event count plus 2, here 4 + 2; a failure would give 0 and leave the name
    // of the bad token in `error`.
    EXPECT_EQ(back.Deserialize(text, verbose, error), 6) << error;
    EXPECT_TRUE(back == input);
  }
  std::stringstream wrong("X 1\n");
  RhythmInput back;
  char error[64] = "";
  EXPECT_EQ(back.Deserialize(wrong, 0, error), 0);
  EXPECT_STREQ(error, "INPUT marker");

  // The byte vector is a temporary that dies at the end of this statement; the answer keeps its
  // parsed regions in its own vector.
  RhythmOutput answer(TwoEighthsAnswer().data(), 15);
  for (unsigned verbose : {0u, 1u}) {
    std::stringstream text;
    answer.Serialize(text, verbose, nullptr);
    RhythmOutput back2;
    char err[64] = "";
    EXPECT_EQ(back2.Deserialize(text, verbose, err), 4) << err;
    EXPECT_TRUE(back2 == answer);
  }
}

TEST_F(Cache, HitGivesTheStoredAnswerAndMissGivesNone) {
  BeatProblem p;
  std::FILE* f = CacheFile({{KeyOf(p.region), {TwoEighthsAnswer()}}});
  CalculatedSolutions* cache = CalculatedSolutions::Instance();
  ASSERT_TRUE(cache->ReadFromFile(f));
  std::fclose(f);
  EXPECT_EQ(cache->Count(), 1u);

  std::map<unsigned, unsigned> ids{{7, 0}, {9, 1}};
  RhythmInput input(p.region, ids);
  // FindSolution hands over a new object, so the unique_ptr is what frees it.
  std::unique_ptr<RhythmOutput> hit(cache->FindSolution(input, p.region, p.region.getEvents(), ids));
  ASSERT_NE(hit, nullptr);
  ASSERT_EQ(hit->Regions().size(), 2u);
  CSolution solution;
  const double score = hit->updateSolution(solution, p.beat, p.region.getRegionSpec(), p.region.getEvents());
  ASSERT_EQ(solution.getSolvedRegions().size(), 2u);
  auto it = solution.getSolvedRegions().begin();
  EXPECT_FLOAT_EQ(it->getRegionSpec().start(), 0.5f);
  EXPECT_FLOAT_EQ(it->getRegionSpec().end(), 0.75f);
  EXPECT_EQ(it->getEventCount(), 2u);
  EXPECT_NEAR(score, 0.1 / 8, 1e-6);  // each eighth region: 0.1 x 1/8, events on its bounds

  // Same beat and same note ids, but the first note ends at slot 1 instead of 2, which is enough
  // to make a different key.
  BeatProblem other(0.625);
  RhythmInput missKey(other.region, ids);
  EXPECT_EQ(cache->FindSolution(missKey, other.region, other.region.getEvents(), ids), nullptr);
}

TEST_F(Cache, DamagedFilesAreRefusedWithAMessage) {
  BeatProblem p;
  const auto key = KeyOf(p.region);
  auto answer = TwoEighthsAnswer();
  auto longAnswer = answer;
  // Nine regions are claimed while the bytes of only two follow, so parsing would run past the end
  // of the file.
  longAnswer[0] = 9;  // claims more regions than the file holds
  struct Case {
    const char* what;
    std::FILE* file;
    const char* message;
  } cases[] = {
      {"length word does not match the file", CacheFile({{key, {answer}}}, 3),
       "Error reading binary cached solutions file\n\nFile corrupt."},
      {"wrong version", CacheFile({{key, {answer}}}, 0, 2),
       "Error reading binary cached solutions file\n\nVersion != 1."},
      {"more records counted than present", CacheFile({{key, {answer}}}, 0, 1, 1),
       "Error reading binary cached solutions file\n\nFile corrupt."},
      {"an answer longer than the bytes left", CacheFile({{key, {longAnswer}}}),
       "Error reading binary cached solutions file\n\nFile corrupt."},
      {"a record count beyond any file", CacheFile({{key, {answer}}}, 0, 1, 100000000),
       "Error reading binary cached solutions file\n\nFile corrupt."},
  };
  // All the files were opened when the table was built; each is closed in its own pass. The cache
  // is not destroyed between passes, so every failed read has to replace the message left by the
  // one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CalculatedSolutions* cache = CalculatedSolutions::Instance();
    EXPECT_FALSE(cache->ReadFromFile(c.file));
    std::fclose(c.file);
    EXPECT_EQ(cache->Count(), 0u);
    EXPECT_EQ(cache->LastError(), c.message);
    std::map<unsigned, unsigned> ids{{7, 0}, {9, 1}};
    RhythmInput input(p.region, ids);
    EXPECT_EQ(cache->FindSolution(input, p.region, p.region.getEvents(), ids), nullptr);
  }
}

TEST(CachedKey, KeysTheFlatFormCannotHoldAreRefused) {
  // A 4/4 tree with a finest value of 128 is 7 levels deep: a root key has
  // 128 slots, beyond the 5 bits of the flat form.
  CMetricalDecisionTree deep(CTimeSig(4, 4), 128);
  std::list<CNote> notes;
  notes.emplace_back(0.0, 2.0, 0, 0);
  CRegionSpec bar(0.0, 2.0);
  CAssignedRegion region(CEventList(notes, bar), &deep, bar);
  std::map<unsigned, unsigned> ids;
  RhythmInput input(region, ids);
  unsigned char flat[64];
  // One note makes two events, 11 bytes, so the buffer is large enough and the refusal comes from
  // the slot count: five bits hold at most 31.
  EXPECT_EQ(input.CreateFlatVersion(flat, sizeof flat), -1);
  EXPECT_FALSE(CalculatedSolutions::inputParamsOkay(input));
}

}  // namespace
