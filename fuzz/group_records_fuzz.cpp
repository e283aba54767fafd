// Fuzz target of the harmonic-group and noise-region records: the first
// byte picks the record kind and the flags of the caller, the second the
// file version, the rest is the record. A refused record must leave the
// group holding no memory; an accepted one must describe as many blocks as
// it holds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "harmonics/group_records.h"
#include "runtime/byte_reader.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"

namespace {

// The record a writer makes, after the two choice bytes.
fuzz::Bytes written(uint8_t choice, const HarmonicGroup* group, const NoiseGroup* region) {
  FILE* f = std::tmpfile();
  if (!f) return {};
  if (group)
    WriteHarmonicGroupToFile(f, group, (choice & 2) ? g_TQTTWTimbreCompressionFlags : g_TQTTWCompressionFlags,
                             {.withDescription = (choice & 4) != 0, .withUndoId = (choice & 8) != 0});
  else
    WriteNoiseGroupToFile(f, region, choice & 8);
  std::fflush(f);
  const long n = std::ftell(f);
  fuzz::Bytes b{choice, static_cast<uint8_t>(g_TQTTWScoreVersion)};
  b.resize(2 + static_cast<size_t>(n));
  std::rewind(f);
  const size_t got = std::fread(b.data() + 2, 1, static_cast<size_t>(n), f);
  b.resize(2 + got);
  std::fclose(f);
  return b;
}

void writeSeeds() {
  g_TQStoreHarmonicGroupPhases = 1;
  HarmonicGroup g{};
  const int n = 24, harmonics = 4;
  if (!allocateHarmonicGroupMemory(&g, n, false, 1, harmonics, 0)) return;
  g.startBlock = 5;
  g.endBlock = 5 + n;
  g.nHarmonics = harmonics;
  g.inharmonicity = 0.25f;
  for (auto& c : g.candidates) c = HarmonicGroupInstrumentCandidate{0xFFFF, 0, 0, 0};
  for (int i = 0; i < n; ++i) g.frequency[i] = g.centre[i] = 220.0f + i;
  for (int h = 0; h < harmonics; ++h) {
    g.harmonics[h]->multiple = static_cast<uint8_t>(h + 1);
    for (int i = 0; i < n; ++i) g.harmonics[h]->amplitudes[i] = static_cast<uint16_t>(900 * (h + 1) + 31 * i);
  }
  for (uint8_t choice : {0, 2, 8})
    fuzz::WriteSeed("group-" + std::to_string(choice), written(static_cast<uint8_t>(choice & ~1), &g, nullptr));
  freeHarmonicGroupMemory(&g, false);

  NoiseGroup r{};
  r.startBlock = 3;
  r.nBlocks = 4;
  r.lowestBand = 10;
  r.bandEnd = 13;
  r.noiseType = 33;
  r.flags = kTQNoiseRelative;
  r.noiseId = 7;
  r.amplitudes = static_cast<float*>(std::malloc(12 * sizeof(float)));
  for (int i = 0; i < 12; ++i) r.amplitudes[i] = 0.5f * i;
  for (uint8_t choice : {1, 9}) fuzz::WriteSeed("region-" + std::to_string(choice), written(choice, nullptr, &r));
  std::free(r.amplitudes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  if (!fuzz::SeedFolder().empty()) {
    writeSeeds();
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t choice = data[0];
  const int version = data[1];
  ByteReader in(data + 2, size - 2);
  if (choice & 1) {
    NoiseGroup r{};
    if (ReadNoiseGroupFromFile(in, &r, version, choice & 8)) {
      std::free(r.amplitudes);
    } else {
      fuzz::Check(r.amplitudes == nullptr, "a refused noise region kept an array");
    }
  } else {
    HarmonicGroup g{};
    const uint32_t flags = (choice & 2) ? g_TQTTWTimbreCompressionFlags : g_TQTTWCompressionFlags;
    if (ReadHarmonicGroupFromFile(in, &g, version, flags,
                                  {.withDescription = (choice & 4) != 0, .withUndoId = (choice & 8) != 0}, 0)) {
      fuzz::Check(g.startBlock == -1 || g.endBlock >= g.startBlock, "an accepted group ends before it starts");
      // A group read with its description owns its arrays one by one.
      freeHarmonicGroupMemory(&g, choice & 4);
    } else {
      fuzz::Check(g.frequency == nullptr && g.harmonicPool == nullptr && g.amplitudePool == nullptr,
                  "a refused group kept its memory");
    }
  }
  return 0;
}
