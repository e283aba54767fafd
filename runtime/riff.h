// The multimedia file library: RIFF chunk files (WAVE and the like) opened,
// read, written, sought and flushed through calls named after another
// platform's mmio interface, with an optional read-write buffer that a
// caller may fill directly (mmioGetInfo / mmioAdvance), and navigation of
// chunks (descend into one, ascend out of it, create one).
//
// A chunk on disc is its four-character id, its 32-bit little-endian size
// (bytes of data, not counting the 8-byte header or the pad byte), the data,
// and a zero pad byte when the size is odd. A "RIFF" or "LIST" chunk's data
// begins with its form or list type.
//
// The chunk walk works in 64-bit offsets and trusts nothing it reads: it
// stops (265) when the next chunk would not lie past the current one or
// would lie beyond the end of the file.
//
// A file object belongs to one thread at a time; nothing is locked here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

using FOURCC = std::uint32_t;

// The four-character code of four characters, first character lowest.
constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<unsigned char>(a)) |
         (static_cast<FOURCC>(static_cast<unsigned char>(b)) << 8) |
         (static_cast<FOURCC>(static_cast<unsigned char>(c)) << 16) |
         (static_cast<FOURCC>(static_cast<unsigned char>(d)) << 24);
}
inline constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
inline constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

// Open flags.
inline constexpr std::uint32_t MMIO_READ = 0x0;
inline constexpr std::uint32_t MMIO_WRITE = 0x1;  // an existing file, read and write
inline constexpr std::uint32_t MMIO_READWRITE = 0x2;
inline constexpr std::uint32_t MMIO_DELETE = 0x200;   // delete the named file instead
inline constexpr std::uint32_t MMIO_CREATE = 0x1000;  // create or truncate
inline constexpr std::uint32_t MMIO_ALLOCBUF = 0x10000;

// Chunk and flush flags.
inline constexpr std::uint32_t MMIO_FINDCHUNK = 0x10;
inline constexpr std::uint32_t MMIO_FINDRIFF = 0x20;
inline constexpr std::uint32_t MMIO_FINDLIST = 0x40;
inline constexpr std::uint32_t MMIO_CREATERIFF = 0x20;
inline constexpr std::uint32_t MMIO_CREATELIST = 0x40;
inline constexpr std::uint32_t MMIO_EMPTYBUF = 0x10;
inline constexpr std::uint32_t MMIO_DIRTY = 0x10000000;

// Buffer size when the opener gives none (bytes).
inline constexpr long kMMIODefaultBuffer = 8192;

// Results.
inline constexpr int MMSYSERR_INVALPARAM = 11;     // mmioSetInfo: a pointer outside the buffer
inline constexpr int MMIOERR_CANNOTWRITE = 262;    // a header, pad byte or size not written
inline constexpr int MMIOERR_CANNOTSEEK = 263;     // a seek failed while creating or leaving a chunk
inline constexpr int MMIOERR_CANNOTEXPAND = 264;   // mmioAdvance without a handle
inline constexpr int MMIOERR_CHUNKNOTFOUND = 265;  // end of file, a failed seek or a bad chunk walk
inline constexpr int MMIOERR_UNBUFFERED = 266;     // mmioAdvance on an unbuffered file

// Chunk information.
struct MMCKINFO {
  FOURCC ckid = 0;
  std::uint32_t cksize = 0;        // bytes of data
  FOURCC fccType = 0;              // form or list type
  std::uint32_t dwDataOffset = 0;  // file offset of the data
  std::uint32_t dwFlags = 0;       // 0 or MMIO_DIRTY
};

// Buffer information.
struct MMIOINFO {
  std::uint32_t dwFlags = 0;
  FOURCC fccIOProc = 0;         // not used
  void* pIOProc = nullptr;      // not used
  std::uint32_t wErrorRet = 0;  // not used
  void* htask = nullptr;        // not used
  long cchBuffer = 0;
  char* pchBuffer = nullptr;
  char* pchNext = nullptr;
  char* pchEndRead = nullptr;
  char* pchEndWrite = nullptr;
  long lBufOffset = 0;
  long lDiskOffset = 0;
  void* hmmio = nullptr;
  std::uint32_t adwInfo[3] = {};
  std::uint32_t dwReserved1 = 0;
  std::uint32_t dwReserved2 = 0;
};

// The read-write buffer of a buffered file.
class CMMIOStream {
 public:
  CMMIOStream() = default;
  virtual ~CMMIOStream();
  CMMIOStream(const CMMIOStream&) = delete;
  CMMIOStream& operator=(const CMMIOStream&) = delete;

  // Takes the file, measures it, and uses the caller's buffer or allocates
  // one of size bytes; false when no buffer can be had.
  bool OpenStream(FILE* file, char* buffer, long size, std::uint32_t flags);
  bool SetInternalBuffer(char* buffer, long size);
  long readn(char* destination, long n);
  long writen(const char* source, long n);
  long seekn(long offset, int origin);
  // Writes out dirty bytes; with MMIO_EMPTYBUF empties the buffer. 0, or
  // -1 when the seek, the write or the C library's flush failed.
  int FlushStream(std::uint32_t flags);
  // Flushes and closes the file; -1 (file still open) when the flush failed.
  int CloseStream();
  // Takes the caller's window pointers and flushes with flags.
  int update(char* next, char* endRead, char* endWrite, std::uint32_t flags);
  long ReLoadReadBuf();
  long GetStreamSize();

  long BufSize() const { return m_bufSize; }
  char* BufStart() const { return m_bufStart; }
  char* BufNext() const { return m_next; }
  char* BufEndRead() const { return m_endRead; }
  char* BufEndWrite() const { return m_endWrite; }
  long BufOffset() const { return m_bufFileOffset; }
  long DiskOffset() const { return m_diskOffset; }
  std::uint32_t Flags() const { return m_flags; }
  // The logical position: the buffer's file offset plus the bytes before next.
  long Position() const { return m_bufFileOffset + static_cast<long>(m_next - m_bufStart); }
  // The furthest byte held dirty in the buffer (its file offset + 1), or 0.
  long DirtyEnd() const;
  FILE* File() const { return m_file; }
  void ForgetFile() { m_file = nullptr; }

 private:
  bool m_filled = false;
  char* m_memory = nullptr;
  char* m_bufStart = nullptr;
  char* m_next = nullptr;
  char* m_endRead = nullptr;
  char* m_endWrite = nullptr;
  char* m_dirtyEnd = nullptr;  // the end of the bytes written since the last flush
  long m_bufSize = 0;
  long m_bufFileOffset = 0;
  long m_diskOffset = 0;
  long m_streamSize = 0;
  bool m_ownsBuffer = false;
  std::uint32_t m_flags = 0;
  FILE* m_file = nullptr;
};

// A multimedia file.
class CMmFile {
 public:
  CMmFile() = default;
  virtual ~CMmFile();
  CMmFile(const CMmFile&) = delete;
  CMmFile& operator=(const CMmFile&) = delete;

  bool MMOpen(const char* path, std::uint32_t flags, char* buffer, long size);
  long MMRead(char* buffer, long count);
  long MMWrite(const char* data, long count);
  long MMSeek(long offset, int origin);
  int MMFlush(std::uint32_t flags);
  // Flushes and closes; 0, or MMIOERR_CANNOTWRITE when the last bytes could
  // not be written (the file is closed all the same).
  int MMClose();
  int MMUpdate(const MMIOINFO& info, std::uint32_t flags);
  int MMAdvance(MMIOINFO& info, std::uint32_t flags);

  std::uint32_t GetOpenFlag() const { return m_openFlags; }
  bool IsBufferedIO() const { return m_stream != nullptr; }
  long MMGetBufSize() const;
  char* MMGetBufStart() const;
  char* MMGetBufNext() const;
  char* MMGetBufEndRead() const;
  char* MMGetBufEndWrite() const;
  long MMGetBufOffset() const;
  long GetDiskOffset() const;
  void* MMGetMmHandle();
  // The file's length now, bytes still in the buffer included.
  long CurrentSize() const;
  bool IsOpen() const { return m_file != nullptr; }

 private:
  char m_mode[8] = {};
  std::string m_name;
  std::uint32_t m_openFlags = 0;
  long m_position = 0;
  long m_fileSize = 0;
  CMMIOStream* m_stream = nullptr;
  FILE* m_file = nullptr;
};

using HMMIO = CMmFile*;

// Opens a colon path (converted to POSIX form); null for a null path or a
// failed open.
HMMIO mmioOpenW(const char16_t* path, MMIOINFO* info, std::uint32_t flags);
// Opens a POSIX path with info's buffer (a zeroed info when null); null when
// both are null or the open failed.
HMMIO mmioOpenA(const char* path, MMIOINFO* info, std::uint32_t flags);
// Closes and deletes the file object; 0, or MMIOERR_CANNOTWRITE when the
// final flush failed.
int mmioClose(HMMIO file, std::uint32_t flags);
long mmioRead(HMMIO file, char* buffer, long count);
long mmioWrite(HMMIO file, const char* data, long count);
// The new position, or -1.
long mmioSeek(HMMIO file, long offset, int origin);
int mmioFlush(HMMIO file, std::uint32_t flags);
// 1 at the end of the file, else 0 (the position is kept).
int mmioEof(HMMIO file);
// Moves n bytes forward; the new position.
long Skipbytes(HMMIO file, long n);
int mmioGetInfo(HMMIO file, MMIOINFO* info, std::uint32_t flags);
int mmioSetInfo(HMMIO file, const MMIOINFO* info, std::uint32_t flags);
int mmioAdvance(HMMIO file, MMIOINFO* info, std::uint32_t flags);
int mmioCreateChunk(HMMIO file, MMCKINFO* ck, std::uint32_t flags);
int mmioDescend(HMMIO file, MMCKINFO* ck, const MMCKINFO* parent, std::uint32_t flags);
int mmioAscend(HMMIO file, MMCKINFO* ck, std::uint32_t flags);
