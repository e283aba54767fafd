// Fuzz target of the wave header path: any bytes are opened as a RIFF WAVE
// file (wioFileOpen), and a header it accepts goes through the loader's
// check of the file; what it accepts must lie inside the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "audio_io/wave_file.h"
#include "audio_io/wave_loader.h"
#include "fuzz/fuzz_support.h"
#include "platform/alerts.h"


extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  if (!fuzz::SeedFolder().empty()) {
    for (uint16_t channels : {1, 2}) {
      const fuzz::Bytes source = fuzz::PcmWave(22050, channels, 8, 200);
      fuzz::WriteFile(fuzz::PathOf("source.wav"), source.data(), source.size());
      tWAVEIOCB w;
      if (wioFileOpen(&w, fuzz::ColonPathOf("source.wav").c_str(), 0) != kWioOK) continue;
      if (SaveWaveAs16bit(&w, fuzz::ColonPathOf("seed.wav").c_str()) == 0)
        fuzz::WriteSeed("wave16-" + std::to_string(channels) + ".wav", fuzz::ReadFile(fuzz::PathOf("seed.wav")));
      wioFileClose(&w);
      fuzz::WriteSeed("wave8-" + std::to_string(channels) + ".wav", source);
    }
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string posix = fuzz::PathOf("input.wav");
  static const std::u16string path = fuzz::ColonPathOf("input.wav");
  fuzz::WriteFile(posix, data, size);
  tWAVEIOCB w;
  if (wioFileOpen(&w, path.c_str(), 0) == kWioOK) {
    fuzz::Check(w.format != nullptr && w.format->blockAlign != 0, "an accepted wave without a frame size");
    fuzz::Check(static_cast<uint64_t>(w.dataOffset) + w.dataBytes <= size, "an accepted wave's data beyond the file");
    fuzz::Check(w.dataSamples == w.dataBytes / w.format->blockAlign, "an accepted wave's frames differ from its bytes");
    wioFileClose(&w);
    TQCheckWaveformFile(path.c_str());
  }
  Alert_ClearHistory();
  return 0;
}
