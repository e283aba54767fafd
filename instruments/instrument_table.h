// instrument_table.h - what an instrument id means: the 512 instrument
// description slots filled with the built-in instruments at engine start,
// the learnt timbres read from the instrument data file "idat" that
// identification compares groups against, and the instrument list of the
// instrument panel. Loading, saving and freeing are declared in
// instruments/instrument_data.h.
//
// "idat" is outside input: it is parsed whole through a ByteReader, every
// count checked against the tables' room and the bytes left, and the tables
// are replaced only once the whole file has parsed. A damaged file leaves
// the built-in table with no timbres.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "instruments/instrument_data.h"

struct HarmonicGroup;
struct NotesFound;

constexpr uint32_t kTQMaxInstrumentIds = 512;
constexpr uint16_t kTQInstrumentId_Drums = 19;
constexpr uint16_t kTQInstrumentId_Percussion = 20;
constexpr uint16_t kTQEmptyInstrumentId = 0xFFFF;

// Instrument flag bits.
constexpr uint32_t kTQInstrumentSingleLine = 0x01;
constexpr uint32_t kTQInstrumentVoiceFlag = 0x02;
constexpr uint32_t kTQInstrumentVoiceRival = 0x08;
constexpr uint32_t kTQInstrumentPercussionKit = 0x10;
constexpr uint32_t kTQInstrumentSliding = 0x20;
constexpr uint32_t kTQInstrumentBowed = 0x40;

constexpr uint32_t kTQMaxTimbreGroupDescs = 2048;
constexpr uint32_t kTQMaxTimbreDescs = 16384;
constexpr int kTQTimbreHarmonics = 48;
constexpr int kTQTimbreNameLength = 129;  // 128 units and the terminator

struct TQInstrumentIdDesc {
  char16_t* name;  // owned (new[]), null for an empty name
  uint8_t lowestNote;
  uint8_t highestNote;
  float maxAttack;
  float reserved[3];
  float maxVibrato;
  float maxPitchVariability;
  float maxTimbreVariability;
  uint32_t flags;
  float minDuration;  // seconds
  float maxPitchVariabilityRate;
};

struct TQTimbreGroupDesc {
  uint8_t pitch;          // MIDI note the timbre was learnt from
  uint32_t instrumentId;  // a 16-bit id
  uint8_t quality;        // 1 .. 5, 5 the most trusted
  HarmonicGroup* group;   // owned, null unless training is allowed
  char16_t name[kTQTimbreNameLength];
  float sourceTime;  // seconds
  float likenessSum;
  uint8_t flags;  // bit 0: excluded
};

struct TQTimbreDesc {
  uint8_t nHarmonics;
  float amplitude[kTQTimbreHarmonics];
  float phase[kTQTimbreHarmonics];
  float inharmonicity;
  uint32_t groupDesc;
};

// The tables (defined in instrument_table.cpp).
extern TQInstrumentIdDesc* g_TQInstrumentDescs[kTQMaxInstrumentIds];
extern TQTimbreGroupDesc* g_TQTimbreGroupDescs[kTQMaxTimbreGroupDescs];
extern uint32_t g_TQnTimbreGroupDescs;
extern TQTimbreDesc* g_TQTimbreDescs[kTQMaxTimbreDescs];
extern uint32_t g_TQnTimbreDescs;
extern const uint16_t g_TQMixerInstruments[];
extern const int g_TQnMixerInstruments;

constexpr uint32_t g_TQInstrumentDataFileVersion = 7;
extern const char16_t* const g_TQInstrumentDataFilename;
extern const char16_t* const g_TQTrainingInstrumentDataFilename;
// Instrument training; false from start to end in this program (the idat
// generator switches it on in its own process).
extern bool g_TQAllowInstrumentTraining;

void TQSetInstrumentIdName(uint16_t id, const char16_t* name);
void TQSetInstrumentIdDesc(uint16_t id, const char16_t* name, uint8_t lowest, uint8_t highest, float minDuration,
                           float maxAttack, float maxVibrato, float maxPitchVariability,
                           float maxPitchVariabilityRate, float maxTimbreVariability, uint32_t flags);
// The description of an id, null when the slot is empty or the id 512 or more.
const TQInstrumentIdDesc* TQInstrumentIdDescFor(uint32_t id);
// Whether two notes of the current track have the same top instrument.
bool TQSameInstrument(const NotesFound* a, const NotesFound* b);

// Parses an instrument data file held in memory into the timbre tables;
// false (tables as they were) when the file is newer, damaged or breaks the
// tables' room. A missing file is the caller's.
bool TQReadInstrumentDataBytes(std::span<const uint8_t> bytes);
// Writes the instrument data file to path through a temporary file renamed
// over it; withGroups appends the stored groups. False when it could not be
// written (any earlier file is kept).
bool TQWriteInstrumentDataFile(const char16_t* path, bool withGroups);
// Frees the timbre tables only (the instrument slots stay).
void TQFreeTimbreTables();
// Frees a group description's stored group, if any, and clears the pointer
// (the description itself is the caller's).
void TQFreeTimbreGroupDesc(TQTimbreGroupDesc* desc);
