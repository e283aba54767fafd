// What every fuzz target shares: a private folder for the files a reader
// reads, the headless program state the readers expect, the seed writing
// mode, and the check that stops a run when a reader broke its promise.
//
// A target is run by libFuzzer with its corpus folder. Started with
// TW_FUZZ_WRITE_SEEDS set to a folder, it instead writes its seeds there
// with the program's own writers and exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// Makes the process headless, gives it a private temporary folder as its
// home, settings and data folders, and points the music-pages folder there.
// Returns that folder's POSIX path. Called once, from LLVMFuzzerInitialize.
const std::string& Setup();

// The POSIX path of a file in the private folder, and its colon path.
std::string PathOf(const std::string& name);
std::u16string ColonPathOf(const std::string& name);

// Writes bytes to a file of the private folder, making its folder first;
// stops the run when the file cannot be written.
void WriteFile(const std::string& posixPath, const uint8_t* data, size_t size);
Bytes ReadFile(const std::string& posixPath);

// The folder seeds are to be written to, empty when fuzzing.
std::string SeedFolder();
// Writes one seed into the seed folder.
void WriteSeed(const std::string& name, const Bytes& bytes);

// Little-endian words appended to a file being made.
void PutLE16(Bytes& b, uint32_t v);
void PutLE32(Bytes& b, uint32_t v);
// A PCM RIFF WAVE file of frames at rate with channels of bits (8 or 16),
// its samples a simple pattern.
Bytes PcmWave(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t frames);

// Stops the run with a report when ok is false: a refused file changed what
// was in memory, or a reader broke another of its promises.
void Check(bool ok, const char* what);

}  // namespace fuzz
