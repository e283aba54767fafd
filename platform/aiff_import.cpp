// Sound files through libsndfile (see aiff_import.h).
#include "platform/aiff_import.h"

#include <sndfile.h>

#include <vector>

namespace {

// Reads sound files through libsndfile, either to report their format or to copy a range of frames
// into a PCM wave. The export opens and positions the source, opens the target, then moves the
// sound as floats in chunks, resampling when the rates differ. Its place in the source is carried
// from chunk to chunk, so chunk borders do not shift the timing.
uint32_t bitsOf(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 32;
    default: return 16;
  }
}

// Counted in frames, not samples: a stereo chunk holds 8192 floats.
constexpr sf_count_t kChunkFrames = 4096;

}  // namespace

int Sound_ReadInfo(const char* posixPath, SoundFileInfo* info) {
  if (!posixPath || !info) return kSoundBadArgument;
  // libsndfile wants the format field zero before a file is opened for reading.
  SF_INFO sf{};
  SNDFILE* in = sf_open(posixPath, SFM_READ, &sf);
  if (!in) return kSoundCannotOpen;
  info->channels = static_cast<uint32_t>(sf.channels);
  info->bitsPerChannel = bitsOf(sf.format);
  info->sampleRate = sf.samplerate;
  info->frames = sf.frames > 0 ? static_cast<uint64_t>(sf.frames) : 0;
  sf_close(in);
  return 0;
}

int Sound_ExportWave(const char* posixSource, const char* posixWave, uint32_t bits, uint32_t rate, uint64_t firstFrame,
                     uint64_t endFrame) {
  if (!posixSource || !posixWave || (bits != 8 && bits != 16) || rate == 0) return kSoundBadArgument;
  SF_INFO inInfo{};
  SNDFILE* in = sf_open(posixSource, SFM_READ, &inInfo);
  if (!in) return kSoundCannotOpen;
  const uint64_t frames = inInfo.frames > 0 ? static_cast<uint64_t>(inInfo.frames) : 0;
  // The end is clamped first, then the start to it, so that the unsigned subtraction below cannot
  // wrap. With 1000 frames, a request for 1200 to 1500 becomes 1000 to 1000 and yields an empty
  // wave.
  if (endFrame > frames) endFrame = frames;
  if (firstFrame > endFrame) firstFrame = endFrame;
  const int channels = inInfo.channels;
  if (channels <= 0 || inInfo.samplerate <= 0 || sf_seek(in, static_cast<sf_count_t>(firstFrame), SEEK_SET) < 0) {
    sf_close(in);
    return kSoundCannotOpen;
  }
  SF_INFO outInfo{};
  outInfo.samplerate = static_cast<int>(rate);
  outInfo.channels = channels;
  outInfo.format = SF_FORMAT_WAV | (bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  // Opening for writing truncates an existing file, so it waits until the source has been opened
  // and positioned.
  SNDFILE* out = sf_open(posixWave, SFM_WRITE, &outInfo);
  if (!out) {
    sf_close(in);
    return kSoundCannotWrite;
  }
  // Without clipping, floats beyond full scale could wrap round to the opposite sign when
  // converted to integers.
  sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);

  const double step = static_cast<double>(inInfo.samplerate) / rate;  // source frames per output frame
  const uint64_t total = endFrame - firstFrame;
  std::vector<float> source(static_cast<size_t>(kChunkFrames) * channels);
  std::vector<float> result;
  uint64_t sourceDone = 0;  // source frames consumed before this chunk
  double position = 0.0;    // next output frame's place in the source
  bool ok = true;
  while (ok && sourceDone < total) {
    const sf_count_t want = static_cast<sf_count_t>(std::min<uint64_t>(kChunkFrames, total - sourceDone));
    const sf_count_t got = sf_readf_float(in, source.data(), want);
    // Without this exit a read that returns nothing would repeat for ever, since sourceDone would
    // not advance.
    if (got <= 0) break;
    if (step == 1.0) {
      ok = sf_writef_float(out, source.data(), got) == got;
    } else {
      // Linear interpolation between neighbouring frames of this chunk
      // (the last frame of a chunk is held for the step past it).
      result.clear();
      const double chunkEnd = static_cast<double>(sourceDone + got);
      // At step 1.5 a full first chunk gives 2731 frames, the last at 4095; position is then
      // 4096.5, and the next chunk starts at local 0.5.
      while (position < chunkEnd) {
        const double local = position - static_cast<double>(sourceDone);
        const int64_t k = static_cast<int64_t>(local);
        const double frac = local - static_cast<double>(k);
        for (int c = 0; c < channels; ++c) {
          const float x0 = source[k * channels + c];
          const float x1 = k + 1 < got ? source[(k + 1) * channels + c] : x0;
          result.push_back(static_cast<float>(x0 + (x1 - x0) * frac));
        }
        position += step;
      }
      const sf_count_t n = static_cast<sf_count_t>(result.size() / channels);
      // A chunk may yield no output: at step 3 with 4098 frames, the first chunk leaves position
      // at 4098, and the last two frames are passed over.
      ok = n == 0 || sf_writef_float(out, result.data(), n) == n;
    }
    sourceDone += static_cast<uint64_t>(got);
  }
  sf_close(in);
  // Closing completes the wave file, so a failure here also fails the export.
  if (sf_close(out) != 0) ok = false;
  return ok ? 0 : kSoundCannotWrite;
}
