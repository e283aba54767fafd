// The byte layer under the NIFF writer: one big-endian RIFF form ("RIFX")
// built in memory as a stack of open lists with at most one open chunk, and
// written to the output stream when the form closes.
//
// A list is "LIST", a 32-bit size and its four-character type; a chunk is
// its four-character id, a 32-bit size, its fixed fields and then its tags.
// Sizes are patched when a list or chunk closes; a chunk of odd size is
// followed by a zero pad byte the size does not count. A tag is one byte of
// id, one byte of data size and the data, with a zero pad byte after odd
// data. Every 16-bit and 32-bit value is stored most significant byte
// first. Starting a chunk or a list, or ending a list, closes the open
// chunk, so tags always belong to the chunk written last.
//
// Only the NIFF file layer (niff_api.h) uses this; every operation answers
// false when asked for something the form's nesting does not allow.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "FileExporting/beat_counter.h"

class NiffStorage {
 public:
  // The storage writes to stream (opened by the caller, left open) when the
  // form ends.
  explicit NiffStorage(std::FILE* stream);

  // "RIFX", size, type: the form that holds everything else.
  bool StartForm(const char* type);
  // Closes the open lists and the form, then writes the whole form to the
  // stream; false when a list was still open or not every byte was written.
  bool EndForm();

  bool StartList(const char* type);
  // Closes the innermost list, which must be of this type.
  bool EndList(const char* type);

  bool StartChunk(const char* id);
  // Fixed fields of the open chunk (false when no chunk is open).
  bool PutByte(uint8_t value);
  bool PutShort(int16_t value);
  bool PutLong(int32_t value);
  bool PutFourCC(const char* id);
  bool PutRational(RATIONAL value);
  bool PutBytes(const void* bytes, size_t count);

  // One tag of the open chunk; data may be null when size is 0.
  bool PutTag(uint8_t id, const void* data, uint8_t size);

  // Where the next byte goes, counted from the open chunk's data (its first
  // byte after the size); -1 when no chunk is open.
  long ChunkDataPosition() const;

  // The form as built so far (sizes of open lists not yet patched).
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  struct Open {
    char type[4];
    size_t sizeAt;  // offset of the list's 32-bit size
  };
  void CloseChunk();
  void PutSizeAt(size_t at, size_t size);
  void Append(const void* bytes, size_t count);

  std::FILE* m_stream;
  std::vector<uint8_t> m_bytes;
  std::vector<Open> m_open;  // the form first
  long m_chunkSizeAt;        // offset of the open chunk's size, -1 when none
  bool m_formEnded;
  bool m_tooLarge;
};

// The chunk length table every file carries: chunk id and the length of
// its fixed part (-1: none), sorted by id in byte order.
struct NiffChunkLength {
  char id[5];
  int32_t length;
};
inline constexpr int kNiffChunkLengthEntries = 84;
extern const NiffChunkLength kNiffDefaultChunkLengths[kNiffChunkLengthEntries];

// Writes the `clt ` chunk with the default table.
bool NiffStoreDefaultCLT(NiffStorage& store);
