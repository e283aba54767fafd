// The bytes of generated scores: small songs made into scores and the
// records of their stave channels compared with the bytes a reader of the
// score document expects: the page and stave geometry, the opening clef,
// key and time signature, bar ends, the final barline, the structural
// markers of the unused channels, the tempo text, hidden signatures around
// a pickup, key signatures in sharps, a grand staff's clefs, a triplet and
// two voices at one position.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "FileExporting/midi_programs.h"
#include "platform/resources.h"
#include "runtime/paths.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"
#include "score/generate/generation_test_song.h"
#include "score/generate/layout_state.h"
#include "score/generate/score_generation.h"

namespace {

using Records = std::vector<Bytes>;

// The records the generator writes, as their makers make them.
Bytes clef(int type) { return {makeClefRecord(type), 0}; }
Bytes key(bool sharps, int count, bool hidden = false) { return {makeKeyRecord(sharps, count, hidden)}; }
Bytes time(int numerator, int code, TimeRecordFlags flags = {}) {
  const std::array<uint8_t, 2> r = makeTimeRecord(numerator, code, flags);
  return {r.begin(), r.end()};
}
const Bytes kBarline{makeBarlineRecord(0)}, kFinalBarline{makeBarlineRecord(7)};
// The hidden time signature that follows each barline, changing nothing.
const Bytes kTimePlaceholder = time(0, 0, {.hidden = true});

class GeneratedScoreBytes : public GenerationSongTest {
 protected:
  void SetUp() override {
    GenerationSongTest::SetUp();
    useFreshDataFolder("genbytes");
    emptyAllChannels();
    openScan.numStaves = 0;
    CurrentScoreVersion = 5;
    g_TQTempo = 120;
  }
  void TearDown() override {
    DeleteScore(-1, false);
    GenerationSongTest::TearDown();
  }

  // The records of a channel, each as its bytes.
  static Records recordsOf(int channel) {
    Records out;
    const Bytes bytes = channelBytes(channel);
    for (size_t at = 0; at < bytes.size();) {
      const int32_t n = getnumbytesBounded(rec(bytes) + at, int64_t(bytes.size() - at), CurrentScoreVersion);
      if (n == 0) break;
      out.emplace_back(bytes.begin() + at, bytes.begin() + at + n);
      at += n;
    }
    return out;
  }
  static int kindOf(const Bytes& r) { return recordKind(r.data()); }
  // The records of a channel that are not misc records (texts, stave
  // starts), which the checks below leave aside.
  static Records musicOf(int channel) {
    Records out;
    for (const Bytes& r : recordsOf(channel))
      if (kindOf(r) != kBlockMisc) out.push_back(r);
    return out;
  }
  static size_t find(const Records& rs, const Bytes& r, size_t from = 0) {
    for (size_t i = from; i < rs.size(); ++i)
      if (rs[i] == r) return i;
    return rs.size();
  }
  // Makes the track current and notates it on regular barlines from the
  // track's score start.
  static void notate(uint32_t t, unsigned options = kRhythmRegularBarlines | kRhythmScoreStartFromNotes) {
    const uint32_t current = g_TQCurrentTrack;
    g_TQCurrentTrack = t;
    TQRhythm_ProcessNewNotes(0u, options);
    g_TQCurrentTrack = current;
  }
  static void name(uint32_t t, const std::u16string& instrument) {
    std::fill(std::begin(track(t).instrumentName), std::end(track(t).instrumentName), 0);
    std::copy(instrument.begin(), instrument.end(), track(t).instrumentName);
  }
  static void make(RSStaveTypes* types = nullptr) {
    ASSERT_TRUE(makeQuillora(true, nullptr, true, types, nullptr, nullptr));
  }
};

TEST_F(GeneratedScoreBytes, QuartersInCMajorMakeOnePageOfOneStave) {
  const uint32_t t = addTrack();
  addNotatedQuarters(t, 8);
  make();

  EXPECT_EQ(openScan.pageWidth, 1050);
  EXPECT_EQ(openScan.pageHeight, 1485);
  EXPECT_EQ(StaveSize, 30);
  EXPECT_EQ(StaveWidth, 4000);
  EXPECT_EQ(openScan.numStaves, 2) << "the system stave and one stave";
  EXPECT_EQ(NumPages, 1);

  const Records music = musicOf(1);
  ASSERT_GE(music.size(), 4u);
  EXPECT_EQ(music[0], clef(1)) << "treble clef";
  EXPECT_EQ(music[1], key(false, 0, true)) << "C major, written as a hidden key without accidentals";
  EXPECT_EQ(music[2], time(4, 5)) << "4/4";
  int notes = 0, bars = 0;
  for (const Bytes& r : music) notes += kindOf(r) == kBlockNote;
  for (size_t i = 0; i + 1 < music.size(); ++i) bars += music[i] == kBarline && music[i + 1] == kTimePlaceholder;
  EXPECT_EQ(notes, 8);
  EXPECT_EQ(bars, 1) << "the bar between the two bars ends in a barline and a placeholder";
  const Bytes tail[] = {kFinalBarline, kTimePlaceholder, {kEndOfSegment}, {kEndOfPage}, {kEndOfScore}};
  ASSERT_GE(music.size(), 5u);
  EXPECT_TRUE(std::equal(std::begin(tail), std::end(tail), music.end() - 5)) << "the final barline, then the markers";

  const Records system = recordsOf(0);
  EXPECT_EQ(system, (Records{{kEndOfPage}, {kEndOfScore}})) << "no page texts";
  for (int c = 2; c < kUsedChannels; ++c)
    EXPECT_EQ(recordsOf(c), (Records{{kEndOfSegment}, {kEndOfPage}, {kEndOfScore}})) << "channel " << c << " holds markers only";

  // The tempo text rides on the first note: control character 4, " = 120".
  std::u16string tempo;
  const size_t textAt = miscPayloadOffset(CurrentScoreVersion) + kRelativeTextHeader;
  for (const Bytes& r : recordsOf(1))
    if (kindOf(r) == kBlockMisc && r.size() > textAt && r[textAt] == 4)
      for (size_t k = textAt; k + 1 < r.size(); k += 2) tempo += char16_t(payloadWord(&r[k]));
  EXPECT_EQ(tempo, std::u16string(u"\x04 = 120"));
}

TEST_F(GeneratedScoreBytes, CommonTimeStyleWritesTheSymbolBit) {
  const uint32_t t = addTrack();
  track(t).commonTimeSymbol = 1;
  addNotatedQuarters(t, 4);
  make();
  EXPECT_EQ(musicOf(1)[2], time(4, 5, {.symbol = true}));
}

TEST_F(GeneratedScoreBytes, ThreeOpeningQuarterRestsMakeAHiddenPickupSignature) {
  const uint32_t t = addTrack();
  for (unsigned i = 3; i < 11; ++i) addNote(t, 0.5f * i, 0.5f * i + 0.45f, static_cast<uint8_t>(62 + i % 3));
  track(t).flags |= kTQTrackScoreStartsAtZero;
  notate(t, kRhythmRegularBarlines);
  ASSERT_GT(track(t).notes[0].notation.restCount, 0) << "the rhythm stage wrote the opening rests";
  make();

  const Records music = musicOf(1);
  ASSERT_GE(music.size(), 5u);
  EXPECT_EQ(music[2], time(4, 5)) << "the printed 4/4";
  EXPECT_EQ(music[3], time(1, 5, {.notPrinted = true})) << "a hidden 1/4 for the pickup";
  EXPECT_EQ(kindOf(music[4]), kBlockNote) << "the rests before the first note are not written";
  const size_t bar = find(music, kBarline);
  ASSERT_LT(bar + 2, music.size());
  EXPECT_EQ(music[bar + 1], kTimePlaceholder);
  EXPECT_EQ(music[bar + 2], time(4, 5, {.notPrinted = true})) << "the real 4/4, hidden, after the first barline";
  for (size_t i = 0; i < bar; ++i) EXPECT_NE(kindOf(music[i]), kBlockRest) << i;
}

TEST_F(GeneratedScoreBytes, KeySignaturesInSharpsAndFlats) {
  struct Case {
    int key;
    Bytes record;
  };
  const Case cases[] = {{0, key(false, 0, true)}, {3, key(true, 3)},  {2, key(true, 2)},
                        {-1, key(false, 1)},      {-4, key(false, 4)}, {7, key(true, 7)}};
  for (const Case& c : cases) {
    DeleteScore(-1, false);
    tunewrightTracks.nTracks = 0;
    const uint32_t t = addTrack();
    track(t).keySignature = static_cast<int8_t>(c.key);
    addNotatedQuarters(t, 4);
    make();
    EXPECT_EQ(musicOf(1)[1], c.record) << "key " << c.key;
  }
}

TEST_F(GeneratedScoreBytes, AGrandStaffTakesTwoStavesInTrebleAndBass) {
  const uint32_t melody = addTrack();
  addNotatedQuarters(melody, 8);
  const uint32_t piano = addTrack(2);
  name(piano, u"Piano");
  // The instrument table says a piano is written in treble and bass.
  char16_t table[kPathMax] = {};
  ASSERT_EQ(Filename_PosixToSemiPosix((Res_FolderPath() + "/Resources/General MIDI.txt").c_str(), table, kPathMax), 0);
  MIDIPrograms_UseTableFile(table);
  for (unsigned i = 0; i < 4; ++i) {
    addNote(piano, 1.0f * i, 1.0f * i + 0.95f, static_cast<uint8_t>(72 + i));
    addNote(piano, 1.0f * i, 1.0f * i + 0.95f, static_cast<uint8_t>(43 + i), 1);
  }
  notate(piano);
  make();
  MIDIPrograms_UseTableFile(nullptr);

  EXPECT_EQ(openScan.numStaves, 4) << "the system stave, the melody and the two staves of the piano";
  EXPECT_EQ(musicOf(1)[0], clef(1));
  EXPECT_EQ(musicOf(3)[0], clef(7)) << "the piano's lower stave in the bass clef";
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(musicOf(c)[2], time(4, 5)) << "every stave shows the time";
}

TEST_F(GeneratedScoreBytes, ATripletAndTwoVoicesAtOnePlace) {
  const uint32_t t = addTrack();
  const float q = 0.5f;
  addNote(t, 0, q - 0.03f, 67);
  for (int k = 0; k < 3; ++k) addNote(t, q + k * q / 3, q + (k + 1) * q / 3 - 0.02f, static_cast<uint8_t>(69 + k));
  addNote(t, 2 * q, 4 * q - 0.03f, 72);
  // A chord with its stem up over a voice of two quarters with stems down.
  addNote(t, 4 * q, 6 * q - 0.03f, 76, 0, 0);
  addNote(t, 4 * q, 6 * q - 0.03f, 79, 0, 0);
  addNote(t, 4 * q, 5 * q - 0.03f, 60, 0, 1);
  addNote(t, 5 * q, 6 * q - 0.03f, 62, 0, 1);
  addNote(t, 6 * q, 8 * q - 0.03f, 74);
  notate(t, kRhythmRegularBarlines | kRhythmScoreStartFromNotes);
  make();

  const Records music = musicOf(1);
  const size_t tuplet =
      std::find_if(music.begin(), music.end(), [](const Bytes& r) { return r[0] == makeGroupKindByte(kGroupTuplet); }) - music.begin();
  ASSERT_LT(tuplet + 3, music.size()) << "a triplet group";
  // The first bar: a quarter, the triplet of eighths, a half: 1024 units
  // in 1/1024 of a whole note (a triplet eighth counts 256 / 3).
  int units = 0;
  for (size_t i = 0; i < music.size() && music[i] != kBarline; ++i)
    if (kindOf(music[i]) == kBlockNote) {
      const int code = NoteRecord(music[i].data()).durationCode();
      units += i > tuplet && i <= tuplet + 3 ? (8 << code) * 2 / 3 : 8 << code;
    }
  EXPECT_NEAR(units, 1024, 2);

  // The voice of each chord of the second bar.
  std::vector<int> voices;
  for (size_t i = find(music, kBarline); i < music.size(); ++i)
    if (kindOf(music[i]) == kBlockNote) voices.push_back(NoteRecord(music[i].data()).voice());
  ASSERT_GE(voices.size(), 3u);
  EXPECT_EQ(voices[0], 0) << "the chord, stem up";
  EXPECT_EQ(voices[1], 1) << "the lower voice, stem down, at the same place";
}

}  // namespace
