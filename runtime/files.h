// The file library: every document, work file, backup and export is read and
// written through these calls.
//
// Files are opened by a numeric access code and are plain C library streams.
// An open file may get a large memory buffer (at most 8 at a time) so that
// many small typed reads or writes cost no system call; a write buffer goes to
// disc when a write does not fit and at File_Close. Typed values move with an
// explicit byte order: little-endian for the program's own formats, the `R`
// twins big-endian. Paths are the program's colon paths (runtime/paths.h),
// converted to POSIX form when a file is opened, removed or created.
//
// Failures come back as a pointer to an error block whose text is a numbered
// string resource (resources/runtime-files.txt); null means success. Only
// File_Open with its report flag shows an alert by itself.
#pragma once

#include <cstdint>
#include <cstdio>

// Access codes for File_Open.
using file_access = std::uint8_t;
inline constexpr file_access kFileAccessRead = 0x40;    // must exist; "rb"
inline constexpr file_access kFileAccessWrite = 0x80;   // created or truncated; "wb"
inline constexpr file_access kFileAccessUpdate = 0xC0;  // read anywhere, every write appended; "ab+"

// Buffer sizes callers ask for (bytes).
inline constexpr unsigned kFileBuffer16MiB = 0x1000000;
inline constexpr unsigned kFileBuffer32MiB = 0x2000000;
// At most this many open files have a buffer at once.
inline constexpr int kFileMaxBuffers = 8;

// Longest message text of an error block (UTF-16 units, terminator included).
inline constexpr int kFileErrorTextSize = 252;

// An error block: errnum is always 0; errmess the message text.
struct file_error {
  std::int32_t errnum;
  char16_t errmess[kFileErrorTextSize];
};

// Message numbers of the file library's failures.
inline constexpr short kMsgFileDeleteFailed = 660;
inline constexpr short kMsgFileOpenFailed = 661;
inline constexpr short kMsgFileCloseFailed = 662;
inline constexpr short kMsgFileSeekFailed = 663;
inline constexpr short kMsgFileBufferWriteFailed = 664;
inline constexpr short kMsgFileLoadOpenFailed = 665;
inline constexpr short kMsgFileLoadLengthFailed = 666;
inline constexpr short kMsgFileLoadShort = 667;
inline constexpr short kMsgFileCopyFailed = 668;

// The shared error block; the pointer failing calls return.
extern file_error fl_error;

// Fills fl_error with message id and returns it (used by the path and folder
// operations as well).
file_error* File_MakeError(short id);

// ---------------------------------------------------------------------------
// Opening, closing, positioning

// Opens path with an access code (0x40, 0x80 or 0xC0; any other opens
// nothing). A nonzero bufferSize gives the file a memory buffer when one can
// be had. On failure with report true, shows message 661 followed by the
// path in a stop alert. Returns the stream or null.
FILE* File_Open(const char16_t* path, file_access access, bool report, unsigned bufferSize);

// Flushes the write buffer, frees it and closes the stream. Null, or the
// error block: 664 when the buffer could not be written out or any earlier
// write to the stream failed, 662 when the close (and the stream's own
// flush) failed.
file_error* File_Close(FILE* stream);

// Absolute seek from the start; null or 663.
file_error* File_Seek(FILE* stream, long offset);
// The stream's current offset.
long File_ReturnPos(FILE* stream);
// The file's length (the stream stays where it was); -1 when not known.
long File_ReadExtent(FILE* stream);
// 0 while a read buffer holds unread bytes, else the stream's end indicator.
int File_EOF(FILE* stream);

// ---------------------------------------------------------------------------
// Blocks and whole files

// Reads n bytes into dst; returns the number NOT read (0 when all arrived),
// buffered or not. Missing bytes of dst are left as they were.
long File_ReadBytes(FILE* stream, void* dst, long n);
// Writes n bytes; null, or the error block when fewer were written.
file_error* File_WriteBytes(FILE* stream, const void* src, long n);
// Copies count bytes (all of src when negative) from src's position to dst
// in pieces of at most chunk bytes; 1 on success, 0 on failure.
int File_Append(FILE* dst, FILE* src, long count, long chunk);
// Reads n single bytes; returns how many were NOT skipped.
long SkipBytes(FILE* stream, long n);
// Reads a whole file into dst, which holds at most capacity bytes; stores
// the length through lengthOut when not null. Null, or 665 (cannot open),
// 666 (length unknown or larger than capacity), 667 (short read).
file_error* File_LoadTo(const char16_t* path, void* dst, long capacity, long* lengthOut);

// ---------------------------------------------------------------------------
// Typed values. Readers return the value (0 for bytes past the end of a
// buffered file); writers return 0 and report nothing (File_Close tells).

int File_Read8(FILE* stream);
int File_Write8(FILE* stream, int value);
int File_Read16(FILE* stream);
int File_Write16(FILE* stream, int value);
int File_Read16R(FILE* stream);
int File_Write16R(FILE* stream, int value);
int File_Read24(FILE* stream);
int File_Write24(FILE* stream, int value);
int File_Read24R(FILE* stream);
int File_Write24R(FILE* stream, int value);
std::uint32_t File_Read32(FILE* stream);
int File_Write32(FILE* stream, std::uint32_t value);
std::uint32_t File_Read32R(FILE* stream);
int File_Write32R(FILE* stream, std::uint32_t value);
std::uint64_t File_Read64(FILE* stream);
int File_Write64(FILE* stream, std::uint64_t value);
std::uint64_t File_Read64R(FILE* stream);
int File_Write64R(FILE* stream, std::uint64_t value);
float File_ReadFloat(FILE* stream);
int File_WriteFloat(FILE* stream, float value);
float File_ReadFloatR(FILE* stream);
int File_WriteFloatR(FILE* stream, float value);
double File_ReadDouble(FILE* stream);
int File_WriteDouble(FILE* stream, double value);
double File_ReadDoubleR(FILE* stream);
int File_WriteDoubleR(FILE* stream, double value);
char16_t File_ReadTChar(FILE* stream);
int File_WriteTChar(FILE* stream, char16_t value);

// Four- and two-byte stdio helpers (no end-of-file check on reading).
std::uint32_t _fgetw(FILE* stream);
std::uint32_t _fgetwr(FILE* stream);
std::uint16_t _fgetd(FILE* stream);
std::uint16_t _fgetdr(FILE* stream);
int _fputw(std::uint32_t value, FILE* stream);
int _fputwr(std::uint32_t value, FILE* stream);
int _fputd(short value, FILE* stream);
int _fputdr(short value, FILE* stream);

// ---------------------------------------------------------------------------
// Strings. Every reader takes the capacity of dst (units, terminator
// included), always terminates the text and stores at most capacity-1 units.

// 8-bit text then CR LF.
int File_WriteAnsiStr(FILE* stream, const char* text);
void File_ReadAnsiStr(FILE* stream, char* dst, long capacity);
// 8-bit text ending in a 0 byte. The whole text is consumed up to its 0 byte;
// units beyond capacity-1 are dropped.
void File_ReadZeroStr(FILE* stream, char* dst, long capacity);
// UTF-16 units (low byte first) then the unit 0.
int File_WriteZeroUnicodeStr(FILE* stream, const char16_t* text);
void File_ReadZeroUnicodeStr(FILE* stream, char16_t* dst, long capacity);
// UTF-16 units (low byte first) then the units 13 and 10.
int File_WriteUnicodeStr(FILE* stream, const char16_t* text);
void File_ReadUnicodeStr(FILE* stream, char16_t* dst, long capacity);

// Buffered string readers: consume up to and including the terminator (and
// the LF after a CR); non-null when the stream has no buffer.
file_error* File_ReadAnsiStringViaBuffer(FILE* stream, char* dst, long capacity, int terminator);
file_error* File_ReadUnicodeStringViaBuffer(FILE* stream, char16_t* dst, long capacity, int terminator);

// ---------------------------------------------------------------------------
// Buffers

// True when the stream got a buffer of size bytes (false when 8 exist or
// memory is short). A read buffer (0x40) is filled at once.
bool File_CreateBuffer(unsigned size, FILE* stream, file_access access);
// Refills a read buffer from the stream.
void File_FillBuffer(FILE* stream);
// Writes out a write buffer: null when all went, 664 on a short write,
// non-null (a block with no text) when the stream has no write buffer.
file_error* File_WriteBuffer(FILE* stream);
// Frees the stream's buffer (nothing is written).
void File_FreeBuffer(FILE* stream);
// The stream's index in the buffer table, -1 when it has none.
int File_BufferHandleIndex(FILE* stream);
// Move n bytes between the caller and the stream's buffer, reversed when
// reverse is true; null when served, non-null when the stream has no buffer.
file_error* File_ReadViaBuffer(FILE* stream, void* dst, long n, bool reverse);
file_error* File_WriteViaBuffer(FILE* stream, const void* src, long n, bool reverse);

// The number of buffers in use.
extern int g_NFileBuffers;

// ---------------------------------------------------------------------------
// Names and lengths

// fopen on the POSIX form of a colon path (mode as 16-bit text).
FILE* Uni_fopen(const char16_t* path, const char16_t* mode);
// remove / mkdir (0755) on the POSIX form; the C library's result.
int Uni_remove(const char16_t* path);
int Uni_mkdir(const char16_t* path);
// Sets the length of an existing file; nothing is reported.
void Mac_ChangeFileSize(const char16_t* path, long long size);
