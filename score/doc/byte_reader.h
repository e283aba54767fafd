// Bounded reading of a file's bytes held in memory. The score document,
// page-data, stave-data, scan and index readers load a file whole through
// the runtime's file calls and then parse it with a ByteReader, so that every
// count, length and offset of outside data is checked against the bytes
// left: reading past the end yields zeros and clears ok() instead of
// touching memory it does not own.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  explicit ByteReader(const std::vector<uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}

  bool ok() const { return m_ok; }
  size_t left() const { return m_size - m_pos; }
  size_t pos() const { return m_pos; }
  const uint8_t* here() const { return m_data + m_pos; }

  // True when n more bytes are there; otherwise marks the reader short.
  bool has(uint64_t n) {
    if (n <= left()) return true;
    m_ok = false;
    return false;
  }
  uint8_t u8() { return has(1) ? m_data[m_pos++] : 0; }
  uint16_t u16() {
    if (!has(2)) return skipAll(), 0;
    uint16_t v = static_cast<uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
    m_pos += 2;
    return v;
  }
  uint16_t u16be() {
    if (!has(2)) return skipAll(), 0;
    uint16_t v = static_cast<uint16_t>((m_data[m_pos] << 8) | m_data[m_pos + 1]);
    m_pos += 2;
    return v;
  }
  uint32_t u24() {
    if (!has(3)) return skipAll(), 0;
    uint32_t v = m_data[m_pos] | (m_data[m_pos + 1] << 8) | (uint32_t(m_data[m_pos + 2]) << 16);
    m_pos += 3;
    return v;
  }
  uint32_t u32() {
    if (!has(4)) return skipAll(), 0;
    uint32_t v = m_data[m_pos] | (m_data[m_pos + 1] << 8) | (uint32_t(m_data[m_pos + 2]) << 16) |
                 (uint32_t(m_data[m_pos + 3]) << 24);
    m_pos += 4;
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  double f64() {
    if (!has(8)) return skipAll(), 0.0;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | m_data[m_pos + i];
    m_pos += 8;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // Copies n bytes when they are all there; otherwise copies nothing.
  bool bytes(void* out, uint64_t n) {
    if (!has(n)) return skipAll(), false;
    std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    return true;
  }
  bool skip(uint64_t n) {
    if (!has(n)) return skipAll(), false;
    m_pos += n;
    return true;
  }

 private:
  void skipAll() {
    m_pos = m_size;
    m_ok = false;
  }
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  bool m_ok = true;
};

// Reads a whole file through the runtime's file calls; false when it cannot
// be opened (with report, File_Open shows message 661) or read.
bool readWholeFile(const char16_t* path, std::vector<uint8_t>& out, bool report);
