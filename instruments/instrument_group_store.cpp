// The instrument harmonic-group store and "Default.ihg".
#include "instruments/instrument_group_store.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "harmonics/group_records.h"
#include "instruments/instrument_data.h"
#include "instruments/instrument_files.h"
#include "runtime/byte_reader.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "song/harmonic_group.h"

const char16_t* const kTQInstrumentGroupStoreFilename = u"Default.ihg";
int32_t g_TQCurrentInstrumentHarmonicGroup = -1;
uint32_t g_TQNextUniqueInstrumentId = 0;

namespace {

// Set when "Default.ihg" existed but could not be read: shut-down then
// leaves the file as it is rather than replace it with an empty store.
bool g_storeUnreadable = false;

// Empties the store but keeps its array for refilling. The loop runs on the count, so the count
// must cover exactly the filled slots on entry.
void deleteStoredGroups() {
  for (uint32_t i = 0; i < g_TQNInstrumentHarmonicGroups; ++i)
    deleteHarmonicGroup(&g_TQInstrumentHarmonicGroup[i], false, true);
  g_TQNInstrumentHarmonicGroups = 0;
}

std::u16string storePath() { return MusicPagesFilePath(kTQInstrumentGroupStoreFilename); }

}  // namespace

bool allocateInstrumentHarmonicGroupsMemory(bool reset) {
  if (g_TQInstrumentHarmonicGroup) {
    // The reset flag matters only for an array that already exists; a new one starts empty anyway.
    if (reset) deleteInstrumentHarmonics(false);
    return true;
  }
  g_TQInstrumentHarmonicGroup =
      static_cast<HarmonicGroup*>(std::calloc(kTQMaxInstrumentHarmonicGroups, sizeof(HarmonicGroup)));
  g_TQNInstrumentHarmonicGroups = 0;
  return g_TQInstrumentHarmonicGroup != nullptr;
}

void deallocateInstrumentHarmonicGroupsMemory() {
  if (!g_TQInstrumentHarmonicGroup) return;
  // The groups go first, because releasing them reads the array that is freed next.
  deleteStoredGroups();
  std::free(g_TQInstrumentHarmonicGroup);
  g_TQInstrumentHarmonicGroup = nullptr;
  g_TQNInstrumentHarmonicGroups = 0;
  g_TQCurrentInstrumentHarmonicGroup = -1;
}

void deleteInstrumentHarmonics(bool selectedOnly) {
  deleteHarmonics({.selectedOnly = selectedOnly, .instrumentStore = true});
}

bool TQReadInstrumentGroupStore(std::span<const uint8_t> bytes) {
  if (!allocateInstrumentHarmonicGroupsMemory(false)) return false;
  deleteStoredGroups();
  ByteReader in(bytes);
  const uint32_t nextId = in.u32();
  const uint32_t count = in.u32();
  // The count is checked before any slot is touched: 4096 fills the array exactly, 4097 is
  // refused.
  if (!in.ok() || count > kTQMaxInstrumentHarmonicGroups) return false;
  for (uint32_t i = 0; i < count; ++i) {
    HarmonicGroup* g = &g_TQInstrumentHarmonicGroup[i];
    // A slot may still hold the bytes of a group deleted earlier, so the reader gets a zeroed
    // record.
    std::memset(g, 0, sizeof(*g));
    if (!ReadHarmonicGroupFromFile(in, g, g_TQTTWScoreVersion, g_TQTTWCompressionFlags, {.withDescription = true},
                                   -1)) {
      // The count is still i here, so a failure at i = 3 releases groups 0 to 2 and leaves the
      // store empty.
      deleteStoredGroups();
      return false;
    }
    // Raised after each complete record, so that the clean-up above covers the groups read so far.
    g_TQNInstrumentHarmonicGroups = i + 1;
  }
  // Taken over only once every record has been read; a failed read leaves the counter as it was.
  g_TQNextUniqueInstrumentId = nextId;
  return true;
}

bool TQWriteInstrumentGroupStore(const char16_t* path) {
  // The order must match TQReadInstrumentGroupStore: next id, count, then the records with their
  // descriptions. The first record that fails ends the loop, and its false result goes back to the
  // file writer.
  return TQWriteFileViaTemporary(path, [](FILE* f) {
    File_Write32(f, g_TQNextUniqueInstrumentId);
    File_Write32(f, g_TQNInstrumentHarmonicGroups);
    bool ok = true;
    for (uint32_t i = 0; i < g_TQNInstrumentHarmonicGroups && ok; ++i)
      ok = WriteHarmonicGroupToFile(f, &g_TQInstrumentHarmonicGroup[i], g_TQTTWCompressionFlags,
                                    {.withDescription = true});
    return ok;
  });
}

void loadInstrumentHarmonicGroups() {
  g_storeUnreadable = false;
  allocateInstrumentHarmonicGroupsMemory(false);
  const std::u16string path = storePath();
  // A missing file is no error: the flag stays false, so the save at shut-down may create it.
  if (!File_Exists(path.c_str())) return;
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path.c_str(), bytes, true) || !TQReadInstrumentGroupStore(bytes)) g_storeUnreadable = true;
}

bool saveInstrumentHarmonicGroups() {
  if (g_storeUnreadable) return false;
  return TQWriteInstrumentGroupStore(storePath().c_str());
}
