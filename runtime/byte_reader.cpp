// Bounded reading of outside bytes (see byte_reader.h). The two sources
// differ only in take(), skip() and copyTo(): memory is copied, a stream is
// read through the file library.
#include "runtime/byte_reader.h"

#include "runtime/files.h"

#include <algorithm>
#include <cstring>

namespace {

// A stream skip of at most this many bytes is read rather than sought, so
// that short gaps between fields keep the C library's read buffer.
constexpr std::uint64_t kReadSkipBytes = 64;
// Bytes per piece when a stream's bytes are copied to another file.
constexpr long kCopyPieceBytes = 1L << 20;

}  // namespace

ByteReader::ByteReader(FILE* stream, long end) {
  const long start = stream != nullptr ? File_ReturnPos(stream) : -1;
  if (start < 0 || File_BufferHandleIndex(stream) >= 0) {
    fail();
    return;
  }
  m_file = stream;
  m_pos = static_cast<std::uint64_t>(start);
  m_end = std::max(m_pos, end < 0 ? 0 : static_cast<std::uint64_t>(end));
}

bool ByteReader::has(std::uint64_t n) {
  if (m_ok && n <= left()) return true;
  fail();
  return false;
}

bool ByteReader::fits(std::uint64_t count, std::uint64_t size) {
  if (m_ok && (size == 0 || count <= left() / size)) return true;
  fail();
  return false;
}

bool ByteReader::take(void* out, std::uint64_t n) {
  if (!has(n)) return false;
  if (n == 0) return true;
  if (m_data != nullptr) {
    std::memcpy(out, m_data + m_pos, n);
  } else if (File_ReadBytes(m_file, out, static_cast<long>(n)) != 0) {
    // The file is shorter than the end the reader was given.
    fail();
    return false;
  }
  m_pos += n;
  return true;
}

std::uint8_t ByteReader::u8() {
  std::uint8_t b = 0;
  take(&b, 1);
  return b;
}

std::uint16_t ByteReader::u16() {
  std::uint8_t b[2] = {};
  if (!take(b, 2)) return 0;
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint16_t ByteReader::u16be() {
  std::uint8_t b[2] = {};
  if (!take(b, 2)) return 0;
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

std::uint32_t ByteReader::u24() {
  std::uint8_t b[3] = {};
  if (!take(b, 3)) return 0;
  return b[0] | (b[1] << 8) | (static_cast<std::uint32_t>(b[2]) << 16);
}

std::uint32_t ByteReader::u32() {
  std::uint8_t b[4] = {};
  if (!take(b, 4)) return 0;
  return b[0] | (b[1] << 8) | (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

float ByteReader::f32() {
  const std::uint32_t bits = u32();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double ByteReader::f64() {
  std::uint8_t b[8] = {};
  if (!take(b, 8)) return 0.0;
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool ByteReader::bytes(void* out, std::uint64_t n) {
  if (take(out, n)) return true;
  std::memset(out, 0, n);
  return false;
}

bool ByteReader::skip(std::uint64_t n) {
  if (!has(n)) return false;
  if (m_file != nullptr && n > 0) {
    std::uint8_t scratch[kReadSkipBytes];
    const bool skipped = n <= kReadSkipBytes ? File_ReadBytes(m_file, scratch, static_cast<long>(n)) == 0
                                             : File_Seek(m_file, static_cast<long>(m_pos + n)) == nullptr;
    if (!skipped) {
      fail();
      return false;
    }
  }
  m_pos += n;
  return true;
}

bool ByteReader::copyTo(FILE* out, std::uint64_t n) {
  if (!has(n)) return false;
  const bool copied = m_data != nullptr ? File_WriteBytes(out, m_data + m_pos, static_cast<long>(n)) == nullptr
                                        : File_Append(out, m_file, static_cast<long>(n), kCopyPieceBytes) == 1;
  if (!copied) {
    fail();
    return false;
  }
  m_pos += n;
  return true;
}

bool ByteReader::text(char* out, std::size_t capacity) {
  for (std::size_t i = 0; i < capacity; ++i) {
    const std::uint8_t c = u8();
    if (!m_ok) return false;
    out[i] = static_cast<char>(c);
    if (c == 0) return true;
  }
  fail();
  return false;
}

bool readWholeFile(const char16_t* path, std::vector<std::uint8_t>& out, bool report) {
  out.clear();
  FILE* f = File_Open(path, kFileAccessRead, report, 0);
  if (f == nullptr) return false;
  const long length = File_ReadExtent(f);
  bool ok = length >= 0;
  if (ok) {
    out.resize(static_cast<std::size_t>(length));
    ok = length == 0 || File_ReadBytes(f, out.data(), length) == 0;
  }
  File_Close(f);
  if (!ok) out.clear();
  return ok;
}
