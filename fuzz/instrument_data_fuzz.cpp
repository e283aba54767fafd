// Fuzz target of the instrument data reader ("idat",
// TQReadInstrumentDataBytes): the first byte says whether instrument
// training is on (the reader then keeps the stored groups), the rest is the
// file. A refused file must leave the timbre tables as they were; an
// accepted one gives timbres that name a group description of the file.
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "harmonics/test_groups.h"
#include "instruments/instrument_table.h"

namespace {

// The tables each input is read over: the built-in instruments and two
// learnt timbres, each with its group description and stored group.
void buildTables() {
  TQLoadInstrumentData(u"/nonexistent/none");
  const uint16_t ids[2] = {4, 9};
  for (uint32_t i = 0; i < 2; ++i) {
    auto* d = new TQTimbreGroupDesc{};
    d->pitch = static_cast<uint8_t>(60 + i);
    d->instrumentId = ids[i];
    d->quality = 5;
    d->name[0] = u'A' + static_cast<char16_t>(i);
    d->sourceTime = 1.5f * i;
    auto* g = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
    *g = makeTestGroup(static_cast<int32_t>(10 * i), 6, 3);
    for (int h = 0; h < 3; ++h)
      for (int32_t b = g->startBlock; b < g->endBlock; ++b) amp(*g, h, b) = static_cast<uint16_t>(2000 / (h + 1));
    d->group = g;
    g_TQTimbreGroupDescs[g_TQnTimbreGroupDescs++] = d;
    auto* t = new TQTimbreDesc{};
    t->nHarmonics = 3;
    for (int h = 0; h < 3; ++h) t->amplitude[h] = t->phase[h] = 100.0f / (h + 1);
    t->inharmonicity = 0.25f;
    t->groupDesc = i;
    g_TQTimbreDescs[g_TQnTimbreDescs++] = t;
  }
}

// The tables' records (the addresses of what they own included).
std::vector<uintptr_t> snapshot() {
  std::vector<uintptr_t> s{g_TQnTimbreGroupDescs, g_TQnTimbreDescs};
  for (uint32_t i = 0; i < g_TQnTimbreGroupDescs; ++i)
    s.push_back(reinterpret_cast<uintptr_t>(g_TQTimbreGroupDescs[i]));
  for (uint32_t i = 0; i < g_TQnTimbreDescs; ++i) s.push_back(reinterpret_cast<uintptr_t>(g_TQTimbreDescs[i]));
  for (uint32_t id = 0; id < kTQMaxInstrumentIds; ++id) s.push_back(reinterpret_cast<uintptr_t>(g_TQInstrumentDescs[id]));
  return s;
}

std::vector<uintptr_t> g_before;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  buildTables();
  if (!fuzz::SeedFolder().empty()) {
    // The program's own writer, with and without the stored groups.
    const std::u16string path = fuzz::ColonPathOf("seed.idat");
    for (const bool withGroups : {false, true}) {
      g_TQAllowInstrumentTraining = withGroups;
      if (!TQWriteInstrumentDataFile(path.c_str(), withGroups)) continue;
      fuzz::Bytes b{static_cast<uint8_t>(withGroups)};
      const fuzz::Bytes file = fuzz::ReadFile(fuzz::PathOf("seed.idat"));
      b.insert(b.end(), file.begin(), file.end());
      fuzz::WriteSeed(withGroups ? "training.idat" : "plain.idat", b);
    }
    std::exit(0);
  }
  g_before = snapshot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  g_TQAllowInstrumentTraining = data[0] & 1;
  if (!TQReadInstrumentDataBytes(std::span<const uint8_t>(data + 1, size - 1))) {
    fuzz::Check(snapshot() == g_before, "a refused instrument data file changed the tables");
    return 0;
  }
  fuzz::Check(g_TQnTimbreGroupDescs <= kTQMaxTimbreGroupDescs && g_TQnTimbreDescs <= kTQMaxTimbreDescs,
              "more timbres than the tables hold");
  for (uint32_t i = 0; i < g_TQnTimbreDescs; ++i) {
    fuzz::Check(g_TQTimbreDescs[i]->groupDesc < g_TQnTimbreGroupDescs, "a timbre of no group description");
    fuzz::Check(g_TQTimbreDescs[i]->nHarmonics <= kTQTimbreHarmonics, "a timbre of more harmonics than it holds");
  }
  for (uint32_t i = 0; i < g_TQnTimbreGroupDescs; ++i)
    if (const HarmonicGroup* g = g_TQTimbreGroupDescs[i]->group)
      fuzz::Check(g->startBlock <= g->endBlock, "a stored group that ends before it starts");
  // The file was taken: put the tables back for the next input.
  g_TQAllowInstrumentTraining = false;
  TQFreeInstrumentData();
  buildTables();
  g_before = snapshot();
  return 0;
}
