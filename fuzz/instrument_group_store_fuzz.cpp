// Fuzz target of the instrument harmonic-group store reader ("Default.ihg",
// TQReadInstrumentGroupStore): any bytes are the file. A refused file
// leaves the store empty; an accepted one holds groups that do not end
// before they start.
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "harmonics/test_groups.h"
#include "instruments/instrument_group_store.h"
#include "song/harmonic_group.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  if (!fuzz::SeedFolder().empty()) {
    // The program's own writer: an empty store and one of three groups.
    const std::u16string path = fuzz::ColonPathOf("Default.ihg");
    const std::string posix = fuzz::PathOf("Default.ihg");
    allocateInstrumentHarmonicGroupsMemory(false);
    if (TQWriteInstrumentGroupStore(path.c_str())) fuzz::WriteSeed("empty.ihg", fuzz::ReadFile(posix));
    for (int i = 0; i < 3; ++i) {
      HarmonicGroup& g = g_TQInstrumentHarmonicGroup[i];
      g = makeTestGroup(i * 10, 5 + i, 2 + i);
      for (int h = 0; h < g.nHarmonics; ++h) amp(g, h, g.startBlock) = static_cast<uint16_t>(100 + i + h);
    }
    g_TQNInstrumentHarmonicGroups = 3;
    g_TQNextUniqueInstrumentId = 77;
    if (TQWriteInstrumentGroupStore(path.c_str())) fuzz::WriteSeed("three.ihg", fuzz::ReadFile(posix));
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!TQReadInstrumentGroupStore(std::span<const uint8_t>(data, size))) {
    fuzz::Check(g_TQNInstrumentHarmonicGroups == 0, "a refused store left groups");
    return 0;
  }
  fuzz::Check(g_TQNInstrumentHarmonicGroups <= kTQMaxInstrumentHarmonicGroups, "more groups than the store holds");
  for (uint32_t i = 0; i < g_TQNInstrumentHarmonicGroups; ++i)
    fuzz::Check(g_TQInstrumentHarmonicGroup[i].startBlock <= g_TQInstrumentHarmonicGroup[i].endBlock,
                "a stored group that ends before it starts");
  return 0;
}
