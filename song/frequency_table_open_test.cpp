// Tests of opening a frequency-table file as a song: the user decides
// whether its wave is opened, a damaged file keeps the song, and the table,
// not the wave's own analysis, is what the track ends up holding.
#include "song/frequency_table_open.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio_io/audio_test_support.h"
#include "audio_io/wave_loader.h"
#include "platform/alerts.h"
#include "song/track_storage.h"
#include "spectrum/ftb_test_file.h"

namespace {

TEST_F(FtbFileTest, TheStoredWaveIsOpenedOnlyWhenTheUserAgrees) {
  const std::string path = saveSample();
  Alert_QueueAnswer(2);  // "no"
  EXPECT_FALSE(LoadFrequencyTableFile(Colon(path).c_str()));
  // Only the question was shown: the wave loader was not asked for the wave,
  // and the song in memory was kept.
  EXPECT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(tunewrightTracks.nTracks, 1u);
  EXPECT_EQ(ftBlock(2)->nEntries, 2u);

  // A damaged file is reported and keeps the song too.
  auto damaged = bytes(path);
  damaged.resize(damaged.size() - 10);
  write(path, damaged);
  Alert_ClearHistory();
  EXPECT_FALSE(LoadFrequencyTableFile(Colon(path).c_str()));
  EXPECT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(ftBlock(2)->nEntries, 2u);
  freeTrackWindow();
  saveSample();

  // "yes": the wave loader tries the stored wave (which is not there, so it
  // reports it); while teaching, the table is installed all the same.
  Alert_ClearHistory();
  g_TQTeaching = true;
  Alert_QueueAnswer(1);
  EXPECT_TRUE(LoadFrequencyTableFile(Colon(path).c_str()));
  EXPECT_GE(Alert_History().size(), 2u) << "the missing wave was reported";
  EXPECT_EQ(TQCurrentTrack().nSampleBlocks, 3u);
}

TEST_F(FtbFileTest, TheTableReplacesTheAnalysisOfItsWave) {
  TestFolder work;
  ASSERT_TRUE(work.holdWorkFiles());
  TQCreateEngineMutexes();
  // The wave the table was made from: two seconds of a tone.
  std::vector<double> tone(2 * 44100);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = std::lround(8000 * std::sin(2 * 3.14159265 * 440 * i / 44100));
  writeFile(dir + "/song.wav", makeWave(WaveSpec{}, tone));
  const std::string path = saveSample();
  Alert_QueueAnswer(1);  // "yes"
  ASSERT_TRUE(LoadFrequencyTableFile(Colon(path).c_str()));
  // The wave's own analysis was stopped before the table went in, and the
  // table is what the track holds.
  EXPECT_FALSE(TQWaveLoadInProgress());
  EXPECT_EQ(TQCurrentTrack().nSampleBlocks, 3u);
  EXPECT_EQ(ftBlock(2)->nEntries, 2u);
  EXPECT_FLOAT_EQ(ftBlock(2)->entries[1].frequency, 660.0f);
  EXPECT_EQ(std::u16string(waveFile), Colon(dir + "/song.wav"));
  freeTQSongMemory({.keepTempFiles = true});
}

}  // namespace
