// instrument_group_store.h - the instrument harmonic-group store: example
// groups kept by instrument training, each with its instrument description,
// read from "Default.ihg" in the shared data folder at engine start and
// written back at shut-down (loadInstrumentHarmonicGroups and
// saveInstrumentHarmonicGroups are declared in instruments/instrument_data.h).
// The store's array and count are song/harmonic_group.h's
// g_TQInstrumentHarmonicGroup and g_TQNInstrumentHarmonicGroups.
//
// "Default.ihg" is outside input: its count is held to the store's 4096
// slots and every record read through a ByteReader. A file that exists but
// cannot be read leaves the store empty and is never written over.
#pragma once

#include <cstdint>
#include <span>

constexpr uint32_t kTQMaxInstrumentHarmonicGroups = 4096;
extern const char16_t* const kTQInstrumentGroupStoreFilename;

extern int32_t g_TQCurrentInstrumentHarmonicGroup;
extern uint32_t g_TQNextUniqueInstrumentId;

bool allocateInstrumentHarmonicGroupsMemory(bool reset);
void deleteInstrumentHarmonics(bool selectedOnly);
// Fills the store from the bytes of a store file; false (store empty) when
// the file is damaged or holds more than 4096 groups.
bool TQReadInstrumentGroupStore(std::span<const uint8_t> bytes);
// Writes the store to path (temporary file renamed over it).
bool TQWriteInstrumentGroupStore(const char16_t* path);
