// Tests of bar padding: which rests fill an incomplete bar, in which order,
// and that rests fed back into the timing close the bar on its length.
#include "FileExporting/bar_padding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using FileExporting::CTimeSig;

namespace bar_padding_test {

std::string Str(const CBeatCounter& c) {
  return std::to_string(c.GetNumerator()) + "/" + std::to_string(c.GetDenominator());
}

// Records what it is asked to emit: "r 1/8 v0" for a padding rest, "full 3/4
// v0" for a full-bar rest.
class RecordingPadder : public CBarPadder {
 public:
  void WritePaddingRest(CQLTimingInfo&, const CBeatCounter& d, int voice) override {
    emitted.push_back("r " + Str(d) + " v" + std::to_string(voice));
  }
  void PadFullBar(CQLTimingInfo&, const CBeatCounter& d, int voice) override {
    emitted.push_back("full " + Str(d) + " v" + std::to_string(voice));
  }
  std::vector<std::string> emitted;
};

TEST(BarPadding, RestsThatFillTheBar) {
  struct Case {
    CTimeSig sig;
    CBeatCounter musicEnds;  // the last slice after the bar end's advance
    std::vector<std::string> rests;
    const char* what;
  } cases[] = {
      {CTimeSig(4, 4, false), CBeatCounter(3, 4), {"r 1/4 v0"}, "4/4 up to 3/4: one quarter"},
      {CTimeSig(4, 4, false), CBeatCounter(5, 8), {"r 1/8 v0", "r 1/4 v0"}, "4/4 up to 5/8: shorter first"},
      {CTimeSig(4, 4, false), CBeatCounter(1, 4), {"r 1/4 v0", "r 1/4 v0", "r 1/4 v0"}, "never more than a beat"},
      {CTimeSig(3, 8, false), CBeatCounter(1, 8), {"r 1/8 v0", "r 1/8 v0"}, "3/8: the beat is an eighth"},
      {CTimeSig(2, 2, true), CBeatCounter(1, 4), {"r 1/4 v0", "r 1/2 v0"}, "cut time: the beat is a half"},
      {CTimeSig(4, 4, false), CBeatCounter(61, 64), {"r 1/64 v0", "r 1/32 v0"}, "down to the sixty-fourth"},
      {CTimeSig(4, 4, false), CBeatCounter(127, 128), {}, "a gap of 1/128 is left unfilled"},
      {CTimeSig(4, 4, false), CBeatCounter(125, 128), {"r 1/64 v0"}, "3/128: what is below 1/64 stays"},
      {CTimeSig(4, 4, false), CBeatCounter(2, 3), {"r 1/64 v0", "r 1/16 v0", "r 1/4 v0"},
       "after a triplet: rests to within 1/64"},
      {CTimeSig(4, 4, false), CBeatCounter(1, 1), {}, "a full bar"},
      {CTimeSig(3, 4, false), CBeatCounter(1, 1), {}, "an overfull bar"},
      {CTimeSig(3, 4, false), CBeatCounter(0, 1), {"full 3/4 v0"}, "an empty bar: one full-bar rest"},
  };
  for (const Case& c : cases) {
    CQLTimingInfo t;
    t.SetTimeSig(c.sig);
    t.OnOutputNewChordOrRest(0, CBeatCounter(1, 8));
    t.OnOutputTimeSlice(c.musicEnds);
    RecordingPadder p;
    p.PadOutBar(t, CBeatCounter(1, 128));
    EXPECT_EQ(p.emitted, c.rests) << c.what;
  }
}

TEST(BarPadding, VoiceSmallestAndNoSlice) {
  CQLTimingInfo t;  // nothing reported since the staff began
  t.SetTimeSig(CTimeSig(6, 8, false));
  RecordingPadder empty;
  empty.PadOutBar(t, CBeatCounter(1, 128));
  EXPECT_EQ(empty.emitted, std::vector<std::string>{"full 3/4 v-1"}) << "the bar's length in every voice";

  t.OnOutputNewChordOrRest(2, CBeatCounter(1, 4));
  t.OnOutputTimeSlice(CBeatCounter(9, 16));
  RecordingPadder voice2;
  voice2.PadOutBar(t, CBeatCounter(1, 128));
  EXPECT_EQ(voice2.emitted, (std::vector<std::string>{"r 1/16 v2", "r 1/8 v2"})) << "in the last voice output";

  // A larger smallest raises the floor: 3/16 with smallest 1/8 gives only
  // the eighth.
  RecordingPadder coarse;
  coarse.PadRemainingGap(t, CBeatCounter(3, 16), CBeatCounter(1, 4), 1, CBeatCounter(1, 8));
  EXPECT_EQ(coarse.emitted, std::vector<std::string>{"r 1/8 v1"});
  EXPECT_EQ(Str(CBarPadder::GetMaxRest(CTimeSig(6, 8, false))), "1/8");
}

// A padder that outputs its rests as the reader does: each rest starts a new
// time in its voice. After the bar end's advance the bar closes exactly on
// the time signature.
class TimingPadder : public CBarPadder {
 public:
  void WritePaddingRest(CQLTimingInfo& t, const CBeatCounter& d, int voice) override {
    t.AdvancePosition(voice, true);
    starts.push_back(Str(t.GetPosRelative(voice)));
    t.OnOutputTimeSlice(t.GetPosRelative(voice));
    t.OnOutputNewChordOrRest(voice, d);
  }
  void PadFullBar(CQLTimingInfo& t, const CBeatCounter& d, int voice) override { WritePaddingRest(t, d, voice); }
  std::vector<std::string> starts;
};

TEST(BarPadding, PaddedBarEndsOnItsLength) {
  CQLTimingInfo t;
  t.SetTimeSig(CTimeSig(4, 4, false));
  t.OnOutputTimeSlice(CBeatCounter(0, 1));
  t.OnOutputNewChordOrRest(0, CBeatCounter(1, 2));
  t.AdvancePosition(0, true);
  t.OnOutputTimeSlice(t.GetPosRelative(0));
  t.OnOutputNewChordOrRest(0, CBeatCounter(1, 8));
  t.AdvancePosition(-1, false);
  t.OnOutputTimeSlice(t.GetPosRelative(0));
  ASSERT_EQ(Str(t.GetLastTimeSlice()), "5/8");

  TimingPadder p;
  p.PadOutBar(t, CBeatCounter(1, 128));
  EXPECT_EQ(p.starts, (std::vector<std::string>{"5/8", "3/4"}));
  t.AdvancePosition(-1, false);
  t.OnOutputTimeSlice(t.GetPosRelative(0));
  EXPECT_TRUE(t.GetLastTimeSlice() == t.GetTimeSig());
  EXPECT_FALSE(t.CanOutputNoteOrRest(CBeatCounter(1, 128))) << "nothing more fits";
  RecordingPadder again;
  again.PadOutBar(t, CBeatCounter(1, 128));
  EXPECT_TRUE(again.emitted.empty()) << "padding a padded bar adds nothing";
}

}  // namespace bar_padding_test
