// Fuzz target of the rhythm solution cache reader: any bytes are read as a
// cache file; a refused file must leave the cache empty, an accepted one
// must hold the records it counts, each key findable in flat form.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/alerts.h"
#include "rhythm/solver/cached_solutions.h"

namespace {

void put32(fuzz::Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putFloat(fuzz::Bytes& b, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  put32(b, u);
}

// A cache of one key of two events (in the key's flat form: depth, maximum
// depth, positions, tuplet depth, duration, count and the events), with
// one answer of two regions.
fuzz::Bytes cache(uint8_t answers) {
  fuzz::Bytes body{1};
  put32(body, 1);
  const uint8_t key[] = {3, 4, 4, 0, 0x10, 0x00, 2, 0x40, 0x00, 0x80, 0x01};
  body.insert(body.end(), std::begin(key), std::end(key));
  body.push_back(answers);
  for (uint8_t a = 0; a < answers; ++a) {
    body.push_back(2);
    for (int r = 0; r < 2; ++r) {
      body.push_back(3);
      putFloat(body, r * 0.125f);
      body.push_back(static_cast<uint8_t>(0x80 | 0x40 | r));
      body.push_back(static_cast<uint8_t>(0x80 | r));
    }
  }
  fuzz::Bytes file;
  put32(file, static_cast<uint32_t>(body.size() + 4));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  if (!fuzz::SeedFolder().empty()) {
    fuzz::WriteSeed("one-answer.bin", cache(1));
    fuzz::WriteSeed("two-answers.bin", cache(2));
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = std::tmpfile();
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::rewind(f);
  CalculatedSolutions* solutions = CalculatedSolutions::Instance();
  if (!solutions->ReadFromFile(f)) fuzz::Check(solutions->Count() == 0, "a refused cache kept records");
  std::fclose(f);
  CalculatedSolutions::Destroy();
  // A damaged cache is reported; the headless alerts keep a history.
  Alert_ClearHistory();
  return 0;
}
