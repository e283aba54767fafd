// Playing a MIDI file through the General MIDI SoundFont into the
// in-memory sound output: the notes arrive as sound, in real time, and
// stop when asked; files that are not MIDI files are refused.
#include "platform/midi_file_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/audio_output.h"
#include "platform/midi_synth.h"

namespace fs = std::filesystem;

namespace {

// These tests run the player against the real SoundFont but send its sound to memory, so what was
// rendered can be inspected without a device. Each test writes its own small file into a temporary
// folder, hands the path to PlayFile and then looks at the player's state, the reason for a
// refusal and the memory output. Without the SoundFont they are skipped, not failed.
bool soundFontInstalled() { return std::ifstream(midisynth::kDefaultSoundFont).good(); }

// A format-0 file of 96 ticks a quarter at 120 a minute: A4 for a quarter
// (half a second), then a quarter's silence.
const std::vector<uint8_t> kOneNote = {'M',  'T',  'h', 'd', 0,    0,    0,  6,  0,    0,    0,    1,
                                       0,    96,                                                           // header
                                       'M',  'T',  'r', 'k', 0,    0,    0,  12,                           // track
                                       0x00, 0x90, 69,  100, 0x60, 0x80, 69, 0,  0x60, 0xFF, 0x2F, 0x00};  // note, end

class MidiFilePlayer : public ::testing::Test {
 protected:
  // The in-memory output is chosen before anything can play, and the process id in the folder's
  // name keeps test runs going on at the same time apart.
  void SetUp() override {
    if (!soundFontInstalled()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    audio_output::UseOutput(audio_output::Output::kMemory);
    std::string error;
    ASSERT_TRUE(midi_file_player::LoadSynth(midisynth::kDefaultSoundFont, &error)) << error;
    folder = fs::temp_directory_path() / ("midi-player-" + std::to_string(getpid()));
    fs::create_directories(folder);
  }
  // Stops the player here as well, because a failed ASSERT leaves a test before its own Stop.
  void TearDown() override {
    midi_file_player::Stop();
    fs::remove_all(folder);
  }
  fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path p = folder / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the player opens the path.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return p;
  }
  fs::path folder;
};

TEST_F(MidiFilePlayer, ANoteArrivesAsSoundInRealTimeAndTheFileEnds) {
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(midi_file_player::PlayFile(write("one.mid", kOneNote).string(), &error)) << error;
  EXPECT_TRUE(midi_file_player::Active());
  // The five-second limit makes a player that never finishes fail the test instead of hanging it.
  while (!midi_file_player::Finished() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(midi_file_player::Finished());
  // Two deltas of 96 ticks at half a second each make 1.0 s; the bound of 0.8 leaves some slack.
  EXPECT_GT(took, 0.8) << "a second of music is not played at once";
  EXPECT_GT(audio_output::MemoryPeak(), 0.01f) << "the note is heard";
  const std::vector<float> samples = audio_output::MemorySamples();
  // Also guards the loop below, which reads the 2000 samples just before index kRate * 2.
  ASSERT_GT(samples.size(), size_t(audio_output::kRate) * 2);
  float late = 0.0f;  // long after the note's release
  for (size_t i = size_t(audio_output::kRate) * 2 - 2000; i < size_t(audio_output::kRate) * 2; ++i)
    late = std::max(late, std::fabs(samples[i]));
  EXPECT_LT(late, audio_output::MemoryPeak());

  midi_file_player::Stop();
  EXPECT_FALSE(midi_file_player::Active());
  EXPECT_FALSE(audio_output::Running());
  const uint64_t frames = audio_output::MemoryFrames();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(audio_output::MemoryFrames(), frames) << "nothing is rendered after the stop";
}

TEST_F(MidiFilePlayer, FilesThatAreNotMidiFilesAreRefused) {
  std::string error;
  // Five bytes of text, without the MThd header that a MIDI file starts with.
  EXPECT_FALSE(midi_file_player::PlayFile(write("text.mid", {'h', 'e', 'l', 'l', 'o'}).string(), &error));
  EXPECT_NE(error.find("not a MIDI file"), std::string::npos) << error;
  EXPECT_FALSE(midi_file_player::Active());
  EXPECT_FALSE(midi_file_player::PlayFile((folder / "missing.mid").string(), &error));
  EXPECT_FALSE(audio_output::Running());
}

}  // namespace
