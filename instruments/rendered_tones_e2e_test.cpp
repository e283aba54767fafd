// Identification of rendered instrument tones with the shipped instrument
// data file: notes of five instruments, on the semitones between those the
// file was learnt from, are rendered through the General MIDI SoundFont,
// loaded and analysed as a wave the user opens, and identified as after a
// recording (one note at a time, the track's instruments adapted). Most
// notes must get their instrument as the top candidate.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "audio_io/audio_test_support.h"
#include "instruments/instrument_table.h"
#include "platform/midi_synth.h"
#include "song/harmonic_group.h"
#include "spectrum/analysis_modes.h"

namespace {

struct Played {
  const char* name;
  uint16_t id;
  int program;
  int low;  // first key; every third semitone after it, 6 notes
};

class RenderedTones : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    prepareAnalysisTables();
    TQLoadInstrumentData(u"/nonexistent/none");
    const std::string idat = std::string(std::getenv("TW_SOURCE_DIR")) + "/resources/Resources/idat";
    std::ifstream in(idat, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_TRUE(TQReadInstrumentDataBytes(bytes)) << idat;
  }
  void TearDown() override {
    AudioTest::TearDown();
    TQFreeInstrumentData();
  }

  // The share of the played notes found with their instrument on top.
  double rate(const Played& p) {
    std::vector<midisynth::Note> notes;
    double start = 0.3;
    for (int k = 0; k < 6; ++k, start += 1.0) notes.push_back({0, p.program, p.low + 3 * k, 96, start, start + 0.7});
    std::vector<int16_t> samples;
    std::string error;
    if (!midisynth::RenderNotes(midisynth::kDefaultSoundFont, notes, 44100, start + 0.5, 1.0, samples, error)) {
      ADD_FAILURE() << error;
      return 0;
    }
    const std::u16string path = writeWave("tones.wav", WaveSpec{}, std::vector<double>(samples.begin(), samples.end()));
    EXPECT_TRUE(TQOpenWaveformFile(path.c_str()));
    EXPECT_TRUE(waitForLoad(120.0));
    g_TQMaxSimultaneousNotes = 1;
    TQResetInstrumentAllocations();
    TQCalculateInstrumentIdsForNotes(true, true);
    const TunewrightTrack& t = TQCurrentTrack();
    int right = 0;
    for (const midisynth::Note& n : notes) {
      for (uint32_t i = 0; i < t.nNotes; ++i) {
        const HarmonicGroup* g = t.notes[i].pitch[0].harmonicGroup;
        // A slow attack (the flute's) is found up to 0.15 s after the note starts.
        if (!g || t.notes[i].pitch[0].midiPitch != n.key || std::fabs(t.notes[i].startTime - n.start) > 0.15)
          continue;
        right += g->candidates[0].instrumentId == p.id;
        break;
      }
    }
    const double share = static_cast<double>(right) / static_cast<double>(notes.size());
    std::printf("%-9s %d of %zu notes identified\n", p.name, right, notes.size());
    return share;
  }
};

TEST_F(RenderedTones, MostNotesGetTheirInstrument) {
  const Played played[] = {
      {"Flute", 9, 73, 61}, {"Clarinet", 11, 71, 52}, {"Trumpet", 10, 56, 57}, {"Violin", 13, 40, 58},
      {"Piano", 3, 0, 49},
  };
  for (const Played& p : played) {
    SCOPED_TRACE(p.name);
    EXPECT_GT(rate(p), 0.5);
    waitForLoad();
    freeTQSongMemory({.keepTempFiles = true});
  }
}

}  // namespace
