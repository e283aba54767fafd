// Tests of the score's MIDI file writer: scores built record by record in
// the stave channels, saved, and read back as MIDI chunks and events -
// the header and conductor track byte for byte, each track's set-up, note
// timing, lengths, velocities, ties, tuplets and accidentals, playback
// words (dynamics, hairpins, note lengths, instruments, markers, tempos),
// empty systems, repeats,
// endings and jumps, the channels of many tracks, saving over a file and
// failing cleanly, and an independent reader (Debian's python3-mido) that
// must see every note where the score puts it.
#include "FileExporting/midi_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "FileExporting/export_test_util.h"
#include "FileExporting/midi_file_values.h"
#include "FileExporting/midi_programs.h"
#include "FileExporting/recorded_lengths.h"
#include "FileExporting/score_export.h"
#include "FileExporting/score_playback.h"
#include "platform/alerts.h"
#include "platform/midi_synth.h"
#include "platform/resources.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "score/doc/page_state.h"
#include "score/doc/save_commands.h"
#include "score/doc/score_document.h"
#include "score/doc/score_test_util.h"

namespace fs = std::filesystem;

namespace {

// ---- Records of a stave ----

constexpr int kWhole = 7, kHalf = 6, kCrotchet = 5, kQuaver = 4;
// Positions count lines and spaces upwards, one per note name, so C4 to A4 run from 10 to 15. The
// clef decides the pitch: 10 is middle C in the treble clef, while 18, a D there, is an F in the
// bass clef.
constexpr int kC4 = 10, kD4 = 11, kE4 = 12, kF4 = 13, kG4 = 14, kA4 = 15;  // treble-clef stave positions
const Bytes kBarline{makeBarlineRecord(0)}, kStartRepeat{makeBarlineRecord(2)}, kEndRepeat{makeBarlineRecord(3)};
const Bytes kSystemEnd{kEndOfSegment};
// Three end marks in the order segment, page, score. The fixture's stave() appends them, so the
// records handed to it stop at the last barline.
const Bytes kEndOfStave{kEndOfSegment, kEndOfPage, kEndOfScore};

// The tests fill this by position, as in note({kQuaver, {kC4}, 0, 0, 0, false, true}), so the
// order of the fields is part of its use. A new field belongs at the end, with a default.
struct Note {
  int code = kCrotchet;
  // Two or more entries make a chord: they share one record, and so one length, voice and set of
  // marks.
  std::vector<int> heads{kC4};  // noteheads: a stave position, or head(position, accidental)
  int voice = 0;
  int mark = kMarkNone;
  int articulation = 0;  // kArtic... bits
  // The note starts together with the note before it instead of after it. Tests use it for the
  // first note of a further voice, which would otherwise begin when the previous voice's note is
  // over.
  bool sameTime = false;
  bool arrhythmic = false;  // the grace bit
};

// noteRecord lays out the bytes from the length code, voice and heads, and the writer then sets
// the remaining marks in place.
Bytes note(const Note& n) {
  Bytes r = noteRecord(n.code, n.voice, Bytes(n.heads.begin(), n.heads.end()));
  // The writer works on r's own bytes through a pointer, so r must not grow or be reallocated
  // while it is in use.
  const NoteRecordWriter w(r.data());
  w.setSameTime(n.sameTime);
  w.setMark(n.mark);
  w.setArticulations(n.articulation);
  w.setGrace(n.arrhythmic);
  return r;
}
// A head at the stave position, with an accidental code (1 flat, 2 sharp).
int head(int position, int accidental) { return makeNotehead(position, accidental); }
// Despite its name the parameter takes either a bare stave position or the result of
// head(position, accidental).
Bytes crotchet(int head, int voice = 0) { return note({kCrotchet, {head}, voice}); }
Bytes whole(int position) { return note({kWhole, {position}}); }
Bytes rest(int code, int voice = 0) { return restRecord(code, voice); }
Bytes timeSig(int numerator, int code, TimeRecordFlags flags = {}) { return timeRecord(numerator, code, flags); }
Bytes key(bool sharps, int count) { return {makeKeyRecord(sharps, count, false)}; }
// A clef of type 0-7 (1 treble, 7 bass) without octave mark.
Bytes clefOfType(int type) { return {makeClefRecord(type), 0}; }
// A tuplet of three quavers (384 notated ticks) in a crotchet: an extent of
// 32 128ths, 256 ticks.
Bytes tripletGroup(int voice = 0) {
  Bytes r = groupRecord(kGroupTuplet, 32, voice);
  const GroupRecordWriter tuplet(r.data());
  tuplet.setTupletCount(3);
  tuplet.setTupletUnit(16);
  return r;
}
// A group stands before the note it starts at, so a tie between two notes is written tieGroup(),
// first note, second note. Its extent is 0 here; the tests expect it to reach the following note.
Bytes tieGroup(int voice = 0) { return groupRecord(kGroupTie, 0, voice); }
// A text stands after the note it belongs to, the reverse of a group. In {crotchet(kC4),
// text(...)} the words act from that crotchet on.
Bytes text(int type, const std::u16string& t) { return relativeText(type, 0, 0, t, 5); }
Bytes ending(int bars, const std::u16string& t) { return endingRecord(0, 0, static_cast<uint8_t>(bars), t, 5); }

// ---- Reading a file back ----

struct Event {
  // Counted from the start of the track: parse() adds up the delta times, so tests can compare
  // positions directly.
  long tick;
  Bytes bytes;  // status and data, or FF type and data
};
struct Track {
  Bytes raw;  // the chunk's data
  std::vector<Event> events;
};
struct MidiFile {
  Bytes header;
  std::vector<Track> tracks;
};

// Reads a MIDI variable-length number at i and leaves i on the byte after it. Seven bits come from
// each byte, highest first, and a set top bit means another byte follows: 0x81 0x00 gives 1 * 128
// + 0 = 128. Input that runs out ends the number early with what was read.
uint32_t readVarLen(const Bytes& b, size_t& i) {
  uint32_t v = 0;
  while (i < b.size()) {
    const uint8_t c = b[i++];
    v = (v << 7) | (c & 0x7F);
    if (!(c & 0x80)) break;
  }
  return v;
}

// Splits the file into chunks by their length fields, then each track chunk into events with
// absolute ticks. Each event must carry its own status byte: running status, which MIDI files may
// use, is not understood here.
MidiFile parse(const Bytes& file) {
  MidiFile m;
  size_t i = 0;
  auto u32 = [&](size_t at) {
    // Chunk lengths are big-endian, most significant byte first.
    return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
  };
  // A chunk needs eight bytes of id and length, so a shorter remainder at the end of the file is
  // left unread.
  while (i + 8 <= file.size()) {
    const std::string id(file.begin() + long(i), file.begin() + long(i) + 4);
    const uint32_t length = u32(i + 4);
    EXPECT_LE(i + 8 + length, file.size()) << "chunk " << id << " runs past the file";
    // A failed EXPECT does not leave the function, so the loop has to stop here before the copy
    // below reads beyond the buffer.
    if (i + 8 + length > file.size()) break;
    const Bytes data(file.begin() + long(i) + 8, file.begin() + long(i + 8 + length));
    i += 8 + length;
    if (id == "MThd") {
      m.header = data;
      continue;
    }
    // A chunk with another id is reported as a failure and still parsed as a track.
    EXPECT_EQ(id, "MTrk");
    Track t{data, {}};
    long tick = 0;
    for (size_t j = 0; j < data.size();) {
      tick += long(readVarLen(data, j));
      const uint8_t status = data[j];
      size_t n = 0;
      if (status == 0xFF) {
        size_t k = j + 2;
        n = 2 + readVarLen(data, k) + (k - (j + 2));
      } else if (status == 0xF0) {
        size_t k = j + 1;
        n = 1 + readVarLen(data, k) + (k - (j + 1));
      } else {
        // Program change (0xC0) and channel pressure (0xD0) have one data byte; the other channel
        // messages have two.
        n = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
      }
      // The end is clamped to the chunk, so an event cut short is kept as the bytes there are
      // instead of being read past the data.
      t.events.push_back({tick, Bytes(data.begin() + long(j), data.begin() + long(std::min(j + n, data.size())))});
      j += n;
    }
    m.tracks.push_back(t);
  }
  return m;
}

// A note as heard: its start and end tick, pitch, velocity and channel.
struct Heard {
  // off stays -1 until notesOf finds the end, so a note left hanging shows up in a comparison as a
  // wrong end tick.
  long on, off;
  int pitch, velocity, channel;
  // Lets EXPECT_EQ compare whole lists of notes; the stream operator below makes a mismatch
  // readable in the test's output.
  bool operator==(const Heard&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Heard& h) {
  return o << "{on " << h.on << " off " << h.off << " pitch " << h.pitch << " vel " << h.velocity << " ch "
           << h.channel << "}";
}

// Pairs note starts with note ends and returns the notes in the order they start. A note end is a
// note-on with velocity 0. A note-off message (0x80) is passed over, so a writer that used it
// would leave the notes here without an end.
std::vector<Heard> notesOf(const Track& t) {
  std::vector<Heard> notes;
  for (const Event& e : t.events) {
    if ((e.bytes[0] & 0xF0) != 0x90) continue;
    // The status byte counts channels from 0; tests use the musician's 1 to 16, where the drums
    // are channel 10.
    const int channel = (e.bytes[0] & 0x0F) + 1;
    if (e.bytes[2] != 0) {
      notes.push_back({e.tick, -1, e.bytes[1], e.bytes[2], channel});
      continue;
    }
    // The earliest open note of the pitch is the one that ends. This matters when two notes of one
    // pitch overlap: the first end goes to the first start.
    for (Heard& h : notes)
      if (h.off < 0 && h.pitch == e.bytes[1]) {
        h.off = e.tick;
        break;
      }
  }
  return notes;
}

std::vector<int> pitchesOf(const Track& t) {
  std::vector<int> pitches;
  for (const Heard& h : notesOf(t)) pitches.push_back(h.pitch);
  return pitches;
}

// Compares the event's bytes in full and ignores its tick.
bool hasEvent(const Track& t, const Bytes& bytes) {
  for (const Event& e : t.events)
    if (e.bytes == bytes) return true;
  return false;
}

// A file that can't be opened gives no bytes, which parse() turns into an empty header and no
// tracks.
Bytes fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

using export_test::colonPath;
using export_test::ScoreStaveLines;

// Seconds recorded for chosen records, as a shown page's boxes hold them.
class RecordedLengths : public IRecordedLengths {
 public:
  // The offset is the byte position of the note's record in its stave's channel. The result 0
  // stands for a note without a recorded length, which then sounds for its written length.
  float recordedSeconds(int stave, int32_t offset) override {
    for (const Recorded& r : recorded)
      if (r.stave == stave && r.offset == offset) return r.seconds;
    return 0.0f;
  }
  struct Recorded {
    int stave;
    int32_t offset;
    float seconds;
  };
  // Tests fill this directly. The fixture is built anew for each test, so it starts out empty.
  std::vector<Recorded> recorded;
};

// The score, the instruments and the save options are global, so SetUp puts back the ones these
// tests change often. The expected numbers rest on those defaults: a file optimised for playing,
// one track per stave, and a tempo of 100 quarters a minute when the score names none.
class MidiWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    Res_Load();
    // The module is handed a pointer to a member of this fixture, so TearDown has to take it back
    // before the fixture is destroyed.
    MIDIPrograms_InstallCalls(&lines);
    MIDIWriter_InstallRecordedLengths(&recorded);
    MIDIPrograms_UseTableFile(colonPath(Res_FolderPath() + "/Resources/General MIDI.txt").c_str());
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Leftovers of an earlier run with the same id are removed before the folder is made.
    folder = fs::temp_directory_path() / ("midi-writer-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    emptyAllChannels();
    CurrentScoreVersion = 5;
    // Tests that make a drum stave set its line count to 1 and don't put it back, so the plain
    // five-line stave is restored here for every column.
    for (int s = 0; s < kPageTableColumns; ++s) {
      StaveInstrument[s][0] = 0;
      StaveNumLines[s] = 5;
      TabStave[s] = 0;
    }
    setChannel(0, kEndOfStave);
    // With this on, a crotchet of 256 ticks sounds for 231: a tenth, 25 ticks, is taken off. The
    // cut stops at 50 ticks, so a half note sounds 512 - 50 = 462 and a whole note 1024 - 50 =
    // 974.
    OptimiseMIDIForPlayback = true;
    OneVoicePerMIDITrack = false;
    g_PlaybackIgnoreRepeats = false;
    MidFileChecked[0] = 0;
    outputSaved = false;
    // Several tests check that no alert was shown, or exactly one, so alerts of earlier tests must
    // be gone.
    Alert_ClearHistory();
  }
  void TearDown() override {
    emptyAllChannels();
    MIDIPrograms_InstallCalls(nullptr);
    MIDIPrograms_UseTableFile(nullptr);
    fs::remove_all(folder);
  }

  // Names the stave and replaces its whole channel with the records and the end marks. It leaves
  // the number of stave lines alone, which a drum stave needs set separately.
  void stave(int s, const char16_t* instrument, const Bytes& records) {
    Uni_strncpy(StaveInstrument[s], instrument, kInstrumentNameUnits);
    setChannel(s, cat({records, kEndOfStave}));
  }
  void stave(int s, const char16_t* instrument, std::initializer_list<Bytes> records) {
    stave(s, instrument, cat(records));
  }

  // Saves the score and reads the file back.
  MidiFile save(const std::string& name = "score.mid", bool forPlayback = false) {
    const fs::path p = folder / name;
    // The three null arguments mean whole channels and all staves. A failed save is recorded but
    // does not stop the test, so callers check the number of tracks with ASSERT before they index
    // into them.
    EXPECT_TRUE(SaveMIDIFile(colonPath(p).c_str(), nullptr, nullptr, nullptr, forPlayback));
    return parse(fileBytes(p));
  }

  ScoreStaveLines lines;
  RecordedLengths recorded;
  fs::path folder;
};

TEST(MidiFileValues, VariableLengthQuantitiesClicksAndVelocities) {
  const struct {
    uint32_t value;
    Bytes bytes;
  } quantities[] = {{0, {0x00}},
                    {0x7F, {0x7F}},
                    {0x80, {0x81, 0x00}},
                    {0x3FFF, {0xFF, 0x7F}},
                    {0x4000, {0x81, 0x80, 0x00}},
                    {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
                    {0x10000000, {0xFF, 0xFF, 0xFF, 0x7F}}};  // beyond four bytes: the largest
  // Four bytes are the longest quantity MIDI allows, hence the size of the buffer. The cases stand
  // on both sides of each seven-bit step: 0x7F fits in one byte, 0x80 needs two.
  for (const auto& q : quantities) {
    uint8_t out[4] = {};
    const int n = encodeVarLen(q.value, out);
    EXPECT_EQ(Bytes(out, out + n), q.bytes) << q.value;
  }
  // The code is a note value as in the note records: 3 a semiquaver, 4 a quaver, 5 a crotchet, 6 a
  // half note. Clicks are MIDI clocks, 24 to a quarter. Compound bars count dotted beats, so 6/8
  // gives 36 and 9/16 gives 18, while 5/8 stays at 24.
  const struct {
    int numerator, code, clicks;
  } signatures[] = {{4, 5, 24}, {3, 5, 24}, {2, 6, 48}, {6, 4, 36}, {12, 4, 36}, {5, 4, 24}, {9, 3, 18}};
  for (const auto& s : signatures) EXPECT_EQ(getMIDIClicks(s.numerator, s.code), s.clicks) << s.numerator;
  EXPECT_EQ(inVolumeLimits(-5), 1);
  // The lowest velocity is 1 because a note-on with velocity 0 would end the note instead of
  // starting it.
  EXPECT_EQ(inVolumeLimits(0), 1);
  EXPECT_EQ(inVolumeLimits(76), 76);
  EXPECT_EQ(inVolumeLimits(128), 127);
  EXPECT_EQ(inVolumeLimits(145), 127);
}

TEST_F(MidiWriter, HeaderAndConductorTrackOfA44ScoreAtTheDefaultTempo) {
  // No time signature is written, so the four beats of this bar rest on the default and the
  // conductor track must not contain a signature event.
  stave(1, u"Piano", {crotchet(kC4), rest(kCrotchet), rest(kHalf), kBarline});
  const MidiFile m = save();
  EXPECT_EQ(m.header, (Bytes{0x00, 0x01, 0x00, 0x02, 0x01, 0x00})) << "format 1, two tracks, 256 a quarter";
  ASSERT_EQ(m.tracks.size(), 2u);
  const Bytes& c = m.tracks[0].raw;
  const Bytes sysEx{0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x7F,
                    0x7F, 0xF7, 0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x02, 0x00, 0x40, 0xF7, 0x00, 0xFF, 0x02};
  ASSERT_GE(c.size(), sysEx.size());
  EXPECT_EQ(Bytes(c.begin(), c.begin() + long(sysEx.size())), sysEx);
  char16_t copyright[256] = {};
  Msgs_Lookup(703, copyright, 256);
  const std::string notice = UnicodeToAnsi(copyright);
  EXPECT_FALSE(notice.empty());
  // The tempo is in microseconds a quarter note: 0x0927C0 is 600000, or 0.6 s, which makes 100
  // quarters a minute. The end of the track follows with no delay.
  const Bytes tail{0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0xFF, 0x2F, 0x00};
  // One length byte is enough only while the notice is shorter than 128 bytes; a longer message
  // would need a second one and move this offset.
  const size_t noticeAt = sysEx.size() + 1;  // after the length byte
  ASSERT_EQ(c.size(), noticeAt + notice.size() + tail.size()) << "no time signature without one on stave 1";
  EXPECT_EQ(std::string(c.begin() + long(noticeAt), c.begin() + long(noticeAt + notice.size())), notice);
  EXPECT_EQ(Bytes(c.end() - long(tail.size()), c.end()), tail);
  const Bytes& t = m.tracks[1].raw;
  EXPECT_EQ(Bytes(t.end() - 4, t.end()), (Bytes{0x01, 0xFF, 0x2F, 0x00})) << "a track ends a tick after its last event";
}

TEST_F(MidiWriter, TimeSignaturesOfStaveOneStandAtTheirBars) {
  // The bar lasts as long as its time signature says, not as long as its notes: a whole note of
  // 1024 ticks stands in the 3/4 bar, yet the next bar starts at 3 * 256 = 768.
  stave(1, u"Piano", {timeSig(3, 5), whole(kC4), kBarline, timeSig(6, 4), whole(kD4), kBarline});
  stave(2, u"Piano", {whole(kE4), kBarline, whole(kF4), kBarline});
  const MidiFile m = save();
  // The starting signature may be written once more at the start.
  const Bytes threeFour{0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08}, sixEight{0xFF, 0x58, 0x04, 0x06, 0x03, 0x24, 0x08};
  // The denominator in the event is a power of two, so 6/8 is written 06 03, and 0x24 is its 36
  // clicks. Both flags are needed because the loop alone would accept a track without signatures.
  bool sawThreeFour = false, sawSixEight = false;
  for (const Event& e : m.tracks[0].events) {
    if (e.bytes.size() < 2 || e.bytes[0] != 0xFF || e.bytes[1] != 0x58) continue;
    if (e.bytes == threeFour && e.tick == 0) {
      sawThreeFour = true;
    } else {
      EXPECT_EQ(e.bytes, sixEight);
      EXPECT_EQ(e.tick, 768) << "after one bar of 3/4";
      sawSixEight = true;
    }
  }
  EXPECT_TRUE(sawThreeFour && sawSixEight);
}

// The meta events of one kind (FF type) of a track, with their ticks.
std::vector<std::pair<long, Bytes>> metaEvents(const Track& t, uint8_t type) {
  // Each entry pairs the tick with the event's full bytes, so a comparison covers order, position
  // and content and also fails on a surplus event.
  std::vector<std::pair<long, Bytes>> found;
  for (const Event& e : t.events)
    if (e.bytes.size() >= 2 && e.bytes[0] == 0xFF && e.bytes[1] == type) found.emplace_back(e.tick, e.bytes);
  return found;
}

TEST_F(MidiWriter, APickupBarAndKeyChangesGiveOneSignatureAtEachBarStart) {
  // The printed 4/4, the pickup's own 1/4 (shown on screen only), then the
  // 4/4 again after the first barline; a key change at the third bar and
  // the key repeated at the start of the next system.
  const Bytes pickupOwn = timeSig(1, 5, {.notPrinted = true}), fourAgain = timeSig(4, 5, {.notPrinted = true});
  // In the key event the number of sharps is a signed byte with flats below zero, so two flats
  // appear as -2, which is 0xFE.
  const Bytes oneSharp = key(true, 1), twoFlats = key(false, 2);
  // Two signatures stand before the first note, and the later one, 1/4, must win, so the pickup
  // lasts 256 ticks. The bars then start at 0, 256, 1280 and 2304. The key repeated after the
  // system's end changes nothing and must give no event.
  stave(1, u"Piano",
        {oneSharp, timeSig(4, 5), pickupOwn, crotchet(kG4), kBarline, fourAgain, whole(kC4), kBarline, twoFlats,
         whole(kD4), kBarline, kSystemEnd, twoFlats, whole(kE4), kBarline});
  stave(2, u"Cello",
        {oneSharp, timeSig(4, 5), pickupOwn, crotchet(kG4), kBarline, fourAgain, whole(kC4), kBarline, twoFlats,
         whole(kD4), kBarline, kSystemEnd, twoFlats, whole(kE4), kBarline});
  const MidiFile m = save();
  ASSERT_EQ(m.tracks.size(), 3u);
  EXPECT_EQ(metaEvents(m.tracks[0], 0x58),
            (std::vector<std::pair<long, Bytes>>{{0, {0xFF, 0x58, 0x04, 0x01, 0x02, 0x18, 0x08}},
                                                 {256, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}}}))
      << "the pickup's quarter, then 4/4 from its barline on";
  for (size_t t = 1; t < m.tracks.size(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(metaEvents(m.tracks[t], 0x59),
              (std::vector<std::pair<long, Bytes>>{{0, {0xFF, 0x59, 0x02, 0x01, 0x00}},
                                                   {256 + 1024, {0xFF, 0x59, 0x02, 0xFE, 0x00}}}))
        << "each key once, at the start of its bar";
    // The last bar's note proves that the pickup counted as one quarter and the following bars as
    // four: 256 + 2 * 1024 = 2304.
    EXPECT_EQ(notesOf(m.tracks[t]).back().on, 256 + 2 * 1024);
  }
}

TEST_F(MidiWriter, ARecordedLengthIsHowLongItsNoteSounds) {
  // The records are kept in variables because the size of the first is the byte offset of the
  // second, which is how a recorded length finds its note.
  const Bytes first = crotchet(kC4), second = crotchet(kD4);
  stave(1, u"Piano", {first, second, rest(kHalf), kBarline});
  // 0.3 s at 100 quarters a minute is half a quarter: 128 ticks. Nothing
  // is taken off a recorded length, and the beat stays where it was.
  recorded.recorded = {{1, int32_t(first.size()), 0.3f}};
  const MidiFile m = save();
  ASSERT_EQ(m.tracks.size(), 2u);
  EXPECT_EQ(notesOf(m.tracks[1]), (std::vector<Heard>{{0, 231, 60, 76, 1}, {256, 384, 62, 76, 1}}));
  // 0.9 s is one and a half quarters at this tempo, 384 ticks. The second note, now without a
  // recorded length, still starts on its beat at 256 and ends at 256 + 231 = 487.
  recorded.recorded = {{1, 0, 0.9f}};
  EXPECT_EQ(notesOf(save().tracks[1]), (std::vector<Heard>{{0, 384, 60, 76, 1}, {256, 487, 62, 76, 1}}))
      << "a note played longer than written overlaps the next";
}

TEST_F(MidiWriter, EachTrackNamesItsInstrumentAndSetsPanBankProgramAndKey) {
  stave(1, u"Violin", {crotchet(kC4), kBarline});
  // Replaces the records but keeps the instrument name set above. The end marks are written out
  // here, as this call does not go through stave().
  setChannel(1, cat({key(true, 3), crotchet(kC4), kBarline, kEndOfStave}));  // three sharps
  const MidiFile m = save();
  ASSERT_EQ(m.tracks.size(), 2u);
  const std::vector<Event>& e = m.tracks[1].events;
  ASSERT_GE(e.size(), 6u);
  EXPECT_EQ(e[0].bytes, (Bytes{0xFF, 0x03, 0x06, 'V', 'i', 'o', 'l', 'i', 'n'}));
  EXPECT_EQ(e[1].bytes, (Bytes{0xB0, 0x0A, 0x3D}));
  // The bank (controllers 0x00 and 0x20) has to come before the program change, because a bank
  // selection takes effect with the program change after it.
  EXPECT_EQ(e[2].bytes, (Bytes{0xB0, 0x00, 0x00}));
  EXPECT_EQ(e[3].bytes, (Bytes{0xB0, 0x20, 0x00}));
  EXPECT_EQ(e[4].bytes, (Bytes{0xC0, 40})) << "the violin, program 41";
  EXPECT_EQ(e[5].bytes, (Bytes{0xFF, 0x59, 0x02, 0x03, 0x00})) << "the stave's key at the start, major, once";
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(e[i].tick, 0);
  EXPECT_EQ(e[6].bytes[0], 0x90) << "no second key at the start";
  EXPECT_EQ(pitchesOf(m.tracks[1]), (std::vector<int>{61})) << "C sharp in three sharps";
}

TEST_F(MidiWriter, ACrotchetSoundsAsLongAsItsMarksAndTheOptionsSay) {
  const struct {
    int mark;
    int articulation;
    bool optimise;
    long off;
    int velocity;
    const char* what;
  } cases[] = {
      {0, 0, true, 231, 76, "shortened by a tenth for playing"},
      {0, 0, false, 256, 76, "its full length without the optimisation"},
      {kMarkStaccato, 0, true, 128, 76, "staccato: half"},
      {kMarkStaccatissimo, 0, true, 71, 76, "staccatissimo: 256 / 3.6"},
      {kMarkStaccatissimo, 0, false, 71, 76, "staccatissimo without the optimisation too"},
      {0, kArticAccent, true, 231, 101, "accent"},
      {0, kArticAccent | kArticMarcato, true, 231, 127, "two accents clamped to 127"},
      {0, kArticHarmonic, true, 231, 70, "a softening mark"},
  };
  // The options are global, so each case sets its own. Staccatissimo gives 256 / 3.6 = 71 with or
  // without the optimisation, while a plain note loses its tenth only with it. The single accent
  // lifts the velocity from 76 to 101.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OptimiseMIDIForPlayback = c.optimise;
    stave(1, u"Piano", {note({kCrotchet, {kC4}, 0, c.mark, c.articulation}), rest(kCrotchet), rest(kHalf), kBarline});
    const MidiFile m = save();
    ASSERT_EQ(m.tracks.size(), 2u);
    EXPECT_EQ(notesOf(m.tracks[1]), (std::vector<Heard>{{0, c.off, 60, c.velocity, 1}}));
  }
}

TEST_F(MidiWriter, TupletsTiesArrhythmicNotesAndAccidentals) {
  // A triplet quaver lasts 256 / 3 = 85.33 ticks. The expected starts 0, 85 and 171 are rounded
  // from exact positions, so the next beat falls on 256; adding up a rounded 85 three times would
  // put it at 255.
  const struct {
    Bytes records;
    std::vector<Heard> heard;
    const char* what;
  } cases[] = {
      {cat({tripletGroup(), note({kQuaver, {kC4}}), note({kQuaver, {kD4}}), note({kQuaver, {kE4}}), crotchet(kF4),
            rest(kHalf), kBarline}),
       {{0, 77, 60, 76, 1}, {85, 163, 62, 76, 1}, {171, 248, 64, 76, 1}, {256, 487, 65, 76, 1}},
       "three tuplet quavers at 0, 85 and 171, then the beat at 256"},
      {cat({crotchet(kC4), tripletGroup(), note({kQuaver, {kD4}}), note({kQuaver, {kE4}}), note({kQuaver, {kF4}}),
            crotchet(kG4), rest(kCrotchet), kBarline}),
       {{0, 231, 60, 76, 1},
        {256, 333, 62, 76, 1},
        {341, 419, 64, 76, 1},
        {427, 504, 65, 76, 1},
        {512, 743, 67, 76, 1}},
       "a crotchet keeps its beat and the triplet after it fills the second"},
      {cat({tieGroup(), crotchet(kC4), crotchet(kC4), rest(kHalf), kBarline}),
       {{0, 487, 60, 76, 1}},
       "a tie to the same note sounds once"},
      {cat({tieGroup(), crotchet(kC4), crotchet(kD4), rest(kHalf), kBarline}),
       {{0, 511, 60, 76, 1}, {256, 487, 62, 76, 1}},
       "a tie into another note holds until a tick before that one ends"},
      {cat({crotchet(kC4), tieGroup(), crotchet(kD4), crotchet(kD4), rest(kCrotchet), kBarline}),
       {{0, 231, 60, 76, 1}, {256, 743, 62, 76, 1}},
       "a tie starts at the note it stands before"},
      {cat({note({kQuaver, {kC4}, 0, 0, 0, false, true}), crotchet(kE4), rest(kCrotchet), rest(kHalf), kBarline}),
       {{0, 58, 60, 76, 1}, {64, 237, 64, 76, 1}},
       "an arrhythmic quaver takes its time from the crotchet after it"},
      {cat({crotchet(head(kC4, 2)), crotchet(kC4), crotchet(head(kC4, 1)), crotchet(kC4), kBarline, crotchet(kC4),
            rest(kCrotchet), rest(kHalf), kBarline}),
       {{0, 231, 61, 76, 1},
        {256, 487, 61, 76, 1},
        {512, 743, 60, 76, 1},
        {768, 999, 60, 76, 1},
        {1024, 1255, 60, 76, 1}},
       "an accidental holds to the end of its bar"},
      {cat({key(true, 1), crotchet(kF4), clefOfType(7), crotchet(18), rest(kHalf), kBarline}),
       {{0, 231, 66, 76, 1}, {256, 487, 54, 76, 1}},
       "the key's F sharp on the bass clef's F after a clef inside the bar"},
  };
  // In the arrhythmic case the quaver takes 64 ticks and leaves the crotchet 192. Less its tenth
  // the crotchet sounds 173 ticks, from 64 to 237, and the beat after the pair is not moved. The
  // plain tie sounds through both crotchets and loses the gap once, at the end: 512 - 25 = 487.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stave(1, u"Piano", c.records);
    const MidiFile m = save();
    ASSERT_EQ(m.tracks.size(), 2u);
    EXPECT_EQ(notesOf(m.tracks[1]), c.heard);
  }
}

TEST_F(MidiWriter, ASlurHoldsEveryNoteOfItsWholeExtent) {
  // A slur of three whole notes (384 128ths, more than the low byte of its
  // extent holds) after the note it starts at: those four notes lose 1/128
  // of their length, the note after them the usual tenth (at most 50 ticks).
  Bytes slur = groupRecord(kGroupSlur, 384, 0);
  // The slur's extent is already in the record; the writer adds the curve's shape to the same
  // bytes.
  const GroupRecordWriter curve(slur.data());
  curve.setCurvePeak(64);
  curve.setCurveHeight(8);
  curve.setCurveUp(true);
  stave(1, u"Piano",
        {slur, whole(kC4), kBarline, whole(kD4), kBarline, whole(kE4), kBarline, whole(kF4), kBarline, whole(kG4),
         kBarline});
  const MidiFile m = save();
  ASSERT_EQ(m.tracks.size(), 2u);
  // 384 is 0x180, whose low byte is 128, a single whole note. If the extent were read from that
  // byte alone, the slur would stop at the second note and the third would lose 50 ticks instead
  // of 8.
  EXPECT_EQ(notesOf(m.tracks[1]), (std::vector<Heard>{{0, 1016, 60, 76, 1},
                                                      {1024, 2040, 62, 76, 1},
                                                      {2048, 3064, 64, 76, 1},
                                                      {3072, 4088, 65, 76, 1},
                                                      {4096, 5070, 67, 76, 1}}));
}

TEST_F(MidiWriter, ChordsAndVoicesOfOneStave) {
  // A two-note chord in voice 1 against two crotchets of voice 2.
  stave(1, u"Piano",
        {note({kHalf, {kC4, kE4}}), note({kCrotchet, {kG4}, 1, 0, 0, true}), crotchet(kF4, 1), rest(kHalf), kBarline});
  const MidiFile m = save();
  ASSERT_EQ(m.tracks.size(), 2u);
  // The notes come in the order of their start events: the chord, then the note of the second
  // voice that shares its start. The half notes lose 50 ticks, not 51, because of the limit on the
  // gap.
  EXPECT_EQ(notesOf(m.tracks[1]), (std::vector<Heard>{
                                      {0, 462, 60, 76, 1}, {0, 462, 64, 76, 1}, {0, 231, 67, 76, 1}, {256, 487, 65, 76, 1}}));
  // One track per voice when asked.
  OneVoicePerMIDITrack = true;
  // The same score is saved again with the option changed. The conductor track is still the first,
  // so the voices are tracks 1 and 2.
  const MidiFile voices = save();
  ASSERT_EQ(voices.tracks.size(), 3u);
  EXPECT_EQ(pitchesOf(voices.tracks[1]), (std::vector<int>{60, 64}));
  EXPECT_EQ(pitchesOf(voices.tracks[2]), (std::vector<int>{67, 65}));
}

TEST_F(MidiWriter, RestsOfWholeBarsMoveTheNextBarsFirstEventLater) {
  // One record stands for three bars and is closed by a single barline, so the time has to come
  // from the record's count and not from the number of barlines.
  const Bytes threeBarRest = multiBarRestRecord(3);
  const struct {
    Bytes before;
    long on;
    const char* what;
  } cases[] = {
      {cat({rest(kWhole), kBarline, kSystemEnd}), 1024, "a whole-bar rest and the end of its system"},
      {cat({threeBarRest, kBarline}), 3 * 1024, "a rest of three bars"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stave(1, u"Piano", {c.before, crotchet(kC4), rest(kCrotchet), rest(kHalf), kBarline});
    const MidiFile m = save();
    EXPECT_EQ(notesOf(m.tracks[1]), (std::vector<Heard>{{c.on, c.on + 231, 60, 76, 1}}));
  }
}

// Velocities and lengths after playback words attached to the first note.
TEST_F(MidiWriter, DynamicsHairpinsAndLengthWordsChangeTheNotesTheyStandAt) {
  const Bytes threeMore = cat({crotchet(kD4), crotchet(kE4), crotchet(kF4), kBarline});
  const std::vector<long> full{231, 231, 231, 231};  // a crotchet less its gap
  const struct {
    // These stand after the first crotchet and before the other three. Most act from the first
    // note on; a hairpin leaves that note as it is and changes the notes after it.
    Bytes words;
    std::vector<int> velocities;  // of the four crotchets
    std::vector<long> lengths;
    const char* what;
  } cases[] = {
      {text(kMiscDynamic, u"f"), {97, 97, 97, 97}, full, "forte: 77 per cent of 127"},
      {text(kMiscDynamic, u"cresc."), {88, 88, 88, 88}, full, "cresc. adds 12"},
      {text(kMiscDynamic, u"dim."), {64, 64, 64, 64}, full, "dim. takes 12"},
      {text(kMiscCrescendo, u""), {76, 81, 86, 91}, full, "a crescendo hairpin: 5 louder each note after it"},
      {cat({text(kMiscDynamic, u"ff"), text(kMiscDiminuendo, u"")}), {113, 108, 103, 98}, full,
       "a diminuendo hairpin from ff"},
      {text(kMiscDynamic, u"sfz"), {95, 114, 127, 127}, full, "an accent ramps up to 127"},
      {text(kMiscDynamic, u"stacc."), {76, 76, 76, 76}, {128, 103, 103, 103}, "staccato words halve the notes"},
      {text(kMiscStaffText, u"f"), {76, 76, 76, 76}, full, "a plain text is only a marker"},
  };
  // The accent word grows in steps of 19, a quarter of 76: 95, 114, then 133, which is held at 127
  // as is everything after it. Forte is 0.77 * 127 = 97.79, cut to 97.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stave(1, u"Piano", {crotchet(kC4), c.words, threeMore});
    const MidiFile m = save();
    ASSERT_EQ(m.tracks.size(), 2u);
    std::vector<Heard> heard;
    const int pitches[] = {60, 62, 64, 65};
    for (int i = 0; i < 4; ++i)
      heard.push_back({256L * i, 256L * i + c.lengths[size_t(i)], pitches[i], c.velocities[size_t(i)], 1});
    EXPECT_EQ(notesOf(m.tracks[1]), heard);
  }
}

TEST_F(MidiWriter, InstrumentWordsMarkersAndLyricsAreEventsAtTheirNote) {
  stave(1, u"Violin",
        {crotchet(kC4), text(kMiscTechnique, u"A"), crotchet(kD4), text(kMiscDynamic, u"pizz."), crotchet(kE4),
         text(kMiscLyric, u"la"), crotchet(kF4), text(kMiscDynamic, u"arco"), kBarline});
  stave(2, u"Drum Kit", {crotchet(kC4), text(kMiscDynamic, u"pizz."), rest(kCrotchet), rest(kHalf), kBarline});
  // The stave is given a single line along with its drum name, as the drum staves in the channel
  // test are too.
  StaveNumLines[2] = 1;
  const MidiFile m = save();
  ASSERT_EQ(m.tracks.size(), 3u);
  const struct {
    long tick;
    Bytes bytes;
  } expected[] = {{0, {0xFF, 0x06, 0x01, 'A'}},
                  {256, {0xFF, 0x06, 0x05, 'p', 'i', 'z', 'z', '.'}},
                  {256, {0xC0, 45}},
                  {512, {0xFF, 0x05, 0x02, 'l', 'a'}},
                  {768, {0xFF, 0x06, 0x04, 'a', 'r', 'c', 'o'}},
                  {768, {0xC0, 40}}};
  std::vector<Event> seen;
  for (const Event& e : m.tracks[1].events) {
    // The program set up at tick 0 is left out so that only the changes made by words remain:
    // pizz. switches to program byte 45 and arco returns to the violin's 40.
    const bool change = (e.bytes[0] & 0xF0) == 0xC0 && e.tick > 0;  // after the track's set-up
    const bool words = e.bytes[0] == 0xFF && (e.bytes[1] == 0x05 || e.bytes[1] == 0x06);
    if (change || words) seen.push_back(e);
  }
  // The list also fixes the order within one tick: the marker with the word comes first and the
  // program change after it.
  ASSERT_EQ(seen.size(), std::size(expected));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].tick, expected[i].tick) << i;
    EXPECT_EQ(seen[i].bytes, expected[i].bytes) << i;
  }
  EXPECT_EQ(notesOf(m.tracks[1])[1].on, 256) << "the program change comes before its note";
  for (const Event& e : m.tracks[2].events)
    EXPECT_FALSE((e.bytes[0] & 0xF0) == 0xC0 && e.tick > 0) << "no instrument change on the drums";
}

TEST_F(MidiWriter, TempoTextsBecomeTheConductorTracksTempoMap) {
  auto tempos = [](const Track& t) {
    std::vector<std::pair<long, Bytes>> found;
    // Six bytes are the full length of a tempo event: FF 51, the length 03 and three bytes of
    // microseconds a quarter.
    for (const Event& e : t.events)
      if (e.bytes.size() == 6 && e.bytes[0] == 0xFF && e.bytes[1] == 0x51) found.emplace_back(e.tick, e.bytes);
    return found;
  };
  // The tempos in the cases follow from 60000000 divided by the quarters a minute, with the
  // fraction dropped: 80 gives 750000 (0B 71 B0), 110 gives 545454 (08 52 AE) and 90 gives 666666
  // (0A 2C 2A).
  const Bytes mm100{0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0};
  const std::u16string dottedQuarter{char16_t(4), char16_t(7)};  // the symbols of a quarter note and a dot
  const struct {
    Bytes bars;
    std::vector<std::pair<long, Bytes>> map;
    double secondBarEnds;
    const char* what;
  } cases[] = {
      {cat({whole(kC4), text(kMiscTempo, u"Andante"), kBarline, whole(kD4), kBarline}),
       {{0, {0xFF, 0x51, 0x03, 0x0B, 0x71, 0xB0}}},
       6.0,
       "Andante at the start replaces the starting tempo"},
      {cat({whole(kC4), kBarline, whole(kD4), text(kMiscTempo, u"Più mosso"), kBarline}),
       {{0, mm100}, {1024, {0xFF, 0x51, 0x03, 0x08, 0x52, 0xAE}}},
       2.4 + 2.4 * 100 / 110,
       "Più mosso: 110 per cent of 100, at its bar"},
      {cat({whole(kC4), kBarline, whole(kD4), text(kMiscTempo, dottedQuarter + u" = 60"), kBarline}),
       {{0, mm100}, {1024, {0xFF, 0x51, 0x03, 0x0A, 0x2C, 0x2A}}},
       2.4 + 4.0 / 90 * 60,
       "a dotted quarter of 60 is 90 quarters a minute"},
      {cat({whole(kC4), text(kMiscTempo, u"Allegro"), kBarline, whole(kD4), text(kMiscTempo, u"Meno mosso"),
            kBarline}),
       {{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}, {1024, {0xFF, 0x51, 0x03, 0x08, 0x7A, 0x23}}},
       2.0 + 4.0 / 108 * 60,
       "Meno mosso: 90 per cent of the Allegro before it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stave(1, u"Piano", c.bars);
    // Saved as a file for playing, because that is what fills playedBars.
    const MidiFile m = save("tempo.mid", true);
    EXPECT_EQ(tempos(m.tracks[0]), c.map);
    EXPECT_TRUE(tempos(m.tracks[1]).empty()) << "tempo texts belong to the conductor track";
    ASSERT_EQ(playedBars.size(), 2u);
    // The tolerance is tighter than the microsecond steps of the tempo event: over four quarters,
    // 545454 instead of 545454.54 is already off by about two microseconds. The timeline therefore
    // has to be reckoned from the tempo itself and not from the rounded event.
    EXPECT_NEAR(playedBars[1].endSeconds, c.secondBarEnds, 1e-9) << "the timeline follows the tempo map";
  }
  // Time signatures of stave 1 and tempo entries keep their order in time;
  // a tempo of a bar comes before the time signature that opens it.
  stave(1, u"Piano", {timeSig(4, 5), whole(kC4), kBarline, timeSig(3, 5), note({kHalf, {kD4}}), rest(kCrotchet),
                      text(kMiscTempo, u"Lento"), kBarline, whole(kE4), kBarline});
  const MidiFile m = save();
  // Lento stands after the notes of the second bar, yet its event belongs at tick 1024, the start
  // of that bar, and ahead of the 3/4 found there.
  std::vector<std::pair<long, int>> order;  // tick and meta type
  for (const Event& e : m.tracks[0].events)
    if (e.bytes[0] == 0xFF && (e.bytes[1] == 0x51 || e.bytes[1] == 0x58)) order.emplace_back(e.tick, e.bytes[1]);
  EXPECT_EQ(order, (std::vector<std::pair<long, int>>{{0, 0x51}, {0, 0x58}, {1024, 0x51}, {1024, 0x58}}));
}

TEST_F(MidiWriter, AnEmptySystemKeepsTimeByTheBarsOfAnotherStave) {
  // Stave 1 leaves its second system empty; stave 2 has two bars there.
  stave(1, u"Piano", {whole(kC4), kBarline, kSystemEnd, kSystemEnd, whole(kD4), kBarline});
  // In the second system this stave has two bars where stave 1 has none. Stave 1 must wait 2 *
  // 1024 ticks, so its next note starts at 1024 + 2048 = 3072, level with the last note here.
  stave(2, u"Cello", {whole(kE4), kBarline, kSystemEnd, whole(kF4), kBarline, whole(kG4), kBarline, kSystemEnd,
                      whole(kA4), kBarline});
  openScan.numStaves = 3;
  const MidiFile m = save();
  ASSERT_EQ(m.tracks.size(), 3u);
  EXPECT_EQ(notesOf(m.tracks[1]), (std::vector<Heard>{{0, 974, 60, 76, 1}, {3072, 4046, 62, 76, 1}}))
      << "no note of stave 2 is played on stave 1's track";
  EXPECT_EQ(notesOf(m.tracks[2]).back().on, 3072);

  // Where the last playback started does not shorten an export's systems.
  midiStartStave = 1;
  midiStartBar = 1;
  const MidiFile again = save();
  // SetUp does not reset these two, so they go back to 0 at once, before any check can end the
  // test.
  midiStartStave = midiStartBar = 0;
  EXPECT_EQ(notesOf(again.tracks[1]), notesOf(m.tracks[1]));
}

TEST_F(MidiWriter, ANoteTiedPastTheEndOfItsStaveStillEnds) {
  stave(1, u"Piano", {rest(kHalf), rest(kCrotchet), tieGroup(), crotchet(kC4), kBarline});
  const MidiFile m = save();
  ASSERT_EQ(m.tracks.size(), 2u);
  // The note has nothing to be tied to, so it keeps its full 256 ticks, from 768 to 1024, without
  // the usual gap.
  EXPECT_EQ(notesOf(m.tracks[1]), (std::vector<Heard>{{768, 1024, 60, 76, 1}}));
  // Tied into a note the range never reaches: the tie ends with the range.
  stave(1, u"Piano", {tieGroup(), whole(kC4), kBarline, whole(kC4), kBarline});
  int32_t ends[kUsedChannels] = {};
  // The end of each channel's data leaves every other stave whole; just stave 1 is cut, on the
  // next line.
  for (int s = 0; s < kUsedChannels; ++s) ends[s] = manuscriptPtr[s];
  // The offset has to fall on the boundary between two records. Building the first bar again and
  // taking its size gives exactly the byte after its barline.
  ends[1] = static_cast<int32_t>(cat({tieGroup(), whole(kC4), kBarline}).size());
  const fs::path p = folder / "range.mid";
  ASSERT_TRUE(SaveMIDIFile(colonPath(p).c_str(), nullptr, ends, nullptr, false));
  const MidiFile cut = parse(fileBytes(p));
  ASSERT_EQ(cut.tracks.size(), 2u);
  EXPECT_EQ(notesOf(cut.tracks[1]), (std::vector<Heard>{{0, 1024, 60, 76, 1}}));
  // The note's start and end and the end of the track make three events after six of set-up, so
  // index 8 is the last one.
  ASSERT_EQ(cut.tracks[1].events.size(), 9u);
  EXPECT_EQ(cut.tracks[1].events[8].tick, 1025) << "the track still ends a tick after its last event";
}

TEST_F(MidiWriter, AFermataSlowsTheTempoBeforeItsNoteEnds) {
  stave(1, u"Piano", {note({kCrotchet, {kC4}, 0, kMarkFermata}), rest(kCrotchet), rest(kHalf), kBarline});
  const MidiFile m = save();
  std::vector<Event> tempos;
  // These tempo events are looked for in the stave's own track; the score's tempo map is in the
  // conductor track.
  for (const Event& e : m.tracks[1].events)
    if (e.bytes.size() > 1 && e.bytes[0] == 0xFF && e.bytes[1] == 0x51) tempos.push_back(e);
  ASSERT_EQ(tempos.size(), 2u);
  // The slow tempo covers the last 32 ticks of the note. At 0x393870 = 3750000 microseconds a
  // quarter they last 32 / 256 * 3.75 = 0.47 s instead of 0.075 s, which is heard as the hold. The
  // note keeps its ticks, and so do the beats after it.
  EXPECT_EQ(tempos[0].tick, 231 - 32);
  EXPECT_EQ(tempos[0].bytes, (Bytes{0xFF, 0x51, 0x03, 0x39, 0x38, 0x70})) << "16 quarters a minute";
  EXPECT_EQ(tempos[1].tick, 231);
  EXPECT_EQ(tempos[1].bytes, (Bytes{0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0})) << "back to 100";
}

TEST_F(MidiWriter, RepeatsEndingsAndJumpsPlayInPerformanceOrder) {
  const struct {
    Bytes records;
    std::vector<int> played;
    const char* what;
  } cases[] = {
      {cat({whole(kC4), kStartRepeat, whole(kD4), kEndRepeat, whole(kE4), kBarline}),
       {60, 62, 62, 64},
       "a repeated section plays twice"},
      {cat({whole(kC4), kBarline, whole(kD4), kEndRepeat, whole(kE4), kBarline}),
       {60, 62, 60, 62, 64},
       "an end repeat without a start goes back to the start"},
      {cat({kStartRepeat, whole(kC4), kBarline, ending(1, u"1."), whole(kD4), kEndRepeat,
            ending(1, u"2."), whole(kE4), kBarline, whole(kF4), kBarline}),
       {60, 62, 60, 64, 65},
       "first ending, then the second"},
      // A jump mark acts where the bar that holds it begins.
      {cat({whole(kC4), kBarline, text(kMiscSegno, u""), whole(kD4), kBarline, whole(kE4), kBarline,
            text(kMiscCoda, u"To Coda"), whole(kF4), kBarline, text(kMiscSegno, u"D.S. al Coda"), whole(kG4),
            kBarline, text(kMiscCoda, u"Coda"), whole(kA4), kBarline}),
       {60, 62, 64, 65, 62, 64, 69},
       "D.S. al coda jumps back once, then to the coda"},
  };
  // In the last case the fifth bar (67) is not heard, because its D.S. mark acts as the bar begins
  // and sends playback to the segno bar. On that second pass the To Coda mark acts in the same
  // way, so 65 is skipped and 69 follows 64.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stave(1, u"Piano", c.records);
    // Set again for each case because the end of the loop body turns it off.
    OptimiseMIDIForPlayback = true;
    const MidiFile unrolled = save();
    ASSERT_EQ(unrolled.tracks.size(), 2u);
    EXPECT_EQ(pitchesOf(unrolled.tracks[1]), c.played);
    const std::vector<Heard> heard = notesOf(unrolled.tracks[1]);
    // Each note fills a bar of 1024 ticks, so the note with index i must start at i * 1024. A jump
    // that lost or added time would move the notes after it.
    for (size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i].on, long(i) * 1024) << "bar " << i;
    // Played as written without the optimisation.
    OptimiseMIDIForPlayback = false;
    const MidiFile written = save();
    // Each case writes fewer notes than it plays: the last has six written and seven played.
    EXPECT_LT(pitchesOf(written.tracks[1]).size(), c.played.size());
  }
}

TEST_F(MidiWriter, PlaybackFilesKeepTheBarTimeline) {
  stave(1, u"Piano", {whole(kC4), kBarline, whole(kD4), kEndRepeat});
  save("play.mid", true);
  ASSERT_EQ(playedBars.size(), 4u) << "two bars played twice";
  EXPECT_DOUBLE_EQ(playedBars[0].endSeconds, 2.4) << "four quarters at 100 a minute";
  EXPECT_DOUBLE_EQ(playedBars[3].endSeconds, 9.6);
  // The third bar played is the first bar of the score again: entries tell where the music stands
  // on the page and not how many bars have gone by.
  EXPECT_EQ(playedBars[2].bar, 0);
  g_PlaybackIgnoreRepeats = true;
  save("play.mid", true);
  EXPECT_EQ(playedBars.size(), 2u);
}

TEST_F(MidiWriter, ChannelsOfManyTracksShareByProgramAndSkipTheDrums) {
  // The last three notes carry the same-time flag, so all four voices start at tick 0 and each
  // voice has a note to give it a track.
  auto fourVoices = [](int position) {
    return cat({crotchet(position, 0), note({kCrotchet, {position}, 1, 0, 0, true}),
                note({kCrotchet, {position}, 2, 0, 0, true}), note({kCrotchet, {position}, 3, 0, 0, true}),
                rest(kCrotchet), rest(kHalf), kBarline});
  };
  // Seventeen melodic tracks (four voices on each of four staves and one
  // voice on a fifth) and a drum stave between them.
  OneVoicePerMIDITrack = true;
  stave(1, u"Piano", fourVoices(kC4));
  stave(2, u"Violin", fourVoices(kD4));
  stave(3, u"Drum Kit", {crotchet(kC4), rest(kCrotchet), rest(kHalf), kBarline});
  StaveNumLines[3] = 1;
  stave(4, u"Flute", fourVoices(kE4));
  stave(5, u"Cello", fourVoices(kF4));
  stave(6, u"Oboe", {crotchet(kG4), rest(kCrotchet), rest(kHalf), kBarline});
  const MidiFile many = save();
  // Seventeen melodic tracks, one drum track and the conductor track. The melodic ones outnumber
  // the 15 channels left beside the drums, so channels have to be shared.
  ASSERT_EQ(many.tracks.size(), 19u);
  std::vector<int> channels;
  for (size_t t = 1; t < many.tracks.size(); ++t) channels.push_back(notesOf(many.tracks[t]).at(0).channel);
  // The four voices of a stave have one program and so one channel. The drums sit on 10 and leave
  // the count alone: the flute after them gets 3, the next channel after the violin's 2.
  EXPECT_EQ(channels, (std::vector<int>{1, 1, 1, 1, 2, 2, 2, 2, 10, 3, 3, 3, 3, 4, 4, 4, 4, 5}));
  EXPECT_TRUE(Alert_History().empty()) << "the programs found channels enough";

  // Fewer than sixteen melodic tracks each have their own channel, even of
  // one program, and the drums do not use one up.
  emptyAllChannels();
  setChannel(0, kEndOfStave);
  OneVoicePerMIDITrack = false;
  // Stave 3 was the drum stave above and now becomes an ordinary five-line piano stave; the drums
  // move to stave 5.
  StaveNumLines[3] = 5;
  for (int s = 1; s <= 12; ++s) stave(s, u"Piano", {crotchet(kC4), rest(kCrotchet), rest(kHalf), kBarline});
  Uni_strncpy(StaveInstrument[5], u"Drum Kit", kInstrumentNameUnits);
  StaveNumLines[5] = 1;
  const MidiFile few = save();
  ASSERT_EQ(few.tracks.size(), 13u);
  channels.clear();
  for (size_t t = 1; t < few.tracks.size(); ++t) channels.push_back(notesOf(few.tracks[t]).at(0).channel);
  // Channel 10 goes to the drum stave, so the melodic staves count 1 to 9 and then continue at 11.
  EXPECT_EQ(channels, (std::vector<int>{1, 2, 3, 4, 10, 5, 6, 7, 8, 9, 11, 12}));
  // The low half of 0xC9 is 9, channel 10 counted from 0, and program byte 0 is program 1.
  EXPECT_TRUE(hasEvent(few.tracks[5], Bytes{0xC9, 0x00})) << "the drums play program 1";
}

TEST_F(MidiWriter, ScoresWithoutNotesGiveOnlyTheConductorTrack) {
  stave(1, u"Piano", {rest(kWhole), kBarline});
  // A stave with nothing but rests gets no track, and the count in the header must agree: its
  // fourth byte is 1.
  const MidiFile m = save();
  EXPECT_EQ(m.header, (Bytes{0x00, 0x01, 0x00, 0x01, 0x01, 0x00}));
  EXPECT_EQ(m.tracks.size(), 1u);
}

TEST_F(MidiWriter, DamagedChannelsStillGiveAWellFormedFile) {
  // Channels of arbitrary bytes: records cut off by the channel's end,
  // counts and marks of any value, repeats that point anywhere.
  uint32_t seed = 12345;
  // A small linear congruential generator with a fixed start, so each run tries the same bytes and
  // a failure can be repeated. It returns bits 16 to 23, since the lowest bits of such a generator
  // follow short cycles.
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    for (int s = 1; s <= 3; ++s) {
      // The length grows from 200 to 473 bytes over the rounds, which moves the point where the
      // channel's end cuts through a record.
      Bytes junk(200 + round * 7);
      for (uint8_t& b : junk) b = next();
      stave(s, u"Piano", junk);
    }
    for (bool playback : {false, true}) {
      // save() also checks that the writer reports success and that no chunk runs past the file.
      const MidiFile m = save("junk.mid", playback);
      ASSERT_EQ(m.header.size(), 6u);
      // The header's count is checked against the chunks found, so a track left out or added
      // without counting it is noticed.
      EXPECT_EQ(m.tracks.size(), size_t(m.header[2] << 8 | m.header[3]));
      for (const Track& t : m.tracks) {
        ASSERT_FALSE(t.events.empty());
        EXPECT_EQ(t.events.back().bytes, (Bytes{0xFF, 0x2F, 0x00})) << "each track ends cleanly";
      }
    }
  }
}

TEST_F(MidiWriter, SavingReplacesTheFileWholeAndNeverMarksTheScoreSaved) {
  stave(1, u"Piano", {crotchet(kC4), kBarline});
  const fs::path target = folder / "out.mid";
  // The stream is a temporary that closes at the end of the statement, so the old file is complete
  // on disk before the save replaces it.
  std::ofstream(target) << "an older file";
  const MidiFile m = save("out.mid");
  EXPECT_EQ(m.tracks.size(), 2u);
  EXPECT_EQ(std::u16string(MidFileChecked), colonPath(target)) << "Save writes it again";
  EXPECT_FALSE(outputSaved) << "an export leaves the score unsaved";
  // The writer works on a second file in the same folder, so a count of one entry shows that it
  // was renamed or removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1) << "no temporary left";
  EXPECT_TRUE(Alert_History().empty());

  // A folder that does not exist: the save fails and says so.
  MidFileChecked[0] = 0;
  EXPECT_FALSE(SaveMIDIFile(colonPath(folder / "missing" / "out.mid").c_str(), nullptr, nullptr, nullptr, false));
  ASSERT_EQ(Alert_History().size(), 1u);
  EXPECT_NE(Alert_History()[0].params[0].find(u"MIDI file could not be saved"), std::u16string::npos);
  EXPECT_EQ(MidFileChecked[0], 0) << "a failed save remembers no file";
  // A read-only folder: the old file stays as it was.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  const Bytes before = fileBytes(target);
  // File permissions don't bind the root user, who could still write here, so this part runs only
  // where the folder is truly read-only.
  if (access(folder.c_str(), W_OK) != 0) {  // not when the tests run as root
    EXPECT_FALSE(SaveMIDIFile(colonPath(target).c_str(), nullptr, nullptr, nullptr, false));
    EXPECT_EQ(fileBytes(target), before);
  }
  // TearDown could not delete the file inside without write permission on the folder.
  fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(MidiWriter, AnIndependentReaderHearsEveryNoteWhereTheScorePutsIt) {
  // The check runs an import in the system's Python and skips the test where the module is not
  // installed.
  if (std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0) GTEST_SKIP() << "python3-mido is missing";
  stave(1, u"Piano",
        {note({kHalf, {kC4, kE4}}), crotchet(kG4), note({kCrotchet, {head(kC4, 2)}}), kBarline, whole(kC4), kBarline});
  stave(2, u"Cello",
        {tripletGroup(), note({kQuaver, {kC4}}), note({kQuaver, {kD4}}), note({kQuaver, {kE4}}), rest(kCrotchet),
         rest(kHalf), kBarline, rest(kWhole), kBarline});
  const fs::path file = folder / "read.mid";
  ASSERT_TRUE(SaveMIDIFile(colonPath(file).c_str(), nullptr, nullptr, nullptr, false));
  const fs::path script = folder / "read.py";
  // The script prints the file's type, resolution and track count, then for each sounding note its
  // track, absolute tick, pitch and channel counted from 1. It adds up the delta times of every
  // message, including those it does not print.
  std::ofstream(script) << "import mido, sys\n"
                           "f = mido.MidiFile(sys.argv[1])\n"
                           "print(f.type, f.ticks_per_beat, len(f.tracks))\n"
                           "for i, t in enumerate(f.tracks):\n"
                           "    now = 0\n"
                           "    for m in t:\n"
                           "        now += m.time\n"
                           "        if m.type == 'note_on' and m.velocity > 0:\n"
                           "            print(i, now, m.note, m.channel + 1)\n";
  const std::string command = "/usr/bin/python3 " + script.string() + " " + file.string();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // pclose waits for the script and returns its status, so a reader that rejects the file fails
  // here, with what it printed to standard output shown.
  EXPECT_EQ(pclose(pipe), 0) << output;
  // The cello's clef is the treble clef of a score without clef records.
  EXPECT_EQ(output,
            "1 256 3\n"
            "1 0 60 1\n1 0 64 1\n1 512 67 1\n1 768 61 1\n1 1024 60 1\n"
            "2 0 60 2\n2 85 62 2\n2 171 64 2\n");
}

TEST_F(MidiWriter, TheFluidsynthCommandRendersTheFileToSound) {
  if (access("/usr/bin/fluidsynth", X_OK) != 0 || !fs::exists(midisynth::kDefaultSoundFont))
    GTEST_SKIP() << "the fluidsynth command or the General MIDI SoundFont is missing";
  stave(1, u"Piano", {note({kHalf, {kC4, kE4}}), crotchet(kG4), crotchet(kC4), kBarline, whole(kC4), kBarline});
  const fs::path file = folder / "sound.mid", wave = folder / "sound.wav";
  ASSERT_TRUE(SaveMIDIFile(colonPath(file).c_str(), nullptr, nullptr, nullptr, false));
  // fluidsynth -ni -F out.wav -r 44100 soundfont file, started without a
  // shell so that no path is read as a command.
  std::vector<std::string> args = {"fluidsynth", "-ni", "-F", wave.string(), "-r", "44100",
                                   midisynth::kDefaultSoundFont, file.string()};
  // posix_spawn takes pointers to writable characters. They point into the strings of args, so
  // args must stay alive and unchanged until the call, and a null pointer has to close the list.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output (1) and standard error (2) are sent to /dev/null in the new process alone; the
  // test's own output is not touched.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, "/usr/bin/fluidsynth", &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // The sound file is complete only once the command has ended, so it must not be opened before
  // this.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  SF_INFO info{};
  SNDFILE* f = sf_open(wave.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  // libsndfile counts a frame as one sample for each channel, so the interleaved buffer needs
  // frames times channels values.
  std::vector<short> samples(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_short(f, samples.data(), info.frames);
  sf_close(f);
  // Two bars at the score's tempo of 100: about 4.8 s, and heard.
  EXPECT_GT(static_cast<double>(info.frames) / info.samplerate, 4.0);
  int peak = 0;
  // Widened to int first, because -32768 has no positive counterpart in a short.
  for (short v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_GT(peak, 200) << "the file is not silent";
}

}  // namespace
