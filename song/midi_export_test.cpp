// The song's MIDI export: the bytes of the file (read back by a small
// reader here, and by mido and FluidSynth outside the program), real time
// with and without bends, score timing, the count-in metronome.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "FileExporting/midi_programs.h"
#include "platform/whole_file_test_support.h"
#include "runtime/text.h"
#include "song/midi_files.h"
#include "song/midi_test_support.h"
#include "song/note_edits.h"
#include "song/sample_blocks.h"
#include "song/track_edits.h"

namespace {

// One event of a track as the file holds it.
struct Event {
  // Absolute time in ticks from the start of the track, summed from the deltas as the track is
  // read.
  uint32_t tick;
  uint8_t status;
  std::vector<uint8_t> data;  // channel data, or a meta's type then its bytes
};
// What parse found. The field ok turns true only at the very end of parse, so a file refused
// halfway keeps the tracks read so far but counts as unreadable. tracks and lastDeltas grow
// together and share an index; the exporter's conductor track is at index 0.
struct File {
  uint16_t format = 0, declared = 0, division = 0;
  std::vector<std::vector<Event>> tracks;
  std::vector<uint32_t> lastDeltas;  // the delta before each track's end
  bool ok = false;
};

// Reads n bytes at a position as one big-endian number, at most four since the result has 32 bits:
// the bytes 01 00 give 256. A read past the end throws from at() instead of returning rubbish.
uint32_t be(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b.at(at + i);
  return v;
}

// Reads the file strictly: every chunk length must match its events.
File parse(const std::vector<uint8_t>& b) {
  File f;
  // The standard header is 14 bytes: the letters MThd, a length of 6, then three 16-bit fields.
  if (b.size() < 14 || be(b, 0, 4) != 0x4D546864 || be(b, 4, 4) != 6) return f;
  f.format = static_cast<uint16_t>(be(b, 8, 2));
  f.declared = static_cast<uint16_t>(be(b, 10, 2));
  f.division = static_cast<uint16_t>(be(b, 12, 2));
  size_t at = 14;
  while (at < b.size()) {
    // Each further chunk has to be tagged MTrk. A chunk of another kind makes the whole file count
    // as unreadable.
    if (be(b, at, 4) != 0x4D54726B) return f;
    const size_t end = at + 8 + be(b, at + 4, 4);
    if (end > b.size()) return f;
    at += 8;
    std::vector<Event> events;
    uint32_t tick = 0, lastDelta = 0;
    bool ended = false;
    while (at < end) {
      uint32_t delta = 0;
      uint8_t byte;
      // A delta holds seven bits a byte, highest first, and a set top bit means another byte
      // follows. The bytes 84 00 give 4 << 7 | 0 = 512 ticks.
      do {
        byte = b.at(at++);
        delta = delta << 7 | (byte & 0x7F);
      } while (byte & 0x80);
      tick += delta;
      // A status byte is taken for every event, so this reader does not follow running status,
      // where a repeated status byte is left out.
      Event e{tick, b.at(at++), {}};
      if (e.status == 0xFF) {
        const uint8_t type = b.at(at++);
        uint32_t length = 0;
        do {
          byte = b.at(at++);
          length = length << 7 | (byte & 0x7F);
        } while (byte & 0x80);
        // The type goes in front of the payload, so a meta's own bytes start at index 1. The text
        // helper and the comparisons of whole data in the tests count on this.
        e.data.push_back(type);
        e.data.insert(e.data.end(), b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + length));
        at += length;
        if (type == 0x2F) {
          ended = true;
          lastDelta = delta;
        }
      } else if (e.status == 0xF0) {
        // One length byte is enough here: it covers set-up messages of up to 127 bytes.
        const uint8_t length = b.at(at++);
        e.data.insert(e.data.end(), b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + length));
        at += length;
      } else {
        // Program change (C) and channel pressure (D) carry one data byte, the other channel
        // messages two. A wrong count here would shift the reading of everything after it.
        const int n = (e.status >> 4) == 0xC || (e.status >> 4) == 0xD ? 1 : 2;
        for (int i = 0; i < n; ++i) e.data.push_back(b.at(at++));
      }
      events.push_back(e);
    }
    // The events must fill the chunk exactly and an end-of-track meta must have been seen, or ok
    // stays false.
    if (at != end || !ended) return f;
    f.tracks.push_back(events);
    f.lastDeltas.push_back(lastDelta);
  }
  f.ok = true;
  return f;
}

// Picks channel messages by the upper half of the status byte, whatever their channel: 0x90 finds
// 0x90 as well as 0x99. Metas and system exclusive messages are left out, as their status bytes
// carry no channel.
std::vector<Event> of(const std::vector<Event>& events, uint8_t kind) {
  std::vector<Event> out;
  for (const Event& e : events)
    if ((e.status & 0xF0) == kind && e.status != 0xFF && e.status != 0xF0) out.push_back(e);
  return out;
}
// Returns the first meta of the type, or null when there is none. The pointer goes into the
// caller's vector, so the parsed File has to outlive it.
const Event* meta(const std::vector<Event>& events, uint8_t type) {
  for (const Event& e : events)
    if (e.status == 0xFF && e.data.at(0) == type) return &e;
  return nullptr;
}
// Skips the type byte stored in front. A missing meta becomes a readable word, so a failed
// comparison prints instead of crashing.
std::string text(const Event* e) { return e ? std::string(e->data.begin() + 1, e->data.end()) : "(none)"; }

// Fixture for the export tests: notes are played in through the live port as a recording would be,
// the song is saved to out.mid, and the bytes are parsed back for checking.
class MIDIExport : public MIDISongTest {
 protected:
  // A track with the notes {start, end, key} played in through the tracker.
  void makeTrack(uint32_t index, std::vector<std::tuple<float, float, uint8_t>> notes, const char16_t* name = u"Piano") {
    // A failed assertion leaves this helper but not the test that called it. The rest of the
    // helper relies on the new track being the current one.
    ASSERT_TRUE(TQInsertNewTunewrightTrack(index, {.skipDialogs = true}, -1));
    g_TQMIDILivePortCntrl->StartFileInput();
    struct Ev {
      float t;
      bool on;
      uint8_t key;
    };
    std::vector<Ev> evs;
    for (auto& [s, e, k] : notes) {
      evs.push_back({s, true, k});
      evs.push_back({e, false, k});
    }
    // Events must reach the tracker in time order. The sort is stable, so with notes listed by
    // start time, a note ending at 1.0 s is released before the next one starting at 1.0 s is
    // struck.
    std::stable_sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) { return a.t < b.t; });
    for (const Ev& e : evs) {
      if (e.on)
        g_TQMIDILivePortCntrl->NoteOn(e.t, e.key, 100);
      else
        g_TQMIDILivePortCntrl->NoteOff(e.t, e.key, 0);
    }
    TunewrightTrack& t = TQCurrentTrack();
    size_t n = 0;
    // Stops one short of the array's length, so there is always room for the closing zero; a
    // longer name is cut.
    for (; name[n] && n + 1 < kTQInstrumentNameLength; ++n) t.instrumentName[n] = name[n];
    t.instrumentName[n] = 0;
  }
  // Saves the song and reads it back. The checks are EXPECT because ASSERT cannot be used in a
  // function that returns a value, so a caller may still get a File that is not ok. Each call
  // writes the same out.mid over again.
  File save(bool score, bool bends, int countIn = 0, bool playback = false) {
    const std::u16string p = path("out.mid");
    EXPECT_TRUE(SaveTQMIDIFile(p.c_str(), {.scoreTiming = score, .withBends = bends, .forPlayback = playback}, countIn,
                               -1.0f, -1.0f));
    File f = parse(read("out.mid"));
    EXPECT_TRUE(f.ok) << "the file reads back whole";
    return f;
  }
  // Ticks of one block group at 512 ticks a second.
  double groupTicks() const {
    // A group is the whole number of sample blocks nearest to 0.05 s, but at least one. With
    // blocks of 0.012 s, 0.05 / 0.012 is 4.17, so 4 blocks or 0.048 s, which is 24.6 ticks. The
    // tests use it as the tolerance for recorded times. Track 0 must exist, as the duration is
    // read from it.
    const double d = tunewrightTracks.track[0].sampleBlockDuration;
    return std::max(1.0, std::floor(0.05 / d + 0.5)) * d * 512.0;
  }
};

TEST_F(MIDIExport, RealTimeOneTrackLayout) {
  makeTrack(0, {{2.0f, 3.0f, 60}}, u"Violin");
  const File f = save(false, false);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.format, 1);
  // 256 ticks a quarter, with the tempo of half a second a quarter checked below, make the 512
  // ticks a second used throughout these tests.
  EXPECT_EQ(f.division, 256);
  ASSERT_EQ(f.tracks.size(), 2u) << "header, conductor and one channel track";
  EXPECT_EQ(f.declared, 2);

  const auto& conductor = f.tracks[0];
  char16_t credit[256];
  UniLoadString(hInst, 3313, credit, 256);
  EXPECT_EQ(text(meta(conductor, 0x02)), std::string(UnicodeToLocale(credit)));
  EXPECT_EQ(meta(conductor, 0x58), nullptr) << "4/4 writes no time signature";
  ASSERT_NE(meta(conductor, 0x51), nullptr);
  // The three bytes after the type are one big-endian number: 0x07A120 is 500,000.
  EXPECT_EQ(meta(conductor, 0x51)->data, (std::vector<uint8_t>{0x51, 0x07, 0xA1, 0x20})) << "500,000 us a quarter";
  EXPECT_TRUE(of(conductor, 0xF0).empty()) << "no set-up messages without a count-in";

  const auto& track = f.tracks[1];
  EXPECT_EQ(text(meta(track, 0x03)), "Violin");
  const auto controls = of(track, 0xB0);
  ASSERT_EQ(controls.size(), 3u);
  // Controller 10 is the pan, and 61 lies slightly left of the centre at 64. Controllers 0 and 32
  // below are the two halves of the bank select.
  EXPECT_EQ(controls[0].data, (std::vector<uint8_t>{0x0A, 0x3D}));
  EXPECT_EQ(controls[1].data, (std::vector<uint8_t>{0x00, 0x00}));
  EXPECT_EQ(controls[2].data, (std::vector<uint8_t>{0x20, 0x00}));
  const auto programs = of(track, 0xC0);
  ASSERT_EQ(programs.size(), 1u);
  signed char transposition = 0;
  // The lookup counts programs from 1, while the byte in the file counts from 0.
  EXPECT_EQ(programs[0].data[0], getMIDIProgram(u"Violin", &transposition) - 1);
  ASSERT_NE(meta(track, 0x59), nullptr);
  // No sharps or flats, and major.
  EXPECT_EQ(meta(track, 0x59)->data, (std::vector<uint8_t>{0x59, 0x00, 0x00}));
  const auto ons = of(track, 0x90);
  const auto offs = of(track, 0x80);
  ASSERT_EQ(ons.size(), 1u);
  ASSERT_EQ(offs.size(), 1u);
  EXPECT_EQ(ons[0].data[0], 60);
  EXPECT_NEAR(ons[0].tick, 1024, groupTicks()) << "2.0 s at 512 ticks a second";
  EXPECT_NEAR(offs[0].tick, 1536, groupTicks());
  EXPECT_EQ(f.lastDeltas[1], 1u) << "the track ends a tick after its last event";
  EXPECT_EQ(f.lastDeltas[0], 0u);
}

TEST_F(MIDIExport, BendFollowsAPitchThirtyCentsSharp) {
  makeTrack(0, {{1.0f, 2.0f, 69}});
  TunewrightTrack& t = TQCurrentTrack();
  ASSERT_EQ(t.nNotes, 1u);
  NotesFound& note = t.notes[0];
  // Key 69 is 440 Hz, and a cent is the 1200th root of 2, so 30 cents up is about 447.7 Hz. The
  // note keeps its key; the difference has to come out as a bend.
  note.pitch[0].frequency = 440.0f * std::pow(2.0f, 30.0f / 1200.0f);
  // Called after the frequency is changed, so that it works from the new value.
  TQSetNoteBendFrequenciesAndAmplitudes(&note, 0, false, 100);
  const File f = save(false, true);
  ASSERT_EQ(f.tracks.size(), 2u);
  const auto bends = of(f.tracks[1], 0xE0);
  ASSERT_FALSE(bends.empty());
  // A bend sends its low seven bits first, then the high seven, and 8192 means no bend. The
  // expected 9392 would be the bytes 48 and 73, as 73 * 128 + 48 = 9392.
  const int value = bends[0].data[0] | bends[0].data[1] << 7;
  EXPECT_NEAR(value, 8192 + 1200, 40) << "40 units a cent";
  const auto ons = of(f.tracks[1], 0x90);
  ASSERT_EQ(ons.size(), 1u);
  EXPECT_LE(ons[0].tick, bends[0].tick) << "the note starts before its bend";
}

TEST_F(MIDIExport, FiveTracksOfTwoVoicesWithBendsUseElevenChannels) {
  // Key 72 sounds while the longer note is still held, so each track needs two voices. A pitch
  // bend acts on a whole channel, so voices that bend separately cannot share one: ten voices take
  // ten channels, and the conductor makes eleven tracks.
  for (uint32_t k = 0; k < 5; ++k) makeTrack(k, {{0.5f, 2.0f, static_cast<uint8_t>(60 + k)}, {1.0f, 1.5f, 72}});
  const File f = save(false, true);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.declared, 11);
  ASSERT_EQ(f.tracks.size(), 11u);
  std::vector<int> channels;
  for (size_t k = 1; k < f.tracks.size(); ++k) {
    const auto ons = of(f.tracks[k], 0x90);
    ASSERT_EQ(ons.size(), 1u) << "track " << k;
    channels.push_back(ons[0].status & 0x0F);
    if (k <= 5) {
      EXPECT_EQ(ons[0].data[0], 60 + k - 1) << "first voices on channels 1-5";
    } else {
      EXPECT_EQ(ons[0].data[0], 72) << "second voices after them";
    }
  }
  // Channels count from 0 in the status byte, so the missing 9 is the drum channel usually called
  // 10.
  EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10})) << "channel 10 is left to the drums";
}

// A note of the current track with notation: rests and pieces of the
// given value codes (6 half, 5 quarter, 4 eighth).
void notate(NotesFound& n, std::vector<TQNotationNoteDuration> rests, std::vector<TQNotationNoteDuration> pieces) {
  // Starts from an empty notation, so nothing the tracker or an earlier call left there mixes with
  // the given rests and pieces.
  n.notation = TQNoteNotation{};
  for (size_t i = 0; i < rests.size(); ++i) n.notation.rests[i] = rests[i];
  n.notation.restCount = static_cast<int32_t>(rests.size());
  for (size_t i = 0; i < pieces.size(); ++i) n.notation.notes[i] = pieces[i];
  n.notation.noteCount = static_cast<int32_t>(pieces.size());
  n.stave = 0;
  n.voice = 0;
}
TQNotationNoteDuration value(uint8_t code) {
  TQNotationNoteDuration d;
  d.valueCode = code;
  return d;
}
// One eighth of a triplet: three in the time of two. The state marks where it stands in the group,
// so three of them go start, inside, end.
TQNotationNoteDuration triplet(uint8_t state) {
  TQNotationNoteDuration d = value(4);
  d.tupletNormal = 2;
  d.tupletActual = 3;
  d.tupletUnitCode = 4;
  d.tupletState = state;
  return d;
}

TEST_F(MIDIExport, ScoreTimingPlacesNotesAtTheirNotatedBeats) {
  makeTrack(0, {{1.0f, 1.4f, 60}, {1.5f, 1.6f, 62}, {1.6f, 1.7f, 64}, {1.7f, 1.8f, 65}});
  TunewrightTrack& t = TQCurrentTrack();
  ASSERT_EQ(t.nNotes, 4u);
  // The ends show that the notation is used and not the recording: 1.4 s would be near tick 717 in
  // real time, while the half rest and the quarter end at 512 + 256 = 768.
  notate(t.notes[0], {value(6)}, {value(5)});  // a quarter after a half rest
  notate(t.notes[1], {}, {triplet(kTQTupletStart)});
  notate(t.notes[2], {}, {triplet(kTQTupletInside)});
  notate(t.notes[3], {}, {triplet(kTQTupletEnd)});
  const File f = save(true, false);
  ASSERT_EQ(f.tracks.size(), 2u);
  const auto ons = of(f.tracks[1], 0x90);
  const auto offs = of(f.tracks[1], 0x80);
  ASSERT_EQ(ons.size(), 4u);
  ASSERT_EQ(offs.size(), 4u);
  EXPECT_EQ(ons[0].tick, 512u) << "after a half rest";
  EXPECT_EQ(offs[0].tick, 768u) << "a quarter lasts 256";
  EXPECT_EQ(ons[1].tick, 768u);
  // A third of 256 is 85.33, so the first eighth gets 85 ticks. Three times 85 would be only 255,
  // which is why the total of the group is checked as well.
  EXPECT_EQ(offs[1].tick - ons[1].tick, 85u);
  EXPECT_EQ(offs[3].tick - ons[1].tick, 256u) << "the triplet totals a quarter exactly";

  // Notes on the second stave are not written.
  for (uint32_t i = 0; i < t.nNotes; ++i) t.notes[i].stave = 1;
  const File second = save(true, false);
  // The channel track is still in the file; it just holds no notes.
  ASSERT_EQ(second.tracks.size(), 2u);
  EXPECT_TRUE(of(second.tracks[1], 0x90).empty());
}

TEST_F(MIDIExport, CountInMetronome) {
  const struct {
    const char* name;
    int numerator, denominator;
    bool withTrack;
    size_t bars;
    std::vector<uint8_t> keys;  // of one bar
    // Ticks between two clicks: a quarter is 256, and a dotted quarter is three eighths of 128, so
    // 384.
    uint32_t beat;
  } cases[] = {
      {"3/4", 3, 4, false, 2, {76, 77, 77}, 256},
      {"6/8: dotted quarters", 6, 8, false, 2, {76, 77}, 384},
      {"a song at 120 in 4/4: ten minutes", 4, 4, true, 300, {76, 77, 77, 77}, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty song, or the tracks of the one before would be counted in the
    // file.
    freeTQSongMemory({.keepTempFiles = true});
    if (c.withTrack) {
      makeTrack(0, {{0.5f, 1.0f, 60}});
      makeTrack(1, {{0.5f, 1.0f, 64}});
      g_TQTempo = 120;
    }
    TunewrightTrack& t = tunewrightTracks.track[g_TQCurrentTrack];
    // Set on the current track's slot even in the cases that add no track, since the metronome has
    // to follow its time signature.
    t.timeSigNumerator = static_cast<int16_t>(c.numerator);
    t.timeSigDenominator = static_cast<int16_t>(c.denominator);
    // Two bars of count-in. Without tracks the metronome plays just those two; with tracks it runs
    // for ten minutes, and as a 4/4 bar at 120 lasts 2 s, that is 600 / 2 = 300 bars.
    const File f = save(false, false, 2, true);
    ASSERT_TRUE(f.ok);
    // Header, conductor, (the other track,) metronome: the current track is
    // left out while counting in.
    ASSERT_EQ(f.tracks.size(), c.withTrack ? 3u : 2u);
    // Counted on the raw events, because the of helper leaves out system exclusive messages.
    EXPECT_EQ(std::count_if(f.tracks[0].begin(), f.tracks[0].end(), [](const Event& e) { return e.status == 0xF0; }), 3)
        << "General MIDI on, volume, balance";
    const auto& metronome = f.tracks.back();
    EXPECT_EQ(text(meta(metronome, 0x03)), "Metronome");
    const auto ons = of(metronome, 0x90);
    // Six clicks for 3/4, four for 6/8 and 1200 for the long song. The loop below looks closely at
    // the first bar alone.
    ASSERT_EQ(ons.size(), c.bars * c.keys.size());
    for (size_t i = 0; i < c.keys.size(); ++i) {
      // A note-on for channel index 9, the General MIDI drum channel, where the key picks the
      // instrument: 76 is the high wood block for the first beat, 77 the low one for the others.
      EXPECT_EQ(ons[i].status, 0x99);
      EXPECT_EQ(ons[i].data[0], c.keys[i]);
      EXPECT_EQ(ons[i].data[1], 60);
      EXPECT_EQ(ons[i].tick, i * c.beat);
    }
    if (c.withTrack) {
      const auto notes = of(f.tracks[1], 0x90);
      ASSERT_EQ(notes.size(), 1u);
      // Key 60 is on track 0. Track 1 with key 64 was made last, so it is the current track and is
      // the one left out.
      EXPECT_EQ(notes[0].data[0], 60) << "the other track is written";
    }
  }
}

TEST_F(MIDIExport, NothingToPlayRemovesAStalePlaybackFile) {
  // No track has been made in this test, so the save has nothing to write.
  write("Temp0001", {1, 2, 3});
  EXPECT_FALSE(SaveTQMIDIFile(path("Temp0001").c_str(), {.forPlayback = true}, 0, -1.0f, -1.0f));
  EXPECT_FALSE(std::filesystem::exists(folder + "/Temp0001"));
  // An export with nothing to write leaves the user's file alone.
  write("mine.mid", {1, 2, 3});
  EXPECT_FALSE(SaveTQMIDIFile(path("mine.mid").c_str(), {}, 0, -1.0f, -1.0f));
  EXPECT_EQ(read("mine.mid").size(), 3u);
}

// A save into a folder that cannot be written, or cut short by a full disc
// (a file-size limit), keeps the older file, leaves no temporary file and
// says so once: message 4963, the file the user chose and the reason. The
// scratch file of a playback fails quietly.
TEST_F(MIDIExport, AFailedSaveKeepsTheOlderFileAndSaysWhy) {
  makeTrack(0, {{0.5f, 1.0f, 60}, {1.0f, 1.5f, 64}, {1.5f, 2.0f, 67}});
  const std::string locked = folder + "/locked";
  std::filesystem::create_directories(locked);
  struct Case {
    const char* name;
    rlim_t sizeLimit;  // 0: the folder cannot be written instead
    bool playback;
  };
  // The limit of 40 bytes is sure to cut the file: the header, two chunk heads and two
  // end-of-track events already take 14 + 16 + 8 = 38, and six note events follow.
  const Case cases[] = {
      {"a folder that cannot be written", 0, false},
      {"a disc that fills up", 40, false},
      {"a playback's scratch file", 40, true},
  };
  char16_t message[256] = {};
  UniLoadString(hInst, 4963, message, 256);
  // An empty message would make the check below that the alert starts with it pass for any text.
  ASSERT_NE(message[0], 0) << "message 4963 exists";
  for (const Case& c : cases) {
    // Put back for each case before any limit applies, so the comparison afterwards shows whether
    // this save touched the older file.
    write("locked/song.mid", {1, 2, 3});
    // The history is cleared so that the count below covers this case alone.
    Alert_ClearHistory();
    const std::u16string target = path("locked/song.mid");
    // Starts as true, so the check passes only if the save itself returned false.
    bool saved = true;
    if (c.sizeLimit) {
      // The guard lives just for this block and is gone before the checks below read the folder.
      ScopedFileSizeLimit cut(c.sizeLimit);
      saved = SaveTQMIDIFile(target.c_str(), {.forPlayback = c.playback}, 0, -1.0f, -1.0f);
    } else {
      ScopedUnwritableFolder unwritable(locked);
      if (unwritable.writable()) continue;  // this process writes into any folder
      saved = SaveTQMIDIFile(target.c_str(), {.forPlayback = c.playback}, 0, -1.0f, -1.0f);
    }
    EXPECT_FALSE(saved) << c.name;
    EXPECT_EQ(read("locked/song.mid"), (std::vector<uint8_t>{1, 2, 3})) << c.name;
    EXPECT_TRUE(HiddenFilesIn(locked).empty()) << c.name;
    if (c.playback) {
      EXPECT_TRUE(Alert_History().empty()) << c.name;
      continue;
    }
    ASSERT_EQ(Alert_History().size(), 1u) << c.name;
    // This local hides the text helper for the rest of the loop body.
    const std::u16string text = Alert_History()[0].params[0];
    // rfind from position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(text.rfind(message, 0), 0u) << Uni_ToUTF8(text);
    // The path has to stand on a line of its own, followed by a colon and the reason. The wording
    // of the reason is left open, as it comes with the kind of failure.
    EXPECT_NE(text.find(u"\n" + Uni_FromUTF8(locked + "/song.mid") + u": "), std::u16string::npos) << Uni_ToUTF8(text);
  }
}

TEST_F(MIDIExport, VelocityAndVolumeArithmetic) {
  // 262144 is the peak and gives 127, and every 10 dB below it halves the result. An amplitude of
  // 1 lies 54.2 dB down, so 127 / 2^5.42 is about 3, the value expected for silence below.
  EXPECT_EQ(MIDIVolumeFromPowerAmplitude(262144.0f, true), 127);
  EXPECT_EQ(MIDIVolumeFromPowerAmplitude(26214.4f, true), 64) << "10 dB below the peak halves it";
  EXPECT_EQ(MIDIVolumeFromPowerAmplitude(0.0f, true), 3) << "an amplitude below 1 counts as 1: never silent";
  EXPECT_EQ(MIDIVolumeFromPowerAmplitude(0.0f, false), 32) << "the lowest note velocity";
  // A note within one sample block counts as one block long.
  makeTrack(0, {{1.0f, 1.5f, 60}});
  NotesFound& n = TQCurrentTrack().notes[0];
  // Makes the note zero seconds long; with its amplitude set to the peak, it should still come out
  // at full volume.
  n.origEndTime = n.origStartTime;
  n.pitch[0].pitchAmplitude = 262144;
  EXPECT_EQ(TQNoteMIDIVolume(0), 127);
}

TEST_F(MIDIExport, OtherReadersAgreeAndTheFileSounds) {
  // The range ends with the first track (the reference for bars).
  makeTrack(0, {{0.5f, 1.5f, 60}, {1.0f, 2.5f, 67}});
  makeTrack(1, {{1.0f, 2.0f, 48}});
  const File f = save(false, false);
  ASSERT_TRUE(f.ok);
  const std::string file = folder + "/out.mid";
  // mido: every note as channel, key and its start and end in seconds.
  const std::string notes = commandOutput(
      "/usr/bin/python3 -c \"import mido,sys\n"
      "m=mido.MidiFile(sys.argv[1]); t=0; held={}\n"
      "for msg in m:\n"
      "  t+=msg.time\n"
      "  if msg.type=='note_on' and msg.velocity>0: held[(msg.channel,msg.note)]=t\n"
      "  elif msg.type in('note_off','note_on'): s=held.pop((msg.channel,msg.note)); "
      "print(msg.channel,msg.note,round(s,2),round(t,2))\n\" " +
      file + " | sort -k1,1n -k2,2n");
  const struct {
    int channel, key;
    double start, end;
  } expected[] = {{0, 60, 0.5, 1.5}, {0, 67, 1.0, 2.5}, {1, 48, 1.0, 2.0}};
  std::istringstream lines(notes);
  const double group = groupTicks() / 512.0;
  for (const auto& e : expected) {
    // Values that no note has, so a missing line cannot pass for a match.
    int channel = -1, key = -1;
    double start = -1, end = -1;
    lines >> channel >> key >> start >> end;
    EXPECT_EQ(channel, e.channel);
    EXPECT_EQ(key, e.key);
    // The extra 0.01 allows for the script rounding to two decimals.
    EXPECT_NEAR(start, e.start, group + 0.01) << "within a block group";
    EXPECT_NEAR(end, e.end, group + 0.01);
  }
  std::string rest;
  EXPECT_FALSE(lines >> rest) << "no other notes: " << notes;

  const std::string wav = folder + "/out.wav";
  // Renders the file to a WAV without a sound device. This needs FluidSynth and the sound font
  // installed at this path.
  commandOutput("fluidsynth -ni -g 1 -F " + wav + " -r 22050 /usr/share/sounds/sf2/TimGM6mb.sf2 " + file + " >/dev/null 2>&1");
  const std::string peak = commandOutput(
      "/usr/bin/python3 -c \"import wave,sys,array\n"
      "w=wave.open(sys.argv[1]); a=array.array('h', w.readframes(w.getnframes()))\n"
      "print(max(abs(x) for x in a) if a else 0)\" " +
      wav);
  // The samples are read as 16-bit numbers with a peak of at most 32768, so 1000 is about 3
  // percent: clearly more than silence, without depending on the exact sound.
  EXPECT_GT(std::atoi(peak.c_str()), 1000) << "FluidSynth renders sound from the file";
}

TEST_F(MIDIExport, ExportThenImportKeepsPitchesAndTimes) {
  makeTrack(0, {{0.5f, 1.5f, 60}, {1.0f, 2.0f, 67}, {2.25f, 3.0f, 72}});
  makeTrack(1, {{1.0f, 2.5f, 48}});
  // Key, start and end are copied out first, because the import replaces the tracks they come
  // from. They are the times as the tracker stored them, not the ones played in, so the comparison
  // covers the export and import alone.
  std::vector<std::vector<std::tuple<int, float, float>>> before(2);
  for (uint32_t k = 0; k < 2; ++k)
    for (uint32_t i = 0; i < tunewrightTracks.track[k].nNotes; ++i) {
      const NotesFound& n = tunewrightTracks.track[k].notes[i];
      before[k].emplace_back(n.pitch[0].midiPitch, n.origStartTime, n.origEndTime);
    }
  save(false, false);
  ASSERT_EQ(LoadMIDIFile(path("out.mid").c_str()), 1);
  // Two tracks and not four: the import takes the place of the song, and the conductor track does
  // not become a track of its own.
  ASSERT_EQ(tunewrightTracks.nTracks, 2u);
  const double group = groupTicks() / 512.0;
  for (uint32_t k = 0; k < 2; ++k) {
    const TunewrightTrack& t = tunewrightTracks.track[k];
    ASSERT_EQ(t.nNotes, before[k].size());
    for (uint32_t i = 0; i < t.nNotes; ++i) {
      EXPECT_EQ(t.notes[i].pitch[0].midiPitch, std::get<0>(before[k][i]));
      EXPECT_NEAR(t.notes[i].origStartTime, std::get<1>(before[k][i]), group);
      EXPECT_NEAR(t.notes[i].origEndTime, std::get<2>(before[k][i]), group);
    }
  }
}

}  // namespace
