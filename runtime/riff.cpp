// The multimedia file library on C library streams (see riff.h).
#include "runtime/riff.h"

#include "runtime/paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Reads, writes and navigates RIFF files through handle calls that pass the work to a CMmFile.
// That object either drives the C stream directly, keeping its own position, or goes through a
// CMMIOStream, whose single buffer serves both reads and writes. The buffer is a window on the
// file: m_bufFileOffset is where it starts, m_next the current place in it, and MMIO_DIRTY marks
// bytes that must be written out before the window moves. The chunk calls are built on seek, read,
// write and size, so they need no buffer.
constexpr long kChunkHeader = 8;  // id and size
// The largest offset that fits the 32-bit dwDataOffset of MMCKINFO. It is held in a long so that
// sums such as position + 8 can be compared with it before they are narrowed.
constexpr long kMaxOffset32 = static_cast<long>(std::numeric_limits<std::uint32_t>::max());

long streamLength(FILE* file) {
  const long here = std::ftell(file);
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long length = std::ftell(file);
  std::fseek(file, here < 0 ? 0 : here, SEEK_SET);
  return length < 0 ? 0 : length;
}

// Lowest byte first, whatever the machine's own byte order: 258 becomes 2, 1, 0, 0.
void putLittleEndian32(char (&bytes)[4], std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t getLittleEndian32(const char (&bytes)[4]) {
  std::uint32_t value = 0;
  // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the bits
  // already gathered.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// CMMIOStream

CMMIOStream::~CMMIOStream() {
  // Frees a buffer that SetInternalBuffer allocated; a caller's buffer stays the caller's. The
  // FILE is not closed here: its owner, CMmFile, does that.
  if (m_ownsBuffer) delete[] m_memory;
}

bool CMMIOStream::OpenStream(FILE* file, char* buffer, long size, std::uint32_t flags) {
  m_file = file;
  // FlushStream acts on this bit, so it must start clear: nothing has been written into the buffer
  // yet.
  m_flags = flags & ~MMIO_DIRTY;
  m_streamSize = GetStreamSize();
  return SetInternalBuffer(buffer, size > 0 ? size : kMMIODefaultBuffer);
}

bool CMMIOStream::SetInternalBuffer(char* buffer, long size) {
  if (size <= 0) return false;
  if (buffer == nullptr) {
    buffer = new (std::nothrow) char[static_cast<std::size_t>(size)];
    if (buffer == nullptr) return false;
    m_ownsBuffer = true;
  }
  m_memory = buffer;
  m_bufSize = size;
  // The window starts empty for reading, with m_endRead at its start, but open for writing over
  // its whole size, so a first write needs no read from the disc.
  m_bufStart = m_next = m_endRead = buffer;
  m_endWrite = buffer + size;
  return true;
}

long CMMIOStream::readn(char* destination, long n) {
  long copied = 0;
  if (n <= 0) return 0;
  // What the window already holds is served first. A request for 100 bytes with 30 left copies
  // those 30 and leaves 70 for the loop below.
  if (m_filled && m_next < m_endRead) {
    const long k = std::min<long>(n, m_endRead - m_next);
    std::memcpy(destination, m_next, static_cast<std::size_t>(k));
    m_next += k;
    copied = k;
  }
  while (copied < n) {
    // Bytes written into the buffer go to the disc before it is reused;
    // the refill starts at the logical position.
    const long logical = Position();
    if ((m_flags & MMIO_DIRTY) != 0 && FlushStream(0) != 0) return copied;
    m_next = m_endRead = m_bufStart;
    m_endWrite = m_bufStart + m_bufSize;
    m_bufFileOffset = logical;
    if (std::fseek(m_file, logical, SEEK_SET) != 0) return copied;
    const long got = static_cast<long>(std::fread(m_bufStart, 1, static_cast<std::size_t>(m_bufSize), m_file));
    m_diskOffset = logical + got;
    if (got == 0) return copied;
    m_endRead += got;
    m_filled = true;
    const long k = std::min<long>(n - copied, got);
    std::memcpy(destination + copied, m_next, static_cast<std::size_t>(k));
    m_next += k;
    copied += k;
  }
  return copied;
}

long CMMIOStream::writen(const char* source, long n) {
  long copied = 0;
  while (copied < n) {
    if (m_next >= m_endWrite) {
      // Taken before the flush, because MMIO_EMPTYBUF moves m_next back to the start and
      // Position() would then give the old window's offset. After an 8192-byte window filled from
      // offset 0, the next one starts at 8192.
      const long logical = Position();
      if (FlushStream(MMIO_EMPTYBUF) != 0) return copied;
      m_filled = true;
      m_next = m_bufStart;
      m_endWrite = m_bufStart + m_bufSize;
      m_bufFileOffset = logical;
    }
    const long k = std::min<long>(n - copied, m_endWrite - m_next);
    std::memcpy(m_next, source + copied, static_cast<std::size_t>(k));
    m_next += k;
    copied += k;
    // After a seek back inside the window, a write may end before bytes written earlier, so the
    // mark moves only forward while the buffer is dirty. In a window read from the disc, writing
    // 100 bytes at its start and then 4 at offset 10 leaves the mark at 100.
    if ((m_flags & MMIO_DIRTY) == 0 || m_next > m_dirtyEnd) m_dirtyEnd = m_next;
    m_flags |= MMIO_DIRTY;
  }
  return copied;
}

long CMMIOStream::seekn(long offset, int origin) {
  long target;
  switch (origin) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = Position() + offset; break;
    case SEEK_END: target = m_streamSize - offset; break;
    default: return -1;
  }
  if (target < 0) return -1;
  // Nothing has been read into the window, so there is nothing to reuse: flush, move the file and
  // start an empty window at the target.
  if (m_endRead == m_bufStart) {
    if (FlushStream(0) != 0 || std::fseek(m_file, target, SEEK_SET) != 0) return -1;
    m_bufFileOffset = m_diskOffset = target;
    m_endRead = m_next = m_bufStart;
    m_endWrite = m_bufStart + m_bufSize;
    return target;
  }
  // Within the bytes read, only m_next moves and dirty bytes stay unwritten. With 500 bytes read
  // from offset 1000, targets 1000 to 1499 qualify; 1500 goes on to the reload below.
  if (target >= m_bufFileOffset && target < m_bufFileOffset + (m_endRead - m_bufStart)) {
    m_next = m_bufStart + (target - m_bufFileOffset);
    return target;
  }
  m_filled = false;
  if (FlushStream(0) != 0 || std::fseek(m_file, target, SEEK_SET) != 0) return -1;
  m_diskOffset = m_bufFileOffset = std::ftell(m_file);
  m_endRead = m_bufStart;
  const long got = static_cast<long>(std::fread(m_bufStart, 1, static_cast<std::size_t>(m_bufSize), m_file));
  if (got > 0) {
    m_diskOffset += got;
    m_endRead += got;
    m_filled = true;
    m_next = m_bufStart;
    m_endWrite = m_bufStart + m_bufSize;
  } else {
    std::fseek(m_file, target, SEEK_SET);
    m_next = m_bufStart;
  }
  return target;
}

int CMMIOStream::FlushStream(std::uint32_t flags) {
  if ((m_flags & MMIO_DIRTY) != 0) {
    // The window is rewritten from its start, not just from the first changed byte, so the write
    // has to begin at m_bufFileOffset.
    if (std::fseek(m_file, m_bufFileOffset, SEEK_SET) != 0) return -1;
    m_diskOffset = m_bufFileOffset;
    // Up to the furthest byte written, even when next has been moved
    // back since (the bytes between are the file's own, read earlier).
    const long length = static_cast<long>(std::max(m_next, m_dirtyEnd) - m_bufStart);
    const long written = static_cast<long>(std::fwrite(m_bufStart, 1, static_cast<std::size_t>(length), m_file));
    m_diskOffset += written;
    const bool flushed = std::fflush(m_file) == 0;
    m_flags &= ~MMIO_DIRTY;
    if (written != length || !flushed) return -1;  // the bytes are lost: say so
  }
  if ((flags & MMIO_EMPTYBUF) != 0) m_endRead = m_next = m_bufStart;
  return 0;
}

int CMMIOStream::CloseStream() {
  if (m_file == nullptr) return 0;
  // On this failure m_file stays set, which is how CMmFile's destructor knows that it still has a
  // file to close.
  if (FlushStream(0) != 0) return -1;
  const int result = std::fclose(m_file);
  m_file = nullptr;
  return result == 0 ? 0 : -1;
}

int CMMIOStream::update(char* next, char* endRead, char* endWrite, std::uint32_t flags) {
  m_next = next;
  m_endRead = endRead;
  m_endWrite = endWrite;
  return FlushStream(flags);
}

long CMMIOStream::ReLoadReadBuf() {
  std::fseek(m_file, m_diskOffset, SEEK_SET);
  const long got = static_cast<long>(std::fread(m_bufStart, 1, static_cast<std::size_t>(m_bufSize), m_file));
  m_next = m_bufStart;
  m_endRead = m_bufStart + got;
  return -1;
}

long CMMIOStream::GetStreamSize() {
  if (std::fseek(m_file, 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(m_file);
  std::fseek(m_file, 0, SEEK_SET);
  return size < 0 ? 0 : size;
}

long CMMIOStream::DirtyEnd() const {
  if ((m_flags & MMIO_DIRTY) == 0) return 0;
  return m_bufFileOffset + static_cast<long>(std::max(m_next, m_dirtyEnd) - m_bufStart);
}

// ---------------------------------------------------------------------------
// CMmFile

CMmFile::~CMmFile() {
  // The stream and m_file hold the same FILE, so it is closed through one of them only. After an
  // MMClose that succeeded both are null and nothing is closed twice. Dirty bytes are not flushed
  // here; that is MMClose's work.
  if (m_stream != nullptr) {
    if (m_stream->File() != nullptr) std::fclose(m_stream->File());
    m_stream->ForgetFile();
    delete m_stream;
  } else if (m_file != nullptr) {
    std::fclose(m_file);
  }
}

bool CMmFile::MMOpen(const char* path, std::uint32_t flags, char* buffer, long size) {
  m_openFlags = flags;
  // Deletion opens nothing: true comes back with m_file still null, and mmioOpenA turns that into
  // its marker handle.
  if ((flags & MMIO_DELETE) != 0) {
    if (path == nullptr || path[0] == 0) return false;
    std::remove(path);
    return true;
  }
  if (path == nullptr) return false;
  const char* mode = "rb";
  if ((flags & (MMIO_WRITE | MMIO_READWRITE)) != 0) mode = "rb+";
  // MMIO_CREATE has the last word on the mode. With MMIO_READWRITE and no MMIO_WRITE the file can
  // be read back as well as written; otherwise it is write-only.
  if ((flags & MMIO_CREATE) != 0) mode = (flags & MMIO_READWRITE) != 0 && (flags & MMIO_WRITE) == 0 ? "wb+" : "wb";
  std::strncpy(m_mode, mode, sizeof m_mode - 1);
  m_file = std::fopen(path, m_mode);
  if (m_file == nullptr) return false;
  if ((flags & MMIO_ALLOCBUF) != 0) {
    m_stream = new (std::nothrow) CMMIOStream;
    if (m_stream == nullptr || !m_stream->OpenStream(m_file, buffer, size, flags)) {
      // Deleting the stream frees at most its buffer, so the FILE is closed separately. Both
      // pointers go back to null so that the destructor finds nothing to close when mmioOpenA
      // deletes this object.
      delete m_stream;
      m_stream = nullptr;
      std::fclose(m_file);
      m_file = nullptr;
      return false;
    }
    m_fileSize = m_stream->GetStreamSize();
  } else {
    m_fileSize = streamLength(m_file);
  }
  return true;
}

long CMmFile::MMRead(char* buffer, long count) {
  if (m_file == nullptr || count <= 0) return 0;
  if (m_stream != nullptr) return m_stream->readn(buffer, count);
  if (std::feof(m_file)) return 0;
  const long got = static_cast<long>(std::fread(buffer, 1, static_cast<std::size_t>(count), m_file));
  // The position is kept by hand from the counts really moved; MMSeek measures SEEK_CUR from it
  // and GetDiskOffset reports it.
  m_position += got;
  return got;
}

long CMmFile::MMWrite(const char* data, long count) {
  if (m_file == nullptr || count <= 0) return 0;
  if (m_stream != nullptr) return m_stream->writen(data, count);
  const long written = static_cast<long>(std::fwrite(data, 1, static_cast<std::size_t>(count), m_file));
  m_position += written;
  return written;
}

long CMmFile::MMSeek(long offset, int origin) {
  if (m_file == nullptr) return -1;
  if (m_stream != nullptr) return m_stream->seekn(offset, origin);
  long target = 0;
  switch (origin) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = m_position + offset; break;
    case SEEK_END: target = m_fileSize - offset; break;  // counts backward from the end
    default: target = 0; break;
  }
  if (target < 0 || std::fseek(m_file, target, SEEK_SET) != 0 || std::ferror(m_file)) return -1;
  m_position = target;
  return target;
}

int CMmFile::MMFlush(std::uint32_t flags) {
  if (m_file == nullptr) return -1;
  if (m_stream != nullptr) return m_stream->FlushStream(flags);
  return std::fflush(m_file) != 0 || std::ferror(m_file) ? -1 : 0;
}

int CMmFile::MMClose() {
  if (m_file == nullptr) return 0;
  int result = 0;
  if (m_stream != nullptr) {
    if (m_stream->CloseStream() != 0) result = MMIOERR_CANNOTWRITE;  // the destructor closes the file
  } else {
    // fflush runs first so that a failed write is noticed, and fclose runs whatever it answered,
    // so the FILE is released in both cases.
    const bool flushed = std::fflush(m_file) == 0;
    if (std::fclose(m_file) != 0 || !flushed) result = MMIOERR_CANNOTWRITE;
    m_file = nullptr;
  }
  if (m_stream == nullptr || m_stream->File() == nullptr) m_file = nullptr;
  return result;
}

int CMmFile::MMUpdate(const MMIOINFO& info, std::uint32_t flags) {
  if (m_stream == nullptr) return 0;
  return m_stream->update(info.pchNext, info.pchEndRead, info.pchEndWrite, flags);
}

int CMmFile::MMAdvance(MMIOINFO& info, std::uint32_t flags) {
  int result = 0;
  // Writes the part the caller filled, from pchBuffer up to pchNext, at the file offset the info
  // gives for the buffer. Clearing the caller's MMIO_DIRTY keeps the next advance from writing the
  // same bytes again.
  if (flags == MMIO_WRITE && (info.dwFlags & MMIO_DIRTY) != 0) {
    const long length = static_cast<long>(info.pchNext - info.pchBuffer);
    if (std::fseek(m_file, info.lBufOffset, SEEK_SET) != 0 ||
        static_cast<long>(std::fwrite(info.pchBuffer, 1, static_cast<std::size_t>(length), m_file)) != length)
      result = MMIOERR_CANNOTWRITE;
    info.dwFlags &= ~MMIO_DIRTY;
  }
  if (m_stream->FlushStream(0) != 0) result = MMIOERR_CANNOTWRITE;
  m_fileSize = std::max(m_fileSize, info.lBufOffset + static_cast<long>(info.pchNext - info.pchBuffer));
  return result;
}

// Without a stream the buffer getters answer 0, null pointers and offset -1, so mmioGetInfo can
// fill its structure for an unbuffered file too.
long CMmFile::MMGetBufSize() const { return m_stream != nullptr ? m_stream->BufSize() : 0; }

char* CMmFile::MMGetBufStart() const { return m_stream != nullptr ? m_stream->BufStart() : nullptr; }

char* CMmFile::MMGetBufNext() const { return m_stream != nullptr ? m_stream->BufNext() : nullptr; }

char* CMmFile::MMGetBufEndRead() const { return m_stream != nullptr ? m_stream->BufEndRead() : nullptr; }

char* CMmFile::MMGetBufEndWrite() const { return m_stream != nullptr ? m_stream->BufEndWrite() : nullptr; }

long CMmFile::MMGetBufOffset() const { return m_stream != nullptr ? m_stream->BufOffset() : -1; }

long CMmFile::GetDiskOffset() const { return m_stream != nullptr ? m_stream->DiskOffset() : m_position; }

void* CMmFile::MMGetMmHandle() { return m_stream != nullptr ? static_cast<void*>(m_stream) : static_cast<void*>(this); }

long CMmFile::CurrentSize() const {
  if (m_file == nullptr) return 0;
  struct stat info {};
  // The answer is the largest of three lengths: the recorded size, the size on the disc, and the
  // end of the dirty bytes in the buffer. With 1000 bytes on the disc and dirty bytes ending at
  // 1020 it is 1020.
  long size = m_fileSize;
  // Bytes a writer still holds in the C library's buffer count too.
  if (std::strpbrk(m_mode, "w+") != nullptr) std::fflush(m_file);
  if (::fstat(fileno(m_file), &info) == 0) size = std::max(size, static_cast<long>(info.st_size));
  if (m_stream != nullptr) size = std::max(size, m_stream->DirtyEnd());
  return size;
}

// ---------------------------------------------------------------------------
// The calls

HMMIO mmioOpenW(const char16_t* path, MMIOINFO* info, std::uint32_t flags) {
  if (path == nullptr) return nullptr;
  const std::string posix = Filename_SemiPosixToPosix(path);
  if (posix.empty()) return nullptr;
  return mmioOpenA(posix.c_str(), info, flags);
}

namespace {
// What a successful delete-open answers: not a file, and nothing to free.
CMmFile g_deletedFile;
}  // namespace

HMMIO mmioOpenA(const char* path, MMIOINFO* info, std::uint32_t flags) {
  if (path == nullptr && info == nullptr) return nullptr;
  MMIOINFO zeroed;
  if (info == nullptr) info = &zeroed;
  auto* file = new (std::nothrow) CMmFile;
  if (file == nullptr) return nullptr;
  if (!file->MMOpen(path, flags, info->pchBuffer, info->cchBuffer)) {
    delete file;
    return nullptr;
  }
  // A marker handle is returned because null means failure. The temporary object is no longer
  // needed; mmioClose recognises the marker and does not delete it.
  if ((flags & MMIO_DELETE) != 0) {
    delete file;
    return &g_deletedFile;
  }
  return file;
}

int mmioClose(HMMIO file, std::uint32_t) {
  if (file == nullptr || file == &g_deletedFile) return 0;
  const int result = file->MMClose();
  delete file;
  return result;
}

long mmioRead(HMMIO file, char* buffer, long count) { return file == nullptr ? 0 : file->MMRead(buffer, count); }

long mmioWrite(HMMIO file, const char* data, long count) { return file == nullptr ? 0 : file->MMWrite(data, count); }

long mmioSeek(HMMIO file, long offset, int origin) { return file == nullptr ? -1 : file->MMSeek(offset, origin); }

int mmioFlush(HMMIO file, std::uint32_t flags) { return file == nullptr ? -1 : file->MMFlush(flags); }

// Finds out by reading one byte; if it arrives, the position is put back. A null handle reads
// nothing and so counts as being at the end.
int mmioEof(HMMIO file) {
  const long here = mmioSeek(file, 0, SEEK_CUR);
  char byte;
  if (mmioRead(file, &byte, 1) == 0) return 1;
  mmioSeek(file, here, SEEK_SET);
  return 0;
}

long Skipbytes(HMMIO file, long n) { return mmioSeek(file, n, SEEK_CUR); }

int mmioGetInfo(HMMIO file, MMIOINFO* info, std::uint32_t) {
  if (file == nullptr || info == nullptr) return MMSYSERR_INVALPARAM;
  info->dwFlags = file->GetOpenFlag();
  info->cchBuffer = file->MMGetBufSize();
  info->pchBuffer = file->MMGetBufStart();
  info->pchNext = file->MMGetBufNext();
  info->pchEndRead = file->MMGetBufEndRead();
  info->pchEndWrite = file->MMGetBufEndWrite();
  info->lDiskOffset = file->GetDiskOffset();
  info->lBufOffset = file->MMGetBufOffset();
  info->hmmio = file->MMGetMmHandle();
  return 0;
}

int mmioSetInfo(HMMIO file, const MMIOINFO* info, std::uint32_t) {
  if (file == nullptr || info == nullptr) return MMSYSERR_INVALPARAM;
  if (!file->IsBufferedIO()) return 0;
  const char* start = file->MMGetBufStart();
  const char* end = start + file->MMGetBufSize();
  // A pointer equal to end is allowed, since an end pointer may stand one past the last byte.
  for (const char* p : {info->pchNext, info->pchEndRead, info->pchEndWrite})
    if (p < start || p > end) return MMSYSERR_INVALPARAM;
  return file->MMUpdate(*info, info->dwFlags) == 0 ? 0 : MMIOERR_CANNOTWRITE;
}

int mmioAdvance(HMMIO file, MMIOINFO* info, std::uint32_t flags) {
  if (info == nullptr || info->hmmio == nullptr) return MMIOERR_CANNOTEXPAND;
  if (file == nullptr || !file->IsBufferedIO() || flags > MMIO_WRITE) return MMIOERR_UNBUFFERED;
  return file->MMAdvance(*info, flags);
}

int mmioCreateChunk(HMMIO file, MMCKINFO* ck, std::uint32_t flags) {
  const long position = mmioSeek(file, 0, SEEK_CUR);
  if (position < 0 || position + kChunkHeader > kMaxOffset32) return MMIOERR_CANNOTSEEK;
  if ((flags & MMIO_CREATERIFF) != 0)
    ck->ckid = FOURCC_RIFF;
  else if ((flags & MMIO_CREATELIST) != 0)
    ck->ckid = FOURCC_LIST;
  ck->dwDataOffset = static_cast<std::uint32_t>(position + kChunkHeader);
  char header[12];
  char word[4];
  putLittleEndian32(word, ck->ckid);
  std::memcpy(header, word, 4);
  putLittleEndian32(word, ck->cksize);
  std::memcpy(header + 4, word, 4);
  long length = 8;
  // A RIFF or LIST header takes 12 bytes when a type is given, otherwise 8. The type counts as
  // data, so dwDataOffset points at it and mmioAscend includes it in the size.
  if ((ck->ckid == FOURCC_RIFF || ck->ckid == FOURCC_LIST) && ck->fccType != 0) {
    putLittleEndian32(word, ck->fccType);
    std::memcpy(header + 8, word, 4);
    length = 12;
  }
  if (mmioWrite(file, header, length) != length) return MMIOERR_CANNOTWRITE;
  // Under this mark mmioAscend compares the size written here with the bytes that followed, and
  // corrects it.
  ck->dwFlags = MMIO_DIRTY;
  return 0;
}

int mmioDescend(HMMIO file, MMCKINFO* ck, const MMCKINFO*, std::uint32_t flags) {
  if (file == nullptr || ck == nullptr) return MMIOERR_CHUNKNOTFOUND;
  long position = mmioSeek(file, 0, SEEK_CUR);
  if (position < 0) return MMIOERR_CHUNKNOTFOUND;

  // The wanted id and type are copied out first, since the walk overwrites ck with each chunk it
  // reads. After a failed search ck may therefore describe the last chunk read, not the one asked
  // for.
  FOURCC wantId = 0;
  FOURCC wantType = 0;
  if ((flags & MMIO_FINDRIFF) != 0) {
    wantId = FOURCC_RIFF;
    wantType = ck->fccType;
  } else if ((flags & MMIO_FINDLIST) != 0) {
    wantId = FOURCC_LIST;
    wantType = ck->fccType;
  }
  if ((flags & MMIO_FINDCHUNK) != 0) wantId = ck->ckid;
  const bool matchId = (flags & (MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST)) != 0;
  const bool matchType = (flags & (MMIO_FINDRIFF | MMIO_FINDLIST)) != 0;

  const long fileSize = file->CurrentSize();
  for (;;) {
    char id[4], size[4], type[4] = {0, 0, 0, 0};
    if (mmioRead(file, id, 4) != 4 || mmioRead(file, size, 4) != 4) return MMIOERR_CHUNKNOTFOUND;
    mmioRead(file, type, 4);  // the form type, whatever the chunk
    const FOURCC foundId = getLittleEndian32(id);
    const std::uint32_t foundSize = getLittleEndian32(size);
    const long dataOffset = position + kChunkHeader;
    if (dataOffset > kMaxOffset32) return MMIOERR_CHUNKNOTFOUND;
    ck->ckid = foundId;
    ck->cksize = foundSize;
    ck->fccType = getLittleEndian32(type);
    ck->dwDataOffset = static_cast<std::uint32_t>(dataOffset);
    if ((!matchId || foundId == wantId) && (!matchType || ck->fccType == wantType)) break;
    // The next chunk must lie past this one and inside the file; a
    // damaged size ends the walk instead of looping or running off.
    const long next = dataOffset + static_cast<long>(foundSize) + static_cast<long>(foundSize & 1);
    if (next <= position || next > fileSize) return MMIOERR_CHUNKNOTFOUND;
    if (mmioSeek(file, next, SEEK_SET) != next) return MMIOERR_CHUNKNOTFOUND;
    position = next;
  }
  ck->dwFlags = 0;
  // A RIFF or LIST chunk is entered past its type: for one at offset 0 the data offset is 8 and
  // the new position 12. dwDataOffset itself stays 8, which mmioAscend needs to find the chunk's
  // end.
  const long data = ck->dwDataOffset + ((ck->ckid == FOURCC_RIFF || ck->ckid == FOURCC_LIST) ? 4 : 0);
  if (mmioSeek(file, data, SEEK_SET) != data) return MMIOERR_CHUNKNOTFOUND;
  return 0;
}

int mmioAscend(HMMIO file, MMCKINFO* ck, std::uint32_t) {
  if (file == nullptr || ck == nullptr) return MMIOERR_CANNOTSEEK;
  // mmioCreateChunk sets this mark and mmioDescend clears it, so leaving a chunk that was only
  // read writes nothing.
  if ((ck->dwFlags & MMIO_DIRTY) != 0) {
    const long position = mmioSeek(file, 0, SEEK_CUR);
    if (position < 0) return MMIOERR_CANNOTSEEK;
    // The position on entry is taken as the end of the data, so the caller must stand at the end
    // of what it wrote. With data at 20 and the position at 25, the size becomes 5, a pad byte
    // goes in at 25, the size field at 16 is rewritten, and the file is left at 26.
    if (position != static_cast<long>(ck->dwDataOffset) + static_cast<long>(ck->cksize)) {
      const long size = position - static_cast<long>(ck->dwDataOffset);
      if (size < 0 || size > kMaxOffset32) return MMIOERR_CANNOTWRITE;
      ck->cksize = static_cast<std::uint32_t>(size);
      if ((ck->cksize & 1) != 0) {
        const char pad = 0;
        if (mmioWrite(file, &pad, 1) != 1) return MMIOERR_CANNOTWRITE;
      }
      const long sizeField = static_cast<long>(ck->dwDataOffset) - 4;
      if (mmioSeek(file, sizeField, SEEK_SET) != sizeField) return MMIOERR_CANNOTSEEK;
      char word[4];
      putLittleEndian32(word, ck->cksize);
      if (mmioWrite(file, word, 4) != 4) return MMIOERR_CANNOTWRITE;
      ck->dwFlags = 0;
    }
  }
  // Worked out from the chunk alone, so it holds wherever reading inside the chunk stopped. An odd
  // size skips the pad byte as well.
  const long after = static_cast<long>(ck->dwDataOffset) + static_cast<long>(ck->cksize) + (ck->cksize & 1);
  if (mmioSeek(file, after, SEEK_SET) != after) return MMIOERR_CANNOTSEEK;
  return 0;
}
