// Tests of the multimedia file library: opening, buffered and unbuffered
// transfers and seeks, chunk creation and the chunk walk over good and
// hostile files.
#include "runtime/riff.h"

#include "runtime/paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Tests that run in both modes OR one of these into their open flags; the unbuffered one is 0 and
// so adds nothing.
constexpr std::uint32_t kBuffered = MMIO_ALLOCBUF;
constexpr std::uint32_t kUnbuffered = 0;

// Shifting puts the low byte first whatever the host's byte order: 5 becomes 05 00 00 00, as a
// RIFF size is stored.
void appendLE32(Bytes& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Copies exactly four characters and no terminator, so id must have at least four; short ids carry
// trailing spaces, as in "odd ".
void appendId(Bytes& bytes, const char* id) { bytes.insert(bytes.end(), id, id + 4); }

// A chunk: id, size as given, then the data bytes (and a pad byte when the
// data length is odd).
void appendChunk(Bytes& bytes, const char* id, std::uint32_t size, const Bytes& data) {
  // The stored size is not checked against data, which lets the hostile cases declare a size that
  // the bytes do not bear out.
  appendId(bytes, id);
  appendLE32(bytes, size);
  bytes.insert(bytes.end(), data.begin(), data.end());
  // The pad follows the real data length and is not counted in the size: five data bytes give 8 +
  // 5 + 1 = 14 bytes in the file.
  if (data.size() % 2 != 0) bytes.push_back(0);
}

// Gives each test a folder of its own, so that fixed names such as "a.wav" cannot clash between
// tests or between processes running at once.
class RiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    m_dir = fs::path(tmp != nullptr ? tmp : "/tmp") / ("riff-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a folder of the same name; its files would
    // upset tests that expect one to be missing.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string path(const std::string& name) const { return (m_dir / name).string(); }
  // Replaces a file of the same name, and the stream closes on return, so the bytes are in the
  // file before the library opens it.
  void put(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(m_dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Call this after mmioClose: until then a buffered handle may still hold bytes that are not in
  // the file.
  Bytes contents(const std::string& name) const {
    std::ifstream in(m_dir / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  fs::path m_dir;
};

TEST_F(RiffTest, OpenFlagsChooseTheMode) {
  EXPECT_EQ(mmioOpenA(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(mmioOpenA(path("missing").c_str(), nullptr, MMIO_WRITE), nullptr) << "rb+ needs the file";
  EXPECT_EQ(mmioOpenA(path("missing").c_str(), nullptr, MMIO_READ), nullptr);

  HMMIO file = mmioOpenA(path("made.wav").c_str(), nullptr, MMIO_ALLOCBUF | MMIO_CREATE | MMIO_READWRITE);
  ASSERT_NE(file, nullptr) << "0x11002 creates the file";
  MMIOINFO info;
  EXPECT_EQ(mmioGetInfo(file, &info, 0), 0);
  EXPECT_EQ(info.cchBuffer, kMMIODefaultBuffer);
  EXPECT_NE(info.pchBuffer, nullptr);
  EXPECT_EQ(info.hmmio != nullptr, true);
  EXPECT_EQ(mmioClose(file, 0), 0);
  EXPECT_TRUE(fs::exists(m_dir / "made.wav"));

  // Through a colon path.
  char16_t colon[kPathMax];
  ASSERT_EQ(Filename_PosixToSemiPosix(path("made.wav").c_str(), colon, kPathMax), 0);
  file = mmioOpenW(colon, nullptr, MMIO_READ);
  ASSERT_NE(file, nullptr);
  mmioGetInfo(file, &info, 0);
  EXPECT_EQ(info.cchBuffer, 0) << "unbuffered";
  EXPECT_EQ(info.lBufOffset, -1);
  mmioClose(file, 0);
  EXPECT_EQ(mmioOpenW(nullptr, nullptr, 0), nullptr);

  // Delete instead of opening.
  HMMIO deleted = mmioOpenA(path("made.wav").c_str(), nullptr, MMIO_DELETE);
  // For a delete the non-null handle means success, not an open file: a read through it gives 0
  // bytes, yet it is still passed to mmioClose.
  EXPECT_NE(deleted, nullptr);
  EXPECT_FALSE(fs::exists(m_dir / "made.wav"));
  char byte;
  EXPECT_EQ(mmioRead(deleted, &byte, 1), 0) << "not a file to read";
  EXPECT_EQ(mmioClose(deleted, 0), 0);
  EXPECT_EQ(mmioOpenA("", nullptr, MMIO_DELETE), nullptr);
}

TEST_F(RiffTest, SeeksAndShortReadsBufferedOrNot) {
  Bytes hundred(100);
  // Each byte holds its own offset, so the value read shows where the read took place.
  for (int i = 0; i < 100; ++i) hundred[i] = static_cast<unsigned char>(i);
  put("100.bin", hundred);
  for (std::uint32_t mode : {kUnbuffered, kBuffered}) {
    HMMIO file = mmioOpenA(path("100.bin").c_str(), nullptr, mode);
    ASSERT_NE(file, nullptr);
    char bytes[10];
    EXPECT_EQ(mmioRead(file, bytes, 3), 3);
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 3) << mode;
    // The offset is subtracted from the end, 100 - 4 = 96, where fseek would want -4 for the same
    // place.
    EXPECT_EQ(mmioSeek(file, 4, SEEK_END), 96) << "counts back from the end";
    EXPECT_EQ(mmioRead(file, bytes, 1), 1);
    EXPECT_EQ(bytes[0], 96);
    EXPECT_EQ(mmioSeek(file, 90, SEEK_SET), 90);
    EXPECT_EQ(mmioEof(file), 0);
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 90) << "mmioEof keeps the position";
    EXPECT_EQ(mmioSeek(file, 94, SEEK_SET), 94);
    // From 94 only offsets 94 to 99 remain, so six of the ten bytes arrive and bytes[5] is 99.
    EXPECT_EQ(mmioRead(file, bytes, 10), 6) << "a read at the end returns what is there";
    EXPECT_EQ(bytes[5], 99);
    EXPECT_EQ(mmioEof(file), 1);
    // Moves relative to the position, which the short read left at 100, and returns the new one:
    // 100 - 50 = 50.
    EXPECT_EQ(Skipbytes(file, -50), 50);
    mmioClose(file, 0);
  }
}

TEST_F(RiffTest, ACreatedChunkGetsItsSizeAndPadWhenLeft) {
  for (std::uint32_t mode : {kUnbuffered, kBuffered}) {
    HMMIO file = mmioOpenA(path("chunk.bin").c_str(), nullptr, mode | MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(file, nullptr);
    MMCKINFO ck;
    ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // The id must be set before this call, which writes the header. The data length is not known
    // yet, so the size is settled by mmioAscend.
    ASSERT_EQ(mmioCreateChunk(file, &ck, 0), 0);
    EXPECT_EQ(ck.dwDataOffset, 8u);
    EXPECT_EQ(ck.dwFlags, MMIO_DIRTY);
    EXPECT_EQ(mmioWrite(file, "abcde", 5), 5);
    // The size comes from how far the writing got: position 13 less data offset 8 is 5. As that is
    // odd, a pad byte follows and the position becomes 14.
    ASSERT_EQ(mmioAscend(file, &ck, 0), 0);
    EXPECT_EQ(ck.cksize, 5u);
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 14) << "after the pad byte";
    EXPECT_EQ(mmioClose(file, 0), 0);
    Bytes expected;
    appendChunk(expected, "data", 5, {'a', 'b', 'c', 'd', 'e'});
    EXPECT_EQ(contents("chunk.bin"), expected) << mode;
  }

  // A RIFF chunk without a form type has an 8-byte header.
  HMMIO file = mmioOpenA(path("bare.bin").c_str(), nullptr, MMIO_CREATE);
  MMCKINFO riff;
  // MMIO_CREATERIFF supplies the id itself, so riff.ckid is not set beforehand.
  ASSERT_EQ(mmioCreateChunk(file, &riff, MMIO_CREATERIFF), 0);
  EXPECT_EQ(riff.ckid, FOURCC_RIFF);
  EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 8);
  mmioClose(file, 0);
}

TEST_F(RiffTest, WriteAWaveFileAndWalkItBack) {
  for (std::uint32_t mode : {kUnbuffered, kBuffered}) {
    HMMIO file = mmioOpenA(path("a.wav").c_str(), nullptr, mode | MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(file, nullptr);
    MMCKINFO riff, fmt, data;
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    // Chunks nest: the RIFF chunk is created first and ascended last, because its size must cover
    // both chunks inside it.
    ASSERT_EQ(mmioCreateChunk(file, &riff, MMIO_CREATERIFF), 0);
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioCreateChunk(file, &fmt, 0), 0);
    mmioWrite(file, "0123456789abcdef", 16);
    ASSERT_EQ(mmioAscend(file, &fmt, 0), 0);
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioCreateChunk(file, &data, 0), 0);
    mmioWrite(file, "xyz", 3);
    ASSERT_EQ(mmioAscend(file, &data, 0), 0);
    ASSERT_EQ(mmioAscend(file, &riff, 0), 0);
    // Form type 4, format header and data 8 + 16, data header, bytes and pad 8 + 3 + 1: 40 in all.
    // An inner chunk's pad counts in its parent's size though not in its own.
    EXPECT_EQ(riff.cksize, 4u + 8 + 16 + 8 + 3 + 1);
    ASSERT_EQ(mmioClose(file, 0), 0);

    file = mmioOpenA(path("a.wav").c_str(), nullptr, mode);
    MMCKINFO found;
    found.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(file, &found, nullptr, MMIO_FINDRIFF), 0);
    // The form type counts as the RIFF chunk's data, so the data offset is 8 while the position
    // after descending is 12, at the first inner chunk.
    EXPECT_EQ(found.dwDataOffset, 8u);
    EXPECT_EQ(found.cksize, riff.cksize);
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 12);
    MMCKINFO chunk;
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');  // past "fmt "
    // The walk starts at 12, passes the format chunk (header to 20, data to 36) and reads the data
    // chunk's header, ending at 44.
    ASSERT_EQ(mmioDescend(file, &chunk, &found, MMIO_FINDCHUNK), 0);
    EXPECT_EQ(chunk.cksize, 3u);
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 44);
    char bytes[3];
    EXPECT_EQ(mmioRead(file, bytes, 3), 3);
    EXPECT_EQ(std::string(bytes, 3), "xyz");
    mmioClose(file, 0);

    // The earlier search already passed the format chunk, so the file is opened afresh to start
    // again from 0; found still holds the WAVE form type to search for.
    file = mmioOpenA(path("a.wav").c_str(), nullptr, mode);
    ASSERT_EQ(mmioDescend(file, &found, nullptr, MMIO_FINDRIFF), 0);
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioDescend(file, &chunk, &found, MMIO_FINDCHUNK), 0);
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 20) << "at the format chunk's data";
    // Leaves the chunk though none of its data was read: 20 + 16 = 36, with no pad because the
    // size is even.
    ASSERT_EQ(mmioAscend(file, &chunk, 0), 0);
    EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 36);
    mmioClose(file, 0);
  }
}

TEST_F(RiffTest, DescendingSkipsThePadOfAnOddChunk) {
  Bytes bytes;
  // Takes 8 + 3 + 1 = 12 bytes, so the next header is at 12 and its data at 20. A walk that forgot
  // the pad would look for a header at 11.
  appendChunk(bytes, "odd ", 3, {1, 2, 3});
  appendChunk(bytes, "tgt ", 2, {7, 8});
  put("odd.bin", bytes);
  HMMIO file = mmioOpenA(path("odd.bin").c_str(), nullptr, 0);
  MMCKINFO ck;
  ck.ckid = mmioFOURCC('t', 'g', 't', ' ');
  ASSERT_EQ(mmioDescend(file, &ck, nullptr, MMIO_FINDCHUNK), 0);
  EXPECT_EQ(ck.dwDataOffset, 20u);
  char value;
  mmioRead(file, &value, 1);
  EXPECT_EQ(value, 7);
  mmioClose(file, 0);
}

TEST_F(RiffTest, TheChunkWalkStopsOnHostileFiles) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // No case has a "tgt " chunk that a correct walk can reach, so one expected result serves them
  // all.
  std::vector<Case> cases;
  {
    Bytes b;  // a size that, added in 32 bits, would bring the walk back to the start
    // The data starts at 8, and 8 + 0xFFFFFFF8 is 0x100000000, which 32 bits cut to 0; the walk
    // would then go round for ever.
    appendChunk(b, "junk", 0xFFFFFFF8u, {});
    appendChunk(b, "more", 0, {});
    cases.push_back({"32-bit wrap back to the start", b});
  }
  {
    Bytes b;
    appendChunk(b, "big ", 0xFFFFFFF0u, {1, 2, 3, 4});
    cases.push_back({"size far beyond the file", b});
  }
  {
    Bytes b;
    // The declared size leads to 8 + 6 = 14, while the "tgt " header really starts at 12. Only 6
    // of the file's 20 bytes are left there, too few for a header.
    appendChunk(b, "near", 6, {1, 2, 3, 4});  // 2 bytes short
    appendChunk(b, "tgt ", 0, {});
    cases.push_back({"next chunk just past the end", b});
  }
  cases.push_back({"a header cut short", Bytes{'R', 'I', 'F', 'F', 4, 0}});
  cases.push_back({"an empty file", Bytes{}});
  {
    Bytes b;
    // A well-formed file: the second header runs from 10 to 18, exactly the end, so the search
    // must end by running out of chunks.
    appendChunk(b, "aaaa", 2, {1, 2});
    appendChunk(b, "bbbb", 0, {});
    cases.push_back({"the chunk is not there", b});
  }
  for (const Case& c : cases) {
    for (std::uint32_t mode : {kUnbuffered, kBuffered}) {
      put("hostile.bin", c.bytes);
      HMMIO file = mmioOpenA(path("hostile.bin").c_str(), nullptr, mode);
      ASSERT_NE(file, nullptr) << c.name;
      MMCKINFO ck;
      ck.ckid = mmioFOURCC('t', 'g', 't', ' ');
      EXPECT_EQ(mmioDescend(file, &ck, nullptr, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND) << c.name;
      mmioClose(file, 0);
    }
  }
}

TEST_F(RiffTest, AWriteBeforeASeekBackIsKept) {
  Bytes zeros(200, 0);
  put("patch.bin", zeros);
  HMMIO file = mmioOpenA(path("patch.bin").c_str(), nullptr, MMIO_ALLOCBUF | MMIO_READWRITE);
  ASSERT_NE(file, nullptr);
  char bytes[8];
  ASSERT_EQ(mmioRead(file, bytes, 8), 8);  // fills the buffer
  ASSERT_EQ(mmioSeek(file, 100, SEEK_SET), 100);
  EXPECT_EQ(mmioWrite(file, "late", 4), 4);
  ASSERT_EQ(mmioSeek(file, 4, SEEK_SET), 4);  // back, within the buffer
  // This write ends at 9, below the earlier one that ended at 104. Flushing just up to the current
  // position would lose "late".
  EXPECT_EQ(mmioWrite(file, "early", 5), 5);
  EXPECT_EQ(mmioClose(file, 0), 0);
  const Bytes after = contents("patch.bin");
  ASSERT_EQ(after.size(), 200u);
  EXPECT_EQ(std::string(after.begin() + 4, after.begin() + 9), "early");
  EXPECT_EQ(std::string(after.begin() + 100, after.begin() + 104), "late");
}

TEST_F(RiffTest, FillingTheBufferDirectly) {
  HMMIO file = mmioOpenA(path("direct.bin").c_str(), nullptr, MMIO_ALLOCBUF | MMIO_CREATE | MMIO_READWRITE);
  ASSERT_NE(file, nullptr);
  MMIOINFO info;
  // The caller works on this copy of the handle's state: it stores bytes at pchNext, moves the
  // pointer past them, marks the buffer dirty and hands the copy to mmioAdvance.
  ASSERT_EQ(mmioGetInfo(file, &info, 0), 0);
  std::memcpy(info.pchNext, "direct", 6);
  info.pchNext += 6;
  // Bytes stored through the pointer bypass mmioWrite, so this flag is what tells the library that
  // the buffer has something to write out.
  info.dwFlags |= MMIO_DIRTY;
  EXPECT_EQ(mmioAdvance(file, &info, MMIO_WRITE), 0);
  EXPECT_EQ(info.dwFlags & MMIO_DIRTY, 0u);
  // A direction of 2 is refused with the same code as a file without a buffer, although this file
  // has one.
  EXPECT_EQ(mmioAdvance(file, &info, 2), MMIOERR_UNBUFFERED);
  MMIOINFO noHandle;
  EXPECT_EQ(mmioAdvance(file, &noHandle, MMIO_WRITE), MMIOERR_CANNOTEXPAND);

  MMIOINFO outside = info;
  // One past the buffer's end position; the rest of the copy stays valid, so the pointer alone
  // causes the refusal.
  outside.pchNext = info.pchBuffer + info.cchBuffer + 1;
  EXPECT_EQ(mmioSetInfo(file, &outside, 0), MMSYSERR_INVALPARAM);
  mmioClose(file, 0);
  const Bytes written = contents("direct.bin");
  EXPECT_EQ(std::string(written.begin(), written.end()), "direct");

  HMMIO plain = mmioOpenA(path("direct.bin").c_str(), nullptr, 0);
  MMIOINFO plainInfo;
  mmioGetInfo(plain, &plainInfo, 0);
  EXPECT_EQ(mmioAdvance(plain, &plainInfo, MMIO_WRITE), MMIOERR_UNBUFFERED);
  mmioClose(plain, 0);
}

TEST_F(RiffTest, ACloseThatCannotWriteIsReported) {
  // Opening this Linux device works, but writes to it fail for lack of space, which gives a write
  // error without filling a disc.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (std::uint32_t mode : {kUnbuffered, kBuffered}) {
    HMMIO file = mmioOpenA("/dev/full", nullptr, mode | MMIO_CREATE);
    ASSERT_NE(file, nullptr);
    // The result is left unchecked because a buffered write may succeed until the buffer is
    // flushed; in both modes the close must report the loss.
    mmioWrite(file, "lost", 4);
    EXPECT_EQ(mmioClose(file, 0), MMIOERR_CANNOTWRITE) << mode;
  }
}

}  // namespace
