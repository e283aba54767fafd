// Tests of the audio project file: round trips of every form, the header's
// bytes, and a table of damaged files that must be refused without touching
// the song in memory.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <vector>

#include "harmonics/group_records.h"
#include "platform/alerts.h"
#include "platform/whole_file_test_support.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/note_blocks.h"
#include "song/note_queries.h"
#include "song/project_file.h"
#include "song/song_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened comes back as an empty vector, not as an error. Callers that need
// the content must check for that themselves, as the hostile-file test does before it expects a
// refusal.
Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed at the
// end of the statement and a load on the next line sees all the bytes.
void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds a group on the C heap, struct and inner arrays apart, and hands it to the caller, who
// hangs it on a pitch. The block range is half open: start 1 and n 20 give blocks 1 to 20 and
// endBlock 21. The values differ by block and by harmonic, so that data read back into the wrong
// place tends to fall outside the tolerances of expectGroupsClose.
HarmonicGroup* makeGroup(int32_t start, int32_t n, int harmonics, uint16_t flags) {
  g_TQStoreHarmonicGroupPhases = 1;
  auto* g = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
  EXPECT_TRUE(allocateHarmonicGroupMemory(g, static_cast<uint32_t>(n), false, 1, static_cast<uint8_t>(harmonics), 0));
  g->startBlock = start;
  g->endBlock = start + n;
  g->nHarmonics = static_cast<uint8_t>(harmonics);
  g->flags = flags;
  g->inharmonicity = 0.25f;
  // Fill the whole candidate list first, then set entry 0, whose instrument id 12 is the one
  // describeGroup prints.
  for (auto& c : g->candidates) c = HarmonicGroupInstrumentCandidate{0xFFFF, 0, 0, 0};
  g->candidates[0] = HarmonicGroupInstrumentCandidate{12, 3, 0, 0.5f};
  for (int32_t i = 0; i < n; ++i) {
    // A wobble of at most 2 percent around 220 Hz: block 0 is 220.0 and block 1 about 222.8, while
    // the comparison allows about 0.04 Hz.
    g->frequency[i] = static_cast<float>(220.0 * (1.0 + 0.02 * std::sin(i * 0.7)));
    g->centre[i] = g->frequency[i];
  }
  for (int h = 0; h < harmonics; ++h) {
    HarmonicMultiple* m = g->harmonics[h];
    m->multiple = static_cast<uint8_t>(h + 1);
    m->layerInfo = 0x08;
    for (int32_t i = 0; i < n; ++i) {
      m->amplitudes[i] = static_cast<uint16_t>(1000 * (h + 1) + 37 * i);
      // The modulus keeps phases under 61440, so a value rounded up by the allowed 256 cannot wrap
      // past 65535 and look far away. For h 0 and i 15, 61485 becomes 45. Phase storage may be
      // absent, hence the null check.
      if (m->phases) m->phases[i] = static_cast<uint16_t>((i * 4099 + h * 999) % 0xF000);
    }
  }
  return g;
}

// Fills the next free slot of the track's region array, which must already be allocated and have
// room. The region covers 4 blocks of bands 10 to 12, since bandEnd is exclusive, and that makes
// the 12 amplitudes allocated below. Changing the blocks or bands means changing that 12 as well.
void addNoiseRegion(TunewrightTrack& t, uint32_t id, int32_t start) {
  NoiseGroup& g = t.noiseGroups[t.nNoiseGroups++];
  g = NoiseGroup{};
  g.startBlock = start;
  g.nBlocks = 4;
  g.lowestBand = 10;
  g.bandEnd = 13;
  g.noiseType = 33;
  g.flags = kTQNoiseRelative;
  g.noiseId = id;
  g.amplitudes = static_cast<float*>(std::malloc(12 * sizeof(float)));
  // Rising values make the position visible: describeSong prints amplitude 5, which is 2.5 here.
  for (int i = 0; i < 12; ++i) g.amplitudes[i] = 0.5f * i;
}

// Appends a note to the track and returns a reference into the track's note array. buildSong
// finishes with one note before it adds the next; keep to that order, so that nothing depends on
// the array staying where it is. The pitches have no harmonic group until the caller sets one.
NotesFound& addNote(uint32_t track, float start, float end, int pitches) {
  EXPECT_TRUE(TQAddNote(track));
  TunewrightTrack& t = tunewrightTracks.track[track];
  NotesFound& n = t.notes[t.nNotes - 1];
  setDefaultNoteProperties(&n, pitches);
  n.startTime = start;
  n.endTime = end;
  // The four time pairs are shifted by different amounts: 1.0 gives 1.01 for harmonic, 0.99 for
  // original and 1.02 for purified. If the writer and reader disagreed on the order of these
  // fields, the description would change.
  n.harmonicStartTime = start + 0.01f;
  n.harmonicEndTime = end + 0.01f;
  n.origStartTime = start - 0.01f;
  n.origEndTime = end - 0.01f;
  n.purifiedStartTime = start + 0.02f;
  n.purifiedEndTime = end + 0.02f;
  for (int p = 0; p < pitches; ++p) {
    n.pitch[p].frequency = 261.6f * (p + 1);
    n.pitch[p].midiPitch = static_cast<uint8_t>(60 + 12 * p);
    n.pitch[p].pitchAmplitude = 5000u + p;
    // Entry 0 alone is set. describeSong prints entries 0 and 1, so the round trip covers a chosen
    // noise id and an entry left at its default.
    n.pitch[p].noiseId[0] = static_cast<int32_t>(p + 3);
  }
  n.instrument = 2;
  n.groupByte = 9;
  n.amplitude = TQ_Amplitude{0.5f, 0.25f, 0.125f};
  // nNotes already counts the new note, so this is the note's own index: 0, 1, 2 along track 0.
  n.chordBaseNote = static_cast<float>(t.nNotes - 1);
  n.sensitivity[2] = 40;
  n.noteFlags = kTQNoteSensitivityComputed;
  n.stave = 1;
  n.voice = 2;
  return n;
}

// A song of three tracks: an analysed track with groups, chords, notation,
// barlines, sections and noise regions; a notation track that plays the
// first track's wave; and an empty track.
void buildSong() {
  for (uint32_t t = 0; t < 3; ++t) TQAddTrack(t, {.keepFiles = true});
  TunewrightTrack& a = tunewrightTracks.track[0];
  a.flags = kTQTrackAnalysedAudio | kTQTrackFixedBarlines;
  // Duration, block size and the wave format's rate belong together: 256 samples at 44100 Hz are
  // about 5.8 ms. The reader refuses a project whose block length disagrees with its samples at
  // the wave's rate, so change the three together or the round trips fail on loading.
  a.sampleBlockDuration = 256.0 / 44100.0;
  a.sampleBlockSize = 256;
  a.amplitudeScale = 0.25f;
  a.nSampleBlocks = 5000;
  a.ftBinSpacing = 3.5f;
  a.hiresBinSpacing = 0.75f;
  a.minFrequency = 30.0f;
  a.maxFrequency = 8000.0f;
  a.spectrumSize = 256;
  a.ftLowAmplitudesRemoved = 1;
  // PCM, two channels of 16 bits: 4 bytes a frame, and 44100 x 4 = 176400 bytes a second.
  a.waveFormat = tWAVEFORMATEX{1, 2, 44100, 176400, 4, 16, 0, 0};
  a.scoreStart = 0.25f;
  a.keySignature = -3;
  a.timeSigNumerator = 6;
  a.timeSigDenominator = 8;
  a.commonTimeSymbol = 0;
  a.instrumentId = 17;
  const char16_t name[] = u"Violin";
  for (int i = 0; name[i]; ++i) a.instrumentName[i] = name[i];
  a.instrumentName[6] = 0;
  for (uint32_t b = 0; b < 10; ++b) {
    a.barlineTime[b] = 1.0f + b * 1.5f;
    // Bar 3 gets a negative score time among the regular 0, 0.5, 1, so that the sign has to
    // survive too.
    a.barScore[b] = b == 3 ? -1.0 : 0.5 * b;
  }
  a.nBarlines = 10;
  a.nStaves = 2;
  a.noChordsOnStave[1] = 1;
  a.nSkeletonSections = 2;
  a.skeletonSections[0] = TQSkeletonSection{1.0f, 1.2f, 200.0f, 900.0f, 4, 1, 0, 0.75f};
  a.skeletonSections[1] = TQSkeletonSection{2.0f, 2.5f, 60.0f, 120.0f, 13, 2, 1, 0.5f};
  a.instrumentState[3] = TQInstrumentState{100, kTQInstrumentDisabled};

  NotesFound& n0 = addNote(0, 1.0f, 1.5f, 1);
  n0.pitch[0].harmonicGroup = makeGroup(0, 40, 3, 0x0400);
  n0.notation.noteCount = 3;
  // Three pieces of a triplet, three in the time of two. The value code runs 4, 5, 6, the beam
  // field 1, 2, 3 and the tuplet state 0, 1, 2, so pieces that were swapped or repeated on reading
  // would show in the description.
  for (int i = 0; i < 3; ++i) {
    n0.notation.notes[i] = TQNotationNoteDuration{};
    n0.notation.notes[i].valueCode = static_cast<uint8_t>(4 + i);
    n0.notation.notes[i].dots = 1;
    n0.notation.notes[i].barIndex = 2;
    n0.notation.notes[i].beamOrBars = i + 1;
    n0.notation.notes[i].stemDirection = 1;
    n0.notation.notes[i].tupletNormal = 2;
    n0.notation.notes[i].tupletActual = 3;
    n0.notation.notes[i].tupletState = static_cast<uint8_t>(i);
    n0.notation.notes[i].tupletUnitCode = 4;
  }
  n0.notation.restCount = 2;
  // Two rests are counted but just the second is filled in, so an entry with default values makes
  // the trip as well.
  n0.notation.rests[1].valueCode = 7;
  n0.notation.rests[1].beamOrBars = 2;
  NotesFound& chord = addNote(0, 1.5f, 2.0f, 3);  // three pitches: one comes back
  // The second pitch has a group of its own, so that the test can see it dropped on loading, when
  // the chord comes back with its first pitch.
  chord.pitch[0].harmonicGroup = makeGroup(1, 20, 2, kTQGroupPercussive);
  chord.pitch[1].harmonicGroup = makeGroup(1, 20, 2, 0);
  // A rest count of -1 means there is no rest list, which is not the same as an empty list with
  // count 0. Both must come back as they were, and loops over the count do nothing for -1.
  chord.notation.restCount = -1;
  addNote(0, 2.0f, 3.0f, 1);  // no group
  addNoiseRegion(a, 7, 3);
  // A region that begins before block 0 checks that the start is stored as a signed number.
  addNoiseRegion(a, 9, -2);

  TunewrightTrack& b = tunewrightTracks.track[1];
  b.flags = 0;
  b.waveOwner = 0;  // plays track 0's wave
  addNote(1, 0.5f, 1.0f, 1).notation.noteCount = 0;
  b.nBarlines = 1;
  b.barlineTime[0] = 4.0f;
  b.barScore[0] = 1.0;

  g_TQKeySigLocked = true;
  g_TQTempo = 97;
  g_TQSensitivity = 150.0f;
  // One above the highest region id in use, 9.
  g_TQNextNoiseGroupId = 10;
}

// Everything of the song that the file stores, as text, with the group
// values rounded to the file's quantisation.
std::string describeGroup(const HarmonicGroup* g) {
  // The text holds just what must come back exactly. Frequencies, amplitudes and phases are
  // rounded by the file, so they are left out here and compared with a tolerance by
  // expectGroupsClose.
  if (!g) return "none";
  std::string s = "blocks " + std::to_string(g->startBlock) + ".." + std::to_string(g->endBlock) + " harmonics " +
                  std::to_string(g->nHarmonics) + " flags " + std::to_string(g->flags) + " inharmonicity " +
                  std::to_string(g->inharmonicity) + " candidate " + std::to_string(g->candidates[0].instrumentId);
  return s;
}

// Turns the song into one string, so that two songs can be compared with a single check and a
// failure shows both texts. A field not printed here is not covered by the round-trip comparison,
// so add new stored fields to it. Pass withGroups false after loading an undo snapshot: the group
// fields then hold ids in pointer form, and describeGroup would follow them as addresses.
std::string describeSong(bool withGroups = true) {
  std::string s = "tracks " + std::to_string(tunewrightTracks.nTracks) + "\n";
  for (uint32_t ti = 0; ti < tunewrightTracks.nTracks; ++ti) {
    const TunewrightTrack& t = tunewrightTracks.track[ti];
    s += "track " + std::to_string(ti) + " notes " + std::to_string(t.nNotes) + " bars " + std::to_string(t.nBarlines) +
         " start " + std::to_string(t.scoreStart) + " key " + std::to_string(t.keySignature) + " sig " +
         std::to_string(t.timeSigNumerator) + "/" + std::to_string(t.timeSigDenominator) + " staves " +
         std::to_string(t.nStaves) + std::to_string(t.noChordsOnStave[1]) + " id " + std::to_string(t.instrumentId) +
         " blocks " + std::to_string(t.nSampleBlocks) + " dur " + std::to_string(t.sampleBlockDuration) + " scale " +
         std::to_string(t.amplitudeScale) + " rate " + std::to_string(t.waveFormat.samplesPerSec) + " sections " +
         std::to_string(t.nSkeletonSections) + " state3 " + std::to_string(t.instrumentState[3].playbackVolume) +
         " noise " + std::to_string(t.nNoiseGroups) + "\n";
    for (uint32_t b = 0; b < t.nBarlines; ++b)
      s += " bar " + std::to_string(t.barlineTime[b]) + " " + std::to_string(t.barScore[b]);
    for (uint32_t k = 0; k < t.nSkeletonSections; ++k) {
      const TQSkeletonSection& x = t.skeletonSections[k];
      s += " section " + std::to_string(x.startTime) + " " + std::to_string(x.lowFrequency) + " " +
           std::to_string(x.instrument) + " " + std::to_string(x.kind) + " " + std::to_string(x.level);
    }
    for (uint32_t r = 0; r < t.nNoiseGroups; ++r) {
      const NoiseGroup& g = t.noiseGroups[r];
      s += " region " + std::to_string(g.noiseId) + " " + std::to_string(g.startBlock) + " " +
           std::to_string(g.nBlocks) + " " + std::to_string(g.amplitudes ? g.amplitudes[5] : -1.0f);
    }
    s += "\n";
    for (uint32_t i = 0; i < t.nNotes; ++i) {
      const NotesFound& n = t.notes[i];
      s += " note";
      for (float v : {n.startTime, n.endTime, n.harmonicStartTime, n.harmonicEndTime, n.origStartTime, n.origEndTime,
                      n.purifiedStartTime, n.purifiedEndTime, n.amplitude.attack, n.amplitude.tail, n.chordBaseNote})
        s += " " + std::to_string(v);
      // The round-trip tests search for the pitch count as " p3 " and replace it with " p1 ". Keep
      // the spaces around it and let no earlier text match, because a search that finds nothing
      // makes the replace throw.
      s += " p" + std::to_string(n.nPitches) + " i" + std::to_string(n.instrument) + " g" +
           std::to_string(n.groupByte) + " s" + std::to_string(n.sensitivity[2]) + " f" + std::to_string(n.noteFlags) +
           " sv" + std::to_string(n.stave) + std::to_string(n.voice);
      // Later pitches of a chord are left out, since a project gives back the first one; the count
      // printed above still shows how many there were.
      if (n.nPitches > 0) {
        const TQPitchInChord& p = n.pitch[0];
        s += " pitch " + std::to_string(p.frequency) + " " + std::to_string(p.midiPitch) + " " +
             std::to_string(p.pitchAmplitude) + " noise " + std::to_string(p.noiseId[0]) + "," +
             std::to_string(p.noiseId[1]);
        if (withGroups) s += " group " + describeGroup(p.harmonicGroup);
      }
      s += " notation " + std::to_string(n.notation.noteCount) + "/" + std::to_string(n.notation.restCount);
      for (int k = 0; k < n.notation.noteCount; ++k) {
        const TQNotationNoteDuration& e = n.notation.notes[k];
        s += " [" + std::to_string(e.valueCode) + std::to_string(e.dots) + std::to_string(e.barIndex) +
             std::to_string(e.beamOrBars) + std::to_string(e.stemDirection) + std::to_string(e.tupletNormal) +
             std::to_string(e.tupletActual) + std::to_string(e.tupletState) + std::to_string(e.tupletUnitCode) + "]";
      }
      for (int k = 0; k < n.notation.restCount; ++k)
        s +=
            " (" + std::to_string(n.notation.rests[k].valueCode) + std::to_string(n.notation.rests[k].beamOrBars) + ")";
      s += "\n";
    }
  }
  s += "locked " + std::to_string(g_TQKeySigLocked) + " tempo " + std::to_string(g_TQTempo) + " sensitivity " +
       std::to_string(g_TQSensitivity) + " next noise " + std::to_string(g_TQNextNoiseGroupId);
  return s;
}

// The values of two groups agree within the record's quantisation.
void expectGroupsClose(const HarmonicGroup* a, const HarmonicGroup* b) {
  // The fatal checks leave this helper and not the test that called it, so a caller's loop goes on
  // to the next pair. They stand before the loops because these follow the pointers and index both
  // groups by the length of the first.
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->endBlock - a->startBlock, b->endBlock - b->startBlock);
  const int32_t n = a->endBlock - a->startBlock;
  // The tolerance is relative, 0.02 percent: about 0.044 Hz at 220 Hz.
  for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(a->frequency[i], b->frequency[i], a->frequency[i] * 2e-4) << i;
  for (int h = 0; h < a->nHarmonics; ++h) {
    const HarmonicMultiple* x = a->harmonics[h];
    const HarmonicMultiple* y = b->harmonics[h];
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(x->multiple, y->multiple);
    // The allowed error grows with the loudest block of the harmonic, so the peak needs a pass of
    // its own first. For the third harmonic of the 40-block group the peak is 3000 + 37 x 39 =
    // 4443, which allows about 46.
    uint16_t peak = 0;
    for (int32_t i = 0; i < n; ++i) peak = std::max(peak, x->amplitudes[i]);
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_NEAR(x->amplitudes[i], y->amplitudes[i], peak * 0.01 + 2) << "harmonic " << h << " block " << i;
      if (x->phases && y->phases) {
        EXPECT_NEAR(x->phases[i], y->phases[i], 256) << "phase " << h << "," << i;
      }
    }
  }
}

// Shared fixture of the project tests. A round trip calls keepOriginal while the song is still in
// memory, then saves, frees and loads it, and compares the result with the text in original_ and
// the copied groups in groups_. Both parts are needed: the text covers the exact values and the
// copies the rounded ones.
class ProjectFileTest : public SongTest {
 protected:
  // The file's own round trip: with the interface scoring, the reader takes
  // the song tempo from the barlines instead of the stored one.
  void SetUp() override {
    SongTest::SetUp();
    scoring_ = g_TQUIForScoring;
    g_TQUIForScoring = false;
  }
  // The UTF-8 and UTF-16 forms name the same file: the tests look at its bytes through the first
  // and call the save and load functions with the second.
  std::string project() const { return folder_ + "/song.ttw"; }
  std::u16string projectPath() const { return pathOf("song.ttw"); }

  // Keeps a deep description and the groups of the song just built, so
  // that they can be compared after the song was saved, freed and read.
  void keepOriginal() {
    original_ = describeSong();
    // The chord's extra pitches do not come back.
    saveSongForCompare();
  }
  void saveSongForCompare() {
    for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t)
      for (uint32_t i = 0; i < tunewrightTracks.track[t].nNotes; ++i) {
        // Copies just the first pitch's group, the one a load gives back. The copy has to be deep,
        // because freeing the song releases the arrays the original points to.
        HarmonicGroup* g = tunewrightTracks.track[t].notes[i].pitch[0].harmonicGroup;
        if (!g) continue;
        auto* copy = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
        allocateHarmonicGroupMemory(copy, static_cast<uint32_t>(g->endBlock - g->startBlock), false, 1, g->nHarmonics,
                                    0);
        copy->startBlock = g->startBlock;
        copy->endBlock = g->endBlock;
        copy->nHarmonics = g->nHarmonics;
        const size_t n = static_cast<size_t>(g->endBlock - g->startBlock);
        std::memcpy(copy->frequency, g->frequency, n * sizeof(float));
        for (int h = 0; h < g->nHarmonics; ++h) {
          copy->harmonics[h]->multiple = g->harmonics[h]->multiple;
          std::memcpy(copy->harmonics[h]->amplitudes, g->harmonics[h]->amplitudes, n * 2);
          if (g->harmonics[h]->phases && copy->harmonics[h]->phases)
            std::memcpy(copy->harmonics[h]->phases, g->harmonics[h]->phases, n * 2);
        }
        // Keyed by track and note index, which a full save and load keep, so a test can find the
        // matching note of the loaded song.
        groups_[{t, i}] = copy;
      }
  }
  // The copies belong to the fixture and not to the song: the inner arrays go first, then the
  // struct that makeGroup's kind of calloc gave. The scoring flag is global and must be put back
  // for other tests.
  void TearDown() override {
    for (auto& [key, g] : groups_) {
      freeHarmonicGroupMemory(g, false);
      std::free(g);
    }
    g_TQUIForScoring = scoring_;
    SongTest::TearDown();
  }

  bool scoring_ = true;
  std::string original_;
  std::map<std::pair<uint32_t, uint32_t>, HarmonicGroup*> groups_;
};

TEST_F(ProjectFileTest, ProjectRoundTripKeepsTheSong) {
  buildSong();
  // The content need not be a real wave: the project carries the work wave as plain bytes, and the
  // test compares them as such after loading.
  std::ofstream(workFile(0, kTQWaveExt), std::ios::binary) << "RIFF-wave-bytes";
  keepOriginal();
  ASSERT_TRUE(SaveTQTTWFile(projectPath().c_str(), {}, -1));
  EXPECT_EQ(TQoutputSaved, 1);
  freeTQSongMemory({});  // deletes the work wave too
  EXPECT_FALSE(std::filesystem::exists(workFile(0, kTQWaveExt)));
  // Move the song-wide values away from those saved, tempo 97 and locked, so that the comparison
  // passes just when the load really restores them.
  g_TQKeySigLocked = false;
  g_TQTempo = 120;

  ASSERT_TRUE(LoadTTWFile(projectPath().c_str(), {}));
  EXPECT_EQ(g_TQLastProjectMessage, 0);
  // What the file changes on purpose: the chord keeps its first pitch, the
  // track playing another track's wave plays none, and the reader clears
  // flag 0x02.
  std::string expected = original_;
  const std::string chord = " p3 ";
  expected.replace(expected.find(chord), chord.size(), " p1 ");
  EXPECT_EQ(describeSong(), expected);
  // Track 0 owned its wave and keeps it. Track 1 borrowed track 0's wave and comes back with none,
  // while the empty track 2 still owns its own slot.
  EXPECT_EQ(tunewrightTracks.track[0].waveOwner, 0);
  EXPECT_EQ(tunewrightTracks.track[1].waveOwner, kTQNoWaveOwner);
  EXPECT_EQ(tunewrightTracks.track[2].waveOwner, 2);
  EXPECT_EQ(tunewrightTracks.track[0].flags, kTQTrackAnalysedAudio | kTQTrackFixedBarlines);
  EXPECT_EQ(tunewrightTracks.track[0].notes[1].pitch[1].harmonicGroup, nullptr);
  for (auto& [key, g] : groups_)
    expectGroupsClose(g, tunewrightTracks.track[key.first].notes[key.second].pitch[0].harmonicGroup);
  // Every group read gets a fresh undo id, every region a fresh noise undo id.
  EXPECT_EQ(tunewrightTracks.track[0].notes[0].pitch[0].harmonicGroup->undoId, 0u);
  EXPECT_EQ(tunewrightTracks.track[0].notes[1].pitch[0].harmonicGroup->undoId, 1u);
  EXPECT_EQ(g_TQNextUndoId, 2u);  // the chord's dropped second group takes none
  EXPECT_EQ(tunewrightTracks.track[0].noiseGroups[1].undoId, 1u);
  // The embedded wave is back as the track's work wave.
  EXPECT_EQ(readBytes(workFile(0, kTQWaveExt)),
            Bytes({'R', 'I', 'F', 'F', '-', 'w', 'a', 'v', 'e', '-', 'b', 'y', 't', 'e', 's'}));
  EXPECT_EQ(g_TQCurrentTrack, 0u);
  EXPECT_EQ(TQoutputSaved, 1);
}

// Pins the start of the file to fixed offsets, so that writer and reader cannot drift together
// unnoticed. The magic takes 10 bytes and its zero, the edition text 25 and its zero, so the
// version is at 11 + 26 = 37, the track count at 38, the group flags at 42 and the first track at
// 46.
TEST_F(ProjectFileTest, HeaderBytes) {
  buildSong();
  ASSERT_TRUE(SaveTQTTWFile(projectPath().c_str(), {}, -1));
  const Bytes bytes = readBytes(project());
  const std::string lead = std::string("TTWProject") + '\0' + "Tamberlyn Tunewright Lite" + '\0';
  ASSERT_GT(bytes.size(), lead.size() + 9);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + lead.size()), lead);
  EXPECT_EQ(bytes[37], 40);
  // Three tracks, then the record flags 765, which is 0x02FD with the low byte first.
  EXPECT_EQ(Bytes(bytes.begin() + 38, bytes.begin() + 46), Bytes({3, 0, 0, 0, 0xFD, 0x02, 0, 0}));
  EXPECT_EQ(Bytes(bytes.begin() + 46, bytes.begin() + 50), Bytes({3, 0, 0, 0}));  // track 0's notes

  const std::string backup = folder_ + "/backup.ttw";
  ASSERT_TRUE(SaveTQTTWFile(pathOf("backup.ttw").c_str(), {.quiet = true, .backupMagic = true}, -1));
  const Bytes b = readBytes(backup);
  const std::string blead = std::string("Backup") + '\0' + "Tamberlyn Tunewright Lite" + '\0';
  EXPECT_EQ(std::string(b.begin(), b.begin() + blead.size()), blead);
  EXPECT_EQ(b[33], 40);
  // 13 filler bytes, then the track count and the backup record flags.
  EXPECT_EQ(Bytes(b.begin() + 47, b.begin() + 55), Bytes({3, 0, 0, 0, 0xFD, 0x02, 0, 0}));
}

// Runs the two internal forms one after the other: first a backup, which must give back the song
// like a project but leave the wave outside, then an undo snapshot of the song that backup
// produced. The second half depends on the first, because it uses the undo ids that the backup
// load gave out.
TEST_F(ProjectFileTest, BackupAndUndoFormsRoundTrip) {
  buildSong();
  std::ofstream(workFile(0, kTQWaveExt), std::ios::binary) << "work wave";
  keepOriginal();
  TQoutputSaved = 0;
  ASSERT_TRUE(SaveTQTTWFile(pathOf("backup").c_str(), {.quiet = true, .backupMagic = true}, -1));
  EXPECT_EQ(TQoutputSaved, 0);  // a backup does not save the project
  // The work wave has to outlive the song here, since a backup does not embed it and nothing could
  // restore it.
  freeTQSongMemory({.keepTempFiles = true});
  ASSERT_TRUE(LoadTTWFile(pathOf("backup").c_str(), {.expectBackup = true, .keepTempFiles = true}));
  std::string expected = original_;
  expected.replace(expected.find(" p3 "), 4, " p1 ");
  EXPECT_EQ(describeSong(), expected);
  EXPECT_EQ(readBytes(workFile(0, kTQWaveExt)).size(), 9u);  // kept, not embedded
  for (auto& [key, g] : groups_)
    expectGroupsClose(g, tunewrightTracks.track[key.first].notes[key.second].pitch[0].harmonicGroup);

  // The undo snapshot stores ids; the song read back carries them for the
  // undo ring to relink to the groups and regions that stayed alive.
  std::vector<HarmonicGroup*> alive;
  // Collect the groups and region arrays before the snapshot is loaded, since afterwards the song
  // no longer points to them. Groups are gathered by track and then by note, the same order in
  // which the loop below meets the ids.
  std::vector<NoiseGroup*> regions;
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) {
    regions.push_back(tunewrightTracks.track[t].noiseGroups);
    for (uint32_t i = 0; i < tunewrightTracks.track[t].nNotes; ++i)
      if (auto* g = tunewrightTracks.track[t].notes[i].pitch[0].harmonicGroup) alive.push_back(g);
  }
  std::vector<uint32_t> regionIds;
  for (uint32_t r = 0; r < tunewrightTracks.track[0].nNoiseGroups; ++r)
    regionIds.push_back(tunewrightTracks.track[0].noiseGroups[r].undoId);
  ASSERT_TRUE(SaveTQTTWFile(pathOf("undo").c_str(), {.quiet = true, .backupMagic = true, .undoMode = true}, -1));
  ASSERT_TRUE(LoadTTWFile(pathOf("undo").c_str(), {.expectBackup = true, .keepTempFiles = true, .undoMode = true}));
  ASSERT_EQ(tunewrightTracks.nTracks, 3u);
  // The first 40 characters reach the first digit of track 0's start time, so this compares the
  // number of tracks and the first track's notes and barlines. Groups are left out because their
  // fields still hold ids.
  EXPECT_EQ(describeSong(false).substr(0, 40), expected.substr(0, 40));
  size_t k = 0;
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t)
    for (uint32_t i = 0; i < tunewrightTracks.track[t].nNotes; ++i) {
      // A reference, so that the relinking below changes the song itself. Id 0 is carried as the
      // value 1, so the null test skips just the pitches that have no group.
      HarmonicGroup*& field = tunewrightTracks.track[t].notes[i].pitch[0].harmonicGroup;
      if (!field) continue;
      ASSERT_LT(k, alive.size());
      EXPECT_EQ(TQUndoIdFromGroupField(field), alive[k]->undoId);
      field = alive[k++];  // relink as the undo ring does
    }
  // Equal counts show that no group was lost; the check inside the loop catches one too many
  // before it would index past the list.
  EXPECT_EQ(k, alive.size());
  ASSERT_EQ(tunewrightTracks.track[0].nNoiseGroups, regionIds.size());
  for (size_t r = 0; r < regionIds.size(); ++r)
    EXPECT_EQ(tunewrightTracks.track[0].noiseGroups[r].undoId, regionIds[r]);
  // The regions the snapshot replaced were kept for the undo ring; free them.
  for (NoiseGroup* store : regions) {
    if (!store) continue;
    // Goes over the full capacity instead of the count, which the replaced track no longer tells.
    // Freeing a null pointer does nothing, so unused slots do no harm.
    for (uint32_t r = 0; r < kTQMaxNoiseGroups; ++r) std::free(store[r].amplitudes);
    std::free(store);
  }
}

TEST_F(ProjectFileTest, SingleTrackSaveOwnsItsWave) {
  buildSong();
  // Give track 1 a wave of its own, as buildSong lets it borrow track 0's. Saved alone it becomes
  // track 0 of the loaded song, so its 11 wave bytes are expected in the work file of track 0.
  tunewrightTracks.track[1].waveOwner = 1;
  std::ofstream(workFile(1, kTQWaveExt), std::ios::binary) << "second wave";
  ASSERT_TRUE(SaveTQTTWFile(projectPath().c_str(), {}, 1));
  EXPECT_EQ(TQTTWFileChecked[0], 0);  // a part of the song is not the project
  freeTQSongMemory({});
  ASSERT_TRUE(LoadTTWFile(projectPath().c_str(), {}));
  ASSERT_EQ(tunewrightTracks.nTracks, 1u);
  EXPECT_EQ(tunewrightTracks.track[0].waveOwner, 0);
  EXPECT_EQ(tunewrightTracks.track[0].nNotes, 1u);
  EXPECT_EQ(readBytes(workFile(0, kTQWaveExt)).size(), 11u);
}

TEST_F(ProjectFileTest, AFailedSaveLeavesTheOldFile) {
  buildSong();
  writeBytes(project(), Bytes{'O', 'L', 'D'});
  // A wave capture makes the song busy, so the save has to return before it touches the existing
  // file.
  g_TQCapturingWave = true;
  EXPECT_FALSE(SaveTQTTWFile(projectPath().c_str(), {}, -1));
  g_TQCapturingWave = false;
  EXPECT_EQ(readBytes(project()), Bytes({'O', 'L', 'D'}));
  // The whole file cannot be written: a folder that cannot take it, or a
  // disc that fills up at once or half way (a file-size limit). The save
  // fails, the old file stays, no temporary file is left, the song stays
  // unsaved, and one message names the project as the user chose it and
  // the reason, never a lack of room the disc does not have.
  const std::string locked = folder_ + "/locked";
  std::filesystem::create_directories(locked);
  const std::u16string lockedPath = pathOf("locked/song.ttw");
  // One good save first: its size sets the limit for the half-way case, and the last check expects
  // the same size once saving works again.
  ASSERT_TRUE(SaveTQTTWFile(lockedPath.c_str(), {}, -1));
  const uintmax_t whole = std::filesystem::file_size(locked + "/song.ttw");
  struct Case {
    const char* name;
    rlim_t sizeLimit;  // 0: the folder cannot be written instead
  };
  const Case cases[] = {{"the folder cannot be written", 0}, {"nothing fits", 1}, {"half of it fits", whole / 2}};
  char16_t failed[256] = {};
  // Take the message text from the table, so that the checks compare with the current wording and
  // not with a copy of it.
  Msgs_Lookup(kMsgSaveFailed, failed, 256);
  for (const Case& c : cases) {
    writeBytes(locked + "/song.ttw", Bytes{'O', 'L', 'D'});
    // Reset the saved mark and the alert history for each case, or a result of the case before
    // could satisfy the checks.
    TQoutputSaved = 0;
    Alert_ClearHistory();
    bool saved = true;
    if (c.sizeLimit) {
      // The limit ends with this block, so that the checks and the next case's writeBytes are not
      // cut off by it. That is why the result is kept in a variable declared outside.
      ScopedFileSizeLimit cut(c.sizeLimit);
      saved = SaveTQTTWFile(lockedPath.c_str(), {}, -1);
    } else {
      ScopedUnwritableFolder unwritable(locked);
      if (unwritable.writable()) continue;  // this process writes into any folder
      saved = SaveTQTTWFile(lockedPath.c_str(), {}, -1);
    }
    EXPECT_FALSE(saved) << c.name;
    EXPECT_EQ(readBytes(locked + "/song.ttw"), Bytes({'O', 'L', 'D'})) << c.name;
    EXPECT_TRUE(HiddenFilesIn(locked).empty()) << c.name;
    EXPECT_EQ(TQoutputSaved, 0) << c.name;
    EXPECT_EQ(g_TQLastProjectMessage, kMsgSaveFailed) << c.name;
    ASSERT_EQ(Alert_History().size(), 1u) << c.name;
    const std::u16string text = Alert_History()[0].params[0];
    // Searching backwards from position 0 is a test for a prefix: the alert must begin with the
    // message text. The next check wants the chosen path on a line of its own, followed by a colon
    // and the reason.
    EXPECT_EQ(text.rfind(failed, 0), 0u) << Uni_ToUTF8(text);
    EXPECT_NE(text.find(u"\n" + Uni_FromUTF8(locked + "/song.ttw") + u": "), std::u16string::npos)
        << Uni_ToUTF8(text);
  }
  EXPECT_TRUE(SaveTQTTWFile(lockedPath.c_str(), {}, -1));
  EXPECT_EQ(std::filesystem::file_size(locked + "/song.ttw"), whole);
}

TEST_F(ProjectFileTest, LoadingIsRefusedWhileBusyOrWithoutFile) {
  buildSong();
  const std::string before = describeSong();
  ASSERT_TRUE(SaveTQTTWFile(projectPath().c_str(), {}, -1));
  // Both refusals happen before a file is opened, so they return false. A file that opens but is
  // damaged returns true and reports through the message number instead.
  g_TQLoadingWave = true;
  EXPECT_FALSE(LoadTTWFile(projectPath().c_str(), {}));
  g_TQLoadingWave = false;
  EXPECT_FALSE(LoadTTWFile(pathOf("missing.ttw").c_str(), {}));
  EXPECT_EQ(describeSong(), before);
}

// ---------------------------------------------------------------------------
// Damaged files

// A small writer of the format for hand-made files: a header and one track
// of `notes` raw note records, `barlines` barlines and a trailer, in the
// layout of any version from 6 on.
struct TinyProject {
  std::string magic = "TTWProject";
  std::string edition = "Tamberlyn Tunewright Lite";
  uint8_t version = 40;
  uint32_t groupFlags = 765;
  // The count written in the header. At most one track is stored whatever it says, so 2 makes a
  // header that promises more than follows.
  uint32_t tracks = 1;
  uint32_t barlines = 2;
  // Also just a claimed count: no more than two section records are written, so 900 runs past the
  // end of the file.
  uint32_t sections = 0;
  uint32_t noiseRegions = 0;
  uint8_t staves = 1;
  bool withNote = false;  // one note of one pitch without a group
  uint32_t pitchAmplitude = 1234;
  double blockDuration = 0.0;  // seconds
  uint32_t blockSize = 256;    // samples
  uint32_t sampleRate = 0;     // of the wave format, none by default
  uint32_t nSampleBlocks = 0;
  uint8_t flags = 0;
  // Versions 8 and older: the work files "fw", "ft", "fi", "ft+", "fi+"
  // after the flags, as the flags ask for them.
  std::vector<Bytes> oldFiles = std::vector<Bytes>(5, Bytes{1, 2, 3});
  // Versions 18 on: the percussion-wave blocks, from their marker on.
  Bytes percussion = {0xFF};

  // Writes the fields in file order, and each version test below marks a field that was added,
  // dropped or widened. The order and the thresholds are the format itself: one byte too many
  // shifts all that follows, and the reader would then refuse the file for another reason than the
  // one a test is about.
  Bytes bytes() const {
    const int v = version;
    Bytes b;
    auto u8 = [&](uint32_t x) { b.push_back(static_cast<uint8_t>(x)); };
    auto u16 = [&](uint32_t x) {
      // Low byte first by hand, so that the wider helpers, which build on this one, give
      // little-endian output on any machine.
      u8(x);
      u8(x >> 8);
    };
    auto u32 = [&](uint32_t x) {
      u16(x);
      u16(x >> 16);
    };
    auto f32 = [&](float f) {
      uint32_t x;
      std::memcpy(&x, &f, 4);
      u32(x);
    };
    auto f64 = [&](double d) {
      uint64_t x;
      std::memcpy(&x, &d, 8);
      u32(static_cast<uint32_t>(x));
      u32(static_cast<uint32_t>(x >> 32));
    };
    auto zeros = [&](size_t n) { b.insert(b.end(), n, 0); };
    // The noise ids follow the group word from version 9 on, as sixteen 16-bit values in version 9
    // and sixteen 32-bit values later, with all bits set for none.
    auto pitchRecord = [&](float frequency, uint32_t midi, uint32_t amplitude) {
      f32(frequency);
      u32(midi);
      u32(amplitude);
      if (v >= 9) u32(0);  // no group
      if (v >= 10)
        for (int i = 0; i < 16; ++i) u32(0xFFFFFFFFu);
      else if (v == 9)
        for (int i = 0; i < 16; ++i) u16(0xFFFF);
    };
    for (char c : magic) u8(static_cast<uint8_t>(c));
    u8(0);
    for (char c : edition) u8(static_cast<uint8_t>(c));
    u8(0);
    u8(version);
    if (magic == "Backup")
      for (int i = 0; i < 13; ++i) u8(0);
    u32(tracks);
    if (v >= 21) u32(groupFlags);
    for (uint32_t t = 0; t < std::min<uint32_t>(tracks, 1); ++t) {
      u32(withNote ? 1 : 0);
      if (withNote) {
        // The values count up from 1, so a test can tell which slot a time was read from: harmonic
        // start is 3, original start 5 from version 15, purified start 7 from version 27.
        for (int i = 0; i < (v >= 40 ? 8 : v >= 27 ? 7 : v >= 15 ? 6 : 4); ++i) f32(1.0f + i);
        // From version 12 the pitch count comes first and just that many records follow. Before
        // that there are ten fixed records, unused ones zero, with the count after them. The
        // notation lists changed likewise, from fixed arrays of 64 and 16 entries of 28 bytes to
        // counted lists.
        if (v >= 12) {
          u32(1);  // one pitch
          pitchRecord(440.0f, 69, pitchAmplitude);
        } else {
          pitchRecord(440.0f, 69, pitchAmplitude);
          for (int i = 1; i < 10; ++i) pitchRecord(0.0f, 0, 0);
          u32(1);
        }
        u32(0);  // instrument
        u32(0);  // group byte
        if (v >= 12) {
          u32(0);            // no pieces
          u32(0xFFFFFFFFu);  // no rest list
        } else {
          zeros(64 * 28);
          u32(0);
          zeros(16 * 28);
          u32(0xFFFFFFFFu);
        }
        for (int i = 0; i < 4; ++i) f32(0.5f);
        u8(1);
        u8(2);
        u8(99);  // inaudibility
        u8(1);   // note flags
        u8(0);
        u8(1);
        u8(1);
        u8(0);
      }
      u32(barlines);
      // All claimed barlines are really written, so a file with 3000 of them is refused for
      // exceeding the limit and not for ending too early.
      for (uint32_t i = 0; i < barlines; ++i) {
        f32(1.0f + i);
        u32(0);
        u32(0);
      }
      f32(0.0f);
      for (int i = 0; i < (v >= 38 ? 256 : 64); ++i) u8(0);  // instrument name
      u8(0);
      // From version 35 the time signature belongs to the track, here 4/4. Up to version 34 it
      // stands once in the song-wide values, where 3/4 is written, so the numerator read shows
      // which place was used.
      if (v >= 35) {
        u16(4);
        u16(4);
        u8(0);
      }
      if (v >= 40) u16(0xFFFF);
      for (int i = 0; i < 6; ++i) u32(0);
      f64(blockDuration);
      u32(blockSize);
      if (v >= 37) f32(1.0f);
      u32(nSampleBlocks);
      for (int i = 0; i < (v >= 9 ? 4 : 3); ++i) f32(0.0f);
      u32(256);
      u32(0);
      u16(0);  // wave format: tag, channels
      u16(0);
      u32(sampleRate);
      for (int i = 0; i < 6; ++i) u16(0);  // the rest of it and two zero bytes
      if (v <= 8) u32(0);                  // no per-block durations
      if (v >= 7) u8(flags);
      if (v >= 13) u8(0xFF);  // no wave
      // Five sized files follow each other without names, so a skipped one must match the flags
      // exactly: the first is left out without a work wave, the last two without a hi-res table.
      // Version 6 has no flags byte, but with flags at 0 all five are written.
      if (v <= 8 && magic != "Backup") {
        for (int k = 0; k < 5; ++k) {
          if (k == 0 && (flags & kTQTrackNoWorkWave)) continue;
          if (k >= 3 && (flags & kTQTrackNoHiresTable)) continue;
          u32(static_cast<uint32_t>(oldFiles[k].size()));
          b.insert(b.end(), oldFiles[k].begin(), oldFiles[k].end());
        }
      }
      if (v >= 18) b.insert(b.end(), percussion.begin(), percussion.end());
      if (v >= 20) {
        u32(sections);
        for (uint32_t s = 0; s < std::min<uint32_t>(sections, 2); ++s)
          for (int i = 0; i < 19; ++i) u8(0);
      }
      if (v >= 10) {
        u8(staves);
        u8(0);
        u8(0);
        u8(0);
        u32(0);
        u32(0);
      }
      if (v >= 29) u16(0);  // instrument states
      if (v >= 14 && v <= 21) u32(0);
    }
    if (v <= 34) {
      u32(3);
      u32(4);
      u32(0);
    }
    u32(0);                               // key signature locked
    for (int i = 0; i < 15; ++i) u32(0);  // raw wave record
    if (v >= 8) {
      u32(120);
      u32(0);  // save mode
    }
    if (v >= 9) {
      u32(0);
      u32(0);
      f32(0.0f);
      for (uint32_t t = 0; t < std::min<uint32_t>(tracks, 1); ++t) u32(noiseRegions);
      u32(0);
      // Stored from version 13 on, so a file of version 12 shows the reader's own default instead.
      if (v >= 13) f32(100.0f);
    }
    u32(16);
    return b;
  }
};

class DamagedFileTest : public ProjectFileTest {
 protected:
  // The song in memory before each load: one track, one note with a
  // group, one barline.
  void SetUp() override {
    ProjectFileTest::SetUp();
    // Every damaged load starts over this small song. It differs from the hand-made file, for
    // instance with one barline against two, so that a load that slipped through would be seen.
    TQAddTrack(0, {.keepFiles = true});
    NotesFound& n = addNote(0, 1.0f, 2.0f, 1);
    n.pitch[0].harmonicGroup = makeGroup(0, 10, 2, 0);
    tunewrightTracks.track[0].nBarlines = 1;
    tunewrightTracks.track[0].barlineTime[0] = 3.0f;
    g_TQTempo = 88;
    before_ = describeSong();
    notes_ = tunewrightTracks.track[0].notes;
  }
  // Loads the bytes and checks the refusal and that the song is the same.
  void expectRefused(const Bytes& bytes, short message, bool asBackup, const std::string& what) {
    writeBytes(project(), bytes);
    // True although the file is refused: the result tells that it was opened, and the message
    // number tells how it ended.
    EXPECT_TRUE(LoadTTWFile(projectPath().c_str(), {.expectBackup = asBackup, .keepTempFiles = true})) << what;
    EXPECT_EQ(g_TQLastProjectMessage, message) << what;
    EXPECT_EQ(describeSong(), before_) << what;
    // Equal text could also come from a song that was rebuilt alike. The same array address shows
    // that the notes in memory were not replaced.
    EXPECT_EQ(tunewrightTracks.track[0].notes, notes_) << what;
  }
  std::string before_;
  NotesFound* notes_ = nullptr;
};

// The refusal cases each spoil the default file in some way, so they prove something only if the
// unspoiled file loads. If this test fails, look here before the others.
TEST_F(DamagedFileTest, TheHandMadeFileIsSound) {
  writeBytes(project(), TinyProject{}.bytes());
  ASSERT_TRUE(LoadTTWFile(projectPath().c_str(), {.keepTempFiles = true}));
  EXPECT_EQ(g_TQLastProjectMessage, 0);
  EXPECT_EQ(tunewrightTracks.nTracks, 1u);
  EXPECT_EQ(tunewrightTracks.track[0].nBarlines, 2u);
  EXPECT_EQ(tunewrightTracks.track[0].nNotes, 0u);
}

TEST_F(DamagedFileTest, OlderVersionsReadWithTheirDefaults) {
  struct Case {
    uint8_t version;
    uint8_t addedFlags;
    float sensitivity;
    uint8_t inaudible;
    float origStart;
    float purifiedStart;
    int16_t numerator;
  } cases[] = {
      // No flags byte: those of a new first track, without a work wave or
      // a hi-res table (the latter cleared after reading).
      {6, kTQTrackNoWorkWave | kTQTrackNoAnalysisValues | kTQTrackFilterAsAnalysed, 100.0f, 0, 3.0f, -1.0f, 3},
      {12, kTQTrackNoAnalysisValues | kTQTrackFilterAsAnalysed, 200.0f, 0, 3.0f, -1.0f, 3},
      {14, kTQTrackFilterAsAnalysed, 100.0f, 99, 3.0f, -1.0f, 3},
      {30, kTQTrackFilterAsAnalysed, 100.0f, 99, 5.0f, 7.0f, 3},
      {40, 0, 100.0f, 99, 5.0f, 7.0f, 4},
  };
  // The same field values are written for all versions, so what differs in the result comes from
  // the version. The inaudibility byte is 99 throughout, yet versions 6 and 12 are expected to
  // give 0. Without stored original times, the note takes 3.0, its harmonic start, and without
  // purified times -1.
  for (const Case& c : cases) {
    TinyProject p;
    p.version = c.version;
    p.withNote = true;
    writeBytes(project(), p.bytes());
    ASSERT_TRUE(LoadTTWFile(projectPath().c_str(), {.keepTempFiles = true}));
    ASSERT_EQ(g_TQLastProjectMessage, 0) << int(c.version);
    ASSERT_EQ(tunewrightTracks.nTracks, 1u);
    const TunewrightTrack& t = tunewrightTracks.track[0];
    EXPECT_EQ(t.flags, c.addedFlags) << int(c.version);
    EXPECT_EQ(g_TQSensitivity, c.sensitivity) << int(c.version);
    EXPECT_EQ(t.timeSigNumerator, c.numerator) << int(c.version);
    ASSERT_EQ(t.nNotes, 1u);
    const NotesFound& n = t.notes[0];
    EXPECT_EQ(n.sensitivity[2], c.inaudible) << int(c.version);
    EXPECT_EQ(n.origStartTime, c.origStart) << int(c.version);
    EXPECT_EQ(n.purifiedStartTime, c.purifiedStart) << int(c.version);
    // Up to version 8 the pitch gets a group, whose level is its amplitude.
    if (c.version <= 8) {
      EXPECT_NE(n.pitch[0].harmonicGroup, nullptr);
    } else {
      EXPECT_EQ(n.pitch[0].pitchAmplitude, 1234u);
    }
    EXPECT_EQ(n.notation.restCount, -1);
    EXPECT_EQ(t.instrumentId, kTQNoInstrumentId);
  }
}

// The frequency-table pair of an old project: one record per block with no
// peaks and, where a frequency is given, one detected entry of that level.
struct OldFrequencyTable {
  // The data holds one record a block: two zero words, the entry count, and an entry of 12 bytes
  // if there is one, so 12 or 24 bytes. The index holds the block count and then an offset and a
  // size for each block. In the test below block 6 lies at 6 x 12 = 72 with size 24, and block 7
  // at 96.
  Bytes data, index;
  explicit OldFrequencyTable(const std::vector<std::pair<float, uint8_t>>& blocks) {
    auto put32 = [](Bytes& b, uint32_t x) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(x >> (8 * i)));
    };
    put32(index, static_cast<uint32_t>(blocks.size()));
    for (const auto& [frequency, level] : blocks) {
      // The offset must be taken before the record is appended; the size is what the data has
      // grown by since.
      const uint32_t at = static_cast<uint32_t>(data.size());
      put32(data, 0);
      put32(data, 0);
      put32(data, frequency > 0 ? 1 : 0);
      if (frequency > 0) {
        uint32_t f;
        std::memcpy(&f, &frequency, 4);
        put32(data, f);
        put32(data, 0);
        data.insert(data.end(), {level, 0, 0, 0});
      }
      put32(index, at);
      put32(index, static_cast<uint32_t>(data.size()) - at);
    }
  }
};

TEST_F(DamagedFileTest, OldProjectsGetTheirGroupsRebuiltFromTheirFrequencyTable) {
  // Harmonic span 3.0 to 4.0 s in blocks of 0.5 s: blocks 6 and 7.
  TinyProject p;
  p.version = 8;
  p.withNote = true;
  p.pitchAmplitude = 100;  // 50 a block: velocity 78
  p.blockDuration = 0.5;
  p.nSampleBlocks = 10;
  // Without the hi-res table, the last two of the five files are not written, so they can stay
  // empty in the lists below.
  p.flags = kTQTrackNoHiresTable;
  const OldFrequencyTable ft({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {450.0f, 64}, {0, 0}, {0, 0}, {0, 0}});
  // One whose wave is empty is damaged.
  p.oldFiles = {{}, ft.data, ft.index, {}, {}};
  expectRefused(p.bytes(), kMsgProjectDamaged, false, "an old project with an empty wave");
  // Suffix 251 marks the work files of the song being read. The refusal has to remove them too,
  // though the song in memory stays.
  EXPECT_FALSE(std::filesystem::exists(workFile(0, kTQFTDataExt, 251)));

  // A hundred arbitrary bytes are enough: the groups are rebuilt from the table pair, and the wave
  // just must not be empty.
  p.oldFiles = {Bytes(100, 7), ft.data, ft.index, {}, {}};
  writeBytes(project(), p.bytes());
  Alert_ClearHistory();
  ASSERT_TRUE(LoadTTWFile(projectPath().c_str(), {.keepTempFiles = true}));
  ASSERT_EQ(g_TQLastProjectMessage, 0);
  ASSERT_EQ(Alert_History().size(), 1u) << "message 4022 tells of the old version";
  const TunewrightTrack& t = tunewrightTracks.track[0];
  EXPECT_EQ(t.waveOwner, kTQNoWaveOwner) << "the old work wave is not kept";
  ASSERT_EQ(t.nNotes, 1u);
  const HarmonicGroup* g = t.notes[0].pitch[0].harmonicGroup;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->endBlock - g->startBlock, 2);
  EXPECT_FLOAT_EQ(harmonicBlockFreq(g, 0, 0), 450.0f) << "the detected frequency of block 6";
  EXPECT_FLOAT_EQ(harmonicBlockFreq(g, 0, 1), 440.0f) << "block 7 keeps the pitch of the bend";
  // Level 64 is velocity 84, about -6 dB: full scale times 10^-log2(127/84).
  const double amplitudeScale = t.amplitudeScale;
  // Works out to about 0.253 of full scale, against about 0.198 for the bend in the next block, so
  // the check tells a detected level from one taken from the pitch amplitude.
  EXPECT_NEAR(harmonicBlockAmp(g, 0, 0, 0, 0), 1048576.0 * std::pow(10.0, -std::log2(127.0 / 84.0)),
              1.0 / amplitudeScale);
  // The bend at velocity 78: 10^(-log2(127/78) / 1) of full scale.
  EXPECT_NEAR(harmonicBlockAmp(g, 0, 1, 0, 0), 1048576.0 * std::pow(10.0, -std::log2(127.0 / 78.0)),
              1.0 / amplitudeScale);
  for (const char16_t* ext : {kTQWaveExt, kTQFTDataExt, kTQFTIndexExt})
    for (uint8_t suffix : {0, 251}) EXPECT_FALSE(std::filesystem::exists(workFile(0, ext, suffix))) << suffix;
}

TEST_F(DamagedFileTest, PercussionWavesOfOlderVersionsBecomeTheTracksPercussionWave) {
  auto put32 = [](Bytes& b, uint32_t x) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  struct Case {
    const char* what;
    uint8_t version;
    uint32_t groupFlags;
    Bytes blocks;
    Bytes expected;  // the percussion wave, empty for none
  };
  Bytes plain = {0};  // marker, then (bit 7 set) the "ssk" wave only
  put32(plain, 3);
  plain.insert(plain.end(), {9, 8, 7});
  // Layout of the scaled form: the number of bytes kept as they are, the number of samples, those
  // first bytes, the scale, then one byte a sample. Each sample widens to 16 bits, so 2 and 3 give
  // 2 + 3 x 2 = 8 bytes. For 255 the result is 16256, or 0x3F80, stored as 80 3F.
  Bytes scaled = {0};  // bit 8: bytes widened by a scale
  put32(scaled, 2);
  put32(scaled, 3);
  scaled.insert(scaled.end(), {5, 6});
  put32(scaled, 16384);  // half scale
  scaled.insert(scaled.end(), {0, 128, 255});
  // Flags 0x7D lack bit 7, so two sized waves follow the marker. The first must be read past and
  // just the second, the single byte 4, becomes the percussion wave.
  Bytes both = {0};  // bit 7 clear: an "sk" wave before it
  put32(both, 2);
  both.insert(both.end(), {1, 1});
  put32(both, 1);
  both.push_back(4);
  Bytes v18 = {0};  // version 18: one block, the "sk" wave
  put32(v18, 2);
  v18.insert(v18.end(), {3, 3});
  const Case cases[] = {
      {"plain bytes", 40, 765, plain, {9, 8, 7}},
      // (0 x 256 - 32768) / 2, (128 x 256 - 32768) / 2 and (255 x 256 - 32768) / 2
      {"byte samples", 40, 765 | 0x100, scaled, {5, 6, 0x00, 0xC0, 0x00, 0x00, 0x80, 0x3F}},
      {"an sk wave first", 19, 0x7D, both, {4}},
      {"version 18", 18, 0x7D, v18, {}},
  };
  // A percussion wave longer than the file is refused and leaves no file.
  TinyProject damaged;
  damaged.percussion = plain;
  // Turns the low byte of the size from 3 into 255, which is more than the file has left from
  // there on.
  damaged.percussion[1] = 0xFF;
  expectRefused(damaged.bytes(), kMsgProjectDamaged, false, "a percussion wave longer than the file");
  EXPECT_FALSE(std::filesystem::exists(workFile(0, kTQSkeletonWaveExt, 250)));

  for (const Case& c : cases) {
    // Remove the result of the case before, or a load that wrote nothing could pass on it.
    std::filesystem::remove(workFile(0, kTQSkeletonWaveExt));
    TinyProject p;
    p.version = c.version;
    p.groupFlags = c.groupFlags;
    p.percussion = c.blocks;
    writeBytes(project(), p.bytes());
    ASSERT_TRUE(LoadTTWFile(projectPath().c_str(), {.keepTempFiles = true})) << c.what;
    ASSERT_EQ(g_TQLastProjectMessage, 0) << c.what;
    if (c.expected.empty()) {
      EXPECT_FALSE(std::filesystem::exists(workFile(0, kTQSkeletonWaveExt))) << c.what;
    } else {
      EXPECT_EQ(readBytes(workFile(0, kTQSkeletonWaveExt)), c.expected) << c.what;
    }
  }
}

TEST_F(DamagedFileTest, RefusedFilesLeaveTheSongAlone) {
  struct Case {
    const char* what;
    TinyProject file;
    bool asBackup;
    short message;
  };
  std::vector<Case> cases;
  // Makes a hand-made file with one change, so that a case shows just what is wrong with it. The
  // two version cases stand directly outside the accepted range of 4 to 40.
  auto with = [](auto change) {
    TinyProject p;
    change(p);
    return p;
  };
  cases.push_back({"version 3", with([](TinyProject& p) { p.version = 3; }), false, kMsgProjectTooOld});
  cases.push_back({"version 41", with([](TinyProject& p) { p.version = 41; }), false, kMsgProjectTooNew});
  cases.push_back(
      {"a backup opened as a project", with([](TinyProject& p) { p.magic = "Backup"; }), false, kMsgProjectDamaged});
  cases.push_back({"a project opened as a backup", TinyProject{}, true, kMsgProjectDamaged});
  cases.push_back({"3000 barlines", with([](TinyProject& p) { p.barlines = 3000; }), false, kMsgProjectDamaged});
  cases.push_back({"an edition text of 300 bytes", with([](TinyProject& p) { p.edition = std::string(300, 'x'); }),
                   false, kMsgProjectDamaged});
  cases.push_back({"a magic text of 300 bytes", with([](TinyProject& p) { p.magic = std::string(300, 'T'); }), false,
                   kMsgProjectDamaged});
  cases.push_back({"six tracks", with([](TinyProject& p) { p.tracks = 6; }), false, kMsgProjectDamaged});
  cases.push_back({"two tracks, one stored", with([](TinyProject& p) { p.tracks = 2; }), false, kMsgProjectDamaged});
  cases.push_back({"1025 sections", with([](TinyProject& p) { p.sections = 1025; }), false, kMsgProjectDamaged});
  cases.push_back({"sections past the end", with([](TinyProject& p) { p.sections = 900; }), false, kMsgProjectDamaged});
  cases.push_back({"three staves", with([](TinyProject& p) { p.staves = 3; }), false, kMsgProjectDamaged});
  cases.push_back(
      {"20000 noise regions", with([](TinyProject& p) { p.noiseRegions = 20000; }), false, kMsgProjectDamaged});
  // Block timings no analysis makes: everything that divides by the
  // duration, and the group rebuild of versions 4 to 8, relies on them.
  cases.push_back({"a block of the smallest double",
                   with([](TinyProject& p) { p.blockDuration = std::numeric_limits<double>::denorm_min(); }), false,
                   kMsgProjectDamaged});
  // Not zero, so a test for zero alone would let it through: 3.0 s divided by 2e-323 s is beyond
  // the range of a double and gives infinity.
  cases.push_back({"a version 6 note over blocks of 2e-323 s", with([](TinyProject& p) {
                     p.version = 6;
                     p.withNote = true;
                     p.blockDuration = 2e-323;
                   }),
                   false, kMsgProjectDamaged});
  // Here the division stays finite but the amount does not stay reasonable: the harmonic span from
  // 3 to 4 s would be 10 million blocks, and the claimed block count would not limit it.
  cases.push_back({"a version 8 note over 2^31 blocks of 1e-7 s", with([](TinyProject& p) {
                     p.version = 8;
                     p.withNote = true;
                     p.blockDuration = 1e-7;
                     p.nSampleBlocks = 0x7FFFFFFF;
                   }),
                   false, kMsgProjectDamaged});
  cases.push_back({"a block shorter than two samples at 48 kHz",
                   with([](TinyProject& p) { p.blockDuration = 1.9 / 48000; }), false, kMsgProjectDamaged});
  // 256 samples at 44100 Hz last about 5.8 ms, not 10 ms.
  cases.push_back({"a block that is not its samples at the wave's rate", with([](TinyProject& p) {
                     p.sampleRate = 44100;
                     p.blockDuration = 0.01;
                   }),
                   false, kMsgProjectDamaged});
  // The duration matches the rate here, so the rate itself is the reason for the refusal.
  cases.push_back({"a wave rate above 48 kHz", with([](TinyProject& p) {
                     p.sampleRate = 96000;
                     p.blockDuration = 256.0 / 96000;
                   }),
                   false, kMsgProjectDamaged});
  // The index file has its default content of three bytes, too short even for its own block count.
  cases.push_back({"a version 8 track of more blocks than its frequency-table index holds", with([](TinyProject& p) {
                     p.version = 8;
                     p.blockDuration = 0.5;
                     p.nSampleBlocks = 2;
                   }),
                   false, kMsgProjectDamaged});
  // The block length is an ordinary one, but 2^31 - 1 blocks of 5.8 ms would last about 144 days.
  cases.push_back({"a track of more than a day of blocks", with([](TinyProject& p) {
                     p.blockDuration = 256.0 / 44100;
                     p.nSampleBlocks = 0x7FFFFFFF;
                   }),
                   false, kMsgProjectDamaged});
  for (const Case& c : cases) expectRefused(c.file.bytes(), c.message, c.asBackup, c.what);
}

// Files found by fuzzing the reader, kept in the test data: each once made
// the reader divide by a block of no length, convert an infinite count,
// allocate gigabytes or spend a minute rebuilding groups.
TEST_F(DamagedFileTest, HostileFilesAreRefused) {
  struct Case {
    const char* file;
    const char* fault;
  } cases[] = {
      {"ttw-1.bin", "version 6, blocks of 5e-324 s divided by in the group rebuild"},
      {"ttw-2.bin", "version 6, blocks of 5e-324 s make an infinite window capacity"},
      {"ttw-2-v40.bin", "the same duration in the current version"},
      {"ttw-3.bin", "version 4, a rebuilt group of 2.7 GB from the note times and the block count"},
      {"ttw-4.bin", "version 8, blocks of 1e-7 s and 2^31 blocks: a minute of rebuilding"},
  };
  // The test data is found through this environment variable, so the test fails at once when it is
  // run without it.
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  for (const Case& c : cases) {
    const Bytes bytes = readBytes(std::string(source) + "/song/testdata/hostile/" + c.file);
    // A missing test file would read as empty, and an empty file is refused as damaged too, so
    // without this check the case would pass without testing anything.
    ASSERT_FALSE(bytes.empty()) << c.file;
    expectRefused(bytes, kMsgProjectDamaged, false, std::string(c.file) + ": " + c.fault);
  }
}

TEST_F(DamagedFileTest, DamagedNoteRecordsAreRefused) {
  // A real project of one note with a group, then its note record spoiled.
  const std::string saved = describeSong();
  ASSERT_TRUE(SaveTQTTWFile(pathOf("good.ttw").c_str(), {}, -1));
  const Bytes good = readBytes(folder_ + "/good.ttw");
  // The offsets follow from the layout: the header ends at 46 and the note count at 50. Eight
  // times of 4 bytes lead to the pitch count at 82, then 4 bytes of count and 12 of frequency, key
  // and amplitude lead to the group's size word at 98. A change to the note record must be carried
  // over here.
  const size_t note = 50;                 // after the header and the note count
  const size_t pitches = note + 32;       // the pitch count byte
  const size_t group = pitches + 4 + 12;  // the group record's size word
  // Confirms the offsets before anything is spoiled: 448 is 0x01C0, so its low byte is 0xC0.
  // Otherwise the cases could damage other bytes and still be refused.
  ASSERT_EQ(good[group], 0xC0);           // 448
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> value;
  } cases[] = {
      {"eleven pitches", pitches, {11}},
      {"a huge note count", 46, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"a group record of unknown size", group, {0x01}},
      {"a group with a negative length", group + 8, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one damage at a time is tested.
    Bytes bad = good;
    for (size_t i = 0; i < c.value.size(); ++i) bad[c.offset + i] = c.value[i];
    expectRefused(bad, kMsgProjectDamaged, false, c.what);
  }
  Bytes truncatedGroup(good.begin(), good.begin() + static_cast<long>(group + 30));
  expectRefused(truncatedGroup, kMsgProjectDamaged, false, "a truncated group record");
}

TEST_F(DamagedFileTest, EveryTruncationIsRefused) {
  ASSERT_TRUE(SaveTQTTWFile(pathOf("good.ttw").c_str(), {}, -1));
  const Bytes good = readBytes(folder_ + "/good.ttw");
  // Starts with an empty file and cuts at each byte up to 400, through the header and the first
  // records, then in steps of 97 to keep the time short. The last cut tried still lacks at least
  // five bytes.
  for (size_t length = 0; length + 4 < good.size(); length += (length < 400 ? 1 : 97)) {
    expectRefused(Bytes(good.begin(), good.begin() + static_cast<long>(length)), kMsgProjectDamaged, false,
                  "cut at " + std::to_string(length));
    // Stop at the first failing length, since the cuts after it would mostly repeat the same
    // report.
    if (HasFailure()) break;
  }
}

}  // namespace
