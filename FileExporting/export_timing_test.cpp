// Tests of the export timing: voices walked through bars the way the export
// reader drives them, checked against where each note starts in the music
// and against the bar's time signature.
#include "FileExporting/export_timing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using FileExporting::CTimeSig;

namespace export_timing_test {

CBeatCounter Q(long n, long d) { return CBeatCounter(n, d); }

std::string Str(const CBeatCounter& c) {
  return std::to_string(c.GetNumerator()) + "/" + std::to_string(c.GetDenominator());
}

// One note or rest of the stave, in record order.
struct Note {
  int voice;
  CBeatCounter duration;  // logical, tuplets already applied
  bool sameTime;          // shares the previous note's time slice
  CBeatCounter onset;     // where it starts in the bar
};

// What the reader does for each note: step or align the voice, report a new
// time slice when the voice's position differs from the last one, check the
// note fits, and output it. Returns the slices reported.
std::vector<CBeatCounter> PlayBar(CQLTimingInfo& t, const std::vector<Note>& notes) {
  std::vector<CBeatCounter> slices;
  for (size_t i = 0; i < notes.size(); ++i) {
    const Note& n = notes[i];
    if (n.sameTime)
      t.AlignVoiceWithLastTimeSlice(n.voice);
    else
      t.AdvancePosition(n.voice, true);
    const CBeatCounter at = t.GetPosRelative(n.voice);
    if (at != t.GetLastTimeSlice()) {
      t.OnOutputTimeSlice(at);
      slices.push_back(at);
    }
    EXPECT_EQ(Str(at), Str(n.onset)) << "note " << i << " of voice " << n.voice;
    EXPECT_TRUE(t.CanOutputNoteOrRest(n.duration)) << "note " << i << " fits the bar";
    t.OnOutputNewChordOrRest(n.voice, n.duration);
  }
  return slices;
}

// The bar end as the reader runs it: every voice advances to a common slice.
void EndBar(CQLTimingInfo& t) {
  t.AdvancePosition(-1, false);
  if (t.GetPosRelative(0) != t.GetLastTimeSlice()) t.OnOutputTimeSlice(t.GetPosRelative(0));
}

TEST(ExportTiming, ResetState) {
  CQLTimingInfo t;
  t.SetPos(Q(3, 4));
  t.OnOutputTimeSlice(Q(1, 4));
  t.OnOutputNewChordOrRest(2, Q(1, 2));
  t.OnEndOfBar();
  t.Reset();
  EXPECT_EQ(t.GetCurrentBar(), 1);
  EXPECT_FALSE(t.IsLastTimeSliceValid());
  EXPECT_EQ(Str(t.GetLastTimeSlice()), "-1/1");
  EXPECT_EQ(t.GetLastVoiceOutput(), -1);
  EXPECT_FALSE(static_cast<bool>(t.GetPosAbsolute()));
  for (int v = 0; v < 4; ++v) {
    EXPECT_FALSE(static_cast<bool>(t.GetPosRelative(v))) << v;
    EXPECT_FALSE(static_cast<bool>(t.GetCurrentPosition(v))) << v;
  }
  EXPECT_FALSE(t.IsMidBar(true));
}

TEST(ExportTiming, OneVoiceOfQuartersFillsA44Bar) {
  CQLTimingInfo t;
  const std::vector<Note> bar = {{0, Q(1, 4), false, Q(0, 1)},
                                 {0, Q(1, 4), false, Q(1, 4)},
                                 {0, Q(1, 4), false, Q(1, 2)},
                                 {0, Q(1, 4), false, Q(3, 4)}};
  const std::vector<CBeatCounter> slices = PlayBar(t, bar);
  ASSERT_EQ(slices.size(), 4u);
  EXPECT_EQ(Str(slices[3]), "3/4");
  EXPECT_FALSE(t.CanOutputNoteOrRest(Q(1, 2))) << "a half note at 3/4 overruns 4/4";
  // A fifth quarter starts at the bar's end and no longer fits.
  t.AdvancePosition(0, true);
  EXPECT_EQ(Str(t.GetPosRelative(0)), "1/1");
  t.OnOutputTimeSlice(t.GetPosRelative(0));
  EXPECT_FALSE(t.CanOutputNoteOrRest(Q(1, 4)));
  EXPECT_TRUE(t.CanOutputNoteOrRest(Q(0, 1))) << "an arrhythmic note still fits";
}

// Four voices in one 4/4 bar, each with its own rhythm: halves, quarters,
// triplet quarters then a half, a dotted quarter and an eighth then a half.
// Every note starts exactly where the music puts it and the bar closes on
// the time signature.
TEST(ExportTiming, FourVoicesKeepTheirPositionsExactly) {
  CQLTimingInfo t;
  t.SetTimeSig(CTimeSig(4, 4, false));
  const std::vector<Note> bar = {
      {0, Q(1, 2), false, Q(0, 1)}, {1, Q(1, 4), true, Q(0, 1)},  {2, Q(1, 6), true, Q(0, 1)},
      {3, Q(3, 8), true, Q(0, 1)},  {2, Q(1, 6), false, Q(1, 6)}, {1, Q(1, 4), false, Q(1, 4)},
      {2, Q(1, 6), false, Q(1, 3)}, {3, Q(1, 8), false, Q(3, 8)}, {0, Q(1, 2), false, Q(1, 2)},
      {1, Q(1, 4), true, Q(1, 2)},  {2, Q(1, 2), true, Q(1, 2)},  {3, Q(1, 2), true, Q(1, 2)},
      {1, Q(1, 4), false, Q(3, 4)},
  };
  const std::vector<CBeatCounter> slices = PlayBar(t, bar);
  std::vector<std::string> got;
  for (const CBeatCounter& s : slices) got.push_back(Str(s));
  EXPECT_EQ(got, (std::vector<std::string>{"0/1", "1/6", "1/4", "1/3", "3/8", "1/2", "3/4"}));
  EXPECT_EQ(t.GetLastVoiceOutput(), 1);
  EXPECT_EQ(Str(t.GetCurrentPosition()), "1/1") << "voice 1 ends on the bar line";
  EXPECT_TRUE(t.IsMidBar(true));

  EndBar(t);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(Str(t.GetPosRelative(v)), "1/1") << "voice " << v;
  EXPECT_TRUE(t.GetLastTimeSlice() == t.GetTimeSig()) << "the bar's music ends on its length";

  t.OnEndOfBar();
  EXPECT_EQ(Str(t.GetPosAbsolute()), "1/1");
  EXPECT_EQ(t.GetCurrentBar(), 2);
  EXPECT_EQ(Str(t.GetLastTimeSlice()), "0/1");
  for (int v = 0; v < 4; ++v) EXPECT_FALSE(static_cast<bool>(t.GetCurrentPosition(v))) << "voice " << v;
}

// A voice that enters mid-bar without sharing a slice catches up with the
// voice that was sounding: all voices are advanced and synchronised.
TEST(ExportTiming, LateVoiceCatchesUp) {
  CQLTimingInfo t;
  const std::vector<Note> bar = {
      {0, Q(1, 4), false, Q(0, 1)},
      {0, Q(1, 4), false, Q(1, 4)},
      {1, Q(1, 2), false, Q(1, 2)},
  };
  PlayBar(t, bar);
  EXPECT_EQ(Str(t.GetPosRelative(0)), "1/2");
  EXPECT_EQ(Str(t.GetPosRelative(3)), "1/2");
  EXPECT_EQ(Str(t.GetCurrentPosition(1)), "1/1");
}

// Time signatures of 3/4 and 6/8 are the same bar length; 5/8 is shorter.
TEST(ExportTiming, FitAgainstTheTimeSignature) {
  struct Case {
    CTimeSig sig;
    CBeatCounter slice, duration;
    bool fits;
    const char* what;
  } cases[] = {
      {CTimeSig(3, 4, false), Q(1, 2), Q(1, 4), true, "3/4: last quarter"},
      {CTimeSig(3, 4, false), Q(1, 2), Q(1, 2), false, "3/4: a half note after a half overruns"},
      {CTimeSig(6, 8, false), Q(1, 2), Q(1, 4), true, "6/8 has the length of 3/4"},
      {CTimeSig(6, 8, false), Q(5, 8), Q(1, 8), true, "6/8: sixth eighth"},
      {CTimeSig(5, 8, false), Q(1, 2), Q(1, 4), false, "5/8: quarter after four eighths"},
      {CTimeSig(2, 2, true), Q(1, 2), Q(1, 2), true, "cut time: second half"},
      {CTimeSig(4, 4, false), Q(11, 12), Q(1, 12), true, "triplet sixteenth at the very end"},
  };
  for (const Case& c : cases) {
    CQLTimingInfo t;
    t.SetTimeSig(c.sig);
    t.OnOutputTimeSlice(c.slice);
    EXPECT_EQ(t.CanOutputNoteOrRest(c.duration), c.fits) << c.what;
  }
}

TEST(ExportTiming, BarEndsFollowTheBarList) {
  CQLTimingInfo t;
  t.SetTimeSig(CTimeSig(4, 4, false));
  std::deque<CBarInfo> bars = {CBarInfo(CTimeSig(3, 4, false)), CBarInfo(CTimeSig(0, 1, false)),
                               CBarInfo(CTimeSig(2, 4, false))};
  t.StartNewStaff(bars);
  EXPECT_EQ(Str(t.GetTimeSig()), "3/4") << "the first bar's entry is taken at once";
  t.OnEndOfBar();
  EXPECT_EQ(Str(t.GetPosAbsolute()), "3/4");
  EXPECT_EQ(t.GetCurrentBar(), 2);
  EXPECT_EQ(Str(t.GetTimeSig()), "3/4") << "0/1 keeps the signature";
  t.OnEndOfBar();
  EXPECT_EQ(Str(t.GetPosAbsolute()), "3/2");
  EXPECT_EQ(Str(t.GetTimeSig()), "2/4");
  t.OnEndOfBar();
  EXPECT_EQ(Str(t.GetPosAbsolute()), "2/1");
  EXPECT_EQ(Str(t.GetTimeSig()), "2/4") << "past the list the signature stays";
  t.OnEndOfBar();
  EXPECT_EQ(Str(t.GetPosAbsolute()), "5/2");
  EXPECT_EQ(t.GetCurrentBar(), 5);

  // The caller's list is copied, not consumed.
  EXPECT_EQ(bars.size(), 3u);
  // 6/8 stays as written when taken from the list.
  t.StartNewStaff({CBarInfo(CTimeSig(6, 8, false))});
  EXPECT_EQ(Str(t.GetTimeSig()), "6/8");
}

TEST(ExportTiming, AllVoicesAndSynchronisation) {
  CQLTimingInfo t;
  t.OnOutputTimeSlice(Q(0, 1));
  t.OnOutputNewChordOrRest(0, Q(1, 8));
  t.OnOutputNewChordOrRest(-1, Q(1, 2));
  EXPECT_EQ(t.GetLastVoiceOutput(), -1);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(Str(t.GetCurrentPosition(v)), "1/2") << "voice " << v;
  t.OnOutputNewChordOrRest(2, Q(1, 4));
  EXPECT_EQ(Str(t.GetCurrentPosition(2)), "1/2") << "a shorter note does not shorten what is pending";
  EXPECT_EQ(Str(t.GetLastNoteLogicalDuration()), "1/2");

  // Voices at 1/4, 1/2, 0, 0 all go to 1/2; a single voice moves nothing.
  CQLTimingInfo s;
  s.OnOutputNewChordOrRest(0, Q(1, 4));
  s.OnOutputNewChordOrRest(1, Q(1, 2));
  s.AdvancePosition(0, false);
  s.AdvancePosition(1, false);
  s.SynchroniseParts(2);
  EXPECT_EQ(Str(s.GetPosRelative(0)), "1/4");
  EXPECT_EQ(Str(s.GetPosRelative(2)), "0/1");
  s.SynchroniseParts(-1);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(Str(s.GetPosRelative(v)), "1/2") << "voice " << v;
}

TEST(ExportTiming, MidBarLooksAtVoicesZeroAndOneOnly) {
  struct Case {
    int voice;
    bool sliceValid, musicRead, midBar;
    const char* what;
  } cases[] = {
      {0, true, true, true, "voice 0 sounded"},
      {1, true, true, true, "voice 1 sounded"},
      {2, true, true, false, "voice 2 alone is not looked at"},
      {0, true, false, false, "no music read since the staff began"},
      {0, false, true, false, "no slice reported"},
  };
  for (const Case& c : cases) {
    CQLTimingInfo t;
    if (c.sliceValid) t.OnOutputTimeSlice(Q(0, 1));
    t.OnOutputNewChordOrRest(c.voice, Q(1, 4));
    EXPECT_EQ(t.IsMidBar(c.musicRead), c.midBar) << c.what;
  }
}

TEST(ExportTiming, VoiceOutsideTheFourIsAnExportError) {
  CQLTimingInfo t;
  EXPECT_THROW(t.AdvancePosition(4, true), CNiffWriterError);
  EXPECT_THROW(t.OnOutputNewChordOrRest(-2, Q(1, 4)), CNiffWriterError);
  EXPECT_THROW(t.GetCurrentPosition(-1), CNiffWriterError) << "reading one voice needs a real voice";
  EXPECT_THROW(t.AlignVoiceWithLastTimeSlice(7), CNiffWriterError);
}

TEST(ExportTiming, CopiesAreIndependent) {
  CQLTimingInfo t;
  t.StartNewStaff({CBarInfo(CTimeSig(3, 4, false)), CBarInfo(CTimeSig(2, 4, false))});
  t.OnOutputTimeSlice(Q(0, 1));
  t.OnOutputNewChordOrRest(1, Q(1, 4));
  CQLTimingInfo copy(t);
  copy.AdvancePosition(1, true);
  copy.OnEndOfBar();
  EXPECT_EQ(Str(t.GetPosRelative(1)), "0/1");
  EXPECT_EQ(Str(t.GetTimeSig()), "3/4");
  t.OnEndOfBar();
  EXPECT_EQ(Str(t.GetTimeSig()), "2/4") << "each copy keeps its own bar list";
}

}  // namespace export_timing_test
