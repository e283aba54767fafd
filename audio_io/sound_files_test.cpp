// Waves out and sound in and out through the real libraries: a range of the
// work wave exported as a wave file, an AIFF file imported through
// libsndfile, and an MP3 made by the MP3 export decoded again by the MP3
// import with its length and pitch kept.
#include <sndfile.h>

#include <limits>

#include "audio_io/audio_test_support.h"
#include "audio_io/mp3_export.h"
#include "audio_io/mp3_import.h"
#include "audio_io/sound_import.h"
#include "audio_io/wave_export.h"
#include "audio_io/wave_file.h"
#include "platform/whole_file_test_support.h"
#include "runtime/text.h"

namespace {

// A sine tone as 16-bit samples.
std::vector<double> tone(double hz, uint32_t rate, double seconds, uint16_t channels, double amplitude = 12000) {
  std::vector<double> v;
  const uint32_t frames = static_cast<uint32_t>(rate * seconds);
  for (uint32_t i = 0; i < frames; ++i)
    for (uint16_t c = 0; c < channels; ++c) v.push_back(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return v;
}

// The frequency of the first channel of 16-bit interleaved samples, from
// rising zero crossings over the middle of the sound.
double measuredFrequency(const std::vector<int16_t>& s, uint16_t channels, uint32_t rate) {
  const size_t frames = s.size() / channels;
  size_t first = 0, last = 0, count = 0;
  for (size_t i = frames / 4; i + 1 < frames * 3 / 4; ++i) {
    if (s[i * channels] < 0 && s[(i + 1) * channels] >= 0) {
      if (count == 0) first = i;
      last = i;
      ++count;
    }
  }
  return count > 1 ? (count - 1) * static_cast<double>(rate) / (last - first) : 0.0;
}

struct DecodedWave {
  uint16_t channels = 0;
  uint32_t rate = 0;
  std::vector<int16_t> samples;
};

DecodedWave readWave(const char16_t* path) {
  DecodedWave out;
  tWAVEIOCB w;
  if (wioFileOpen(&w, path, 0) != 0) return out;
  out.channels = w.format->channels;
  out.rate = w.format->samplesPerSec;
  out.samples.resize(w.dataBytes / 2);
  mmioSeek(w.file, static_cast<long>(w.dataOffset), SEEK_SET);
  mmioRead(w.file, reinterpret_cast<char*>(out.samples.data()), static_cast<long>(out.samples.size() * 2));
  wioFileClose(&w);
  return out;
}

}  // namespace

class SoundFilesTest : public AudioTest {};

TEST_F(SoundFilesTest, SavesARangeOfTheWorkWaveWithTheFortyFourByteHeaderAndExactSamples) {
  std::vector<double> ramp;
  for (int i = 0; i < 30000; ++i) ramp.push_back((i * 7) % 30000 - 15000);
  ASSERT_TRUE(TQOpenWaveformFile(writeWave("r.wav", {1, 1, 22050, 16}, ramp).c_str()));
  ASSERT_TRUE(waitForLoad());
  const std::vector<uint8_t> work = readFile(workWave());
  ASSERT_GT(work.size(), 60u + 2 * 11025);

  ASSERT_TRUE(SaveWaveformFile(pathOf("out.wav").c_str(), 0.1f, 0.5f));
  const std::vector<uint8_t> out = readFile(posixOf("out.wav"));
  const uint32_t first = 2205, end = 11025;
  ASSERT_EQ(out.size(), 44u + 2 * (end - first));
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RIFF");
  EXPECT_EQ(readLE32(out, 4), 36 + 2 * (end - first));
  EXPECT_EQ(readLE32(out, 16), 16u);
  EXPECT_EQ(readLE16(out, 22), 1);
  EXPECT_EQ(readLE32(out, 24), 22050u);
  EXPECT_EQ(readLE16(out, 34), 16);
  EXPECT_EQ(readLE32(out, 40), 2 * (end - first));
  EXPECT_TRUE(std::equal(out.begin() + 44, out.end(), work.begin() + 60 + 2 * first));

  // The whole wave, and a range past its end cut at the end.
  ASSERT_TRUE(SaveWaveformFile(pathOf("all.wav").c_str(), -1.0f, -1.0f));
  const std::vector<uint8_t> all = readFile(posixOf("all.wav"));
  EXPECT_EQ(readLE32(all, 40), all.size() - 44);
  // Every frame of the work wave, the partial last block included: 30000
  // frames are not a whole number of blocks.
  EXPECT_EQ(all.size() - 44, work.size() - 60);
  EXPECT_EQ(readLE32(all, 40), 2u * 30000);
  EXPECT_TRUE(std::equal(all.begin() + 44, all.end(), work.begin() + 60));
  ASSERT_TRUE(SaveWaveformFile(pathOf("tail.wav").c_str(), 1.0f, 100.0f));
  const std::vector<uint8_t> tail = readFile(posixOf("tail.wav"));
  EXPECT_EQ(tail.size(), all.size() - 2 * 22050);

  // The same range read as floats, and a range past the end cut short.
  std::vector<float> floats(end - first);
  EXPECT_EQ(TQLoadWAVSamplesIntoBuffer(pathOf("missing.fw").c_str(), 0, 100, floats.data()), 0u);
  char16_t workPath[kPathMax];
  TQMakeWorkFilePath(workPath, 0, kTQWaveExt);
  ASSERT_EQ(TQLoadWAVSamplesIntoBuffer(workPath, first, end, floats.data()), end - first);
  for (uint32_t i = 0; i < end - first; ++i)
    ASSERT_EQ(floats[i], static_cast<int16_t>(readLE16(work, 60 + 2 * (first + i)))) << i;
  const uint32_t held = static_cast<uint32_t>((work.size() - 60) / 2);
  std::vector<float> past(40000);
  EXPECT_EQ(TQLoadWAVSamplesIntoBuffer(workPath, held - 100, held + 20000, past.data()), 100u)
      << "the samples the wave holds are read, up to its last one";
  EXPECT_EQ(past[99], static_cast<int16_t>(readLE16(work, 60 + 2 * (held - 1))));

  // The redraw table: a level per eighth of a block, the loudest 255.
  ASSERT_TRUE(TQSetupRedrawDataForOriginalWave());
  EXPECT_EQ(g_TQWaveRedrawNEntries, (work.size() - 60) / 2 / (TQCurrentTrack().sampleBlockSize / 8));
  EXPECT_EQ(*std::max_element(g_TQWaveRedrawEntries, g_TQWaveRedrawEntries + g_TQWaveRedrawNEntries), 255);

  // Nothing is exported while a load runs.
  g_TQLoadingWave = true;
  EXPECT_FALSE(SaveWaveformFile(pathOf("busy.wav").c_str(), -1.0f, -1.0f));
  g_TQLoadingWave = false;
}

TEST_F(SoundFilesTest, ImportsAnAiffFileAsAWaveOfTheChosenRateAndWidth) {
  EXPECT_EQ(TQExportRateForSource(96000), 48000u);
  EXPECT_EQ(TQExportRateForSource(44100), 44100u);
  EXPECT_EQ(TQExportRateForSource(12000), 11127u);
  EXPECT_EQ(TQExportRateForSource(7999), 0u);
  EXPECT_EQ(TQExportRateForSource(std::numeric_limits<double>::infinity()), 0u);
  EXPECT_EQ(TQExportRateForSource(std::numeric_limits<double>::quiet_NaN()), 0u);
  EXPECT_EQ(TQExportBitsForSource(8), 8u);
  EXPECT_EQ(TQExportBitsForSource(24), 16u);

  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(posixOf("song: one.aiff").c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<double> t = tone(440, 44100, 1.0, 2);
  std::vector<short> pcm(t.begin(), t.end());
  ASSERT_EQ(sf_writef_short(f, pcm.data(), 44100), 44100);
  sf_close(f);

  ASSERT_EQ(LoadAIFFFile(pathOf("song: one.aiff").c_str()), 0);
  ASSERT_TRUE(waitForLoad());
  EXPECT_TRUE(Alert_History().empty());
  char16_t wave[kPathMax];
  TQImportWavePath(wave, pathOf("song: one.aiff").c_str());
  EXPECT_EQ(std::u16string(Str_LeafName(wave)), u"song_ one.wav");
  const DecodedWave w = readWave(wave);
  EXPECT_EQ(w.rate, 44100u);
  EXPECT_EQ(w.channels, 2);
  ASSERT_EQ(w.samples.size(), pcm.size());
  EXPECT_TRUE(std::equal(w.samples.begin(), w.samples.end(), pcm.begin()));
  EXPECT_EQ(TQCurrentTrack().waveFormat.samplesPerSec, 44100u);

  // A file no library can read is refused with the import message.
  writeFile(posixOf("junk.aiff"), std::vector<uint8_t>(100, 'j'));
  Alert_ClearHistory();
  EXPECT_NE(LoadAIFFFile(pathOf("junk.aiff").c_str()), 0);
  EXPECT_EQ(alertTexts(), std::vector<std::u16string>{message(kMsgImportFailed)});
}

TEST_F(SoundFilesTest, AnMp3MadeByTheExportDecodesToTheSameToneAndLength) {
  struct Case {
    const char* name;
    WaveSpec spec;
    double seconds;
  };
  const Case cases[] = {
      {"mono 44.1 kHz", {1, 1, 44100, 16}, 1.5},
      {"stereo 22.05 kHz (resampled, not sped up)", {1, 2, 22050, 16}, 1.5},
      {"8-bit mono (unsigned samples centred)", {1, 1, 44100, 8}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> samples = tone(440, c.spec.rate, c.seconds, c.spec.channels);
    if (c.spec.bits == 8)
      for (double& v : samples) v = 128 + std::lround(v / 256);
    const std::u16string source = writeWave("tone.wav", c.spec, samples);
    Alert_ClearHistory();
    ASSERT_EQ(SaveAsMp3FromWavFile(source.c_str(), pathOf("tone.mp3").c_str()), 0);
    const int decoded = LoadMp3FromFile(pathOf("tone.mp3").c_str(), 0.0f, -1.0f);
    const std::vector<std::u16string> texts = alertTexts();
    ASSERT_EQ(decoded, 0) << (texts.empty() ? std::string() : std::string(texts[0].begin(), texts[0].end()));
    ASSERT_TRUE(waitForLoad());
    EXPECT_TRUE(Alert_History().empty());
    char16_t wave[kPathMax];
    TQImportWavePath(wave, pathOf("tone.mp3").c_str());
    const DecodedWave w = readWave(wave);
    ASSERT_GT(w.rate, 0u);
    EXPECT_GE(w.rate, 44100u);
    EXPECT_EQ(w.channels, c.spec.channels);
    const double seconds = static_cast<double>(w.samples.size()) / w.channels / w.rate;
    EXPECT_NEAR(seconds, c.seconds, 0.05);
    EXPECT_NEAR(measuredFrequency(w.samples, w.channels, w.rate), 440.0, 4.0);
    // A mono wave loads as the track's mono wave; the 8-bit tone is
    // centred around 0, not offset by half the range.
    double mean = 0;
    for (size_t i = 0; i < w.samples.size(); i += w.channels) mean += w.samples[i];
    EXPECT_NEAR(mean / (w.samples.size() / w.channels), 0.0, 200.0);
  }
}

TEST_F(SoundFilesTest, ReportsEveryMp3Failure) {
  writeFile(posixOf("bad.mp3"), std::vector<uint8_t>(5000, 0));
  EXPECT_NE(LoadMp3FromFile(pathOf("bad.mp3").c_str(), 0.0f, -1.0f), 0);
  ASSERT_EQ(alertTexts().size(), 1u);
  // The zeros hold no sound: the message gives a reason (the decoder's,
  // or ours when the decoder saw no error of its own), never "No error".
  const std::u16string said = alertTexts()[0], prefix = message(kMsgMp3DecodeFailed);
  ASSERT_EQ(said.rfind(prefix, 0), 0u) << Uni_ToUTF8(said);
  EXPECT_GT(said.size(), prefix.size()) << "a reason follows";
  EXPECT_EQ(said.find(u"No error"), std::u16string::npos) << Uni_ToUTF8(said);
  EXPECT_FALSE(TQWaveLoadInProgress());

  // An export the encoder cannot make says so once, naming the MP3 file,
  // and leaves no file behind.
  const std::u16string exportFailed = message(kMsgSoundSaveFailed) + u"\n" + Uni_FromUTF8(posixOf("x.mp3"));
  Alert_ClearHistory();
  EXPECT_EQ(SaveAsMp3FromWavFile(pathOf("missing.wav").c_str(), pathOf("x.mp3").c_str()), -1);
  EXPECT_EQ(alertTexts(), std::vector<std::u16string>{exportFailed});

  Alert_ClearHistory();
  const std::u16string many = writeWave("six.wav", {1, 6, 44100, 16}, std::vector<double>(600, 1));
  EXPECT_EQ(SaveAsMp3FromWavFile(many.c_str(), pathOf("x.mp3").c_str()), -1);
  EXPECT_EQ(alertTexts(), std::vector<std::u16string>{exportFailed});
  EXPECT_FALSE(std::filesystem::exists(posixOf("x.mp3")));

  const uint8_t rate44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(extftodbl(rate44100), 44100.0);
}

// An MP3 export, from a wave or from an AIFF file, into a folder that
// cannot be written or onto a disc that fills up keeps the older file,
// leaves no temporary file and says so once, naming the file and the
// reason.
TEST_F(SoundFilesTest, AFailedMp3ExportKeepsTheOlderFileAndSaysWhy) {
  const std::u16string wave = writeWave("tone.wav", {1, 1, 44100, 16}, tone(440, 44100, 1.0, 1));
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(posixOf("tone.aiff").c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  const std::vector<double> t = tone(440, 44100, 1.0, 1);
  const std::vector<short> pcm(t.begin(), t.end());
  ASSERT_EQ(sf_writef_short(f, pcm.data(), 44100), 44100);
  sf_close(f);
  const std::string locked = posixOf("locked");
  std::filesystem::create_directories(locked);
  const std::u16string target = pathOf("locked/song.mp3");
  const std::vector<uint8_t> older = {'o', 'l', 'd'};

  struct Case {
    const char* name;
    rlim_t sizeLimit;  // 0: the folder cannot be written instead
    bool fromAiff;
  };
  const Case cases[] = {
      {"from a wave, a disc that fills up", 2000, false},
      {"from an AIFF file, a disc that fills up", 2000, true},
      {"from a wave, a folder that cannot be written", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(locked + "/song.mp3", older);
    Alert_ClearHistory();
    auto save = [&] {
      return c.fromAiff ? SaveTQMp3FromAiff(pathOf("tone.aiff").c_str(), target.c_str())
                        : SaveAsMp3FromWavFile(wave.c_str(), target.c_str());
    };
    int result = 0;
    if (c.sizeLimit) {
      ScopedFileSizeLimit cut(c.sizeLimit);
      result = save();
    } else {
      ScopedUnwritableFolder unwritable(locked);
      if (unwritable.writable()) continue;  // this process writes into any folder
      result = save();
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(readFile(locked + "/song.mp3"), older);
    EXPECT_TRUE(HiddenFilesIn(locked).empty());
    const std::vector<std::u16string> texts = alertTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(message(kMsgSoundSaveFailed) + u"\n" + Uni_FromUTF8(locked + "/song.mp3") + u": ", 0), 0u)
        << Uni_ToUTF8(texts[0]);
    // A full disc is named as such, not by whatever the program did after.
    if (c.sizeLimit) {
      EXPECT_NE(texts[0].find(Uni_FromUTF8(std::strerror(EFBIG))), std::u16string::npos) << Uni_ToUTF8(texts[0]);
    }
  }
  // Unhindered, the same export replaces the older file.
  Alert_ClearHistory();
  EXPECT_EQ(SaveAsMp3FromWavFile(wave.c_str(), target.c_str()), 0);
  EXPECT_GT(std::filesystem::file_size(locked + "/song.mp3"), 1000u);
  EXPECT_TRUE(HiddenFilesIn(locked).empty());
}

// The part of an MP3 file a span of seconds asks for. The duration comes
// from the file: one the decoder cannot tell (0), or a span far past it,
// must still give offsets inside the file.
TEST(Mp3ByteSpan, StaysInsideTheFile) {
  struct Case {
    const char* what;
    float start, end, duration;
    int64_t from, to;
  } cases[] = {
      {"the whole file", 0.0f, 0.0f, 10.0f, 0, 1000},
      {"a part", 2.0f, 5.0f, 10.0f, 200, 500},
      {"an end past the file", 2.0f, 1e30f, 10.0f, 200, 1000},
      {"a start past the file", 20.0f, 0.0f, 10.0f, 0, 1000},
      {"an end before the start", 5.0f, 2.0f, 10.0f, 500, 500},
      {"no duration known", 2.0f, 5.0f, 0.0f, 0, 1000},
      {"a duration that is not a number", 2.0f, 5.0f, std::numeric_limits<float>::quiet_NaN(), 0, 1000},
      {"a tiny duration", 0.0f, 5.0f, 1e-30f, 0, 1000},
  };
  for (const Case& c : cases) {
    int64_t from = -1, to = -1;
    Mp3ByteSpan(c.start, c.end, c.duration, 1000, &from, &to);
    EXPECT_EQ(from, c.from) << c.what;
    EXPECT_EQ(to, c.to) << c.what;
  }
}

TEST_F(SoundFilesTest, WithoutAnAudioCdTheCdImportSaysSoAndLoadsNothing) {
  ASSERT_TRUE(LoadWaveformFilePre(true));
  const uint32_t tracks = tunewrightTracks.nTracks;
  CCDManager probe('D');
  if (probe.OpenDev() && probe.IsDevReady()) GTEST_SKIP() << "an audio CD is present";
  EXPECT_EQ(LoadFileFromCD(pathOf("Track 01.cda").c_str(), 0.0f, -1.0f), -1);
  EXPECT_EQ(alertTexts(), std::vector<std::u16string>{u"No audio CD is present."});
  EXPECT_EQ(tunewrightTracks.nTracks, tracks);
  const uint8_t address[4] = {0, 2, 30, 5};
  EXPECT_EQ(CCDManager::AddressToSectors(address), 2 * 4500u + 30 * 75 + 5 - 150);
}
