// Rendering timed notes through the General MIDI SoundFont.
#include "platform/midi_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// Renders a single note straight into a buffer and measures its loudness before and during the
// note, then checks that a SoundFont path that does not exist gives an error naming it and no
// samples.
bool haveSoundFont() { return std::ifstream(midisynth::kDefaultSoundFont).good(); }

double rms(const std::vector<int16_t>& x, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

TEST(MidiSynth, RendersANoteWhereItSounds) {
  if (!haveSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  std::vector<int16_t> out;
  std::string error;
  ASSERT_TRUE(
      midisynth::RenderNotes(midisynth::kDefaultSoundFont, {{0, 0, 69, 100, 0.5, 1.0}}, 22050, 2.0, 0.5, out, error))
      << error;
  ASSERT_EQ(out.size(), 44100u);
  // The note starts at sample 11025 (0.5 s at 22050) and ends at 22050; the two windows stay clear
  // of both edges.
  EXPECT_EQ(rms(out, 0, 11000), 0.0) << "silent before the note";
  EXPECT_GT(rms(out, 11100, 20000), 100.0) << "the note sounds";
}

TEST(MidiSynth, AMissingSoundFontIsReported) {
  std::vector<int16_t> out;
  std::string error;
  EXPECT_FALSE(
      midisynth::RenderNotes("/nonexistent/none.sf2", {{0, 0, 60, 100, 0.0, 0.5}}, 22050, 1.0, 0.5, out, error));
  EXPECT_TRUE(out.empty());
  EXPECT_NE(error.find("none.sf2"), std::string::npos);
}

}  // namespace
