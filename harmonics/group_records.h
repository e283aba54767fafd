// The file records of harmonic groups and noise groups, embedded in the
// project file, its crash backup, the undo note-detail files and the
// instrument files. The harmonic group record is compressed (frequencies as
// ratio steps against an anchor, amplitudes as bytes against a per-layer
// peak, trailing inaudible blocks dropped, runs and escapes); group_records.cpp
// writes and reads it. The readers treat the record as outside input: every
// count and run is checked, and a short read fails.
#pragma once

#include <cstdint>
#include <cstdio>

class ByteReader;
struct HarmonicGroup;
struct NoiseGroup;

// Flags word that callers pass; it is never stored in the record.
constexpr uint32_t kTQRecordFreqCompressed = 0x001;
constexpr uint32_t kTQRecordNoCentres = 0x002;
constexpr uint32_t kTQRecordNoBins = 0x004;
constexpr uint32_t kTQRecordAmplitudes = 0x008;
constexpr uint32_t kTQRecordBytePhases = 0x010;
constexpr uint32_t kTQRecordNoTimbreTables = 0x020;
constexpr uint32_t kTQRecordNoSelected = 0x040;
constexpr uint32_t kTQRecordStereoRuns = 0x200;

constexpr uint32_t g_TQTTWCompressionFlags = 765;        // projects, training store
constexpr uint32_t g_TQTTWBackupCompressionFlags = 765;  // crash backups
constexpr uint32_t g_TQTTWUndoCompressionFlags = 765;    // undo files
constexpr uint32_t g_TQTTWTimbreCompressionFlags = 767;  // instrument data file

constexpr uint32_t kTQHarmonicGroupRecordTag = 448;
constexpr uint32_t kTQNoiseGroupRecordTag = 32;
constexpr int kTQCompressedFreqResolution = 1024;   // steps per 12 % ratio
constexpr uint16_t kTQMinAudibleHarmonicAmpSV = 4;  // stored amplitude units
constexpr int g_TQTTWScoreVersion = 40;             // current project version

// The optional parts of a harmonic group record: the instrument description
// (the training store and its reports) and the undo id (undo files). A
// record is read with the parts it was written with.
struct GroupRecordParts {
  bool withDescription = false;
  bool withUndoId = false;
};

bool WriteHarmonicGroupToFile(FILE* file, const HarmonicGroup* group, uint32_t flags, GroupRecordParts parts);
// Fills the caller's record (its memory is allocated here). A tag of 0 sets
// startBlock to -1 and returns true; any tag but 0 and 448 is damage. False
// when memory runs short or the record is damaged or cut short; the group
// then holds no memory. The record is read from the stream's position up to
// the file's end, or from a reader the caller is parsing a file with.
bool ReadHarmonicGroupFromFile(FILE* file, HarmonicGroup* group, int version, uint32_t flags, GroupRecordParts parts,
                               int track);
bool ReadHarmonicGroupFromFile(ByteReader& in, HarmonicGroup* group, int version, uint32_t flags,
                               GroupRecordParts parts, int track);

bool WriteNoiseGroupToFile(FILE* file, const NoiseGroup* group, bool withUndoId);
// A tag of 0 sets startBlock to -1 and returns true. False when memory runs
// short or the record is damaged or cut short; the group then owns no array.
bool ReadNoiseGroupFromFile(FILE* file, NoiseGroup* group, int version, bool withUndoId);
bool ReadNoiseGroupFromFile(ByteReader& in, NoiseGroup* group, int version, bool withUndoId);
