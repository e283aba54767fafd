// The evaluation programs' wave file (see wave_file.h).
#include "bench/pieces/wave_file.h"

#include <cstdio>
#include <fstream>

namespace bench {

bool WriteMonoWave(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    const auto le = [&out](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i)));
    };
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    le(36 + data, 4);
    out.write("WAVEfmt ", 8);
    le(16, 4);  // the format chunk's length
    le(1, 2);   // PCM
    le(1, 2);   // one channel
    le(rate, 4);
    le(rate * 2, 4);  // bytes a second
    le(2, 2);         // bytes a frame
    le(16, 2);        // bits a sample
    out.write("data", 4);
    le(data, 4);
    for (const int16_t s : samples) le(static_cast<uint16_t>(s), 2);
    if (!out) {
      out.close();
      std::remove(temporary.c_str());
      return false;
    }
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace bench
