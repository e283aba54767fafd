// Tests of the bounded reader of outside bytes: each case runs on bytes in
// memory and on the same bytes inside a longer file, so that both sources
// are held to the same values, the same refusals and the same bound.
#include "runtime/byte_reader.h"

#include "runtime/files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes that lie before and after the reader's range in a file: any of them
// in a result means the reader went outside its bound.
constexpr std::uint8_t kOutside = 0xBB;
// A lead that is not zero makes file offsets differ from offsets in the bytes, so a reader that
// ignored the stream's starting position would return kOutside.
constexpr long kLead = 5;
// Real bytes follow the bound, so an overrun in the file would yield kOutside and not merely a
// short read.
constexpr long kTail = 300;

enum class Kind { Memory, File };

// The bytes under test behind one source. A file holds them from kLead on,
// with kTail more bytes after them, and the reader is bounded where they end.
class Source {
 public:
  Source(Kind kind, const Bytes& bytes) : m_bytes(bytes) {
    if (kind == Kind::Memory) {
      // The reader views the member copy and not the argument, so its bytes live as long as the
      // Source does.
      m_reader.emplace(m_bytes);
      return;
    }
    m_file = std::tmpfile();
    const Bytes lead(kLead, kOutside), tail(kTail, kOutside);
    std::fwrite(lead.data(), 1, lead.size(), m_file);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), m_file);
    std::fwrite(tail.data(), 1, tail.size(), m_file);
    // This seek does two jobs: C requires a reposition between writing and reading one stream, and
    // the reader takes its start from the stream's position.
    std::fseek(m_file, kLead, SEEK_SET);
    // The end is an absolute file offset: 16 bytes under test start at 5 and end at 21.
    m_reader.emplace(m_file, kLead + static_cast<long>(bytes.size()));
    m_start = kLead;
  }
  ~Source() {
    if (m_file != nullptr) std::fclose(m_file);
  }
  // A copy would close the same file twice, and its reader would still point into the first
  // object's bytes.
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  ByteReader& reader() { return *m_reader; }
  // The reader's position counted from the start of the bytes.
  std::uint64_t at() const { return m_reader->pos() - m_start; }

 private:
  Bytes m_bytes;
  FILE* m_file = nullptr;
  std::uint64_t m_start = 0;
  // Optional because the constructor picks the reader's source in its body. It is declared after
  // m_bytes, so it is destroyed before the bytes it views.
  std::optional<ByteReader> m_reader;
};

struct Case {
  const char* what;
  Bytes bytes;
  // The Source comes along for at(), which gives the same number for both kinds where pos() would
  // differ by kLead.
  std::function<void(ByteReader&, Source&)> check;
};

// Each case gets a new Source for each kind, so a reader failed by one case cannot affect the
// next.
void runOnBothSources(const std::vector<Case>& cases) {
  for (Kind kind : {Kind::Memory, Kind::File})
    for (const Case& c : cases) {
      // The same check runs twice, so a failure message needs the source and the case to tell
      // which run it came from.
      SCOPED_TRACE(std::string(kind == Kind::Memory ? "memory: " : "file: ") + c.what);
      Source source(kind, c.bytes);
      c.check(source.reader(), source);
    }
}

// Byte i holds i + 1, so after n bytes the next one reads n + 1. Up to 255 bytes none is zero,
// which leaves zero to mean a failed read.
Bytes ascending(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i + 1);
  return b;
}

TEST(ByteReader, ValuesOfEveryWidthAndBothOrders) {
  // The rising bytes make the order visible: 02 03 read as u16 gives 0x0302, while 04 05 read as
  // u16be gives 0x0405. The last four, FE FF FF FF, are -2 as a signed 32-bit value.
  Bytes b = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0xFE, 0xFF, 0xFF, 0xFF};
  const float f = 1.5f;
  const double d = -2.25;
  std::uint8_t raw[8];
  // The raw copy has the host's byte order, while f32() and f64() assemble little-endian bytes, so
  // the two agree on a little-endian host.
  std::memcpy(raw, &f, 4);
  b.insert(b.end(), raw, raw + 4);
  std::memcpy(raw, &d, 8);
  b.insert(b.end(), raw, raw + 8);
  runOnBothSources({{"one of each", b, [](ByteReader& r, Source&) {
                       EXPECT_EQ(r.u8(), 0x01);
                       EXPECT_EQ(r.u16(), 0x0302);
                       EXPECT_EQ(r.u16be(), 0x0405);
                       EXPECT_EQ(r.u24(), 0x080706u);
                       EXPECT_EQ(r.u32(), 0x0C0B0A09u);
                       EXPECT_EQ(r.i32(), -2);
                       EXPECT_EQ(r.f32(), 1.5f);
                       EXPECT_EQ(r.f64(), -2.25);
                       EXPECT_TRUE(r.ok());
                       EXPECT_EQ(r.left(), 0u);
                     }}});
}

TEST(ByteReader, AShortReadAtEveryWidthYieldsZerosAndFails) {
  struct Width {
    const char* what;
    std::size_t size;
    std::function<std::uint64_t(ByteReader&)> read;
  };
  // The two floating-point readers are turned into 0 or 1 by comparison, because a plain
  // conversion to an integer would make a wrong 0.5 look like zero.
  const Width widths[] = {
      {"u8", 1, [](ByteReader& r) { return r.u8(); }},
      {"u16", 2, [](ByteReader& r) { return r.u16(); }},
      {"u16be", 2, [](ByteReader& r) { return r.u16be(); }},
      {"u24", 3, [](ByteReader& r) { return r.u24(); }},
      {"u32", 4, [](ByteReader& r) { return r.u32(); }},
      {"i32", 4, [](ByteReader& r) { return static_cast<std::uint32_t>(r.i32()); }},
      {"f32", 4, [](ByteReader& r) { return r.f32() == 0.0f ? 0 : 1; }},
      {"f64", 8, [](ByteReader& r) { return r.f64() == 0.0 ? 0 : 1; }},
  };
  std::vector<Case> cases;
  for (const Width& w : widths) {
    // One byte short, after a byte that is read whole.
    cases.push_back({w.what, Bytes(w.size, 0x5A), [w](ByteReader& r, Source&) {
                       // Taking one byte first leaves the width one short: of the four bytes for
                       // u32, three remain. The filler is not zero, so a value put together from
                       // those three would show.
                       EXPECT_EQ(r.u8(), 0x5A);
                       EXPECT_EQ(w.read(r), 0u);
                       EXPECT_FALSE(r.ok());
                       // The bytes that were too few are given up as well: failing moves the
                       // position to the end.
                       EXPECT_EQ(r.left(), 0u);
                     }});
  }
  runOnBothSources(cases);
}

TEST(ByteReader, AFailedReaderReadsNothingMore) {
  runOnBothSources({
      {"after a refused check", ascending(16),
       [](ByteReader& r, Source&) {
         // One byte more than the 16 present. The check moves no data, yet its refusal alone must
         // fail the reader.
         EXPECT_FALSE(r.has(17));
         EXPECT_FALSE(r.ok());
         EXPECT_EQ(r.u8(), 0) << "the bytes are there, but the reader has failed";
         // Zero bytes would fit in a sound reader, even at its end, so this refusal comes from the
         // failed state alone.
         EXPECT_FALSE(r.has(0));
         EXPECT_FALSE(r.fits(0, 4));
       }},
      {"after fail()", ascending(16),
       [](ByteReader& r, Source&) {
         r.fail();
         EXPECT_EQ(r.u32(), 0u);
         EXPECT_EQ(r.left(), 0u);
       }},
  });
}

TEST(ByteReader, FitsChecksCountTimesSizeWithoutOverflow) {
  struct Fit {
    const char* what;
    std::uint64_t count, size;
    bool fits;
  };
  // Against 1000 bytes, 11 records of 91 need 1001. 2^61 records of 8 multiply to 2^64, which
  // wraps to 0, and 2^63 + 1 records of 2 wrap to 2; a check on the product would accept both,
  // while dividing the bytes left refuses them.
  const Fit fits[] = {
      {"exactly the bytes left", 10, 100, true},
      {"one byte more", 11, 91, false},
      {"a 32-bit count of group records", 0xFFFFFFFFu, 448, false},
      {"a product that wraps to zero", std::uint64_t(1) << 61, 8, false},
      {"a product that wraps to a small number", std::numeric_limits<std::uint64_t>::max() / 2 + 2, 2, false},
      {"records of no size", std::numeric_limits<std::uint64_t>::max(), 0, true},
      {"no records", 0, 448, true},
  };
  std::vector<Case> cases;
  for (const Fit& f : fits)
    cases.push_back({f.what, Bytes(1000, 7), [f](ByteReader& r, Source&) {
                       EXPECT_EQ(r.fits(f.count, f.size), f.fits);
                       EXPECT_EQ(r.ok(), f.fits);
                       // A check that holds leaves the position alone, so all 1000 bytes remain;
                       // one that does not moves the reader to its end.
                       EXPECT_EQ(r.left(), f.fits ? 1000u : 0u);
                     }});
  runOnBothSources(cases);
}

TEST(ByteReader, SkipsAndBlocks) {
  runOnBothSources({
      {"a short skip, then a read", ascending(200),
       [](ByteReader& r, Source& s) {
         // Three bytes are under the reader's limit of 64 for short skips, so in a file they are
         // read and dropped.
         EXPECT_TRUE(r.skip(3));
         EXPECT_EQ(r.u8(), 4);
         EXPECT_EQ(s.at(), 4u);
       }},
      {"a long skip, then a read", ascending(200),
       [](ByteReader& r, Source& s) {
         // 150 bytes are over that limit, so in a file this takes the seeking branch; the read
         // after it shows that the stream and the reader's position still agree.
         EXPECT_TRUE(r.skip(150));
         EXPECT_EQ(r.u8(), 151);
         // In the file the reader stands at 156, and taking off the lead of 5 gives 151, as in
         // memory.
         EXPECT_EQ(s.at(), 151u);
       }},
      {"a skip to the end", ascending(200),
       [](ByteReader& r, Source&) {
         // Skipping exactly what is left is legal: the reader is empty but has not failed.
         EXPECT_TRUE(r.skip(200));
         EXPECT_TRUE(r.ok());
         EXPECT_EQ(r.left(), 0u);
       }},
      {"a skip past the end", ascending(200),
       [](ByteReader& r, Source&) {
         EXPECT_FALSE(r.skip(201));
         EXPECT_FALSE(r.ok());
         EXPECT_EQ(r.u8(), 0);
       }},
      {"a skip of a count from a file", ascending(200),
       [](ByteReader& r, Source&) {
         // The count is widened to 64 bits before the multiplication, so the request is truly
         // about 34 thousand million bytes and must be refused before it is narrowed to a file
         // offset.
         EXPECT_FALSE(r.skip(std::uint64_t(0xFFFFFFFFu) * 8));
         EXPECT_FALSE(r.ok());
       }},
      {"a block", ascending(10),
       [](ByteReader& r, Source&) {
         std::uint8_t out[6] = {};
         EXPECT_TRUE(r.bytes(out, 6));
         EXPECT_EQ(Bytes(out, out + 6), (Bytes{1, 2, 3, 4, 5, 6}));
         EXPECT_EQ(r.left(), 4u);
       }},
      {"a block past the end", ascending(10),
       [](ByteReader& r, Source&) {
         std::uint8_t out[12];
         // The filler shows that a refused block is cleared over its whole length: neither old
         // contents nor the ten bytes that were there may remain.
         std::memset(out, 0xEE, sizeof out);
         EXPECT_FALSE(r.bytes(out, 12));
         EXPECT_EQ(Bytes(out, out + 12), Bytes(12, 0)) << "zeros, nothing of the file";
         EXPECT_FALSE(r.ok());
       }},
  });
}

TEST(ByteReader, TextsOfBoundedCapacity) {
  // The embedded zeros are why the cases pass a length to std::string; without one the text would
  // stop at its first zero.
  auto bytesOf = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  runOnBothSources({
      {"a text and its zero", bytesOf(std::string("abc\0d", 5)),
       [](ByteReader& r, Source&) {
         char out[8];
         ASSERT_TRUE(r.text(out, sizeof out));
         EXPECT_STREQ(out, "abc");
         // The zero is consumed with the text, so the next read starts right after it.
         EXPECT_EQ(r.u8(), 'd');
       }},
      {"an empty text", Bytes{0},
       [](ByteReader& r, Source&) {
         // The filler makes sure that the empty string comes from a zero written by text() and not
         // from a buffer that held one already.
         char out[2] = {'x', 'x'};
         ASSERT_TRUE(r.text(out, sizeof out));
         EXPECT_STREQ(out, "");
       }},
      {"a text that fills the capacity with its zero", bytesOf(std::string("abc\0", 4)),
       [](ByteReader& r, Source&) {
         // Three characters and the zero fill the four places, the longest text this capacity
         // takes.
         char out[4];
         EXPECT_TRUE(r.text(out, 4));
       }},
      {"a text longer than the capacity", bytesOf(std::string("abcd\0", 5)),
       [](ByteReader& r, Source&) {
         char out[4];
         // The zero is the fifth byte, so four places fill up without meeting it and the text is
         // refused, not cut.
         EXPECT_FALSE(r.text(out, 4));
         EXPECT_FALSE(r.ok());
       }},
      {"a text without its zero", bytesOf("abc"),
       [](ByteReader& r, Source&) {
         char out[16];
         EXPECT_FALSE(r.text(out, sizeof out)) << "the bytes after the bound are not zeros either";
         EXPECT_FALSE(r.ok());
       }},
  });
}

TEST(ByteReader, CopiesToAFile) {
  runOnBothSources({
      {"a part of the bytes", ascending(100),
       [](ByteReader& r, Source&) {
         r.skip(10);
         FILE* out = std::tmpfile();
         ASSERT_TRUE(r.copyTo(out, 80));
         EXPECT_EQ(r.u8(), 91);
         // The copy left the position at the end of the output, and C wants a reposition before a
         // written stream is read.
         std::rewind(out);
         Bytes copied(100);
         // The buffer has room for 100 bytes where 80 are expected, so a copy that ran on too long
         // would show in the count.
         copied.resize(std::fread(copied.data(), 1, copied.size(), out));
         std::fclose(out);
         // Ten bytes skipped and 80 copied are the values 11 to 90, and the reader goes on with
         // 91.
         Bytes expected = ascending(90);
         expected.erase(expected.begin(), expected.begin() + 10);
         EXPECT_EQ(copied, expected);
       }},
      {"more than there is", ascending(100),
       [](ByteReader& r, Source&) {
         FILE* out = std::tmpfile();
         EXPECT_FALSE(r.copyTo(out, 101));
         EXPECT_FALSE(r.ok());
         // The length is checked before the first piece is written, so a refused copy does not
         // leave a part behind.
         EXPECT_EQ(File_ReadExtent(out), 0) << "nothing is written";
         std::fclose(out);
       }},
  });
}

TEST(ByteReader, AStreamReadsOnlyWhatItIsGiven) {
  // A stream with a buffer of the file library, a null stream and a file
  // shorter than its bound.
  FILE* buffered = std::tmpfile();
  std::fwrite("abcd", 1, 4, buffered);
  std::rewind(buffered);
  ASSERT_TRUE(File_CreateBuffer(64, buffered, kFileAccessRead));
  ByteReader fromBuffered(buffered, 4);
  EXPECT_FALSE(fromBuffered.ok());
  EXPECT_EQ(fromBuffered.u8(), 0);
  File_FreeBuffer(buffered);
  std::fclose(buffered);

  // The cast picks the stream constructor; a bare nullptr would fit the one for memory just as
  // well and the call would be ambiguous.
  ByteReader fromNull(static_cast<FILE*>(nullptr), 100);
  EXPECT_FALSE(fromNull.ok());

  FILE* shorter = std::tmpfile();
  std::fwrite("abcdef", 1, 6, shorter);
  std::rewind(shorter);
  ByteReader beyond(shorter, 10);
  // The reader takes the given end as it is, so it reports 10 bytes over a file of 6. The second
  // u32 passes the check, 6 being left by that count, and fails when the file runs out.
  EXPECT_EQ(beyond.left(), 10u);
  EXPECT_EQ(beyond.u32(), 0x64636261u);
  EXPECT_EQ(beyond.u32(), 0u) << "two bytes were there, four asked for";
  EXPECT_FALSE(beyond.ok());
  std::fclose(shorter);

  // An end before the stream's position holds nothing.
  FILE* f = std::tmpfile();
  std::fwrite("abcdef", 1, 6, f);
  std::fseek(f, 4, SEEK_SET);
  ByteReader behind(f, 2);
  // The position is 4 and the end 2; the constructor raises the end to 4, so left() is 0 and does
  // not wrap below zero.
  EXPECT_EQ(behind.left(), 0u);
  EXPECT_EQ(behind.u8(), 0);
  EXPECT_FALSE(behind.ok());
  std::fclose(f);
}

}  // namespace
