// The RIFF WAVE reader on good and hostile headers, the 16-bit conversions,
// and the header the work-wave writer leaves.
#include "audio_io/wave_file.h"

#include "audio_io/audio_test_support.h"
#include "audio_io/work_waves.h"

// Builds small waves byte by byte, runs the reader, the converters and the writer on them, and
// compares fields, samples and header bytes with values worked out by hand. The reader tests go
// through tables of cases, each naming the header it forges and the result it expects. Damaged
// files are also passed to TQCheckWaveformFile, which must accept or refuse them as wioFileOpen
// does.
class WaveFileTest : public AudioTest {};

TEST_F(WaveFileTest, ReadsTheFactsOfAGoodHeader) {
  struct Case {
    const char* name;
    WaveSpec spec;
    size_t samples;
    uint32_t frames;
  };
  // The first case has 200 samples of 2 bytes, 400 bytes in all, and an alignment of 4 makes that
  // 100 frames. In the third, 100 mono samples limit a claimed 1000000 frames to 100.
  const Case cases[] = {
      {"PCM without fact: frames from the bytes", {1, 2, 44100, 16}, 200, 100},
      {"PCM with a smaller fact count keeps it", {1, 1, 44100, 16, -1, true, 40}, 100, 40},
      {"a fact count beyond the data is cut to the frames present", {1, 1, 44100, 16, -1, true, 1000000}, 100, 100},
      {"float with fact", {3, 1, 48000, 32, -1, true, 50, -1, 18}, 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = writeWave("a.wav", c.spec, std::vector<double>(c.samples, 1));
    tWAVEIOCB w;
    ASSERT_EQ(wioFileOpen(&w, path.c_str(), 0), kWioOK);
    EXPECT_EQ(w.dataSamples, c.frames);
    EXPECT_EQ(w.dataBytes, c.samples * c.spec.bits / 8);
    EXPECT_EQ(w.format->channels, c.spec.channels);
    // Ties the two offsets together: the size word ends where the samples begin.
    EXPECT_EQ(w.dataSizeOffset, w.dataOffset - 4);
    wioFileClose(&w);
    EXPECT_EQ(w.format, nullptr);
  }
}

TEST_F(WaveFileTest, RefusesOrCutsHostileHeadersWithoutReadingOutsideThem) {
  // 64 samples of 16 bits in stereo: 128 data bytes, 32 frames. The cases below damage copies of
  // it.
  auto good = [] { return makeWave({1, 2, 44100, 16}, std::vector<double>(64, 7)); };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
    uint32_t dataBytes;  // checked when the result is 0
  };
  std::vector<Case> cases;
  cases.push_back({"zero block alignment", makeWave({1, 2, 44100, 16, 0}, std::vector<double>(64, 7)), kWioCorrupt, 0});
  cases.push_back({"block alignment not channels x bits / 8", makeWave({1, 2, 44100, 16, 3}, {1, 2}), kWioCorrupt, 0});
  cases.push_back({"no channels", makeWave({1, 0, 44100, 16, 2}, {1, 2}), kWioCorrupt, 0});
  cases.push_back({"no sample rate", makeWave({1, 1, 0, 16}, {1, 2}), kWioCorrupt, 0});
  // Four bits per sample would be refused for PCM, but this tag is not a plain format, so the
  // width rule is skipped and the absent fact chunk decides.
  cases.push_back({"non-PCM without fact", makeWave({2, 1, 44100, 4, 256, false, 0, -1, 20}, {1, 2}), kWioNoFact, 0});
  cases.push_back({"data size beyond the file",
                   makeWave({1, 2, 44100, 16, -1, false, 0, 0x7FFFFFF0}, std::vector<double>(64, 7)), 0, 128});
  // With this size, a 32-bit sum of offset and length would wrap to a place inside the file. The
  // ten samples present make 20 bytes.
  cases.push_back(
      {"absurd data size", makeWave({1, 1, 44100, 16, -1, false, 0, 0xFFFFFFFF}, std::vector<double>(10, 7)), 0, 20});
  {
    std::vector<uint8_t> b = good();
    // 128 - 33 leaves 95 bytes, which is 23 whole frames of 4 bytes; the other 3 bytes stay in
    // dataBytes but add no frame.
    b.resize(b.size() - 33);  // truncated inside the samples, odd byte count
    cases.push_back({"truncated data", b, 0, 128 - 33});
  }
  {
    std::vector<uint8_t> b = good();
    // Bytes 16 to 19 are the format chunk's size word, low byte first, here 0x7FFFFFF0.
    b[16] = 0xF0;
    b[17] = 0xFF;
    b[18] = 0xFF;
    b[19] = 0x7F;  // fmt size beyond the file
    cases.push_back({"format chunk beyond the file", b, kWioCorrupt, 0});
  }
  {
    std::vector<uint8_t> b = good();
    b[16] = 8;
    b[17] = b[18] = b[19] = 0;  // fmt too small to hold a format
    cases.push_back({"format chunk of 8 bytes", b, kWioCannotOpen, 0});
  }
  {
    std::vector<uint8_t> b = good();
    // Twelve bytes are just RIFF, its size and WAVE, so the file is recognised but the chunk walk
    // finds nothing.
    b.resize(12);
    cases.push_back({"header only", b, kWioNoFormat, 0});
  }
  cases.push_back({"not RIFF", std::vector<uint8_t>(64, 'x'), kWioCannotOpen, 0});
  cases.push_back({"empty file", {}, kWioCannotOpen, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(posixOf("h.wav"), c.bytes);
    tWAVEIOCB w;
    ASSERT_EQ(wioFileOpen(&w, pathOf("h.wav").c_str(), 0), c.result);
    if (c.result == 0) {
      EXPECT_EQ(w.dataBytes, c.dataBytes);
      EXPECT_EQ(w.dataSamples, c.dataBytes / w.format->blockAlign);
      // The loader's check and conversion run over these files too.
      EXPECT_EQ(TQCheckWaveformFile(pathOf("h.wav").c_str()), 0);
      wioFileClose(&w);
    } else {
      // A failed open has already released everything, which is why this branch does not call
      // wioFileClose.
      EXPECT_EQ(w.file, nullptr);
      EXPECT_EQ(w.format, nullptr);
      EXPECT_NE(TQCheckWaveformFile(pathOf("h.wav").c_str()), 0);
    }
  }
}

TEST_F(WaveFileTest, ConvertsEightTwentyFourAndThirtyTwoBitSamplesToSixteen) {
  const uint8_t eight[] = {0x80, 0x00, 0xFF};
  int16_t out[3];
  CWaveHelper::Wave_8bitto16(out, 0, eight, 3, 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], -32768);
  // 255 is 127 steps above the centre and 127 x 256 = 32512, so 8-bit data does not reach 32767.
  EXPECT_EQ(out[2], 32512);

  // Two packed samples, low byte first. The leading 0xFF is the byte that gets dropped and must
  // not round 0x1234 up.
  const uint8_t twentyFour[] = {0xFF, 0x34, 0x12, 0x00, 0x00, 0x80};
  CWaveHelper::Wave_24bitto16(out, 0, twentyFour, 2, 24, 1, 0);
  EXPECT_EQ(out[0], 0x1234);
  EXPECT_EQ(out[1], -32768);

  // Float samples beyond full scale clip instead of wrapping.
  const float floats[] = {1.0f, 2.0f, -2.0f, 0.0f, -1.0f};
  int16_t f16[5];
  CWaveHelper::Wave_Float32To16(floats, f16, 5, 0);
  // Values inside the range carry dither, so they are compared with a tolerance of 1. The values
  // at 2.0 and -2.0 lie too far outside for dither to bring them back and must clip exactly.
  EXPECT_NEAR(f16[0], 32767, 1);
  EXPECT_EQ(f16[1], 32767);
  EXPECT_EQ(f16[2], -32768);
  EXPECT_NEAR(f16[3], 0, 1);
  EXPECT_NEAR(f16[4], -32767, 1);
}

TEST_F(WaveFileTest, TheSixteenBitCopyOfAFloatWaveHoldsClippedSamples) {
  const std::u16string path = writeWave("f.wav", {3, 1, 44100, 32, -1, true, 3, -1, 18}, {0.5, 3.0, -3.0});
  tWAVEIOCB w;
  ASSERT_EQ(wioFileOpen(&w, path.c_str(), 0), 0);
  ASSERT_EQ(SaveWaveAs16bit(&w, pathOf("c.wav").c_str()), 0);
  wioFileClose(&w);
  const std::vector<uint8_t> c = readFile(posixOf("c.wav"));
  // The plain 44-byte header and three samples of 2 bytes. Below, offset 20 is the format tag, 40
  // the data size and 44 the first sample.
  ASSERT_EQ(c.size(), 44u + 6);
  EXPECT_EQ(readLE32(c, 40), 6u);
  EXPECT_EQ(readLE16(c, 20), 1);
  EXPECT_NEAR(static_cast<int16_t>(readLE16(c, 44)), 16384, 1);
  EXPECT_EQ(static_cast<int16_t>(readLE16(c, 46)), 32767);
  EXPECT_EQ(static_cast<int16_t>(readLE16(c, 48)), -32768);
}

TEST_F(WaveFileTest, ANewWorkWaveHasTheSixtyByteHeaderAndNoSamples) {
  tWAVEFORMATEX f{1, 1, 22050, 44100, 2, 16, 0, 0};
  CWaveFile writer;
  // Any mode but 1 creates the file.
  ASSERT_EQ(writer.Open(pathOf("w.fw").c_str(), &f, 2), 0);
  ASSERT_EQ(writer.Close(), 0);
  const std::vector<uint8_t> w = readFile(posixOf("w.fw"));
  // 12 bytes of RIFF header, 8 + 20 of format, 8 + 4 of fact and 8 of data header.
  ASSERT_EQ(w.size(), 60u);
  EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
  // The RIFF size does not count its own first eight bytes, so 60 - 8 = 52.
  EXPECT_EQ(readLE32(w, 4), 52u);
  EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(readLE32(w, 16), 20u);
  EXPECT_EQ(readLE32(w, 24), 22050u);
  EXPECT_EQ(std::string(w.begin() + 40, w.begin() + 44), "fact");
  // Shows that Close went back and replaced the 0xFFFFFFFF placeholder.
  EXPECT_EQ(readLE32(w, 48), 0u);
  EXPECT_EQ(std::string(w.begin() + 52, w.begin() + 56), "data");
  EXPECT_EQ(readLE32(w, 56), 0u);
}
