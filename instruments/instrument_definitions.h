// instrument_definitions.h - the instrument definitions that note detection
// matches peaks against (spectrum/instrument_models.h holds the table):
// read at engine start from the resource file "TQInst.dat" (loadTQInstruments,
// declared in instruments/instrument_data.h), erased, and written back in
// the layout the reader reads.
//
// "TQInst.dat" is outside input: it is parsed whole through a ByteReader,
// with at most 256 definitions, 2 pitches a note and 32 harmonics a pitch,
// and the table is filled only once the whole file has parsed.
#pragma once

#include <cstdint>
#include <span>

constexpr uint8_t kTQInstrumentDefinitionsMarker = 10;
constexpr uint32_t kTQMaxDefinitionHarmonics = 32;
constexpr uint32_t kTQHarmonicRecordBytes = 56;
extern const char16_t* const kTQInstrumentDefinitionsFilename;

// Fills the table from the bytes of a definitions file; false (table
// empty) when the marker is not 10 or the file is damaged or too large.
bool TQReadInstrumentDefinitions(std::span<const uint8_t> bytes);
void eraseTQInstrument(uint32_t index);
void eraseTQInstruments();
// Writes the table to path (temporary file renamed over it); false when it
// could not be written.
bool TQWriteInstrumentDefinitions(const char16_t* path);
// Writes "TQInst.dat" in the Resources folder.
bool saveTQInstruments();
