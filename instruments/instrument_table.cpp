// The instrument table, the timbre tables and the instrument data file.
#include "instruments/instrument_table.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "harmonics/group_records.h"
#include "instruments/instrument_files.h"
#include "runtime/byte_reader.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "song/harmonic_group.h"
#include "song/song_model.h"

// Keeps the instrument descriptions and the learnt timbres in fixed global arrays and moves the
// timbres to and from a binary file. A load first fills the description slots from constants, then
// parses the file into local tables and hands their entries to the globals once the parse has
// succeeded. Timbres refer to their group descriptions by array index, so the two timbre tables
// are replaced together. The arrays own what they point to. The training switch decides which
// default file is loaded, whether stored groups are kept and whether saving does anything, so it
// has to be set before loading.
TQInstrumentIdDesc* g_TQInstrumentDescs[kTQMaxInstrumentIds];
TQTimbreGroupDesc* g_TQTimbreGroupDescs[kTQMaxTimbreGroupDescs];
uint32_t g_TQnTimbreGroupDescs = 0;
TQTimbreDesc* g_TQTimbreDescs[kTQMaxTimbreDescs];
uint32_t g_TQnTimbreDescs = 0;
// The index of an id in this array is the position that TQInstrumentPositionFromId returns: id 9
// gives 1 and id 1 gives 12. The count below is written out by hand and has to change with the
// list.
const uint16_t g_TQMixerInstruments[] = {0, 9, 11, 12, 10, 3, 13, 14, 8, 4, 6, 7, 1};
const int g_TQnMixerInstruments = 13;
const char16_t* const g_TQInstrumentDataFilename = u"idat";
const char16_t* const g_TQTrainingInstrumentDataFilename = u"idat_training";
bool g_TQAllowInstrumentTraining = false;

namespace {

// Units of one text of the file, a guard against a file without the unit 13.
constexpr size_t kMaxFileTextUnits = 1024;
// Floats that follow the two note bytes of a stored description. The writer's array and the
// reader's skip both take their size from here, so a change alters the file layout.
constexpr uint32_t kDescriptionFloats = 7;

struct BuiltInInstrument {
  uint16_t id;
  const char16_t* name;
  uint8_t lowest, highest;
  float maxAttack, maxVibrato, maxPitchVariability, maxTimbreVariability, minDuration, maxRate;
  uint32_t flags;
};

// The columns follow the struct above, which differs from the parameter order of
// TQSetInstrumentIdDesc. Piano, for example, has attack 8, vibrato 0, pitch variability 0.3,
// timbre variability 0.2, minimum duration 0.15 and rate 1. The last column combines the header's
// flag bits: 0x23 for Voice is single line, voice and sliding (0x01 + 0x02 + 0x20).
constexpr BuiltInInstrument kBuiltIn[] = {
    {0, u"Unset", 0, 127, 4, 3, 4, 1, 0, 8, 0},
    {1, u"Voice", 41, 91, 4, 1.5f, 4, 1, 0, 8, 0x23},
    {3, u"Piano", 21, 108, 8, 0, 0.3f, 0.2f, 0.15f, 1, 0},
    {4, u"Guitar", 40, 88, 4, 0.4f, 4, 0.2f, 0.1f, 8, 0x28},
    {6, u"Dist. Guitar", 40, 88, 2, 0.4f, 4, 0.45f, 0.1f, 8, 0x20},
    {7, u"Bass", 28, 67, 4, 0, 4, 0.2f, 0.25f, 4, 0},
    {8, u"Dbl Bass", 28, 67, 2, 0, 4, 0.2f, 0.25f, 4, 0},
    {9, u"Flute", 60, 103, 1, 2.7f, 1.5f, 0.23f, 0, 2, 0x01},
    {10, u"Trumpet", 54, 84, 4, 0, 0.8f, 0.25f, 0, 1, 0x01},
    {11, u"Clarinet", 50, 96, 2.7f, 0, 0.3f, 0.3f, 0, 1, 0x01},
    {12, u"Sax", 44, 80, 3, 0.6f, 4, 0.5f, 0, 2, 0x09},
    {13, u"Violin", 55, 108, 3, 1.5f, 4, 0.3f, 0, 2, 0x41},
    {14, u"Cello", 36, 81, 2, 1.5f, 4, 0.2f, 0, 2, 0x41},
    {15, u"Bass (Synth)", 28, 67, 4, 0, 4, 0.2f, 0.25f, 4, 0},
    {16, u"Violin (Synth)", 55, 108, 3, 1.5f, 4, 0.3f, 0, 2, 0x41},
    {17, u"Cello (Synth)", 36, 81, 2, 1.5f, 4, 0.2f, 0, 2, 0x41},
    {18, u"Beep", 69, 83, 2, 0, 0.3f, 0.2f, 0.1f, 1, 0x01},
    {19, u"Drums", 0, 0, 0, 0, 0, 0, 0, 0, 0x10},
    {20, u"Percussion", 0, 0, 0, 0, 0, 0, 0, 0, 0x10},
};

void freeDescSlot(uint32_t id) {
  // A reference to the table entry, so that clearing it below empties the slot itself and a second
  // call returns at once.
  TQInstrumentIdDesc*& slot = g_TQInstrumentDescs[id];
  if (!slot) return;
  delete[] slot->name;
  delete slot;
  slot = nullptr;
}

// Frees a group read from a file or learnt (its memory and the record).
void freeStoredGroup(HarmonicGroup*& group) {
  if (!group) return;
  // This releases what the group holds but not the record, which came from calloc in
  // readStoredGroup and so goes back through std::free.
  deleteHarmonicGroup(group, false, false);
  std::free(group);
  group = nullptr;
}

// A text of the file: units up to the unit 13, then one unit skipped. The
// first capacity - 1 units are kept; false when the text runs past the file
// or past kMaxFileTextUnits.
bool readFileText(ByteReader& in, char16_t* out, size_t capacity) {
  size_t n = 0;
  for (size_t i = 0;; ++i) {
    if (i >= kMaxFileTextUnits) {
      in.fail();
      return false;
    }
    const char16_t unit = in.u16();
    if (!in.ok()) return false;
    if (unit == 13) break;
    // Units beyond the capacity are still read, so that the reader ends up behind the text. With
    // capacity 2, "Voice" leaves "V" and the terminator.
    if (n + 1 < capacity) out[n++] = unit;
  }
  in.u16();
  if (capacity > 0) out[n] = 0;
  return in.ok();
}

void writeFileText(FILE* f, const char16_t* text) { File_WriteUnicodeStr(f, text ? text : u""); }

// The timbre tables of a file while it is parsed.
struct ParsedTables {
  std::vector<std::unique_ptr<TQTimbreGroupDesc>> groups;
  std::vector<std::unique_ptr<TQTimbreDesc>> timbres;
  // Deleting a description does not free the group it points to, so the groups go first. Entries
  // already released to the global tables are null here and are skipped, which makes this the
  // cleanup for a parse that gave up halfway.
  ~ParsedTables() {
    for (auto& g : groups)
      if (g) freeStoredGroup(g->group);
  }
};

// Reads one group record into a new group; null when it failed.
HarmonicGroup* readStoredGroup(ByteReader& in, uint32_t version, uint32_t flags) {
  auto* g = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
  if (!g) return nullptr;
  if (!ReadHarmonicGroupFromFile(in, g, static_cast<int>(version), flags, {}, -1)) {
    std::free(g);
    return nullptr;
  }
  return g;
}

bool parseInstrumentData(ByteReader& in, ParsedTables& out) {
  const uint32_t version = in.u32();
  if (!in.ok() || version > g_TQInstrumentDataFileVersion) return false;
  // The file's descriptions are skipped: the built-in table stands.
  char16_t ignored[2];
  for (uint32_t id = 0; id < kTQMaxInstrumentIds; ++id) {
    // A byte other than 1 marks an empty slot, which has no further data.
    if (in.u8() != 1) continue;
    readFileText(in, ignored, 2);
    // Two note bytes and seven floats, then the minimum duration from version 2 and the pitch
    // variability rate and flags from version 3. For version 7 that is 2 + 28 + 4 + 8 = 42 bytes,
    // which must match what TQWriteInstrumentDataFile writes after the name.
    in.skip(2 + 4 * kDescriptionFloats + (version >= 2 ? 4 : 0) + (version >= 3 ? 8 : 0));
  }
  const uint32_t groupVersion = in.u32();
  const uint32_t groupFlags = in.u32();
  const uint32_t nGroups = in.u32();
  // The limit keeps the later copy into the fixed global array within its bounds; the timbre count
  // is checked below for the same reason.
  if (!in.ok() || nGroups > kTQMaxTimbreGroupDescs) return false;
  for (uint32_t i = 0; i < nGroups; ++i) {
    auto d = std::make_unique<TQTimbreGroupDesc>();
    *d = TQTimbreGroupDesc{};
    d->pitch = in.u8();
    uint32_t id = in.u16();
    // Ids 2 and 5 have no built-in description, so their timbres are counted under 1 (Voice) and 4
    // (Guitar).
    if (id == 2) id = 1;
    if (id == 5) id = 4;
    d->instrumentId = id;
    d->quality = in.u8();
    readFileText(in, d->name, kTQTimbreNameLength);
    d->sourceTime = in.f32();
    if (!in.ok()) return false;
    if (version <= 5) {
      // Up to version 5 the group record sits right behind its description. It has to be read even
      // when it is not wanted, because the next description starts where it ends.
      HarmonicGroup* g = readStoredGroup(in, groupVersion, groupFlags);
      if (!g) return false;
      if (g_TQAllowInstrumentTraining)
        d->group = g;
      else
        freeStoredGroup(g);
    }
    out.groups.push_back(std::move(d));
  }
  const uint32_t nTimbres = in.u32();
  if (!in.ok() || nTimbres > kTQMaxTimbreDescs) return false;
  for (uint32_t i = 0; i < nTimbres; ++i) {
    auto t = std::make_unique<TQTimbreDesc>();
    *t = TQTimbreDesc{};
    const uint8_t n = in.u8();
    if (n > kTQTimbreHarmonics) return false;
    t->nHarmonics = n;
    for (int h = 0; h < n; ++h) {
      t->amplitude[h] = in.f32();
      // Phases exist from version 4 and the inharmonicity from version 5; for older files both
      // keep the zero set above.
      if (version > 3) t->phase[h] = in.f32();
    }
    if (version >= 5) t->inharmonicity = in.f32();
    t->groupDesc = in.u32();
    // groupDesc is an index into the groups just read, and this check is what lets later code use
    // it without testing it again.
    if (!in.ok() || t->groupDesc >= nGroups) return false;
    out.timbres.push_back(std::move(t));
  }
  // From version 6 the groups come after the timbres, in the order of their descriptions, so a
  // program without training can stop before them.
  if (version >= 6 && g_TQAllowInstrumentTraining) {
    for (auto& d : out.groups) {
      d->group = readStoredGroup(in, groupVersion, groupFlags);
      if (!d->group) break;
    }
  }
  // With training on, a file of version 6 or later may end before or within its groups, as one
  // written without groups does. It still loads, and the descriptions from the first failed group
  // onward keep a null group.
  return in.ok() || (version >= 6 && g_TQAllowInstrumentTraining);
}

}  // namespace

void TQSetInstrumentIdName(uint16_t id, const char16_t* name) {
  if (id >= kTQMaxInstrumentIds) return;
  // The whole description is replaced, not just its name: the ranges, limits and flags of the new
  // one start at zero.
  freeDescSlot(id);
  auto* d = new TQInstrumentIdDesc{};
  if (name && *name) {
    const size_t n = Uni_strlen(name);
    d->name = new char16_t[n + 1];
    std::memcpy(d->name, name, (n + 1) * sizeof(char16_t));
  }
  g_TQInstrumentDescs[id] = d;
}

void TQSetInstrumentIdDesc(uint16_t id, const char16_t* name, uint8_t lowest, uint8_t highest, float minDuration,
                           float maxAttack, float maxVibrato, float maxPitchVariability,
                           float maxPitchVariabilityRate, float maxTimbreVariability, uint32_t flags) {
  if (id >= kTQMaxInstrumentIds) return;
  // This has to come first, since it allocates a fresh description and would wipe fields set
  // before it.
  TQSetInstrumentIdName(id, name);
  TQInstrumentIdDesc* d = g_TQInstrumentDescs[id];
  d->lowestNote = lowest;
  d->highestNote = highest;
  d->minDuration = minDuration;
  d->maxAttack = maxAttack;
  d->reserved[0] = d->reserved[1] = d->reserved[2] = 0;
  d->maxVibrato = maxVibrato;
  d->maxPitchVariability = maxPitchVariability;
  d->maxPitchVariabilityRate = maxPitchVariabilityRate;
  d->maxTimbreVariability = maxTimbreVariability;
  d->flags = flags;
}

const TQInstrumentIdDesc* TQInstrumentIdDescFor(uint32_t id) {
  return id < kTQMaxInstrumentIds ? g_TQInstrumentDescs[id] : nullptr;
}

const char16_t* TQInstrumentDescriptionName(uint16_t instrumentId) {
  const TQInstrumentIdDesc* d = TQInstrumentIdDescFor(instrumentId);
  return d ? d->name : nullptr;
}

int TQInstrumentPositionFromId(uint16_t instrumentId) {
  for (int i = 0; i < g_TQnMixerInstruments; ++i)
    if (g_TQMixerInstruments[i] == instrumentId) return i;
  return -1;
}

bool TQSameInstrument(const NotesFound* a, const NotesFound* b) {
  // The id of the first candidate of the note's first pitch. A null note, a missing group and id 0
  // all give -1, so two notes without an instrument count as the same.
  auto topId = [](const NotesFound* n) -> int {
    const HarmonicGroup* g = n ? n->pitch[0].harmonicGroup : nullptr;
    if (!g || g->candidates[0].instrumentId == 0) return -1;
    return g->candidates[0].instrumentId;
  };
  return topId(a) == topId(b);
}

bool TQReadInstrumentDataBytes(std::span<const uint8_t> bytes) {
  ByteReader in(bytes);
  ParsedTables parsed;
  if (!parseInstrumentData(in, parsed)) return false;
  // Emptying the tables resets both counts to 0, so the parsed groups land at the indices they had
  // in the file and each timbre's groupDesc stays right.
  TQFreeTimbreTables();
  for (auto& d : parsed.groups) g_TQTimbreGroupDescs[g_TQnTimbreGroupDescs++] = d.release();
  for (auto& t : parsed.timbres) g_TQTimbreDescs[g_TQnTimbreDescs++] = t.release();
  return true;
}

void TQLoadInstrumentData(const char16_t* name) {
  for (uint32_t id = 0; id < kTQMaxInstrumentIds; ++id) freeDescSlot(id);
  for (const BuiltInInstrument& b : kBuiltIn)
    TQSetInstrumentIdDesc(b.id, b.name, b.lowest, b.highest, b.minDuration, b.maxAttack, b.maxVibrato,
                          b.maxPitchVariability, b.maxRate, b.maxTimbreVariability, b.flags);
  // Done before the file is looked for, so a missing or rejected file leaves the built-in
  // descriptions and no timbres.
  TQFreeTimbreTables();
  std::u16string path;
  if (name) {
    path = std::u16string(name) + u".idat";
  } else {
    char16_t buf[kPathMax];
    if (g_TQAllowInstrumentTraining)
      MakeMusicPagesFileName(buf, g_TQTrainingInstrumentDataFilename);
    else
      MakeResourcesFileName(buf, g_TQInstrumentDataFilename);
    path = buf;
  }
  std::vector<uint8_t> bytes;
  if (!File_Exists(path.c_str()) || !readWholeFile(path.c_str(), bytes, false)) return;
  TQReadInstrumentDataBytes(bytes);
}

bool TQWriteInstrumentDataFile(const char16_t* path, bool withGroups) {
  return TQWriteFileViaTemporary(path, [withGroups](FILE* f) {
    File_Write32(f, g_TQInstrumentDataFileVersion);
    for (uint32_t id = 0; id < kTQMaxInstrumentIds; ++id) {
      const TQInstrumentIdDesc* d = g_TQInstrumentDescs[id];
      File_Write8(f, d ? 1 : 0);
      if (!d) continue;
      writeFileText(f, d->name);
      File_Write8(f, d->lowestNote);
      File_Write8(f, d->highestNote);
      const float floats[kDescriptionFloats] = {d->maxAttack,  d->reserved[0],          d->reserved[1],
                                                d->reserved[2], d->maxVibrato,          d->maxPitchVariability,
                                                d->maxTimbreVariability};
      for (float v : floats) File_WriteFloat(f, v);
      File_WriteFloat(f, d->minDuration);
      File_WriteFloat(f, d->maxPitchVariabilityRate);
      File_Write32(f, d->flags);
    }
    // The version and flags that the group records are written with. They are stored even when no
    // groups follow, because the reader expects them here and passes them on for each record.
    File_Write32(f, static_cast<uint32_t>(g_TQTTWScoreVersion));
    File_Write32(f, g_TQTTWTimbreCompressionFlags);
    File_Write32(f, g_TQnTimbreGroupDescs);
    for (uint32_t i = 0; i < g_TQnTimbreGroupDescs; ++i) {
      const TQTimbreGroupDesc* d = g_TQTimbreGroupDescs[i];
      File_Write8(f, d->pitch);
      File_Write16(f, static_cast<int>(d->instrumentId & 0xFFFF));
      File_Write8(f, d->quality);
      writeFileText(f, d->name);
      File_WriteFloat(f, d->sourceTime);
    }
    File_Write32(f, g_TQnTimbreDescs);
    for (uint32_t i = 0; i < g_TQnTimbreDescs; ++i) {
      const TQTimbreDesc* t = g_TQTimbreDescs[i];
      File_Write8(f, t->nHarmonics);
      for (int h = 0; h < t->nHarmonics; ++h) {
        File_WriteFloat(f, t->amplitude[h]);
        File_WriteFloat(f, t->phase[h]);
      }
      File_WriteFloat(f, t->inharmonicity);
      File_Write32(f, t->groupDesc);
    }
    // The groups go last, in table order and without a count of their own; the reader takes one
    // for each description.
    bool ok = true;
    if (withGroups)
      for (uint32_t i = 0; i < g_TQnTimbreGroupDescs && ok; ++i)
        ok = WriteHarmonicGroupToFile(f, g_TQTimbreGroupDescs[i]->group, g_TQTTWTimbreCompressionFlags, {});
    return ok;
  });
}

void TQSaveInstrumentData(const char16_t* name) {
  if (!g_TQAllowInstrumentTraining) return;
  if (name) {
    TQWriteInstrumentDataFile((std::u16string(name) + u".idat").c_str(), true);
    return;
  }
  char16_t buf[kPathMax];
  MakeMusicPagesFileName(buf, g_TQTrainingInstrumentDataFilename);
  TQWriteInstrumentDataFile(buf, true);
  // The second file holds the same tables without the groups, for programs that run with training
  // off.
  MakeMusicPagesFileName(buf, g_TQInstrumentDataFilename);
  TQWriteInstrumentDataFile(buf, false);
}

void TQFreeTimbreGroupDesc(TQTimbreGroupDesc* desc) {
  if (desc) freeStoredGroup(desc->group);
}

void TQFreeTimbreTables() {
  for (uint32_t i = 0; i < g_TQnTimbreGroupDescs; ++i) {
    // The group is reached through the description, so it has to be freed before the description
    // is deleted.
    freeStoredGroup(g_TQTimbreGroupDescs[i]->group);
    delete g_TQTimbreGroupDescs[i];
    g_TQTimbreGroupDescs[i] = nullptr;
  }
  g_TQnTimbreGroupDescs = 0;
  for (uint32_t i = 0; i < g_TQnTimbreDescs; ++i) {
    delete g_TQTimbreDescs[i];
    g_TQTimbreDescs[i] = nullptr;
  }
  g_TQnTimbreDescs = 0;
}

void TQFreeInstrumentData() {
  for (uint32_t id = 0; id < kTQMaxInstrumentIds; ++id) freeDescSlot(id);
  TQFreeTimbreTables();
}
