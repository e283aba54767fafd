// Standard MIDI File import: a file becomes song tracks of notes with the
// conductor track's tempo and barlines; a file that is refused leaves the
// song as it was.

#include <cmath>

#include "FileExporting/midi_programs.h"
#include "runtime/byte_reader.h"
#include "song/midi_files.h"
#include "song/midi_test_support.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/save_state.h"
#include "song/track_edits.h"

namespace {

constexpr float kScale119 = 60000000.0f / 502941 / 119;

constexpr int kAllMessages[] = {715, 716, 3677, 3822, 3824, 3825, 3826, 3828, 4023};

std::vector<int> shown() {
  std::vector<int> out;
  for (const AlertRecord& a : Alert_History()) {
    int found = -1;
    for (int id : kAllMessages) {
      char16_t text[512];
      UniLoadString(hInst, static_cast<short>(id), text, 512);
      if (a.params[0] == std::u16string(text)) found = id;
    }
    out.push_back(found);
  }
  return out;
}

std::u16string name(const TunewrightTrack& t) { return reinterpret_cast<const char16_t*>(t.instrumentName); }

// A conductor track at 120 (or the given tempo) in 4/4 and a note track per
// list of {start tick, end tick, key}.
using Note = TrackNote;

class MIDIImport : public MIDISongTest {
 protected:
  // A song of one track with one note, to see that a refused file keeps it.
  void makeSong() {
    ASSERT_TRUE(TQInsertNewTunewrightTrack(0, {.skipDialogs = true}, -1));
    g_TQMIDILivePortCntrl->StartFileInput();
    g_TQMIDILivePortCntrl->NoteOn(0.5f, 60, 90);
    g_TQMIDILivePortCntrl->NoteOff(1.0f, 60, 0);
    ASSERT_EQ(tunewrightTracks.nTracks, 1u);
    ASSERT_EQ(TQCurrentTrack().nNotes, 1u);
  }
};

TEST_F(MIDIImport, ConductorAndTwoNoteTracksGiveTwoTracksWithNotesTempoBarlinesAndNames) {
  Events conductor;
  conductor.tempo(0, 500000).timeSignature(0, 4, 2).end();
  SMF f(1, 4, 480);
  f.chunk(conductor.b)
      .chunk(noteTrack({{0, 480, 60}, {960, 1920, 64}}, 40).b)  // program 40: the 41st, a violin
      .chunk(Events().delta(0).raw({0xB0, 7, 100}).end().b)    // no notes: removed
      .chunk(noteTrack({{480, 960, 48}}).b);
  ASSERT_EQ(LoadMIDIFile(write("song.mid", f.bytes).c_str()), 1);
  EXPECT_TRUE(shown().empty());
  ASSERT_EQ(tunewrightTracks.nTracks, 2u);
  EXPECT_EQ(g_TQCurrentTrack, 0u);
  EXPECT_EQ(g_TQTempo, 120u);
  const TunewrightTrack& a = tunewrightTracks.track[0];
  const TunewrightTrack& b = tunewrightTracks.track[1];
  EXPECT_EQ(name(a), getMIDIString(41));
  EXPECT_EQ(name(b), getMIDIString(1)) << "a track without a program is named after program 1";
  ASSERT_EQ(a.nNotes, 2u);
  ASSERT_EQ(b.nNotes, 1u);
  const double block = a.sampleBlockDuration;
  EXPECT_EQ(a.notes[0].pitch[0].midiPitch, 60);
  EXPECT_NEAR(a.notes[0].startTime, 0.0, block);
  EXPECT_NEAR(a.notes[0].endTime, 0.5, block);
  EXPECT_EQ(a.notes[1].pitch[0].midiPitch, 64);
  EXPECT_NEAR(a.notes[1].startTime, 1.0, block);
  EXPECT_NEAR(a.notes[1].endTime, 2.0, block);
  EXPECT_EQ(a.notes[0].nPitches, 1);
  EXPECT_EQ(b.notes[0].pitch[0].midiPitch, 48);
  EXPECT_NEAR(b.notes[0].startTime, 0.5, block);
  EXPECT_EQ(a.timeSigNumerator, 4);
  EXPECT_EQ(a.timeSigDenominator, 4);
  ASSERT_EQ(a.nBarlines, 1u) << "the last note ends on the first barline: no empty bar follows";
  EXPECT_NEAR(a.barlineTime[0], 2.0, block) << "a bar of 4/4 at 120 lasts 2 s";
  EXPECT_TRUE(a.flags & kTQTrackFixedBarlines);
  EXPECT_EQ(std::u16string(TQmidinotePath), u"song") << "exports are named after the file";
}

TEST_F(MIDIImport, RefusedFilesSayWhyAndKeepTheSong) {
  const Events ok = noteTrack({{0, 480, 60}});
  Events conductor;
  conductor.tempo(0, 500000).end();
  auto file = [&](uint16_t format, uint16_t tracks, uint16_t division, std::vector<std::vector<uint8_t>> chunks) {
    SMF f(format, tracks, division);
    for (auto& c : chunks) f.chunk(c);
    return f.bytes;
  };
  std::vector<uint8_t> longHeader = file(1, 2, 480, {conductor.b, ok.b});
  longHeader[7] = 7;
  std::vector<uint8_t> chunkPastEnd = file(1, 2, 480, {conductor.b, ok.b});
  chunkPastEnd[chunkPastEnd.size() - ok.b.size() - 1] += 4;  // the last chunk claims 4 bytes more
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int message;
  } cases[] = {
      {"no MThd", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xE0}, 715},
      {"header length 7", longHeader, 716},
      {"format 2", file(2, 2, 480, {conductor.b, ok.b}), 3822},
      {"no tracks in the header", file(1, 0, 480, {conductor.b, ok.b}), 716},
      {"division 0", file(1, 2, 0, {conductor.b, ok.b}), 716},
      {"time code with 0 ticks a frame", file(1, 2, 0xE700, {conductor.b, ok.b}), 716},
      {"no track chunk", file(1, 1, 480, {}), 716},
      {"chunk past the end of the file", chunkPastEnd, 716},
      {"meta length past the chunk", file(1, 2, 480, {conductor.b, Events().delta(0).raw({0xFF, 0x01, 0x20, 'a'}).b}),
       716},
      {"system exclusive without its end", file(1, 2, 480, {conductor.b, Events().delta(0).raw({0xF0, 0x7E, 0x7F}).b}),
       716},
      {"data byte without a status", file(1, 2, 480, {Events().delta(0).raw({0x3C, 0x40}).b, ok.b}), 716},
      {"key with its top bit set", file(1, 2, 480, {conductor.b, Events().delta(0).raw({0x90, 0xBC, 0x40}).b}), 716},
      {"note event cut off", file(1, 2, 480, {conductor.b, Events().delta(0).raw({0x90, 0x3C}).b}), 716},
      {"unsupported time signature", file(1, 2, 480, {Events().timeSignature(0, 4, 5).end().b, ok.b}), 3677},
      {"a note hours after the others", file(1, 2, 1, {conductor.b, noteTrack({{0, 1, 60}, {10000, 10001, 62}}).b}),
       716},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeSong();
    Alert_ClearHistory();
    EXPECT_EQ(LoadMIDIFile(write("bad.mid", c.bytes).c_str()), 0);
    EXPECT_EQ(shown(), std::vector<int>{c.message});
    EXPECT_EQ(tunewrightTracks.nTracks, 1u) << "the song is kept";
    EXPECT_EQ(TQCurrentTrack().nNotes, 1u);
    freeTQSongMemory({.keepTempFiles = true});
  }
  Alert_ClearHistory();
  EXPECT_EQ(LoadMIDIFile(path("missing.mid").c_str()), 0);
  EXPECT_TRUE(Alert_History().empty()) << "a file that cannot be opened is refused without a message";
}

TEST_F(MIDIImport, FileDetails) {
  struct Result {
    uint32_t tempo;
    float noteStart, noteEnd, bar;
    std::vector<int> messages;
  };
  const Events plain = noteTrack({{480, 960, 60}});
  auto conductor = [](uint32_t micros) { return Events().tempo(0, micros).end().b; };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    Result expected;
  } cases[] = {
      {"no tempo: 120", SMF(1, 2, 480).chunk(Events().end().b).chunk(plain.b).bytes, {120, 0.5f, 1.0f, 2.0f, {}}},
      // 502,941 us a quarter is 119.3 bpm: the song says 119, and a note's
      // time at 119 is scaled by 119.3 / 119 (about 1.0025); barlines are
      // the song's.
      {"502941 us: 119", SMF(1, 2, 480).chunk(conductor(502941)).chunk(plain.b).bytes,
       {119, 60.0f / 119 * kScale119, 120.0f / 119 * kScale119, 4 * 60.0f / 119, {}}},
      {"6/8", SMF(1, 2, 480).chunk(Events().tempo(0, 500000).timeSignature(0, 6, 3).end().b).chunk(plain.b).bytes,
       {120, 0.5f, 1.0f, 6 * 4 / 8.0f * 60 / 120, {}}},
      {"25 frames of 40 ticks: 1000 ticks a second",
       SMF(1, 2, 0xE728).chunk(Events().end().b).chunk(noteTrack({{1000, 1500, 60}}).b).bytes,
       {120, 1.0f, 1.5f, 2.0f, {}}},
      {"velocity 0 ends a note",
       SMF(1, 2, 480).chunk(conductor(500000)).chunk(Events().on(480, 60).on(480, 60, 0).end().b).bytes,
       {120, 0.5f, 1.0f, 2.0f, {}}},
      {"a 300-byte meta is skipped",
       [&] {
         Events e;
         e.delta(0).raw({0xFF, 0x01});
         SMF::varLen(e.b, 300);
         e.b.insert(e.b.end(), 300, 0x90);  // bytes that would read as events
         e.on(480, 60).off(480, 60).end();
         return SMF(1, 2, 480).chunk(conductor(500000)).chunk(e.b).bytes;
       }(),
       {120, 0.5f, 1.0f, 2.0f, {}}},
      {"later tempos: one message",
       SMF(1, 2, 480).chunk(Events().tempo(0, 500000).tempo(480, 250000).tempo(480, 400000).end().b).chunk(plain.b).bytes,
       {120, 0.5f, 1.0f, 2.0f, {3825}}},
      {"later time signature: one message",
       SMF(1, 2, 480).chunk(Events().timeSignature(0, 4, 2).timeSignature(960, 3, 2).end().b).chunk(plain.b).bytes,
       {120, 0.5f, 1.0f, 2.0f, {3826}}},
      {"an unknown chunk is skipped",
       SMF(1, 2, 480).chunk(conductor(500000)).chunk({1, 2, 3}, "XFIH").chunk(plain.b).bytes,
       {120, 0.5f, 1.0f, 2.0f, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Alert_ClearHistory();
    ASSERT_EQ(LoadMIDIFile(write("detail.mid", c.bytes).c_str()), 1);
    EXPECT_EQ(shown(), c.expected.messages);
    EXPECT_EQ(g_TQTempo, c.expected.tempo);
    ASSERT_GE(tunewrightTracks.nTracks, 1u);
    const TunewrightTrack& t = tunewrightTracks.track[0];
    ASSERT_GE(t.nNotes, 1u);
    const double block = t.sampleBlockDuration;
    EXPECT_NEAR(t.notes[0].origStartTime, c.expected.noteStart, block);
    EXPECT_NEAR(t.notes[0].origEndTime, c.expected.noteEnd, block);
    ASSERT_GE(t.nBarlines, 1u);
    EXPECT_NEAR(t.barlineTime[0], c.expected.bar, block);
  }
}

TEST_F(MIDIImport, RunningStatusCarriesIntoTheNextTrack) {
  SMF f(1, 3, 480);
  f.chunk(Events().tempo(0, 500000).end().b)
      .chunk(Events().on(480, 60).raw({0x83, 0x60, 0x3C, 0x00}).end().b)  // 0x90 runs on: velocity 0 ends it
      .chunk(Events().raw({0x00, 0x3E, 0x40, 0x87, 0x40, 0x3E, 0x00}).end().b);
  ASSERT_EQ(LoadMIDIFile(write("running.mid", f.bytes).c_str()), 1);
  ASSERT_EQ(tunewrightTracks.nTracks, 2u);
  const TunewrightTrack& a = tunewrightTracks.track[0];
  const TunewrightTrack& b = tunewrightTracks.track[1];
  ASSERT_EQ(a.nNotes, 1u);
  ASSERT_EQ(b.nNotes, 1u);
  EXPECT_EQ(a.notes[0].pitch[0].midiPitch, 60);
  EXPECT_NEAR(a.notes[0].endTime, 1.0, a.sampleBlockDuration);
  EXPECT_EQ(b.notes[0].pitch[0].midiPitch, 62);
  EXPECT_NEAR(b.notes[0].startTime, 0.0, b.sampleBlockDuration);
  EXPECT_NEAR(b.notes[0].endTime, 1.0, b.sampleBlockDuration);
}

TEST_F(MIDIImport, TracksBeyondFiveAreDroppedWithOneMessage) {
  SMF f(1, 8, 480);
  f.chunk(Events().tempo(0, 500000).end().b);
  for (int k = 0; k < 7; ++k) f.chunk(noteTrack({{0, 480, static_cast<uint8_t>(60 + k)}}).b);
  ASSERT_EQ(LoadMIDIFile(write("many.mid", f.bytes).c_str()), 1);
  EXPECT_EQ(shown(), std::vector<int>{4023});
  ASSERT_EQ(tunewrightTracks.nTracks, kTQMaxTracks);
  for (uint32_t t = 0; t < kTQMaxTracks; ++t) {
    ASSERT_EQ(tunewrightTracks.track[t].nNotes, 1u);
    EXPECT_EQ(tunewrightTracks.track[t].notes[0].pitch[0].midiPitch, 60 + t);
  }
}

// What most programs write for one instrument: its notes in the first
// track, with the tempo and time signature.
TEST_F(MIDIImport, NotesInTheFirstTrackAreReadAndAFileWithoutNotesSaysSo) {
  Events tempoAndMetre;
  tempoAndMetre.tempo(0, 500000).timeSignature(0, 3, 2);
  std::vector<uint8_t> oneTrack = tempoAndMetre.b;
  const Events notes = noteTrack({{0, 480, 60}, {480, 960, 62}});
  oneTrack.insert(oneTrack.end(), notes.b.begin(), notes.b.end());
  const std::vector<uint8_t> controllers = Events().delta(0).raw({0xB0, 7, 100}).end().b;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"format 0", SMF(0, 1, 480).chunk(oneTrack).bytes},
      {"format 1 of one track", SMF(1, 1, 480).chunk(oneTrack).bytes},
      {"format 1, notes in the first track, controllers in the second",
       SMF(1, 2, 480).chunk(oneTrack).chunk(controllers).bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Alert_ClearHistory();
    ASSERT_EQ(LoadMIDIFile(write("one.mid", c.bytes).c_str()), 1);
    EXPECT_TRUE(shown().empty());
    ASSERT_EQ(tunewrightTracks.nTracks, 1u);
    const TunewrightTrack& t = tunewrightTracks.track[0];
    ASSERT_EQ(t.nNotes, 2u);
    EXPECT_EQ(t.notes[0].pitch[0].midiPitch, 60);
    EXPECT_EQ(t.notes[1].pitch[0].midiPitch, 62);
    EXPECT_NEAR(t.notes[1].origStartTime, 0.5, t.sampleBlockDuration);
    EXPECT_EQ(t.timeSigNumerator, 3);
    ASSERT_GE(t.nBarlines, 1u);
    EXPECT_NEAR(t.barlineTime[0], 1.5, t.sampleBlockDuration) << "a bar of 3/4 at 120";
  }
  // Nothing to open: said, and the song kept.
  freeTQSongMemory({.keepTempFiles = true});
  makeSong();
  Alert_ClearHistory();
  EXPECT_EQ(
      LoadMIDIFile(write("silent.mid", SMF(1, 2, 480).chunk(tempoAndMetre.end().b).chunk(controllers).bytes).c_str()),
      0);
  EXPECT_EQ(shown(), std::vector<int>{3824});
  EXPECT_EQ(tunewrightTracks.nTracks, 1u);
  EXPECT_EQ(TQCurrentTrack().nNotes, 1u);
}

// An upbeat as notation programs write it: a first bar of its own, shorter
// time signature. The song starts with a full bar whose rests come before
// the upbeat, as a song holds a pickup bar.
TEST_F(MIDIImport, AShortFirstBarIsAPickupBeforeTheFullBars) {
  const struct {
    const char* name;
    Events conductor;
    uint32_t downbeat;  // tick of the first full bar
    int numerator;
    float bar, upbeat;  // seconds: a full bar, the upbeat's place in the song
  } cases[] = {
      {"1/4 then 4/4", Events().tempo(0, 500000).timeSignature(0, 1, 2).timeSignature(480, 4, 2).end(), 480, 4, 2.0f,
       1.5f},
      {"4/4 and 1/4 at the start, then 4/4, as earlier exports of this program wrote it",
       Events().tempo(0, 500000).timeSignature(0, 4, 2).timeSignature(0, 1, 2).timeSignature(480, 4, 2).end(), 480, 4,
       2.0f, 1.5f},
      {"3/8 then 6/8", Events().tempo(0, 500000).timeSignature(0, 3, 3).timeSignature(720, 6, 3).end(), 720, 6, 1.5f,
       0.75f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Alert_ClearHistory();
    const Events notes = noteTrack({{0, 240, 67}, {c.downbeat, c.downbeat + 480, 60}});
    ASSERT_EQ(LoadMIDIFile(write("pickup.mid", SMF(1, 2, 480).chunk(c.conductor.b).chunk(notes.b).bytes).c_str()), 1);
    EXPECT_TRUE(shown().empty()) << "a pickup is no change of time signature";
    ASSERT_EQ(tunewrightTracks.nTracks, 1u);
    const TunewrightTrack& t = tunewrightTracks.track[0];
    EXPECT_EQ(t.timeSigNumerator, c.numerator);
    ASSERT_EQ(t.nNotes, 2u);
    const double block = t.sampleBlockDuration;
    EXPECT_NEAR(t.notes[0].origStartTime, c.upbeat, block);
    EXPECT_NEAR(t.notes[1].origStartTime, c.bar, block) << "the downbeat starts the second bar";
    ASSERT_GE(t.nBarlines, 2u);
    EXPECT_NEAR(t.barlineTime[0], c.bar, block);
    EXPECT_NEAR(t.barlineTime[1], 2 * c.bar, block);
  }
}

TEST_F(MIDIImport, AFileLongerThanTheBarLimitKeepsItsFirstBarsAndSaysSo) {
  // Quarter notes of one tick at 120 a minute: 2-second bars, the last
  // bar a track can hold ending at 4096 s (tick 8192).
  const struct {
    const char* what;
    std::vector<Note> notes;
    std::vector<float> starts;  // of the notes kept, in seconds
    std::vector<int> messages;
  } cases[] = {
      {"ending in the last bar", {{0, 1, 60}, {4000, 4001, 61}, {8190, 8191, 62}}, {0.0f, 2000.0f, 4095.0f}, {}},
      {"going on past it",
       {{0, 1, 60}, {4000, 4001, 61}, {8190, 8191, 62}, {8192, 8193, 63}, {8400, 8401, 64}},
       {0.0f, 2000.0f, 4095.0f},
       {3828}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freeTQSongMemory({.keepTempFiles = true});
    setWaveviewSaved(true);  // nothing unsaved to ask about
    Alert_ClearHistory();
    SMF f(1, 2, 1);
    f.chunk(Events().tempo(0, 500000).end().b).chunk(noteTrack(c.notes).b);
    ASSERT_EQ(LoadMIDIFile(write("long.mid", f.bytes).c_str()), 1);
    EXPECT_EQ(shown(), c.messages);
    ASSERT_EQ(tunewrightTracks.nTracks, 1u);
    const TunewrightTrack& t = tunewrightTracks.track[0];
    EXPECT_EQ(t.nBarlines, kTQMaxBarlines);
    // No note is moved: each kept note starts where the file has it.
    ASSERT_EQ(t.nNotes, c.starts.size());
    for (size_t i = 0; i < c.starts.size(); ++i) EXPECT_NEAR(t.notes[i].startTime, c.starts[i], t.sampleBlockDuration);
  }
}

TEST(MIDIReading, VariableLengthQuantities) {
  const struct {
    std::vector<uint8_t> bytes;
    uint32_t value;
    uint64_t used;
  } cases[] = {
      {{0x00}, 0, 1},
      {{0x7F}, 0x7F, 1},
      {{0x81, 0x00}, 0x80, 2},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF, 4},
      {{0x81}, 1, 1},  // cut short by the end: what was read
  };
  for (const auto& c : cases) {
    ByteReader in(c.bytes);
    EXPECT_EQ(readVarLen(in), c.value);
    EXPECT_EQ(in.pos(), c.used);
  }
  EXPECT_FLOAT_EQ(getMIDITimeInSeconds(1000, 1000, 0, 120), 1.0f);
  EXPECT_FLOAT_EQ(getMIDITimeInSeconds(960, 0, 480, 120), 1.0f);
}

}  // namespace

namespace {

// Damaged copies of a good file: cut at every length, and every byte set
// to each of a few values. None may read outside the file or crash; a
// refused one keeps the song, an accepted one gives at most five tracks.
TEST_F(MIDIImport, HostileFilesAreReadSafely) {
  Events conductor;
  conductor.tempo(0, 500000).timeSignature(0, 3, 2).delta(0).raw({0xFF, 0x01, 0x03, 'a', 'b', 'c'}).end();
  Events notes = noteTrack({{0, 240, 60}, {240, 480, 64}}, 5);
  notes.b.insert(notes.b.end() - 4, {0x00, 0xF0, 0x7E, 0x09, 0xF7, 0x00, 0xE0, 0x00, 0x40});
  SMF f(1, 3, 96);
  f.chunk(conductor.b).chunk(notes.b).chunk(noteTrack({{120, 360, 48}}).b);
  const std::vector<uint8_t> good = f.bytes;
  std::vector<std::vector<uint8_t>> hostile;
  for (size_t cut = 0; cut < good.size(); ++cut) hostile.emplace_back(good.begin(), good.begin() + cut);
  for (size_t at = 8; at < good.size(); ++at)
    for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
      hostile.push_back(good);
      hostile.back()[at] = value;
    }
  for (const auto& bytes : hostile) {
    freeTQSongMemory({.keepTempFiles = true});
    makeSong();
    const int loaded = LoadMIDIFile(write("hostile.mid", bytes).c_str());
    ASSERT_LE(tunewrightTracks.nTracks, kTQMaxTracks);
    if (!loaded) {
      EXPECT_EQ(tunewrightTracks.nTracks, 1u);
      EXPECT_EQ(tunewrightTracks.track[0].nNotes, 1u);
    }
    for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t)
      EXPECT_LE(tunewrightTracks.track[t].nBarlines, kTQMaxBarlines);
  }
}

}  // namespace

namespace {

// Files found by fuzzing the import, kept in the test data: each is taken
// without a sanitizer report and gives tracks that hold every one of their
// notes.
TEST_F(MIDIImport, FuzzFindingsGiveTracksThatHoldTheirNotes) {
  struct Case {
    const char* file;
    const char* fault;
  } cases[] = {
      {"midi-1.bin", "a note held to the end of the file was put on its beat past the end of the song"},
      {"midi-2.bin", "at 5 beats a minute a key held for 13 minutes made a note reworked whole at every event: 11 s"},
      {"midi-3.bin", "placing the first track's notes on the beats carried a note of the second past that track's end"},
  };
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.fault);
    std::ifstream in(std::string(source) + "/song/testdata/hostile/" + c.file, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(bytes.empty());
    freeTQSongMemory({.keepTempFiles = true});
    makeSong();
    ASSERT_EQ(LoadMIDIFile(write("finding.mid", bytes).c_str()), 1);
    for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) {
      const TunewrightTrack& tr = tunewrightTracks.track[t];
      const double end = tr.nSampleBlocks * tr.sampleBlockDuration;
      for (uint32_t i = 0; i < tr.nNotes; ++i) EXPECT_LE(tr.notes[i].endTime, end) << "track " << t << " note " << i;
    }
  }
}

}  // namespace

namespace {

// A song's notes last at most kTQMaximumNoteDuration: a key held longer is
// released then, and a key never released ends with the song.
TEST_F(MIDIImport, KeysHeldLongerThanANoteCanLastAreReleased) {
  Events conductor;
  conductor.tempo(0, 500000).timeSignature(0, 4, 2).end();
  // 480 ticks a quarter at 120: 960 ticks a second.
  Events notes;
  notes.on(0, 60).on(20 * 960, 64).off(960, 64).on(960, 67).off(8 * 960, 60).end();
  SMF f(1, 2, 480);
  f.chunk(conductor.b).chunk(notes.b);
  ASSERT_EQ(LoadMIDIFile(write("long.mid", f.bytes).c_str()), 1);
  ASSERT_EQ(tunewrightTracks.nTracks, 1u);
  const TunewrightTrack& t = tunewrightTracks.track[0];
  ASSERT_EQ(t.nNotes, 3u);
  const double block = t.sampleBlockDuration;
  const double end = t.nSampleBlocks * block;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    SCOPED_TRACE(n.pitch[0].midiPitch);
    EXPECT_LE(n.endTime - n.startTime, kTQMaximumNoteDuration + block);
    EXPECT_LE(n.endTime, end);
    if (n.pitch[0].midiPitch == 60) {
      EXPECT_NEAR(n.endTime, 18.0, 0.5) << "released at 18 s, not at 30";
    } else if (n.pitch[0].midiPitch == 67) {
      EXPECT_GT(n.endTime, 29.0) << "held to the end of the song";
    }
  }
}

}  // namespace

namespace {

// The notated values of a track's notes (value code, "." a dot, "t" in a
// triplet), one group a note.
std::string notatedValues(const TunewrightTrack& t) {
  std::string out;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const TQNoteNotation& n = t.notes[i].notation;
    for (int k = 0; k < n.noteCount && k < kTQNotationMaxPieces; ++k)
      out += std::to_string(n.notes[k].valueCode) + std::string(n.notes[k].dots, '.') +
             (n.notes[k].tupletActual == 3 ? "t" : "");
    out += " ";
  }
  return out;
}

// Triplets as notation programs write them, at the resolutions they use
// (256 is this program's own, whose writer rounds each onset to a tick):
// the notes stand on thirds of a beat.
TEST_F(MIDIImport, TripletsKeepTheirRhythmAtEveryResolution) {
  struct Rhythm {
    const char* name;
    std::vector<std::pair<double, double>> beats;  // start and length in quarters
    bool playedShorter;                            // each note released at 90 per cent
    std::string notated;
  };
  const double third = 1.0 / 3;
  const Rhythm rhythms[] = {
      {"a quarter, an eighth triplet, a half",
       {{0, 1}, {1, third}, {1 + third, third}, {1 + 2 * third, third}, {2, 2}},
       false,
       "5 4t 4t 4t 6 7 "},
      {"an eighth triplet at the bar's start, played short",
       {{0, third}, {third, third}, {2 * third, third}, {1, 1}, {2, 2}},
       true,
       "4t 4t 4t 5 6 7 "},
  };
  for (uint32_t tpq : {96u, 120u, 192u, 256u, 480u}) {
    for (const Rhythm& r : rhythms) {
      SCOPED_TRACE(std::to_string(tpq) + " ticks a quarter, " + r.name);
      std::vector<Note> notes;
      uint8_t key = 60;
      for (const auto& [start, length] : r.beats) {
        const auto on = static_cast<uint32_t>(std::lround(start * tpq));
        const auto off = static_cast<uint32_t>(std::lround((start + length * (r.playedShorter ? 0.9 : 1.0)) * tpq));
        notes.push_back({on, off, key++});
      }
      notes.push_back({4 * tpq, 8 * tpq, 72});  // a whole bar after
      // At 100 a minute, and at a tempo the song rounds (about 119.3).
      for (uint32_t micros : {600000u, 502941u}) {
        SMF f(1, 2, static_cast<uint16_t>(tpq));
        f.chunk(Events().tempo(0, micros).timeSignature(0, 4, 2).end().b).chunk(noteTrack(notes).b);
        ASSERT_EQ(LoadMIDIFile(write("triplets.mid", f.bytes).c_str()), 1);
        ASSERT_EQ(tunewrightTracks.nTracks, 1u);
        EXPECT_EQ(notatedValues(tunewrightTracks.track[0]), r.notated) << micros << " us a quarter";
      }
    }
  }
}

}  // namespace
