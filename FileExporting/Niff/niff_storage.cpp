// The in-memory big-endian RIFF form of a NIFF file and its chunk length
// table (see niff_storage.h).
#include "FileExporting/Niff/niff_storage.h"

#include <cstring>

namespace {

// Sizes are 32-bit fields of the file.
constexpr size_t kLargestSize = 0x7FFFFFFF;

}  // namespace

// clang-format off
const NiffChunkLength kNiffDefaultChunkLengths[kNiffChunkLengthEntries] = {
    // The RIFF information chunks.
    {"IARL", -1}, {"IART", -1}, {"ICMS", -1}, {"ICMT", -1}, {"ICOP", -1}, {"ICRD", -1}, {"ICRP", -1},
    {"IDIM", -1}, {"IDPI", -1}, {"IENG", -1}, {"IGNR", -1}, {"IKEY", -1}, {"ILGT", -1}, {"IMED", -1},
    {"INAM", -1}, {"IPLT", -1}, {"IPRD", -1}, {"ISBJ", -1}, {"ISFT", -1}, {"ISHP", -1}, {"ISRC", -1},
    {"ISRF", -1},
    // The NIFF chunks.
    {"acdl", 1}, {"altg", 5}, {"arpg", 1}, {"artc", 2}, {"augd", 0}, {"barl", 4}, {"beam", 2},
    {"chrd", 4}, {"clef", 3}, {"clt ", -1}, {"cstg", 2}, {"dflt", 14}, {"dynm", 1}, {"epsg", -1},
    {"figb", 4}, {"fing", 1}, {"fntd", 11}, {"font", 7}, {"glis", 0}, {"gtgr", 6}, {"gttb", 2},
    {"harp", 4}, {"hrpn", 1}, {"keyn", 1}, {"keys", 1}, {"line", 1}, {"lyrc", 5}, {"meas", 9},
    {"midi", -1}, {"nnfo", 14}, {"note", 6}, {"octv", 7}, {"ornm", 2}, {"part", 14}, {"pdlo", 1},
    {"pdlp", 1}, {"pghd", 0}, {"port", 0}, {"pren", 1}, {"pst1", -1}, {"pst3", -1}, {"rept", 3},
    {"rest", 6}, {"rhrs", 5}, {"slur", 0}, {"ssep", 1}, {"stbl", -1}, {"stem", 0}, {"stfg", 5},
    {"sthd", 0}, {"syhd", 0}, {"taga", 0}, {"tagi", 0}, {"text", 4}, {"tie ", 0}, {"time", 2},
    {"timn", 1}, {"tmlo", 2}, {"tmpn", 1}, {"tmpo", 10}, {"tmsl", 5}, {"tupl", 0},
};
// clang-format on

NiffStorage::NiffStorage(std::FILE* stream)
    : m_stream(stream), m_chunkSizeAt(-1), m_formEnded(false), m_tooLarge(false) {}

// Adds bytes without checking the nesting, so each caller makes sure first that a form, list or
// chunk is open.
void NiffStorage::Append(const void* bytes, size_t count) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  m_bytes.insert(m_bytes.end(), b, b + count);
}

// Overwrites four bytes that a start method reserved at this offset. A size over the limit is
// stored as the limit and remembered in m_tooLarge, which makes EndForm answer false; nothing
// stops at this point.
void NiffStorage::PutSizeAt(size_t at, size_t size) {
  if (size > kLargestSize) {
    m_tooLarge = true;
    size = kLargestSize;
  }
  const uint32_t v = static_cast<uint32_t>(size);
  m_bytes[at] = static_cast<uint8_t>(v >> 24);
  m_bytes[at + 1] = static_cast<uint8_t>(v >> 16);
  m_bytes[at + 2] = static_cast<uint8_t>(v >> 8);
  m_bytes[at + 3] = static_cast<uint8_t>(v);
}

// Does nothing when no chunk is open, so the start and end methods can call it unconditionally.
void NiffStorage::CloseChunk() {
  if (m_chunkSizeAt < 0) return;
  const size_t at = static_cast<size_t>(m_chunkSizeAt);
  // The four bytes taken off are the size field itself; the id lies before it and is not counted
  // either.
  const size_t size = m_bytes.size() - at - 4;
  PutSizeAt(at, size);
  // Padding comes after the size is taken: a chunk with 3 bytes of data stores size 3 and takes 4,
  // so the next id starts at an even offset.
  if (size & 1) m_bytes.push_back(0);
  m_chunkSizeAt = -1;
}

bool NiffStorage::StartForm(const char* type) {
  if (!m_open.empty() || m_formEnded || !m_bytes.empty()) return false;
  Append("RIFX", 4);
  // The offset is recorded before the four zero bytes go in, so it points at the size to patch
  // later.
  m_open.push_back({{type[0], type[1], type[2], type[3]}, m_bytes.size()});
  Append("\0\0\0\0", 4);
  Append(type, 4);
  return true;
}

bool NiffStorage::StartList(const char* type) {
  if (m_open.empty()) return false;
  // The open chunk must get its size and pad byte first, otherwise the list's header would be
  // counted as its data.
  CloseChunk();
  Append("LIST", 4);
  m_open.push_back({{type[0], type[1], type[2], type[3]}, m_bytes.size()});
  Append("\0\0\0\0", 4);
  Append(type, 4);
  return true;
}

bool NiffStorage::EndList(const char* type) {
  // The form is closed only by EndForm.
  if (m_open.size() < 2 || std::memcmp(m_open.back().type, type, 4) != 0) return false;
  CloseChunk();
  // The size covers the four-character type and all that follows, so an empty list has size 4.
  // Lists need no pad byte, since everything inside them has even length.
  PutSizeAt(m_open.back().sizeAt, m_bytes.size() - m_open.back().sizeAt - 4);
  m_open.pop_back();
  return true;
}

bool NiffStorage::EndForm() {
  if (m_open.empty()) return false;
  CloseChunk();
  // True when only the form itself is left open. With a list still open the bytes are written all
  // the same, but the result is false.
  const bool nested = m_open.size() == 1;
  while (!m_open.empty()) {
    // No bytes are added in this loop, so every list still open ends where the form ends.
    PutSizeAt(m_open.back().sizeAt, m_bytes.size() - m_open.back().sizeAt - 4);
    m_open.pop_back();
  }
  m_formEnded = true;
  if (!m_stream) return false;
  const size_t written = std::fwrite(m_bytes.data(), 1, m_bytes.size(), m_stream);
  // Flushing brings out a write error that buffering would otherwise hide until after the result
  // is returned.
  const bool flushed = std::fflush(m_stream) == 0;
  return nested && !m_tooLarge && written == m_bytes.size() && flushed;
}

bool NiffStorage::StartChunk(const char* id) {
  if (m_open.empty()) return false;
  CloseChunk();
  Append(id, 4);
  m_chunkSizeAt = static_cast<long>(m_bytes.size());
  Append("\0\0\0\0", 4);
  return true;
}

bool NiffStorage::PutBytes(const void* bytes, size_t count) {
  if (m_chunkSizeAt < 0) return false;
  Append(bytes, count);
  return true;
}

bool NiffStorage::PutByte(uint8_t value) { return PutBytes(&value, 1); }

bool NiffStorage::PutShort(int16_t value) {
  const uint16_t v = static_cast<uint16_t>(value);
  const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  return PutBytes(b, 2);
}

bool NiffStorage::PutLong(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v)};
  return PutBytes(b, 4);
}

bool NiffStorage::PutFourCC(const char* id) { return PutBytes(id, 4); }

bool NiffStorage::PutRational(RATIONAL value) { return PutShort(value.numerator) && PutShort(value.denominator); }

// Unlike a chunk's own pad byte, the one after odd tag data counts in the chunk's size: one byte
// of data makes a tag of four bytes.
bool NiffStorage::PutTag(uint8_t id, const void* data, uint8_t size) {
  if (m_chunkSizeAt < 0 || (size > 0 && !data)) return false;
  const uint8_t head[2] = {id, size};
  Append(head, 2);
  Append(data, size);
  if (size & 1) m_bytes.push_back(0);
  return true;
}

long NiffStorage::ChunkDataPosition() const {
  return m_chunkSizeAt < 0 ? -1 : static_cast<long>(m_bytes.size()) - m_chunkSizeAt - 4;
}

// Leaves the chunk open with 84 entries of 8 bytes, 672 in all; the next start or end call patches
// its size.
bool NiffStoreDefaultCLT(NiffStorage& store) {
  bool ok = store.StartChunk("clt ");
  for (const NiffChunkLength& e : kNiffDefaultChunkLengths) ok = ok && store.PutFourCC(e.id) && store.PutLong(e.length);
  return ok;
}
