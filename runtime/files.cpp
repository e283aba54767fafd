// The file library (see files.h): opening by access code, the table of
// memory buffers, typed values in both byte orders and the string forms.
//
// The buffer table is shared by every thread that uses the library; a lock
// guards the table itself (creating, finding and freeing entries), while an
// entry's contents are used only by the one thread that owns the file.
// Entries are held by pointer so that freeing one never moves another.
#include "runtime/files.h"

#include "runtime/errors.h"
#include "runtime/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

file_error fl_error = {0, {0}};
int g_NFileBuffers = 0;

namespace {

constexpr int kOpenMessageSize = 64;  // units of message 661 in the open alert
constexpr int kOpenAlertSize = 512;   // units of the open alert's text
constexpr unsigned char kCR = 13;
constexpr unsigned char kLF = 10;

// A non-null block with no text: what the buffer transfer routines answer
// for a stream that has no buffer (not a failure).
file_error g_noBuffer = {0, {0}};

struct FileBuffer {
  std::unique_ptr<unsigned char[]> data;
  std::uint32_t capacity = 0;  // bytes the block holds
  std::uint32_t limit = 0;     // read: valid bytes of the last fill; write: capacity
  std::uint32_t position = 0;  // read: next byte to hand out; write: bytes held
  FILE* stream = nullptr;
  file_access access = 0;
  bool writeFailed = false;  // a write-out failed since the file was opened
};

std::mutex g_tableLock;
std::unique_ptr<FileBuffer> g_table[kFileMaxBuffers];

FileBuffer* findBuffer(FILE* stream) {
  if (stream == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(g_tableLock);
  for (int i = 0; i < g_NFileBuffers; ++i)
    if (g_table[i]->stream == stream) return g_table[i].get();
  return nullptr;
}

bool isWriteAccess(file_access access) { return access == kFileAccessWrite || access == kFileAccessUpdate; }

// Writes out what a write buffer holds. On a short write the held bytes are
// dropped (they cannot be placed any more) and the failure is remembered for
// File_Close.
bool flushBuffer(FileBuffer& buffer) {
  if (buffer.position == 0) return true;
  // The C library's own flush follows at once, so that a full disc is
  // found here and not only at the close (one call per buffer-full).
  const std::size_t written = std::fwrite(buffer.data.get(), 1, buffer.position, buffer.stream);
  const bool ok = written == buffer.position && std::fflush(buffer.stream) == 0;
  buffer.position = 0;
  if (!ok) buffer.writeFailed = true;
  return ok;
}

void fillBuffer(FileBuffer& buffer) {
  buffer.limit = static_cast<std::uint32_t>(std::fread(buffer.data.get(), 1, buffer.capacity, buffer.stream));
  buffer.position = 0;
}

// Delivers up to n bytes from a read buffer, refilling it as needed; the
// number delivered.
long readFromBuffer(FileBuffer& buffer, unsigned char* dst, long n, bool reverse) {
  long delivered = 0;
  for (;;) {
    const long k = std::min<long>(n - delivered, buffer.limit - buffer.position);
    for (long i = 0; i < k; ++i) {
      const unsigned char byte = buffer.data[buffer.position + i];
      if (reverse)
        dst[n - 1 - delivered - i] = byte;
      else
        dst[delivered + i] = byte;
    }
    buffer.position += static_cast<std::uint32_t>(k);
    delivered += k;
    if (delivered == n) return delivered;
    fillBuffer(buffer);
    if (buffer.limit == 0) return delivered;
  }
}

// Takes n bytes into a write buffer, flushing as needed. A reversed request
// is copied from its last byte, so a value split over a flush is still
// reversed as a whole. False when a flush failed.
bool writeToBuffer(FileBuffer& buffer, const unsigned char* src, long n, bool reverse) {
  bool ok = true;
  long taken = 0;
  while (taken < n) {
    const long rest = n - taken;
    if (buffer.position > 0 && rest > static_cast<long>(buffer.limit - buffer.position)) ok = flushBuffer(buffer) && ok;
    const long k = std::min<long>(rest, buffer.limit - buffer.position);
    for (long i = 0; i < k; ++i) buffer.data[buffer.position + i] = reverse ? src[n - 1 - taken - i] : src[taken + i];
    buffer.position += static_cast<std::uint32_t>(k);
    taken += k;
  }
  return ok;
}

// One byte from a buffered stream; false at its end.
bool nextBufferedByte(FileBuffer& buffer, unsigned char& byte) { return readFromBuffer(buffer, &byte, 1, false) == 1; }

// The bytes of a value, low byte first.
template <int N>
void toLittleEndian(std::uint64_t value, unsigned char (&bytes)[N]) {
  for (int i = 0; i < N; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

template <int N>
std::uint64_t fromLittleEndian(const unsigned char (&bytes)[N]) {
  std::uint64_t value = 0;
  for (int i = N - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// Reads N bytes of a value through the buffer (reversed for high byte
// first); missing bytes read as 0.
template <int N>
std::uint64_t readBuffered(FileBuffer& buffer, bool highFirst) {
  unsigned char bytes[N] = {};
  readFromBuffer(buffer, bytes, N, highFirst);
  return fromLittleEndian(bytes);
}

template <int N>
void writeBuffered(FileBuffer& buffer, std::uint64_t value, bool highFirst) {
  unsigned char bytes[N];
  toLittleEndian(value, bytes);
  writeToBuffer(buffer, bytes, N, highFirst);
}

// Puts a whole string through the buffer, or byte by byte with fputc.
template <class Unit>
void writeText(FILE* stream, const Unit* text) {
  std::size_t length = 0;
  while (text != nullptr && text[length] != 0) ++length;
  if (FileBuffer* buffer = findBuffer(stream)) {
    if constexpr (sizeof(Unit) == 1) {
      writeToBuffer(*buffer, reinterpret_cast<const unsigned char*>(text), static_cast<long>(length), false);
    } else {
      for (std::size_t i = 0; i < length; ++i) writeBuffered<2>(*buffer, static_cast<std::uint16_t>(text[i]), false);
    }
    return;
  }
  for (std::size_t i = 0; i < length; ++i) {
    std::fputc(static_cast<unsigned char>(text[i] & 0xFF), stream);
    if constexpr (sizeof(Unit) == 2) std::fputc(static_cast<unsigned char>(text[i] >> 8), stream);
  }
}

}  // namespace

file_error* File_MakeError(short id) {
  // The message lookup may touch files; the caller's errno still names the
  // system's reason for the failure being reported.
  const int reason = errno;
  fl_error.errnum = 0;
  UniLoadString(hInst, id, fl_error.errmess, kFileErrorTextSize);
  errno = reason;
  return &fl_error;
}

// ---------------------------------------------------------------------------
// Opening, closing, positioning

FILE* File_Open(const char16_t* path, file_access access, bool report, unsigned bufferSize) {
  const char16_t* mode = nullptr;
  switch (access) {
    case kFileAccessWrite: mode = u"wb"; break;
    case kFileAccessUpdate: mode = u"ab+"; break;
    case kFileAccessRead: mode = u"rb"; break;
    default: break;
  }
  FILE* stream = mode != nullptr && path != nullptr ? Uni_fopen(path, mode) : nullptr;
  if (stream != nullptr) {
    if (bufferSize != 0) File_CreateBuffer(bufferSize, stream, access);  // no buffer: simply unbuffered
    return stream;
  }
  if (report) {
    char16_t message[kOpenMessageSize];
    UniLoadString(hInst, kMsgFileOpenFailed, message, kOpenMessageSize);
    std::u16string text = std::u16string(message) + Filename_ForMessage(path);
    text.resize(std::min<std::size_t>(text.size(), kOpenAlertSize - 1));
    Error_Report(0, text.c_str());
  }
  return nullptr;
}

file_error* File_Close(FILE* stream) {
  if (stream == nullptr) return nullptr;
  bool writeFailed = false;
  if (FileBuffer* buffer = findBuffer(stream)) {
    if (isWriteAccess(buffer->access)) flushBuffer(*buffer);
    writeFailed = buffer->writeFailed;
  }
  File_FreeBuffer(stream);
  // A typed or block write that failed on its way to the file left the
  // stream's error mark; the close tells of it.
  writeFailed = writeFailed || std::ferror(stream) != 0;
  // fclose also writes out the C library's own buffer; its failure is a
  // failed close.
  const bool closeFailed = std::fclose(stream) != 0;
  if (writeFailed) return File_MakeError(kMsgFileBufferWriteFailed);
  if (closeFailed) return File_MakeError(kMsgFileCloseFailed);
  return nullptr;
}

file_error* File_Seek(FILE* stream, long offset) {
  if (std::fseek(stream, offset, SEEK_SET) != 0) return File_MakeError(kMsgFileSeekFailed);
  return nullptr;
}

long File_ReturnPos(FILE* stream) { return std::ftell(stream); }

long File_ReadExtent(FILE* stream) {
  const long here = std::ftell(stream);
  if (std::fseek(stream, 0, SEEK_END) != 0) return -1;
  const long length = std::ftell(stream);
  std::fseek(stream, here, SEEK_SET);
  return length;
}

int File_EOF(FILE* stream) {
  if (FileBuffer* buffer = findBuffer(stream))
    if (buffer->access == kFileAccessRead && buffer->position < buffer->limit) return 0;
  return std::feof(stream) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Blocks and whole files

long File_ReadBytes(FILE* stream, void* dst, long n) {
  if (n <= 0) return 0;
  if (FileBuffer* buffer = findBuffer(stream))
    return n - readFromBuffer(*buffer, static_cast<unsigned char*>(dst), n, false);
  return n - static_cast<long>(std::fread(dst, 1, static_cast<std::size_t>(n), stream));
}

file_error* File_WriteBytes(FILE* stream, const void* src, long n) {
  if (n <= 0) return nullptr;
  bool ok;
  if (FileBuffer* buffer = findBuffer(stream))
    ok = writeToBuffer(*buffer, static_cast<const unsigned char*>(src), n, false);
  else
    ok = std::fwrite(src, 1, static_cast<std::size_t>(n), stream) == static_cast<std::size_t>(n);
  return ok ? nullptr : File_MakeError(kMsgFileBufferWriteFailed);
}

int File_Append(FILE* dst, FILE* src, long count, long chunk) {
  if (count < 0) count = File_ReadExtent(src);
  if (count < 0 || chunk <= 0) return 0;
  if (count == 0) return 1;
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[static_cast<std::size_t>(chunk)]);
  if (!block) return 0;
  while (count > 0) {
    const long piece = std::min(count, chunk);
    if (File_ReadBytes(src, block.get(), piece) != 0) return 0;
    if (File_WriteBytes(dst, block.get(), piece) != nullptr) return 0;
    count -= piece;
  }
  return 1;
}

long SkipBytes(FILE* stream, long n) {
  FileBuffer* buffer = findBuffer(stream);
  for (long i = 0; i < n; ++i) {
    unsigned char byte;
    const bool got = buffer != nullptr ? nextBufferedByte(*buffer, byte) : std::fgetc(stream) != EOF;
    if (!got) return n - i;
  }
  return 0;
}

file_error* File_LoadTo(const char16_t* path, void* dst, long capacity, long* lengthOut) {
  FILE* stream = Uni_fopen(path, u"rb");
  if (stream == nullptr) return File_MakeError(kMsgFileLoadOpenFailed);
  const long length = File_ReadExtent(stream);
  if (length < 0 || length > capacity) {
    std::fclose(stream);
    return File_MakeError(kMsgFileLoadLengthFailed);
  }
  const std::size_t got = std::fread(dst, 1, static_cast<std::size_t>(length), stream);
  std::fclose(stream);
  if (lengthOut != nullptr) *lengthOut = length;
  if (got != static_cast<std::size_t>(length)) return File_MakeError(kMsgFileLoadShort);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Typed values

int File_Read8(FILE* stream) {
  if (FileBuffer* buffer = findBuffer(stream)) return static_cast<int>(readBuffered<1>(*buffer, false));
  return std::fgetc(stream);
}

int File_Write8(FILE* stream, int value) {
  if (FileBuffer* buffer = findBuffer(stream))
    writeBuffered<1>(*buffer, static_cast<std::uint8_t>(value), false);
  else
    std::fputc(value & 0xFF, stream);
  return 0;
}

int File_Read16(FILE* stream) {
  if (FileBuffer* buffer = findBuffer(stream)) return static_cast<int>(readBuffered<2>(*buffer, false));
  const int low = File_Read8(stream);
  return low + 256 * File_Read8(stream);
}

int File_Write16(FILE* stream, int value) {
  File_Write8(stream, value & 0xFF);
  File_Write8(stream, (value >> 8) & 0xFF);
  return 0;
}

int File_Read16R(FILE* stream) {
  if (FileBuffer* buffer = findBuffer(stream)) return static_cast<int>(readBuffered<2>(*buffer, true));
  const int high = File_Read8(stream);
  return 256 * high + File_Read8(stream);
}

int File_Write16R(FILE* stream, int value) {
  File_Write8(stream, (value >> 8) & 0xFF);
  File_Write8(stream, value & 0xFF);
  return 0;
}

int File_Read24(FILE* stream) {
  if (FileBuffer* buffer = findBuffer(stream)) return static_cast<int>(readBuffered<3>(*buffer, false));
  const int low = File_Read8(stream);
  const int middle = File_Read8(stream);
  return low + 256 * middle + 65536 * File_Read8(stream);
}

int File_Write24(FILE* stream, int value) {
  File_Write8(stream, value & 0xFF);
  File_Write8(stream, (value >> 8) & 0xFF);
  File_Write8(stream, (value >> 16) & 0xFF);
  return 0;
}

int File_Read24R(FILE* stream) {
  if (FileBuffer* buffer = findBuffer(stream)) return static_cast<int>(readBuffered<3>(*buffer, true));
  const int high = File_Read8(stream);
  const int middle = File_Read8(stream);
  return 65536 * high + 256 * middle + File_Read8(stream);
}

int File_Write24R(FILE* stream, int value) {
  File_Write8(stream, (value >> 16) & 0xFF);
  File_Write8(stream, (value >> 8) & 0xFF);
  File_Write8(stream, value & 0xFF);
  return 0;
}

std::uint32_t File_Read32(FILE* stream) {
  if (FileBuffer* buffer = findBuffer(stream)) return static_cast<std::uint32_t>(readBuffered<4>(*buffer, false));
  return _fgetw(stream);
}

int File_Write32(FILE* stream, std::uint32_t value) {
  if (FileBuffer* buffer = findBuffer(stream))
    writeBuffered<4>(*buffer, value, false);
  else
    _fputw(value, stream);
  return 0;
}

std::uint32_t File_Read32R(FILE* stream) {
  if (FileBuffer* buffer = findBuffer(stream)) return static_cast<std::uint32_t>(readBuffered<4>(*buffer, true));
  return _fgetwr(stream);
}

int File_Write32R(FILE* stream, std::uint32_t value) {
  if (FileBuffer* buffer = findBuffer(stream))
    writeBuffered<4>(*buffer, value, true);
  else
    _fputwr(value, stream);
  return 0;
}

std::uint64_t File_Read64(FILE* stream) {
  if (FileBuffer* buffer = findBuffer(stream)) return readBuffered<8>(*buffer, false);
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(std::fgetc(stream) & 0xFF) << (8 * i);
  return value;
}

int File_Write64(FILE* stream, std::uint64_t value) {
  if (FileBuffer* buffer = findBuffer(stream)) {
    writeBuffered<8>(*buffer, value, false);
    return 0;
  }
  for (int i = 0; i < 8; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), stream);
  return 0;
}

std::uint64_t File_Read64R(FILE* stream) {
  if (FileBuffer* buffer = findBuffer(stream)) return readBuffered<8>(*buffer, true);
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<std::uint64_t>(std::fgetc(stream) & 0xFF);
  return value;
}

int File_Write64R(FILE* stream, std::uint64_t value) {
  if (FileBuffer* buffer = findBuffer(stream)) {
    writeBuffered<8>(*buffer, value, true);
    return 0;
  }
  for (int i = 7; i >= 0; --i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), stream);
  return 0;
}

// Floating-point values are their IEEE bits in the byte order asked for.
float File_ReadFloat(FILE* stream) { return std::bit_cast<float>(File_Read32(stream)); }
int File_WriteFloat(FILE* stream, float value) { return File_Write32(stream, std::bit_cast<std::uint32_t>(value)); }
float File_ReadFloatR(FILE* stream) { return std::bit_cast<float>(File_Read32R(stream)); }
int File_WriteFloatR(FILE* stream, float value) { return File_Write32R(stream, std::bit_cast<std::uint32_t>(value)); }
double File_ReadDouble(FILE* stream) { return std::bit_cast<double>(File_Read64(stream)); }
int File_WriteDouble(FILE* stream, double value) { return File_Write64(stream, std::bit_cast<std::uint64_t>(value)); }
double File_ReadDoubleR(FILE* stream) { return std::bit_cast<double>(File_Read64R(stream)); }
int File_WriteDoubleR(FILE* stream, double value) { return File_Write64R(stream, std::bit_cast<std::uint64_t>(value)); }

char16_t File_ReadTChar(FILE* stream) {
  if (FileBuffer* buffer = findBuffer(stream)) return static_cast<char16_t>(readBuffered<2>(*buffer, false));
  const int low = std::fgetc(stream) & 0xFF;
  const int high = std::fgetc(stream) & 0xFF;
  return static_cast<char16_t>(low + 256 * high);
}

int File_WriteTChar(FILE* stream, char16_t value) {
  if (FileBuffer* buffer = findBuffer(stream)) {
    writeBuffered<2>(*buffer, value, false);
  } else {
    std::fputc(value & 0xFF, stream);
    std::fputc(value >> 8, stream);
  }
  return 0;
}

std::uint32_t _fgetw(FILE* stream) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(std::fgetc(stream) & 0xFF) << (8 * i);
  return value;
}

std::uint32_t _fgetwr(FILE* stream) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint32_t>(std::fgetc(stream) & 0xFF);
  return value;
}

std::uint16_t _fgetd(FILE* stream) {
  const unsigned low = static_cast<unsigned>(std::fgetc(stream) & 0xFF);
  const unsigned high = static_cast<unsigned>(std::fgetc(stream) & 0xFF);
  return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint16_t _fgetdr(FILE* stream) {
  const unsigned high = static_cast<unsigned>(std::fgetc(stream) & 0xFF);
  const unsigned low = static_cast<unsigned>(std::fgetc(stream) & 0xFF);
  return static_cast<std::uint16_t>(low | (high << 8));
}

int _fputw(std::uint32_t value, FILE* stream) {
  for (int i = 0; i < 4; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), stream);
  return 0;
}

int _fputwr(std::uint32_t value, FILE* stream) {
  for (int i = 3; i >= 0; --i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), stream);
  return 0;
}

int _fputd(short value, FILE* stream) {
  std::fputc(value & 0xFF, stream);
  std::fputc((value >> 8) & 0xFF, stream);
  return 0;
}

int _fputdr(short value, FILE* stream) {
  std::fputc((value >> 8) & 0xFF, stream);
  std::fputc(value & 0xFF, stream);
  return 0;
}

// ---------------------------------------------------------------------------
// Strings

int File_WriteAnsiStr(FILE* stream, const char* text) {
  writeText(stream, text);
  File_Write8(stream, kCR);
  File_Write8(stream, kLF);
  return 0;
}

void File_ReadAnsiStr(FILE* stream, char* dst, long capacity) {
  if (capacity <= 0) return;
  if (File_ReadAnsiStringViaBuffer(stream, dst, capacity, kCR) == nullptr) return;
  long stored = 0;
  while (stored < capacity - 1) {
    const int c = std::fgetc(stream);
    if (c == EOF || c == 0) break;
    if (c == kCR) {
      std::fgetc(stream);  // the LF after it
      break;
    }
    dst[stored++] = static_cast<char>(c);
  }
  dst[stored] = 0;
}

void File_ReadZeroStr(FILE* stream, char* dst, long capacity) {
  if (capacity <= 0) return;
  if (File_ReadAnsiStringViaBuffer(stream, dst, capacity, 0) == nullptr) return;
  // The whole text is consumed so that the next value is read from after
  // its 0 byte; what does not fit is dropped.
  long stored = 0;
  for (;;) {
    const int c = std::fgetc(stream);
    if (c == EOF || c == 0) break;
    if (stored < capacity - 1) dst[stored++] = static_cast<char>(c);
  }
  dst[stored] = 0;
}

int File_WriteZeroUnicodeStr(FILE* stream, const char16_t* text) {
  writeText(stream, text);
  File_Write16(stream, 0);
  return 0;
}

// Reads units from an unbuffered stream: stops at stopUnit (consuming the
// unit after it when it is 13), at a 0 unit, at the end of the file or when
// capacity-1 units are stored.
static void readUnicodeUnbuffered(FILE* stream, char16_t* dst, long capacity, char16_t stopUnit) {
  long stored = 0;
  while (stored < capacity - 1) {
    const int low = std::fgetc(stream);
    const int high = std::fgetc(stream);
    if (low == EOF || high == EOF) break;
    const auto unit = static_cast<char16_t>(low | (high << 8));
    if (unit == stopUnit) {
      if (stopUnit == kCR) {
        std::fgetc(stream);
        std::fgetc(stream);
      }
      break;
    }
    if (unit == 0) break;
    dst[stored++] = unit;
  }
  dst[stored] = 0;
}

void File_ReadZeroUnicodeStr(FILE* stream, char16_t* dst, long capacity) {
  if (capacity <= 0) return;
  if (File_ReadUnicodeStringViaBuffer(stream, dst, capacity, 0) == nullptr) return;
  readUnicodeUnbuffered(stream, dst, capacity, 0);
}

int File_WriteUnicodeStr(FILE* stream, const char16_t* text) {
  writeText(stream, text);
  File_Write16(stream, kCR);
  File_Write16(stream, kLF);
  return 0;
}

void File_ReadUnicodeStr(FILE* stream, char16_t* dst, long capacity) {
  if (capacity <= 0) return;
  if (File_ReadUnicodeStringViaBuffer(stream, dst, capacity, kCR) == nullptr) return;
  readUnicodeUnbuffered(stream, dst, capacity, kCR);
}

file_error* File_ReadAnsiStringViaBuffer(FILE* stream, char* dst, long capacity, int terminator) {
  FileBuffer* buffer = findBuffer(stream);
  if (buffer == nullptr) return &g_noBuffer;
  if (capacity <= 0) return nullptr;
  long stored = 0;
  unsigned char byte;
  while (nextBufferedByte(*buffer, byte)) {
    if (byte == terminator) {
      if (terminator == kCR) nextBufferedByte(*buffer, byte);  // the LF after it
      break;
    }
    if (stored < capacity - 1) dst[stored++] = static_cast<char>(byte);
  }
  dst[stored] = 0;
  return nullptr;
}

file_error* File_ReadUnicodeStringViaBuffer(FILE* stream, char16_t* dst, long capacity, int terminator) {
  FileBuffer* buffer = findBuffer(stream);
  if (buffer == nullptr) return &g_noBuffer;
  if (capacity <= 0) return nullptr;
  long stored = 0;
  for (;;) {
    // A unit whose two bytes lie on both sides of a refill is put
    // together from the last byte before and the first after it.
    unsigned char low, high;
    if (!nextBufferedByte(*buffer, low) || !nextBufferedByte(*buffer, high)) break;
    const auto unit = static_cast<char16_t>(low | (high << 8));
    if (unit == terminator) {
      if (terminator == kCR && nextBufferedByte(*buffer, low)) nextBufferedByte(*buffer, high);
      break;
    }
    if (stored < capacity - 1) dst[stored++] = unit;
  }
  dst[stored] = 0;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Buffers

bool File_CreateBuffer(unsigned size, FILE* stream, file_access access) {
  if (stream == nullptr || size == 0) return false;
  auto buffer = std::make_unique<FileBuffer>();
  buffer->data.reset(new (std::nothrow) unsigned char[size]);
  if (!buffer->data) return false;
  buffer->capacity = size;
  buffer->limit = size;
  buffer->stream = stream;
  buffer->access = access;
  FileBuffer* entry = buffer.get();
  {
    std::lock_guard<std::mutex> hold(g_tableLock);
    if (g_NFileBuffers >= kFileMaxBuffers) return false;
    g_table[g_NFileBuffers++] = std::move(buffer);
  }
  if (access == kFileAccessRead) fillBuffer(*entry);
  return true;
}

void File_FillBuffer(FILE* stream) {
  if (FileBuffer* buffer = findBuffer(stream))
    if (buffer->access == kFileAccessRead) fillBuffer(*buffer);
}

file_error* File_WriteBuffer(FILE* stream) {
  FileBuffer* buffer = findBuffer(stream);
  if (buffer == nullptr || !isWriteAccess(buffer->access)) return &g_noBuffer;
  return flushBuffer(*buffer) ? nullptr : File_MakeError(kMsgFileBufferWriteFailed);
}

void File_FreeBuffer(FILE* stream) {
  std::lock_guard<std::mutex> hold(g_tableLock);
  for (int i = 0; i < g_NFileBuffers; ++i) {
    if (g_table[i]->stream != stream) continue;
    for (int j = i; j + 1 < g_NFileBuffers; ++j) g_table[j] = std::move(g_table[j + 1]);
    g_table[--g_NFileBuffers].reset();
    return;
  }
}

int File_BufferHandleIndex(FILE* stream) {
  std::lock_guard<std::mutex> hold(g_tableLock);
  for (int i = 0; i < g_NFileBuffers; ++i)
    if (g_table[i]->stream == stream) return i;
  return -1;
}

file_error* File_ReadViaBuffer(FILE* stream, void* dst, long n, bool reverse) {
  FileBuffer* buffer = findBuffer(stream);
  if (buffer == nullptr) return &g_noBuffer;
  if (n > 0) readFromBuffer(*buffer, static_cast<unsigned char*>(dst), n, reverse);
  return nullptr;
}

file_error* File_WriteViaBuffer(FILE* stream, const void* src, long n, bool reverse) {
  FileBuffer* buffer = findBuffer(stream);
  if (buffer == nullptr) return &g_noBuffer;
  if (n > 0) writeToBuffer(*buffer, static_cast<const unsigned char*>(src), n, reverse);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Names and lengths

FILE* Uni_fopen(const char16_t* path, const char16_t* mode) {
  const std::string posix = Filename_SemiPosixToPosix(path);
  if (posix.empty() || mode == nullptr) return nullptr;
  std::string mode8;
  for (const char16_t* m = mode; *m != 0; ++m) mode8 += static_cast<char>(*m & 0x7F);
  return std::fopen(posix.c_str(), mode8.c_str());
}

int Uni_remove(const char16_t* path) {
  const std::string posix = Filename_SemiPosixToPosix(path);
  return posix.empty() ? -1 : std::remove(posix.c_str());
}

int Uni_mkdir(const char16_t* path) {
  const std::string posix = Filename_SemiPosixToPosix(path);
  return posix.empty() ? -1 : ::mkdir(posix.c_str(), 0755);
}

void Mac_ChangeFileSize(const char16_t* path, long long size) {
  const std::string posix = Filename_SemiPosixToPosix(path);
  struct stat info {};
  if (posix.empty() || size < 0 || ::stat(posix.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (::truncate(posix.c_str(), static_cast<off_t>(size)) != 0) return;  // nothing is reported
}
