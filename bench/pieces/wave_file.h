// The wave file the evaluation programs hand a rendering to the program in:
// mono 16-bit PCM RIFF WAVE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Writes the samples at `rate` through a temporary file renamed over
// `path`; false when the file cannot be written.
bool WriteMonoWave(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate);

}  // namespace bench
