// Fuzz target of the AIFF import front end: any bytes are read as a sound
// file the way the importer reads one (its facts, then a part of it turned
// into a wave at the rate and width the importer chooses); a wave it writes
// must open as a sound wave of the source's channels.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "audio_io/mp3_import.h"
#include "audio_io/sound_import.h"
#include "audio_io/wave_file.h"
#include "fuzz/fuzz_support.h"
#include "platform/aiff_import.h"
#include "platform/alerts.h"

namespace {

void putBE16(fuzz::Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void putBE32(fuzz::Bytes& b, uint32_t v) {
  putBE16(b, v >> 16);
  putBE16(b, v & 0xFFFF);
}

// An AIFF file of frames of 16-bit samples at 22050 Hz. The program writes
// no AIFF of its own; this is the smallest file of the kind it imports.
fuzz::Bytes aiff(uint16_t channels, uint32_t frames) {
  const uint32_t bytes = frames * channels * 2;
  fuzz::Bytes b{'F', 'O', 'R', 'M'};
  putBE32(b, 4 + 26 + 16 + bytes);
  b.insert(b.end(), {'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M'});
  putBE32(b, 18);
  putBE16(b, channels);
  putBE32(b, frames);
  putBE16(b, 16);
  // 22050 as an 80-bit extended float.
  b.insert(b.end(), {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});
  b.insert(b.end(), {'S', 'S', 'N', 'D'});
  putBE32(b, 8 + bytes);
  putBE32(b, 0);
  putBE32(b, 0);
  for (uint32_t i = 0; i < frames * channels; ++i) putBE16(b, (i * 523) & 0xFFFF);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  if (!fuzz::SeedFolder().empty()) {
    fuzz::WriteSeed("mono.aiff", aiff(1, 300));
    fuzz::WriteSeed("stereo.aiff", aiff(2, 200));
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string posix = fuzz::PathOf("input.aiff");
  static const std::string out = fuzz::PathOf("output.wav");
  static const std::u16string outColon = fuzz::ColonPathOf("output.wav");
  fuzz::WriteFile(posix, data, size);
  // The rate word of an AIFF header, as the importer decodes it.
  if (size >= 38) extftodbl(data + 28);
  SoundFileInfo info;
  if (Sound_ReadInfo(posix.c_str(), &info) == 0) {
    const uint32_t rate = TQExportRateForSource(info.sampleRate);
    const uint32_t bits = TQExportBitsForSource(info.bitsPerChannel);
    // A part of at most a second keeps each run short.
    const uint64_t end = info.frames < 44100 ? info.frames : 44100;
    if (rate != 0 && info.channels > 0 && info.channels <= 16 &&
        Sound_ExportWave(posix.c_str(), out.c_str(), bits, rate, 0, end) == 0) {
      tWAVEIOCB w;
      const int opened = wioFileOpen(&w, outColon.c_str(), 0);
      fuzz::Check(opened == kWioOK, "an imported sound became a wave that does not open");
      if (opened == kWioOK) {
        fuzz::Check(w.format->channels == info.channels, "an imported wave of other channels");
        wioFileClose(&w);
      }
    }
  }
  Alert_ClearHistory();
  return 0;
}
