// The work-wave header guard and the creation of work waves.
#include "audio_io/work_waves.h"

#include "audio_io/audio_test_support.h"
#include "audio_io/wave_file.h"
#include "song/track_edits.h"

class WorkWavesTest : public AudioTest {};

TEST_F(WorkWavesTest, UnguardsOnlyHeadersThatTheKeyRestores) {
  const std::vector<uint8_t> plain = makeWave({}, std::vector<double>(40, 3));
  const uint8_t* key = TQWaveGuardKey();
  std::vector<uint8_t> guarded = plain;
  for (size_t i = 0; i < kTQGuardedHeaderBytes; ++i) guarded[i] ^= key[i];
  writeFile(posixOf("g.wav"), guarded);
  EXPECT_TRUE(encodedWaveFile(pathOf("g.wav").c_str()));
  EXPECT_TRUE(unencodeTQWaveFile(pathOf("g.wav").c_str()));
  EXPECT_EQ(readFile(posixOf("g.wav")), plain);
  // A plain one is left as it is, and asking for a guard changes nothing.
  EXPECT_TRUE(unencodeTQWaveFile(pathOf("g.wav").c_str()));
  EXPECT_FALSE(codeWaveFile(pathOf("g.wav").c_str(), true));
  EXPECT_EQ(readFile(posixOf("g.wav")), plain);
  // A file that is simply not a wave is never rewritten.
  const std::vector<uint8_t> other(100, 'z');
  writeFile(posixOf("o.wav"), other);
  EXPECT_FALSE(unencodeTQWaveFile(pathOf("o.wav").c_str()));
  EXPECT_EQ(readFile(posixOf("o.wav")), other);
  // A guarded file shorter than the header has only its own bytes restored.
  std::vector<uint8_t> shortFile(plain.begin(), plain.begin() + 30);
  for (size_t i = 0; i < shortFile.size(); ++i) shortFile[i] ^= key[i];
  writeFile(posixOf("s.wav"), shortFile);
  EXPECT_TRUE(unencodeTQWaveFile(pathOf("s.wav").c_str()));
  EXPECT_EQ(readFile(posixOf("s.wav")), std::vector<uint8_t>(plain.begin(), plain.begin() + 30));
  // A missing file is reported as such.
  EXPECT_FALSE(unencodeTQWaveFile(pathOf("missing.wav").c_str()));
}

TEST_F(WorkWavesTest, AWorkWaveOfAStereoSourceDeclaresMonoFrames) {
  ASSERT_TRUE(TQInsertNewTunewrightTrack(0, {.ownsWave = true, .skipDialogs = true}, 0));
  tWAVEFORMATEX stereo{1, 2, 44100, 176400, 4, 16, 0, 0};
  g_TQRawWave.format = &stereo;
  ASSERT_EQ(TQCreateWaveFile(false, 1), 0);
  g_TQRawWave.format = nullptr;
  const std::vector<uint8_t> w = readFile(workWave());
  ASSERT_EQ(w.size(), 60u);
  EXPECT_EQ(readLE16(w, 22), 1);
  EXPECT_EQ(readLE32(w, 28), 88200u);
  EXPECT_EQ(readLE16(w, 32), 2);
  EXPECT_EQ(g_TQCurrentWaveFileWritePointer, 0u);
  // A temporary wave of no channels is no file, and no failure.
  char16_t temp[kPathMax];
  TQWorkWavePath(temp, true, 0);
  EXPECT_EQ(TQCreateWaveFile(true, 0), 0);
  EXPECT_FALSE(File_Exists(temp));
}
