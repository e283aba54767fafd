// Fuzz target of the resource text reader: any bytes are read as one text
// of resource definitions over an empty set; whatever it takes must answer
// every look-up without reading outside what it stored.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/resources.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  if (!fuzz::SeedFolder().empty()) {
    // The program's own resource texts are the seeds.
    const char* source = std::getenv("TW_SOURCE_DIR");
    if (source)
      for (const auto& e : std::filesystem::directory_iterator(std::string(source) + "/resources"))
        if (e.path().extension() == ".txt") fuzz::WriteSeed(e.path().filename().string(), fuzz::ReadFile(e.path()));
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Res_Unload();
  std::vector<std::string> errors;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Res_LoadText(text, "fuzz.txt", &errors);
  std::u16string s;
  for (const char* type : {"STR", "STR#", "MENU", "DLOG", "ALRT", "ICON"}) {
    for (int id : Res_Ids(type)) {
      ResRawBlock block;
      Res_GetBlock(type, id, block);
      Res_GetString(id, s);
      const int n = Res_CountListStrings(id);
      for (int i = 0; i < n && i < 64; ++i) Res_GetListString(id, i, s);
    }
  }
  Res_Unload();
  return 0;
}
