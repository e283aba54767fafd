// Tests of respelling stave channels: a stave transposed with and without
// its key signatures (and kept through a save and a load of the score
// document), accidentals carried through a bar and dropped at its barline,
// a new clef or key that ends at the stave's next clef or key record, a
// change of instrument transposition, the staves and clefs that are left
// alone, and a damaged channel walked without overrunning it.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>

#include "FileExporting/key_accidentals.h"
#include "runtime/paths.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_test_util.h"
#include "score/editor/core/pitch_spelling.h"

namespace {

// Records of a stave channel.
Bytes respellClef(int code, int mark) { return {static_cast<uint8_t>((code << 3) | 1), static_cast<uint8_t>(mark)}; }
// A key record as the score writer stores it: a key of 0 with the top bit.
Bytes respellKey(int key) {
  uint8_t b = static_cast<uint8_t>(2 | ((key < 0 ? -key : key) << 4));
  if (key > 0) b |= 0x08;
  if (key == 0) b |= 0x80;
  return {b};
}
uint8_t respellHead(int line, int code) { return static_cast<uint8_t>(line | (code << 5)); }
// A quarter-note chord of the heads.
Bytes respellNote(std::initializer_list<uint8_t> heads) {
  Bytes r{static_cast<uint8_t>((heads.size() << 3) | 4), 0x14, 0, 0, 0};
  for (uint8_t h : heads) r.push_back(h);
  return r;
}
const Bytes kRespellBar{0x08};
const Bytes kRespellEnd{kEndOfSegment, kEndOfPage, kEndOfScore};

// Head accidental codes.
constexpr int kNone = 0, kNat = 1, kSharp = 2, kDoubleSharp = 4;

// Transpose-dialog values.
constexpr int kMajorSecond = 1, kMajor = 1;

class StaveRespelling : public ::testing::Test {
 protected:
  void SetUp() override {
    emptyAllChannels();
    CurrentScoreVersion = 5;
    for (int s = 0; s < kPageTableColumns; ++s) {
      TabStave[s] = 0;
      StaveInstrument[s][0] = 0;
    }
    Uni_strncpy(StaveInstrument[1], u"Flute", kInstrumentNameUnits);
  }
  void TearDown() override {
    emptyAllChannels();
    TabStave[1] = 0;
  }
  // Fills stave 1 and gives every other channel the same markers.
  void setStave(const Bytes& records) {
    setChannel(0, kRespellEnd);
    setChannel(1, cat({records, kRespellEnd}));
    for (int c = 2; c < kUsedChannels; ++c) setChannel(c, kRespellEnd);
    setPageStats();
  }
  Bytes stave() { return channelBytes(1); }
};

TEST_F(StaveRespelling, UpAMajorSecondWithKeysSurvivesSaveAndLoad) {
  const std::filesystem::path shared = useFreshMusicPagesFolder();
  setStave(cat({respellClef(1, 0), respellKey(0), respellNote({respellHead(13, kSharp)}),  // F#
                respellNote({respellHead(12, kSharp)}),                                    // E#
                respellNote({respellHead(10, kNone), respellHead(12, kNone)}),             // C and E
                kRespellBar, respellNote({respellHead(13, kNone)})}));                     // F
  DoQLTranspose(false, true, 0, kMajorSecond, kMajor);

  const Bytes expected = cat({respellClef(1, 0), respellKey(2), respellNote({respellHead(14, kSharp)}),  // G#
                              respellNote({respellHead(13, kDoubleSharp)}),                              // F##
                              respellNote({respellHead(11, kNone), respellHead(13, kNone)}),  // D, F# by the key
                              kRespellBar, respellNote({respellHead(14, kNone)}),             // G
                              kRespellEnd});
  EXPECT_EQ(stave(), expected);

  openScan.numStaves = 2;
  DocPageSizeX = 1050;
  DocPageSizeY = 1485;
  StaveSize = 30;
  StaveWidth = 4000;
  StaveNumLines[0] = 0;
  StaveNumLines[1] = 5;
  CurrentPage = 1;
  PageList[0] = {4096, 300, 1111};
  pageids[0] = 1111;
  ScoreId[0] = 77;
  char16_t path[kPathMax];
  Filename_PosixToSemiPosix((shared / "transposed.opt").c_str(), path, kPathMax);
  ASSERT_TRUE(SaveManscrptFile(path, {}, 0, 0));
  emptyAllChannels();
  ASSERT_TRUE(LoadManscrptFile(path, false, false));
  EXPECT_EQ(stave(), expected);
}

TEST_F(StaveRespelling, AccidentalsCarryThroughTheBarAndEndAtItsBarline) {
  struct Case {
    const char* what;
    Bytes before, after;
  };
  const Case cases[] = {
      {"a sharp carried to a later plain head, and dropped at the barline",
       cat({respellClef(1, 0), respellKey(0), respellNote({respellHead(13, kSharp)}),
            respellNote({respellHead(13, kNone)}), kRespellBar, respellNote({respellHead(13, kNone)})}),
       cat({respellClef(1, 0), respellKey(2), respellNote({respellHead(14, kSharp)}),
            respellNote({respellHead(14, kNone)}), kRespellBar, respellNote({respellHead(14, kNone)})})},
      {"notes sharpened by the key stay so under the new key; a natural keeps its sign",
       cat({respellClef(1, 0), respellKey(2), respellNote({respellHead(13, kNone)}),  // F# by the key
            respellNote({respellHead(10, kNone)}),                                    // C# by the key
            respellNote({respellHead(13, kNat)})}),                                   // F natural
       cat({respellClef(1, 0), respellKey(4), respellNote({respellHead(14, kNone)}),  // G# by the key
            respellNote({respellHead(11, kNone)}),                                    // D# by the key
            respellNote({respellHead(14, kNat)})})},                                  // G natural
      {"under the treble clef sounding an octave below",
       cat({respellClef(1, 1), respellKey(0), respellNote({respellHead(10, kNone)})}),
       cat({respellClef(1, 1), respellKey(2), respellNote({respellHead(11, kNone)})})},
      {"in the bass clef",
       cat({respellClef(7, 0), respellKey(0), respellNote({respellHead(12, kNone), respellHead(15, kSharp)})}),
       cat({respellClef(7, 0), respellKey(2), respellNote({respellHead(13, kNone), respellHead(16, kSharp)})})},
  };
  for (const Case& c : cases) {
    setStave(c.before);
    DoQLTranspose(false, true, 0, kMajorSecond, kMajor);
    EXPECT_EQ(stave(), cat({c.after, kRespellEnd})) << c.what;
  }
}

TEST_F(StaveRespelling, KeysAreKeptOrTransposedByTheKeyMode) {
  // Without the keys, the notes take the accidentals they need.
  setStave(cat({respellClef(1, 0), Bytes{0x02}, respellNote({respellHead(12, kNone)}),  // E
                respellNote({respellHead(10, kNone)})}));                               // C
  DoQLTranspose(false, false, 0, kMajorSecond, kMajor);
  EXPECT_EQ(stave(), cat({respellClef(1, 0), Bytes{0x02}, respellNote({respellHead(13, kSharp)}),  // F#
                          respellNote({respellHead(11, kNone)}), kRespellEnd}));                   // D

  // Down a major second from two sharps: key 0 gets the top bit; a hidden
  // key record is passed over while a key is in force.
  setStave(cat({respellClef(1, 0), respellKey(2), respellNote({respellHead(13, kNone)}),  // F#
                kRespellBar, Bytes{0x82}, respellNote({respellHead(10, kNone)})}));       // C#
  DoQLTranspose(true, true, 0, kMajorSecond, kMajor);
  EXPECT_EQ(stave(), cat({respellClef(1, 0), Bytes{0x82}, respellNote({respellHead(12, kNone)}),  // E
                          kRespellBar, Bytes{0x82}, respellNote({respellHead(9, kNone)}),         // B
                          kRespellEnd}));
}

TEST_F(StaveRespelling, ANewClefLastsUntilTheStavesNextClefRecord) {
  struct Case {
    const char* what;
    int clef, mark;
    int c4, e4;  // new lines of C4 and E4
  };
  const Case cases[] = {
      {"bass clef", 7, 0, 22, 24},
      {"alto clef", 4, 0, 16, 18},
      {"treble clef, octave below", 1, 1, 17, 19},
  };
  for (const Case& c : cases) {
    const Bytes head = cat({respellClef(1, 0), respellKey(0)});
    const Bytes after = cat({respellClef(1, 0), respellNote({respellHead(12, kNone)})});
    setStave(cat({head, respellNote({respellHead(10, kNone)}), respellNote({respellHead(12, kNone)}), after}));
    convertStaveForTranspositionClefKeysig(1, static_cast<int>(head.size()), false, kValueInForce, c.clef, c.mark,
                                           kKeyModeKeep);
    EXPECT_EQ(stave(), cat({head, respellNote({respellHead(c.c4, kNone)}), respellNote({respellHead(c.e4, kNone)}),
                            after, kRespellEnd}))
        << c.what;
  }
}

TEST_F(StaveRespelling, ANewKeyRespellsUntilTheStavesNextKeyRecord) {
  const Bytes head = cat({respellClef(1, 0), respellKey(0)});
  setStave(cat({head, respellNote({respellHead(13, kSharp)}), respellNote({respellHead(13, kNone)}), kRespellBar,
                respellNote({respellHead(13, kNone)}), respellKey(-1), respellNote({respellHead(16, kNone)})}));
  convertStaveForTranspositionClefKeysig(1, static_cast<int>(head.size()), false, kValueInForce, kValueInForce,
                                         kValueInForce, 1);
  EXPECT_EQ(stave(), cat({head, respellNote({respellHead(13, kNone)}),        // F# now by the key
                          respellNote({respellHead(13, kNone)}),              // still F#
                          kRespellBar, respellNote({respellHead(13, kNat)}),  // F needs its natural
                          respellKey(-1), respellNote({respellHead(16, kNone)}), kRespellEnd}));
}

TEST_F(StaveRespelling, WrittenNotesFollowANewInstrumentTranspositionKeepingTheirSound) {
  // A B-flat instrument (sounding a tone below) written in C, respelled for
  // a concert-pitch instrument in B flat major.
  Bytes record = respellNote({respellHead(11, kNone), respellHead(13, kSharp), respellHead(14, kSharp)});
  int16_t oldTable[kLineAccidentalEntries] = {}, newTable[kLineAccidentalEntries] = {};
  UpdateAccidentals(newTable, 0, 2, 1);
  convertNoteForTranspositionClefKeysig(reinterpret_cast<char*>(record.data()), 0, 1, false, -2, 1, 0, oldTable, 0, 0,
                                        1, 0, newTable, -2);
  EXPECT_EQ(record, respellNote({respellHead(10, kNone),     // D sounds C
                                 respellHead(12, kNat),      // F# sounds E, natural against the key's E flat
                                 respellHead(13, kSharp)}))  // G# sounds F#
      << "C, E natural and F#";
}

TEST_F(StaveRespelling, TablatureStavesAndOtherClefsKeepTheirHeads) {
  const Bytes notes = cat({respellNote({respellHead(10, kNone)}), respellNote({respellHead(3, 5)})});

  TabStave[1] = 1;
  setStave(cat({respellClef(1, 0), respellKey(0), notes}));
  DoQLTranspose(false, true, 0, kMajorSecond, kMajor);
  EXPECT_EQ(stave(), cat({respellClef(1, 0), respellKey(2), notes, kRespellEnd})) << "tablature: only the key moves";
  TabStave[1] = 0;

  setStave(cat({respellClef(10, 0), respellKey(0), notes}));
  DoQLTranspose(false, false, 0, kMajorSecond, kMajor);
  EXPECT_EQ(stave(), cat({respellClef(10, 0), respellKey(0), notes, kRespellEnd})) << "percussion clef";

  const Bytes plain = cat({respellClef(1, 0), respellKey(0), notes});
  setStave(plain);
  convertStaveForTranspositionClefKeysig(1, 0, false, kValueInForce, 9, kValueInForce, kKeyModeTranspose);
  EXPECT_EQ(stave(), cat({plain, kRespellEnd})) << "a new clef of the further kinds";
}

TEST_F(StaveRespelling, ADamagedChannelIsWalkedOnlyToItsUsedEnd) {
  // The last note record claims four heads but the channel ends after one.
  setStave(cat({respellClef(1, 0), respellKey(0), respellNote({respellHead(10, kNone)})}));
  const Bytes cut{0x24, 0x14, 0, 0, 0, respellHead(10, kNone)};
  MoreManMem(1, 64);
  std::memcpy(manuscriptArea[1] + manuscriptPtr[1], cut.data(), cut.size());
  manuscriptPtr[1] += static_cast<int32_t>(cut.size());
  std::memset(manuscriptArea[1] + manuscriptPtr[1], 0x55, 8);
  const Bytes before = stave();

  DoQLTranspose(false, true, 0, kMajorSecond, kMajor);
  Bytes after = stave();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[2], respellKey(2)[0]);
  EXPECT_EQ(Bytes(after.end() - static_cast<long>(cut.size()), after.end()), cut);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<uint8_t>(manuscriptArea[1][manuscriptPtr[1] + i]), 0x55) << i;
}

TEST_F(StaveRespelling, TranspositionsThatCannotApplyChangeNothing) {
  const Bytes plain = cat({respellClef(1, 0), respellKey(0), respellNote({respellHead(10, kNone)})});
  setStave(plain);
  DoQLTranspose(false, true, 40, kMajorSecond, kMajor);
  DoQLTranspose(false, true, 0, 200, kMajor);
  convertStaveForTranspositionClefKeysig(1, 1000, false, 2, kValueInForce, kValueInForce, kKeyModeTranspose);
  EXPECT_EQ(stave(), cat({plain, kRespellEnd}));

  int8_t key = 5;
  int clef = 9, mark = 3;
  getClefAndKeysigAt(-1, 0, &key, &clef, &mark);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(clef, 1);
  EXPECT_EQ(mark, 0);
  getClefAndKeysigAt(1, 0, nullptr, nullptr, nullptr);
}

}  // namespace
