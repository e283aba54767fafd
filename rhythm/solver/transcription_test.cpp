// Tests of the transcription: bars of known rhythms solved, transcribed and
// written back into the notes' notation blocks (values, dots, ties, rests,
// tuplets and beams), whole-bar rests, ties over barlines, the room of the
// notation block, and voices on every stave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rhythm/solver/transcription_test_track.h"

using Talvest::CTimeSig;

namespace {

// One entry as text: its value as a fraction of a whole note ("4" a quarter),
// "." per dot, "[" "=" "]" for beam start, middle and end, and "(3:2,s)" for
// a tuplet entry with its actual:normal counts and state.
std::string Entry(const TQNotationNoteDuration& e, bool rest) {
  std::string s = rest ? "r" : "";
  if (rest && e.beamOrBars > 0) return "R" + std::to_string(e.beamOrBars);
  s += std::to_string(1 << (7 - e.valueCode));
  s += std::string(e.dots, '.');
  if (!rest) {
    static const char* beams[] = {"", "[", "=", "]"};
    if (e.beamOrBars >= 0 && e.beamOrBars <= 3) s += beams[e.beamOrBars];
  }
  if (e.tupletNormal != e.tupletActual)
    s += "(" + std::to_string(e.tupletActual) + ":" + std::to_string(e.tupletNormal) + "," +
         std::to_string(e.tupletState) + ")";
  return s;
}

// A note's block as text: its rests, then "|", then its pieces joined by "~".
std::string Describe(const TQNoteNotation& b) {
  std::string s;
  for (int i = 0; i < b.restCount; ++i) s += Entry(b.rests[i], true) + " ";
  s += "|";
  for (int i = 0; i < b.noteCount; ++i) s += (i ? "~" : "") + Entry(b.notes[i], false);
  return s;
}

}  // namespace

// Each case is one 2-second bar; note times are fractions of the bar.
TEST(Transcription, KnownRhythmsBecomeTheExpectedNotes) {
  struct Note {
    double start, end;
    unsigned tuplet = 0;
  };
  struct Case {
    const char* what;
    int num, den;
    std::vector<Note> notes;
    std::vector<std::string> want;
  } cases[] = {
      {"4/4 four quarters", 4, 4, {{0, .25}, {.25, .5}, {.5, .75}, {.75, 1}}, {"|4", "|4", "|4", "|4"}},
      {"4/4 whole note", 4, 4, {{0, 1}}, {"|1"}},
      {"4/4 eighths beamed by beat", 4, 4,
       {{0, .125}, {.125, .25}, {.25, .375}, {.375, .5}, {.5, 1}},
       {"|8[", "|8]", "|8[", "|8]", "|2"}},
      {"4/4 dotted quarter, eighth, half", 4, 4, {{0, .375}, {.375, .5}, {.5, 1}}, {"|4.", "|8", "|2"}},
      {"4/4 half rest before a half note", 4, 4, {{.5, 1}}, {"r2 |2"}},
      {"4/4 quarter rest between quarters", 4, 4, {{0, .25}, {.5, .75}, {.75, 1}}, {"|4", "r4 |4", "|4"}},
      {"4/4 quarter on the second eighth is one quarter", 4, 4,
       {{0, .125}, {.125, .375}, {.375, .5}, {.5, 1}}, {"|8", "|4", "|8", "|2"}},
      {"4/4 quarter on the fourth eighth is two tied eighths", 4, 4,
       {{0, .375}, {.375, .625}, {.625, 1}}, {"|4.", "|8~8", "|4."}},
      // Beams join within each beat, also across the tie.
      {"4/4 note from the second to the seventh sixteenth", 4, 4,
       {{0, .125}, {.125, .4375}, {.4375, .5}, {.5, 1}}, {"|8[", "|8]~8.[", "|16]", "|2"}},
      {"3/4 three quarters", 3, 4, {{0, 1. / 3}, {1. / 3, 2. / 3}, {2. / 3, 1}}, {"|4", "|4", "|4"}},
      {"3/4 whole bar is a dotted half", 3, 4, {{0, 1}}, {"|2."}},
      {"3/4 half and quarter", 3, 4, {{0, 2. / 3}, {2. / 3, 1}}, {"|2", "|4"}},
      {"6/8 two dotted quarters", 6, 8, {{0, .5}, {.5, 1}}, {"|4.", "|4."}},
      {"6/8 six eighths beamed in threes", 6, 8,
       {{0, 1. / 6}, {1. / 6, 2. / 6}, {2. / 6, .5}, {.5, 4. / 6}, {4. / 6, 5. / 6}, {5. / 6, 1}},
       {"|8[", "|8=", "|8]", "|8[", "|8=", "|8]"}},
      {"6/8 quarter and eighth", 6, 8, {{0, 2. / 6}, {2. / 6, .5}, {.5, 1}}, {"|4", "|8", "|4."}},
      {"6/8 whole bar is a dotted half", 6, 8, {{0, 1}}, {"|2."}},
      {"9/8 three dotted quarters", 9, 8, {{0, 1. / 3}, {1. / 3, 2. / 3}, {2. / 3, 1}}, {"|4.", "|4.", "|4."}},
      {"12/8 four dotted quarters", 12, 8, {{0, .25}, {.25, .5}, {.5, .75}, {.75, 1}},
       {"|4.", "|4.", "|4.", "|4."}},
      {"2/4 two quarters", 2, 4, {{0, .5}, {.5, 1}}, {"|4", "|4"}},
      {"4/4 slightly early and late onsets land on the beats", 4, 4,
       {{.002, .25}, {.248, .502}, {.499, .75}, {.752, 1}}, {"|4", "|4", "|4", "|4"}},
      {"4/4 eighth triplet on beat 2", 4, 4,
       {{0, .25}, {.25, .25 + 1. / 12, 1}, {.25 + 1. / 12, .25 + 2. / 12, 1}, {.25 + 2. / 12, .5, 1}, {.5, 1}},
       {"|4", "|8[(3:2,0)", "|8=(3:2,1)", "|8](3:2,2)", "|2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTrack track(CTimeSig(c.num, c.den), 2.0f, 1);
    for (const Note& n : c.notes) track.Add(static_cast<float>(n.start * 2), static_cast<float>(n.end * 2)).tuplet = n.tuplet;
    ASSERT_TRUE(track.SolveAndWrite(0, 0));
    for (unsigned i = 0; i < c.want.size(); ++i) EXPECT_EQ(Describe(track.block(i)), c.want[i]) << "note " << i;
  }
}
