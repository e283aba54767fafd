// Fuzz target of the instrument definitions reader ("TQInst.dat",
// TQReadInstrumentDefinitions): any bytes are the file. A refused file
// leaves the table empty; an accepted one holds no more pitches and
// harmonics per note than the table's records do.
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "instruments/instrument_definitions.h"
#include "spectrum/instrument_models.h"

namespace {

// Two definitions made as instrument training leaves them: notes of one or
// two pitches, each of a few harmonics.
void buildDefinitions() {
  eraseTQInstruments();
  for (uint32_t i = 0; i < 2; ++i) {
    TQInstrument& ins = TQInstruments[i];
    ins.program = static_cast<uint8_t>(40 + i);
    ins.polyphony = static_cast<uint8_t>(1 + 3 * i);
    ins.leastAttackScore = 0.5f;
    ins.tuning = 440.0f;
    ins.lowestPitch = static_cast<uint8_t>(60 + i);
    ins.highestPitch = static_cast<uint8_t>(62 + i);
    ins.pitches = new TQ_Pitches[3]();
    for (int n = 0; n < 3; ++n) {
      ins.pitches[n].nPitches = static_cast<uint8_t>(1 + (n + i) % 2);
      for (int k = 0; k < ins.pitches[n].nPitches; ++k) {
        auto* p = new TQ_Pitch{};
        p->first = 0.75f;
        p->nHarmonics = static_cast<uint8_t>(2 + n);
        p->harmonics = new TQ_Harmonic*[p->nHarmonics];
        for (int h = 0; h < p->nHarmonics; ++h) {
          const float f = 262.0f * (h + 1);
          p->harmonics[h] = new TQ_Harmonic{f, f, 100u / (h + 1), 3, 250, 0x123456, 7, 0xABC | 0x3210000, 9, 11, 0, 13};
          p->totalAmplitude += p->harmonics[h]->amplitude;
        }
        ins.pitches[n].pitch[k] = p;
      }
    }
  }
  g_TQnInstruments = 2;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  if (!fuzz::SeedFolder().empty()) {
    const std::u16string path = fuzz::ColonPathOf("TQInst.dat");
    buildDefinitions();
    if (TQWriteInstrumentDefinitions(path.c_str())) fuzz::WriteSeed("two.dat", fuzz::ReadFile(fuzz::PathOf("TQInst.dat")));
    eraseTQInstruments();
    if (TQWriteInstrumentDefinitions(path.c_str())) fuzz::WriteSeed("empty.dat", fuzz::ReadFile(fuzz::PathOf("TQInst.dat")));
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  buildDefinitions();
  if (!TQReadInstrumentDefinitions(std::span<const uint8_t>(data, size))) {
    fuzz::Check(g_TQnInstruments == 0, "a refused definitions file left definitions");
    return 0;
  }
  fuzz::Check(g_TQnInstruments <= kTQMaxInstruments, "more definitions than the table holds");
  for (uint32_t i = 0; i < g_TQnInstruments; ++i) {
    const TQInstrument& ins = TQInstruments[i];
    fuzz::Check(ins.lowestPitch <= ins.highestPitch && ins.pitches, "a definition of no notes");
    for (int n = 0; n <= ins.highestPitch - ins.lowestPitch; ++n) {
      fuzz::Check(ins.pitches[n].nPitches <= 2, "a note of more pitches than it holds");
      for (int k = 0; k < ins.pitches[n].nPitches; ++k)
        fuzz::Check(ins.pitches[n].pitch[k]->nHarmonics <= kTQMaxDefinitionHarmonics,
                    "a pitch of more harmonics than a definition holds");
    }
  }
  return 0;
}
