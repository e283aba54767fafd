// Fuzz target of the score document reader (LoadManscrptFile): any bytes
// are read as a score document (as a backup when they carry the backup
// magic); a refused document must leave the score in memory as it was.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/alerts.h"
#include "runtime/text.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"

namespace {

// A two-stave, two-page score: a title on the system channel, a stave of a
// clef, a time signature, rests and a final barline.
void buildScore() {
  // Runs again after each accepted document, so it sets the globals a previous input may have
  // changed before it fills the channels.
  emptyAllChannels();
  CurrentScoreVersion = 5;
  nScans = 0;
  currScan = -1;
  ReadingThread = 0;
  openScan.numStaves = 2;
  DocPageSizeX = 1050;
  DocPageSizeY = 1485;
  const char16_t* names[2] = {u"System", u"Flute"};
  for (int s = 0; s < 2; ++s) {
    Uni_strncpy(StaveInstrument[s], names[s], kInstrumentNameUnits);
    // Stave 0 is the system channel: it has no lines and is hidden, while stave 1 is an ordinary
    // five-line stave.
    StaveNumLines[s] = s == 0 ? 0 : 5;
    InvisibleStave[s] = s == 0;
  }
  Bytes title{0x10, 0x01, 0x40, 0x00};
  // Each character goes in as two bytes, low byte first, so "Song" adds 8 bytes to the 4 of the
  // record's head.
  for (char16_t c : std::u16string(u"Song")) title.insert(title.end(), {static_cast<uint8_t>(c), 0});
  setChannel(0, cat({miscRecord(5, title, 5), {kEndOfSegment, kEndOfPage, kEndOfSegment, kEndOfPage, kEndOfScore}}));
  const Bytes staveStart = miscRecord(16, {0x10, 0x00, 0x20, 0x00}, 5);
  setChannel(1, cat({staveStart,
                     {9, 0, 35, 37, 85, 0x44, 85, 0},
                     relativeText(0, 0, 5, u"dolce", 5),
                     {kEndOfSegment, kEndOfPage},
                     staveStart,
                     {85, 0, 56, kEndOfSegment, kEndOfPage, kEndOfScore}}));
  // The unused staves still need both page ends, as each channel must have the same two pages as
  // channels 0 and 1.
  const Bytes skeleton{kEndOfSegment, kEndOfPage, kEndOfSegment, kEndOfPage, kEndOfScore};
  for (int c = 2; c < kUsedChannels; ++c) setChannel(c, skeleton);
  setPageStats();
  CurrentPage = 1;
}

std::vector<Bytes> snapshot() {
  std::vector<Bytes> s;
  for (int c = 0; c < kUsedChannels; ++c) s.push_back(channelBytes(c));
  // The page table is compared as raw bytes, so a refused document may not alter even an entry the
  // score does not use.
  Bytes table(reinterpret_cast<const uint8_t*>(PagePtr), reinterpret_cast<const uint8_t*>(PagePtr) + sizeof PagePtr);
  table.push_back(static_cast<uint8_t>(NumPages));
  table.push_back(CurrentScoreVersion);
  table.push_back(static_cast<uint8_t>(openScan.numStaves));
  s.push_back(table);
  return s;
}

std::vector<Bytes> g_before;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  // Comes before the seed branch because the seeds are this score as the program saves it.
  buildScore();
  if (!fuzz::SeedFolder().empty()) {
    const std::u16string path = fuzz::ColonPathOf("seed.opt");
    const std::string posix = fuzz::PathOf("seed.opt");
    if (SaveManscrptFile(path.c_str(), {}, 0, 0)) fuzz::WriteSeed("score.opt", fuzz::ReadFile(posix));
    if (SaveManscrptFile(path.c_str(), {.quiet = true, .backup = true}, 0, 0))
      fuzz::WriteSeed("backup.opt", fuzz::ReadFile(posix));
    std::exit(0);
  }
  g_before = snapshot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string posix = fuzz::PathOf("input.opt");
  static const std::u16string path = fuzz::ColonPathOf("input.opt");
  fuzz::WriteFile(posix, data, size);
  // Seven bytes are compared, the six letters and the zero after them, so "Backup1" is read as a
  // plain document. The size test comes first to keep memcmp inside the input.
  const bool backup = size >= 7 && std::memcmp(data, "Backup", 7) == 0;
  const bool loaded = LoadManscrptFile(path.c_str(), false, backup);
  // Cleared on both outcomes, so that alerts do not pile up from one input to the next.
  Alert_ClearHistory();
  if (!loaded) {
    fuzz::Check(snapshot() == g_before, "a refused score document changed the score in memory");
  } else {
    // The accepted document has replaced the score, so the known one is rebuilt and the reference
    // taken anew; later inputs then do not depend on this one.
    buildScore();
    g_before = snapshot();
  }
  return 0;
}
