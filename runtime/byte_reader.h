// Bounded reading of outside bytes. Every reader of a file the program does
// not control (the project file and its group records, the frequency-table
// file, the score document, page and stave data, the scan index, the rhythm
// solutions cache) parses it through a ByteReader, so that every count,
// length and offset it finds is checked against the bytes left.
//
// A reader owns a range of bytes, either in memory or in an open file from
// the stream's position up to an end offset (a project file embeds whole
// waves, so it is read as a stream, never loaded whole). Both read the same
// way: little-endian values unless the name says `be`. Any read or check
// that does not fit in the bytes left fails the reader: ok() turns false and
// the reader moves to its end, so that from then on every read yields zeros
// and every check fails, and a parser may read a whole record and look at
// ok() once. Nothing is read outside the range the reader owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

class ByteReader {
 public:
  // Bytes in memory, which must outlive the reader.
  explicit ByteReader(std::span<const std::uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}
  ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_end(size) {}
  // An open stream, from its position up to the absolute offset end. The
  // stream must have no memory buffer of the file library (the buffer's
  // position is not the stream's); a null or buffered stream, or one whose
  // position is unknown, gives a failed reader.
  ByteReader(FILE* stream, long end);

  // False once a read or check did not fit, or after fail().
  bool ok() const { return m_ok; }
  // Bytes left, and the position: the offset in the memory, or in the file.
  std::uint64_t left() const { return m_end - m_pos; }
  std::uint64_t pos() const { return m_pos; }

  // True when the reader is sound and n more bytes are there; otherwise
  // fails the reader.
  bool has(std::uint64_t n);
  // True when the reader is sound and count records of size bytes fit in
  // the bytes left (checked without overflow, whatever the count);
  // otherwise fails the reader.
  bool fits(std::uint64_t count, std::uint64_t size);
  // Fails the reader: for a value its caller found impossible.
  void fail() {
    m_pos = m_end;
    m_ok = false;
  }

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint16_t u16be();
  std::uint32_t u24();
  std::uint32_t u32();
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  float f32();
  double f64();

  // Copies n bytes to out; when they are not all there, out gets n zeros.
  bool bytes(void* out, std::uint64_t n);
  bool skip(std::uint64_t n);
  // Copies n bytes to an open file, a piece at a time (an embedded wave is
  // never held whole); false, failing the reader, when they are not all
  // there or cannot all be written.
  bool copyTo(FILE* out, std::uint64_t n);
  // A text ending in a zero byte, of at most capacity - 1 bytes, into out
  // with its zero. False, failing the reader, when the zero is not within
  // capacity bytes or the bytes run out first.
  bool text(char* out, std::size_t capacity);

 private:
  // Moves n bytes to out, or fails the reader.
  bool take(void* out, std::uint64_t n);

  const std::uint8_t* m_data = nullptr;  // the bytes in memory, or null for a stream
  FILE* m_file = nullptr;                // the stream, or null
  std::uint64_t m_pos = 0;
  std::uint64_t m_end = 0;
  bool m_ok = true;
};

// Reads a whole file through the runtime's file calls; false when it cannot
// be opened (with report, File_Open shows message 661) or read.
bool readWholeFile(const char16_t* path, std::vector<std::uint8_t>& out, bool report);
