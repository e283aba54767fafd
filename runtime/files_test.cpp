// Tests of the file library: access codes, buffers, typed values in both
// byte orders, the string forms and the failures it must report.
#include "runtime/files.h"

#include "platform/alerts.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// A fresh folder of this test's own under $TMPDIR, with colon paths into it.
class FilesTest : public ::testing::Test {
 protected:
  // The process id and test name keep parallel runs apart, and the early remove_all clears what a
  // crashed run with the same id left behind. The alert history outlives a single test, so it is
  // emptied here for the tests that count alerts.
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    m_dir = fs::path(tmp != nullptr ? tmp : "/tmp") / ("files-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    Alert_ClearHistory();
  }
  // Runs even when an ASSERT has ended the test early, so a failing test leaves no folder behind.
  void TearDown() override { fs::remove_all(m_dir); }

  // Uses EXPECT because ASSERT can't be used in a function that returns a value. Callers that need
  // the pointer for longer than one statement keep the returned string in a variable, since
  // c_str() dies with the string.
  std::u16string colon(const std::string& name) const {
    char16_t out[kPathMax];
    EXPECT_EQ(Filename_PosixToSemiPosix((m_dir / name).c_str(), out, kPathMax), 0);
    return out;
  }
  // Reads the file with the standard library, not the one under test, so a mistake shared by its
  // writers and readers still shows. A missing file gives an empty vector, the same as an empty
  // file.
  Bytes contents(const std::string& name) const {
    std::ifstream in(m_dir / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Creates or truncates the file. The stream's destructor flushes and closes it, so the bytes are
  // on disc when this returns.
  void put(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(m_dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  fs::path m_dir;
};

// One file goes through every access code in turn, so each stage depends on the bytes the stage
// before it left.
TEST_F(FilesTest, AccessCodesReadCreateAndUpdateAppends) {
  const std::u16string path = colon("a.bin");
  EXPECT_EQ(File_Open(path.c_str(), kFileAccessRead, false, 0), nullptr) << "read needs the file";
  EXPECT_EQ(File_Open(path.c_str(), 0x20, false, 0), nullptr) << "an unknown code opens nothing";
  // Neither refused open may leave an empty file behind, or the create step below would prove
  // nothing.
  EXPECT_FALSE(fs::exists(m_dir / "a.bin"));

  FILE* f = File_Open(path.c_str(), kFileAccessWrite, false, 0);  // created
  ASSERT_NE(f, nullptr);
  File_Write8(f, 'a');
  File_Write8(f, 'b');
  EXPECT_EQ(File_Close(f), nullptr);

  f = File_Open(path.c_str(), kFileAccessUpdate, false, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(File_Seek(f, 0), nullptr);
  EXPECT_EQ(File_Read8(f), 'a') << "update reads anywhere";
  // C requires a positioning call between a read and a write on the same stream. This seek also
  // puts the position at 0, so an ordinary write would overwrite the 'a'.
  EXPECT_EQ(File_Seek(f, 0), nullptr);
  File_Write8(f, 'c');  // after seeking back: still appended at the end
  EXPECT_EQ(File_Close(f), nullptr);
  EXPECT_EQ(contents("a.bin"), (Bytes{'a', 'b', 'c'}));

  f = File_Open(path.c_str(), kFileAccessWrite, false, 0);  // truncated
  File_Write8(f, 'z');
  File_Close(f);
  EXPECT_EQ(contents("a.bin"), (Bytes{'z'}));

  f = File_Open(path.c_str(), kFileAccessRead, false, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(File_Read8(f), 'z');
  // The value differs by mode: -1 here without a buffer, but 0 for a buffered file, as
  // PositionEndAndLength checks. A loop that waits for -1 would not end on a buffered file.
  EXPECT_EQ(File_Read8(f), -1) << "unbuffered end of file";
  File_Close(f);

  const std::u16string fresh = colon("new-by-update.bin");
  f = File_Open(fresh.c_str(), kFileAccessUpdate, false, 0);
  ASSERT_NE(f, nullptr) << "update creates a missing file";
  File_Close(f);
}

TEST_F(FilesTest, AFailedOpenShowsTheMessageWithThePathOnlyWhenAsked) {
  const std::u16string path = colon("missing.ttw");
  EXPECT_EQ(File_Open(path.c_str(), kFileAccessRead, false, 0), nullptr);
  EXPECT_TRUE(Alert_History().empty());

  EXPECT_EQ(File_Open(path.c_str(), kFileAccessRead, true, 0), nullptr);
  const auto alerts = Alert_History();
  // Stops the test here if the count is wrong, because the lines below index alerts[0].
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].kind, AlertKind::Stop);
  char16_t message[64];
  Msgs_Lookup(kMsgFileOpenFailed, message, 64);
  // With an empty message the comparison below could pass on the path alone.
  ASSERT_NE(message[0], 0) << "message 661 exists";
  // The path as the system writes it, not the program's colon form.
  EXPECT_EQ(alerts[0].params[0], std::u16string(message) + Uni_FromUTF8((m_dir / "missing.ttw").string()));
}

// A write that failed on its way to an unbuffered file leaves the stream's
// error mark, which the close reports even when its own flush succeeds.
TEST_F(FilesTest, TheCloseReportsAnEarlierFailedWrite) {
  // Buffer size 0 sends each write straight to the C stream, where the error mark is set.
  FILE* f = File_Open(colon("w.bin").c_str(), kFileAccessWrite, false, 0);
  ASSERT_NE(f, nullptr);
  File_Write32(f, 7);
  // Pushes the four good bytes out first, so the one-byte write further down is the only one that
  // can fail.
  std::fflush(f);
  // What fails a write on a real disc (EFBIG, ENOSPC) marks the stream the
  // same way.
  FILE* reading = std::freopen(nullptr, "rb", f);
  // A null name asks freopen to change the mode of the file already open. Which changes work
  // depends on the C library, and on failure the stream is closed, so the test must not go on to
  // use f.
  ASSERT_EQ(reading, f);
  File_Write8(f, 1);
  // Confirms the mark was set before the close, so the error checked next really comes from the
  // earlier write.
  ASSERT_NE(std::ferror(f), 0);
  const file_error* error = File_Close(f);
  ASSERT_NE(error, nullptr);
  char16_t message[128];
  Msgs_Lookup(kMsgFileBufferWriteFailed, message, 128);
  EXPECT_EQ(std::u16string(error->errmess), message);
}

// One typed value: its writer, the bytes it must put on disc, and a check
// that its reader gives the value back.
struct TypedCase {
  // Only used to label failures.
  const char* name;
  // std::function hides the different value types, so one loop can run integers, floats and
  // characters alike.
  std::function<void(FILE*)> write;
  // In file order, lowest offset first.
  Bytes onDisc;
  // Compares inside the lambda, since each reader returns a type of its own.
  std::function<bool(FILE*)> readsBack;
};

// The multi-byte integers have unequal bytes, so a swapped order shows. 0xF234 and 0xF23456 have
// their top bit set to catch sign extension, and 0x1AB checks that an 8-bit write keeps only the
// low byte, 0xAB. As a float 1.0 is 0x3F800000, hence 00 00 80 3F in low-first order.
std::vector<TypedCase> typedCases() {
  return {
      {"8", [](FILE* f) { File_Write8(f, 0x1AB); }, {0xAB}, [](FILE* f) { return File_Read8(f) == 0xAB; }},
      {"16", [](FILE* f) { File_Write16(f, 0xF234); }, {0x34, 0xF2}, [](FILE* f) { return File_Read16(f) == 0xF234; }},
      {"16R",
       [](FILE* f) { File_Write16R(f, 0xF234); },
       {0xF2, 0x34},
       [](FILE* f) { return File_Read16R(f) == 0xF234; }},
      {"24",
       [](FILE* f) { File_Write24(f, 0xF23456); },
       {0x56, 0x34, 0xF2},
       [](FILE* f) { return File_Read24(f) == 0xF23456; }},
      {"24R",
       [](FILE* f) { File_Write24R(f, 0xF23456); },
       {0xF2, 0x34, 0x56},
       [](FILE* f) { return File_Read24R(f) == 0xF23456; }},
      {"32",
       [](FILE* f) { File_Write32(f, 0x01020304); },
       {0x04, 0x03, 0x02, 0x01},
       [](FILE* f) { return File_Read32(f) == 0x01020304u; }},
      {"32R",
       [](FILE* f) { File_Write32R(f, 0x01020304); },
       {0x01, 0x02, 0x03, 0x04},
       [](FILE* f) { return File_Read32R(f) == 0x01020304u; }},
      {"32 high bit",
       [](FILE* f) { File_Write32(f, 0xFFFFFFFEu); },
       {0xFE, 0xFF, 0xFF, 0xFF},
       [](FILE* f) { return File_Read32(f) == 0xFFFFFFFEu; }},
      {"64",
       [](FILE* f) { File_Write64(f, 0x0102030405060708ull); },
       {8, 7, 6, 5, 4, 3, 2, 1},
       [](FILE* f) { return File_Read64(f) == 0x0102030405060708ull; }},
      {"64R",
       [](FILE* f) { File_Write64R(f, 0x0102030405060708ull); },
       {1, 2, 3, 4, 5, 6, 7, 8},
       [](FILE* f) { return File_Read64R(f) == 0x0102030405060708ull; }},
      {"float",
       [](FILE* f) { File_WriteFloat(f, 1.0f); },
       {0x00, 0x00, 0x80, 0x3F},
       [](FILE* f) { return File_ReadFloat(f) == 1.0f; }},
      {"floatR",
       [](FILE* f) { File_WriteFloatR(f, -2.5f); },
       {0xC0, 0x20, 0x00, 0x00},
       [](FILE* f) { return File_ReadFloatR(f) == -2.5f; }},
      {"double",
       [](FILE* f) { File_WriteDouble(f, 1.0); },
       {0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
       [](FILE* f) { return File_ReadDouble(f) == 1.0; }},
      {"doubleR",
       [](FILE* f) { File_WriteDoubleR(f, 1.0); },
       {0x3F, 0xF0, 0, 0, 0, 0, 0, 0},
       [](FILE* f) { return File_ReadDoubleR(f) == 1.0; }},
      {"tchar",
       [](FILE* f) { File_WriteTChar(f, u'\u20AC'); },
       {0xAC, 0x20},
       [](FILE* f) { return File_ReadTChar(f) == u'\u20AC'; }},
  };
}

TEST_F(FilesTest, TypedValuesInBothByteOrdersBufferedOrNot) {
  // 0 means no buffer, 64 holds any of these values whole, and 3 is smaller than the 4- and 8-byte
  // values, so those have to be split.
  for (unsigned bufferSize : {0u, 64u, 3u}) {
    for (const TypedCase& c : typedCases()) {
      const std::string label = std::string(c.name) + " buffer " + std::to_string(bufferSize);
      const std::u16string path = colon("typed.bin");
      FILE* f = File_Open(path.c_str(), kFileAccessWrite, false, bufferSize);
      ASSERT_NE(f, nullptr);
      c.write(f);
      // The close must come before the byte check, because until then the value may still sit in a
      // buffer.
      ASSERT_EQ(File_Close(f), nullptr) << label;
      // Checked apart from the read back: a writer and reader that both used the wrong order would
      // still agree with each other.
      EXPECT_EQ(contents("typed.bin"), c.onDisc) << label;
      f = File_Open(path.c_str(), kFileAccessRead, false, bufferSize);
      ASSERT_NE(f, nullptr);
      EXPECT_TRUE(c.readsBack(f)) << label;
      File_Close(f);
    }
  }
  EXPECT_EQ(g_NFileBuffers, 0) << "every buffer freed at close";
}

TEST_F(FilesTest, AReversedValueSplitByAFlushLandsHighByteFirst) {
  // A 6-byte buffer holding 4 bytes: two bytes of the value fit before the
  // flush, two after.
  const std::u16string path = colon("split.bin");
  FILE* f = File_Open(path.c_str(), kFileAccessWrite, false, 6);
  ASSERT_NE(f, nullptr);
  // Without a buffer entry the value would never be split and the test would pass for the wrong
  // reason.
  ASSERT_NE(File_BufferHandleIndex(f), -1);
  File_Write32(f, 0xAAAAAAAA);
  File_Write32R(f, 0x01020304);
  File_Write16R(f, 0x0506);
  ASSERT_EQ(File_Close(f), nullptr);
  // The reversal has to cover the whole value, not each piece. Reversing the low-first pieces 04
  // 03 and 02 01 separately would give 3, 4, 1, 2 instead of 1, 2, 3, 4.
  EXPECT_EQ(contents("split.bin"), (Bytes{0xAA, 0xAA, 0xAA, 0xAA, 1, 2, 3, 4, 5, 6}));

  // A request larger than the whole buffer goes in buffer-sized pieces.
  f = File_Open(path.c_str(), kFileAccessWrite, false, 3);
  // Eight bytes through a 3-byte buffer make pieces of 3, 3 and 2.
  File_WriteDoubleR(f, 1.0);
  File_Close(f);
  EXPECT_EQ(contents("split.bin"), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(FilesTest, ANinthBufferedFileWorksUnbuffered) {
  std::vector<FILE*> files;
  // One more file than there are buffer entries. The last open must still succeed, only without a
  // buffer.
  for (int i = 0; i < 9; ++i) {
    const std::u16string path = colon("f" + std::to_string(i));
    files.push_back(File_Open(path.c_str(), kFileAccessWrite, false, 16));
    ASSERT_NE(files.back(), nullptr);
  }
  EXPECT_EQ(g_NFileBuffers, kFileMaxBuffers);
  EXPECT_EQ(File_BufferHandleIndex(files[8]), -1);
  // Entries are handed out in opening order.
  EXPECT_EQ(File_BufferHandleIndex(files[3]), 3);
  File_Write32(files[8], 0x11223344);
  // Closing an earlier file moves the later entries down.
  EXPECT_EQ(File_Close(files[3]), nullptr);
  // An index is therefore good only until the next close: this file was at 4 and is now at 3. Look
  // it up again from the FILE pointer instead of keeping it.
  EXPECT_EQ(File_BufferHandleIndex(files[4]), 3);
  for (int i = 0; i < 9; ++i) {
    // File 3 is already closed, and closing a FILE twice is undefined.
    if (i != 3) {
      EXPECT_EQ(File_Close(files[i]), nullptr);
    }
  }
  EXPECT_EQ(g_NFileBuffers, 0);
  // The unbuffered ninth file must still produce the same low-first bytes as a buffered one.
  EXPECT_EQ(contents("f8"), (Bytes{0x44, 0x33, 0x22, 0x11}));
}

TEST_F(FilesTest, PositionEndAndLength) {
  put("data.bin", {1, 2, 3, 4, 5, 6, 7, 8});
  const std::u16string path = colon("data.bin");

  // The buffer is larger than the file, so the first read can take all 8 bytes from the stream
  // while the caller has used only 4.
  FILE* f = File_Open(path.c_str(), kFileAccessRead, false, 64);
  ASSERT_NE(f, nullptr);
  File_Read32(f);
  EXPECT_EQ(File_EOF(f), 0) << "unread bytes remain in the buffer though the stream is at its end";
  File_Read32(f);
  EXPECT_NE(File_EOF(f), 0);
  EXPECT_EQ(File_Read8(f), 0) << "a buffered read past the end gives 0";
  File_Close(f);

  f = File_Open(path.c_str(), kFileAccessRead, false, 0);
  EXPECT_EQ(File_Seek(f, 6), nullptr);
  EXPECT_EQ(File_ReturnPos(f), 6);
  EXPECT_EQ(File_ReadExtent(f), 8);
  EXPECT_EQ(File_ReturnPos(f), 6) << "the length leaves the stream where it was";
  // Bytes 7 and 8 at offsets 6 and 7 read low byte first as 0x0807, which shows that the length
  // query did not move the read position.
  EXPECT_EQ(File_Read16(f), 0x0807);
  File_Close(f);

  // Bytes still held in a write buffer are not counted.
  const std::u16string out = colon("out.bin");
  f = File_Open(out.c_str(), kFileAccessWrite, false, 64);
  File_Write32(f, 7);
  // Four bytes have been written by the caller, yet the extent stays 0 until they are written out.
  // Add held bytes yourself, or close first, when the true length matters.
  EXPECT_EQ(File_ReadExtent(f), 0);
  File_Close(f);
  EXPECT_EQ(fs::file_size(m_dir / "out.bin"), 4u);
}

TEST_F(FilesTest, ShortReadsAreReportedBufferedOrNot) {
  put("four.bin", {1, 2, 3, 4});
  const std::u16string path = colon("four.bin");
  // Covers no buffer, a buffer that must be refilled within the 4-byte file, and one that holds
  // the whole file.
  for (unsigned bufferSize : {0u, 2u, 64u}) {
    FILE* f = File_Open(path.c_str(), kFileAccessRead, false, bufferSize);
    unsigned char dst[10];
    // 0xEE does not occur in the file, so an untouched byte can be told from a copied one.
    std::memset(dst, 0xEE, sizeof dst);
    // The result is the number of bytes missing, not the number read: 10 asked for less 4 present
    // gives 6, and 0 means success.
    EXPECT_EQ(File_ReadBytes(f, dst, 10), 6) << "buffer " << bufferSize;
    EXPECT_EQ(dst[3], 4);
    EXPECT_EQ(dst[4], 0xEE) << "missing bytes left as they were";
    File_Close(f);

    f = File_Open(path.c_str(), kFileAccessRead, false, bufferSize);
    EXPECT_EQ(SkipBytes(f, 10), 6) << "buffer " << bufferSize;
    File_Close(f);
    f = File_Open(path.c_str(), kFileAccessRead, false, bufferSize);
    // Skipping 3 of the 4 bytes must leave the next read on the last one, with the value 4.
    EXPECT_EQ(SkipBytes(f, 3), 0);
    EXPECT_EQ(File_Read8(f), 4);
    File_Close(f);
  }
}

TEST_F(FilesTest, AFailedWriteOutAtCloseIsReported) {
  // /dev/full takes the open but refuses every byte written to it.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The four bytes fit in the 64-byte buffer, so nothing reaches the device before the close and
  // the failure can first show there.
  FILE* f = File_Open(u":dev:full", kFileAccessWrite, false, 64);
  ASSERT_NE(f, nullptr);
  File_Write32(f, 1);
  file_error* error = File_Close(f);
  ASSERT_NE(error, nullptr) << "a write buffer that cannot be written out";
  char16_t message[kFileErrorTextSize];
  Msgs_Lookup(kMsgFileBufferWriteFailed, message, kFileErrorTextSize);
  EXPECT_EQ(std::u16string(error->errmess), message);
  // The buffer entry has to be released even when its write-out fails, or each failed close would
  // use up one of the limited entries.
  EXPECT_EQ(g_NFileBuffers, 0);

  f = File_Open(u":dev:full", kFileAccessWrite, false, 0);
  ASSERT_NE(f, nullptr);
  File_Write32(f, 1);  // held in the C library's own buffer
  error = File_Close(f);
  ASSERT_NE(error, nullptr) << "the close's own flush fails";
  // A different message from the buffered case above: the library tells its own failed write-out
  // from a failure of the C close.
  Msgs_Lookup(kMsgFileCloseFailed, message, kFileErrorTextSize);
  EXPECT_EQ(std::u16string(error->errmess), message);

  // Sixteen bytes cannot wait in a 4-byte buffer, so the error must come from the write itself and
  // not only from the close.
  f = File_Open(u":dev:full", kFileAccessWrite, false, 4);
  const unsigned char block[16] = {};
  EXPECT_NE(File_WriteBytes(f, block, 16), nullptr) << "a write that forces a failing write-out";
  File_Close(f);
}

TEST_F(FilesTest, UnicodeLinesStopAfterTheirLineEnd) {
  // Size 3 is odd, so some 2-byte characters and line ends fall across a buffer boundary.
  for (unsigned bufferSize : {0u, 3u, 64u}) {
    const std::u16string path = colon("lines.bin");
    FILE* f = File_Open(path.c_str(), kFileAccessWrite, false, bufferSize);
    // The writer adds the line end, 13 then 10 as 16-bit units, and puts no byte order mark in
    // front.
    File_WriteUnicodeStr(f, u"ab");
    File_WriteUnicodeStr(f, u"next");
    File_Close(f);
    EXPECT_EQ(contents("lines.bin"),
              (Bytes{'a', 0, 'b', 0, 13, 0, 10, 0, 'n', 0, 'e', 0, 'x', 0, 't', 0, 13, 0, 10, 0}));

    f = File_Open(path.c_str(), kFileAccessRead, false, bufferSize);
    char16_t line[16];
    File_ReadUnicodeStr(f, line, 16);
    EXPECT_EQ(std::u16string(line), u"ab") << bufferSize;
    File_ReadUnicodeStr(f, line, 16);
    EXPECT_EQ(std::u16string(line), u"next") << bufferSize;
    File_ReadUnicodeStr(f, line, 16);
    EXPECT_EQ(std::u16string(line), u"") << "at the end: empty, terminated";
    File_Close(f);
  }
}

TEST_F(FilesTest, ZeroEndedUnicodeWithASmallCapacity) {
  const std::u16string path = colon("zero.bin");
  FILE* f = File_Open(path.c_str(), kFileAccessWrite, false, 0);
  File_WriteZeroUnicodeStr(f, u"0123456789");
  // A marker right after the text's 0, used below to see exactly where a read stopped.
  File_Write16(f, 0x4242);
  File_Close(f);

  // Buffered: the whole text is consumed; the next read is after its 0.
  f = File_Open(path.c_str(), kFileAccessRead, false, 5);
  char16_t text[4];
  File_ReadZeroUnicodeStr(f, text, 4);
  EXPECT_EQ(std::u16string(text), u"012");
  // Only 3 units fitted beside the terminator, but the read went on past the remaining seven
  // digits and the 0.
  EXPECT_EQ(File_Read16(f), 0x4242);
  File_Close(f);

  // Unbuffered: the read stops after 3 units, inside the text.
  f = File_Open(path.c_str(), kFileAccessRead, false, 0);
  File_ReadZeroUnicodeStr(f, text, 4);
  EXPECT_EQ(std::u16string(text), u"012");
  // So the position after a cut-off text depends on the buffer mode. Code that reads on afterwards
  // needs a capacity that holds the whole text.
  EXPECT_EQ(File_ReadTChar(f), u'3');
  File_Close(f);
}

TEST_F(FilesTest, EightBitStringsNeverOverrunTheirCapacity) {
  put("ansi.bin", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', 0, 'x', 'y', 13, 10, 'z'});
  const std::u16string path = colon("ansi.bin");
  for (unsigned bufferSize : {0u, 4u, 64u}) {
    FILE* f = File_Open(path.c_str(), kFileAccessRead, false, bufferSize);
    char text[8];
    std::memset(text, '#', sizeof text);
    char guard[4] = {'G', 'G', 'G', 0};
    // A capacity of 6 counts the terminator: five letters of "hello world" and a 0.
    File_ReadZeroStr(f, text, 6);
    EXPECT_STREQ(text, "hello") << bufferSize;
    EXPECT_EQ(text[6], '#') << "nothing written past the capacity";
    EXPECT_STREQ(guard, "GGG");
    // The rest of the long text was consumed with it.
    File_ReadAnsiStr(f, text, 8);
    EXPECT_STREQ(text, "xy") << bufferSize;
    // Reaching 'z' shows that both 13 and 10 were consumed with the line, though neither is in the
    // text.
    EXPECT_EQ(File_Read8(f), 'z');
    File_Close(f);
  }

  const std::u16string out = colon("ansi-out.bin");
  FILE* f = File_Open(out.c_str(), kFileAccessWrite, false, 64);
  File_WriteAnsiStr(f, "line");
  File_Close(f);
  EXPECT_EQ(contents("ansi-out.bin"), (Bytes{'l', 'i', 'n', 'e', 13, 10}));
}

TEST_F(FilesTest, LoadingAWholeFileChecksItsLength) {
  put("whole.bin", {9, 8, 7, 6, 5});
  const std::u16string path = colon("whole.bin");
  unsigned char block[8] = {};
  long length = 0;
  // The length is passed back through the pointer; the calls below pass null when they don't need
  // it.
  EXPECT_EQ(File_LoadTo(path.c_str(), block, sizeof block, &length), nullptr);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(block[4], 5);

  unsigned char small[4] = {0, 0, 0, 0};
  file_error* error = File_LoadTo(path.c_str(), small, sizeof small, nullptr);
  ASSERT_NE(error, nullptr) << "a file longer than the block";
  // The size is checked before any copying, so a refused load does not leave half a file in the
  // block.
  EXPECT_EQ(small[0], 0) << "nothing copied";

  const std::u16string missing = colon("absent.bin");
  error = File_LoadTo(missing.c_str(), block, sizeof block, nullptr);
  ASSERT_NE(error, nullptr);
  char16_t message[kFileErrorTextSize];
  Msgs_Lookup(kMsgFileLoadOpenFailed, message, kFileErrorTextSize);
  EXPECT_EQ(std::u16string(error->errmess), message);
}

TEST_F(FilesTest, AppendCopiesInPieces) {
  Bytes data(1000);
  // 7 and 256 share no factor, so the pattern repeats only every 256 bytes and a lost or doubled
  // 64-byte piece would show.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
  put("src.bin", data);
  const std::u16string src = colon("src.bin");
  const std::u16string dst = colon("dst.bin");
  FILE* in = File_Open(src.c_str(), kFileAccessRead, false, 0);
  FILE* out = File_Open(dst.c_str(), kFileAccessWrite, false, 100);
  // A count of -1 copies up to the end of the input: 15 pieces of 64 and a last one of 40. The
  // 100-byte output buffer does not line up with the pieces, so they also cross its boundaries.
  EXPECT_EQ(File_Append(out, in, -1, 64), 1);
  // Asking for 0 bytes succeeds even at the end of the input, while asking for 1 fails.
  EXPECT_EQ(File_Append(out, in, 0, 64), 1);
  EXPECT_EQ(File_Append(out, in, 1, 64), 0) << "nothing left to read";
  File_Close(in);
  // Writes out what the output buffer still holds; contents() before this would come up short.
  File_Close(out);
  EXPECT_EQ(contents("dst.bin"), data);
}

TEST_F(FilesTest, ChangingTheLengthOfAFile) {
  put("len.bin", {1, 2, 3, 4, 5});
  const std::u16string path = colon("len.bin");
  Mac_ChangeFileSize(path.c_str(), 2);
  EXPECT_EQ(contents("len.bin"), (Bytes{1, 2}));
  Mac_ChangeFileSize(path.c_str(), 4);
  // Growing fills with zeros. The 3 and 4 cut off by the first call do not come back.
  EXPECT_EQ(contents("len.bin"), (Bytes{1, 2, 0, 0}));
  const std::u16string missing = colon("none.bin");
  Mac_ChangeFileSize(missing.c_str(), 4);
  EXPECT_FALSE(fs::exists(m_dir / "none.bin")) << "only an existing file changes";
}

}  // namespace
