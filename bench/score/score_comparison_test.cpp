// The comparison of a score with its piece, on a made piece and scores of
// it written several ways: a pickup as a short measure or at the end of a
// whole one, a staccato note written short, the whole read at half speed,
// everything a beat late, the tempo twice over, notes missing.
#include "bench/score/score_comparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bench {
namespace {

// 4/4 at 100 with a one-beat pickup: G4 | C5 half, D5, E5 (staccato) |
// F5 and A4 held a whole bar.
Piece PickupPiece() {
  Piece p;
  p.numerator = p.denominator = 4;
  p.tempo = 100;
  p.pickup = 1;
  p.bars = 2;
  p.notes = {{0, 67, 90, 0, 1, 0.9},   {0, 72, 90, 1, 2, 1.8}, {0, 74, 90, 3, 1, 0.9},
             {0, 76, 90, 4, 1, 0.4},   {0, 69, 90, 5, 4, 3.9}, {0, 77, 90, 5, 4, 3.9}};
  return p;
}

std::string Pitch(int key) {
  static const char* steps[] = {"C", "C", "D", "D", "E", "F", "F", "G", "G", "A", "A", "B"};
  static const int alters[] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
  return std::string("<pitch><step>") + steps[key % 12] + "</step>" +
         (alters[key % 12] ? "<alter>1</alter>" : "") + "<octave>" + std::to_string(key / 12 - 1) + "</octave></pitch>";
}

// A note of `eighths` eighth notes (divisions 2); chord joins the one before.
std::string N(int key, int eighths, bool chord = false) {
  return std::string("<note>") + (chord ? "<chord/>" : "") + Pitch(key) + "<duration>" + std::to_string(eighths) +
         "</duration></note>";
}
std::string R(int eighths) { return "<note><rest/><duration>" + std::to_string(eighths) + "</duration></note>"; }

std::string Measures(const std::vector<std::string>& measures, double tempo, const char* time = "4") {
  std::string xml = "<score-partwise><part id=\"P1\">";
  for (size_t i = 0; i < measures.size(); ++i) {
    xml += "<measure number=\"" + std::to_string(i + 1) + "\">";
    if (i == 0)
      xml += std::string("<attributes><divisions>2</divisions><time><beats>") + time +
             "</beats><beat-type>4</beat-type></time></attributes><direction><sound tempo=\"" +
             std::to_string(tempo) + "\"/></direction>";
    xml += measures[i] + "</measure>";
  }
  return xml + "</part></score-partwise>";
}

ScoreComparison Compare(const Piece& p, const std::string& xml) {
  ReadScore score;
  std::string error;
  EXPECT_TRUE(ParseMusicXml(xml, &score, &error)) << error;
  return CompareScore(p, score);
}

TEST(ScoreComparison, APickupIsAlignedWrittenShortOrAtTheEndOfAWholeBar) {
  const Piece p = PickupPiece();
  const std::string rest = N(72, 4) + N(74, 2) + N(76, 1) + R(1);  // the staccato E5 as an eighth
  const std::string last = N(77, 8) + N(69, 8, true);
  for (const std::string& first : {N(67, 2), R(6) + N(67, 2)}) {
    const ScoreComparison c = Compare(p, Measures({first, rest, last}, 100));
    EXPECT_EQ(c.strictRight, 6) << first;
    EXPECT_DOUBLE_EQ(c.strictF1(), 1.0);
    EXPECT_EQ(c.strictDurationsRight, 6) << "a staccato note may be written to its sounding length";
    EXPECT_DOUBLE_EQ(c.scaledF1(), 1.0);
    EXPECT_EQ(c.scale, 1);
    EXPECT_EQ(c.shiftBeats, 0);
    EXPECT_TRUE(c.tempoRight);
    EXPECT_TRUE(c.timeSignatureRight);
    EXPECT_TRUE(c.missed.empty());
    EXPECT_TRUE(c.extra.empty());
  }
}

TEST(ScoreComparison, AScoreAtHalfSpeedOrABeatLateIsRightOnlyWithScaleAndShift) {
  const Piece p = PickupPiece();
  struct Case {
    const char* what;
    std::string xml;
    double scale;
    int shift;
    bool tempoRight, tempoUpToOctave;
  };
  // Every length doubled, the tempo printed half: G4 a half note before
  // the first downbeat, C5 a whole, then D5 and E5 halves, F5 and A4 two
  // whole bars tied.
  const std::string tieStart = "<tie type=\"start\"/>", tieStop = "<tie type=\"stop\"/>";
  const auto tied = [](int key, int eighths, const std::string& tie, bool chord) {
    return std::string("<note>") + (chord ? "<chord/>" : "") + Pitch(key) + "<duration>" + std::to_string(eighths) +
           "</duration>" + tie + "</note>";
  };
  const std::string halfSpeed = Measures({R(4) + N(67, 4), N(72, 8), N(74, 4) + N(76, 4),
                                          tied(77, 8, tieStart, false) + tied(69, 8, tieStart, true),
                                          tied(77, 8, tieStop, false) + tied(69, 8, tieStop, true)},
                                         50);
  // Everything a beat late (the pickup on the next downbeat), the tempo
  // printed twice over.
  const std::string late =
      Measures({R(8), N(67, 2) + N(72, 4) + N(74, 2),
                N(76, 1) + R(1) + tied(77, 6, tieStart, false) + tied(69, 6, tieStart, true),
                tied(77, 2, tieStop, false) + tied(69, 2, tieStop, true) + R(6)},
               200);
  for (const Case& c : std::vector<Case>{{"half speed", halfSpeed, 2, 0, false, true},
                                         {"a beat late", late, 1, 1, false, true}}) {
    const ScoreComparison r = Compare(p, c.xml);
    EXPECT_LT(r.strictF1(), 0.5) << c.what;
    EXPECT_DOUBLE_EQ(r.scaledF1(), 1.0) << c.what;
    EXPECT_EQ(r.scale, c.scale) << c.what;
    EXPECT_EQ(r.shiftBeats, c.shift) << c.what;
    EXPECT_EQ(r.tempoRight, c.tempoRight) << c.what;
    EXPECT_EQ(r.tempoRightUpToOctave, c.tempoUpToOctave) << c.what;
  }
}

TEST(ScoreComparison, MissingWrongAndExtraNotesCountAgainstTheScore) {
  const Piece p = PickupPiece();
  // The pickup lost, D5 a semitone off, E5 an eighth late, an extra B4 with
  // the last chord, in 3/4 at 101.
  const ScoreComparison c = Compare(
      p, Measures({R(2), N(72, 4) + N(75, 2) + R(1) + N(76, 1), N(77, 8) + N(69, 8, true) + N(71, 8, true)}, 101,
                  "3"));
  EXPECT_EQ(c.pieceNotes, 6);
  EXPECT_EQ(c.scoreNotes, 6);
  EXPECT_EQ(c.strictRight, 3) << "C5, F5 and A4";
  EXPECT_DOUBLE_EQ(c.strictF1(), 0.5);
  EXPECT_EQ(c.missed, (std::vector<std::string>{"67@0:3", "74@1:2", "76@1:3"}));
  EXPECT_EQ(c.extra, (std::vector<std::string>{"75@1:2", "76@1:3.5", "71@2:0"}));
  EXPECT_TRUE(c.tempoRight) << "101 is within 4 % of 100";
  EXPECT_FALSE(c.timeSignatureRight);
  EXPECT_EQ(c.timeSignature, "3/4");
}

}  // namespace
}  // namespace bench
