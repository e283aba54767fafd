// Sprite areas: layout, reading back, names, and the BMP and picture
// writers, including writes that fail.
#include "runtime/graphics/sprites.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/whole_file_test_support.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/text.h"

namespace {

// These tests build sprite areas in zeroed word buffers and check the fields Sprite_Create fills
// in, lookup by name, pixel tables, scaled plotting and the saved files. Area supplies the buffer
// together with pointers to its area header, first sprite header and pixels, so a test can set
// bits directly and compare bytes. Tests that touch the disc use the SpriteFiles fixture, whose
// folder is made before each test and removed after it. Colon turns a path into the form the
// savers take, and FileBytes and Le32 read back what was written. Failing saves are provoked with
// file size limits, a missing folder and an unwritable one.
struct Area {
  std::vector<int32_t> words;
  // The buffer is rounded up to whole words plus four spare ones, while size keeps the exact
  // figure. Area(71) owns 22 words, or 88 bytes, but declares 71, so the limits under test are
  // those of the size field and not of the allocation.
  explicit Area(int bytes) : words((bytes + 3) / 4 + 4, 0) {
    a()->size = bytes;
    a()->first_sprite = 16;
  }
  sprite_area* a() { return reinterpret_cast<sprite_area*>(words.data()); }
  sprite_header* h() { return reinterpret_cast<sprite_header*>(reinterpret_cast<uint8_t*>(words.data()) + 16); }
  // The offset counts from the start of the area, not from the sprite header as the image field
  // does.
  uint8_t* pixels() { return reinterpret_cast<uint8_t*>(words.data()) + kSpriteImageOffset; }
};

// The result is an owned string that ends at the first zero. Tests keep it in a local variable
// because the savers are handed its c_str().
std::u16string Colon(const std::filesystem::path& p) {
  char16_t out[1100] = {};
  Filename_PosixToSemiPosix(p.string().c_str(), out, 1100);
  return out;
}

// A file that cannot be opened gives an empty vector, so callers assert the size before they index
// into it.
std::vector<uint8_t> FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The top byte is widened before the shift, since 0x80 or more shifted by 24 would not fit a
// signed int. The caller must make sure that four bytes exist at the offset.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

class SpriteFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the path, so each relies on the removal in TearDown to start with an empty folder.
    dir_ = std::filesystem::temp_directory_path() / ("sprites_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST(Sprites, CreateLaysOutTheAreaAndReadsBack) {
  struct Case {
    const char* what;
    int mode, width, height;
    int rowBytes, trailing, widthBack, modeStored;
  } cases[] = {
      {"1 bit, 10 wide", 18, 10, 3, 4, 22, 10, 18},     {"8 bits, 5 wide", 21, 5, 2, 8, 24, 5, 21},
      {"4 bits, 9 wide", 20, 9, 1, 8, 28, 9, 20},       {"mode 25 makes mode 18", 25, 33, 1, 8, 31, 33, 18},
      {"mode 28 makes mode 21", 28, 4, 1, 4, 0, 4, 21},
  };
  // Rows are padded to whole 32-bit words and trailing counts the unused bits. Ten 1-bit pixels
  // take one word and leave 32 - 10 = 22; five 8-bit pixels take 40 bits of two words and leave
  // 24.
  for (auto c : cases) {
    Area area(1000);
    ASSERT_EQ(Sprite_Create(area.a(), "page", c.width, c.height, c.mode), nullptr) << c.what;
    // In the first case three rows of 4 bytes make next 12, and free_offset is 28.
    EXPECT_EQ(area.h()->next, c.rowBytes * c.height) << c.what;
    EXPECT_EQ(area.a()->free_offset, c.rowBytes * c.height + 16) << c.what;
    EXPECT_EQ(area.a()->sprite_count, 1);
    // The field stores the number of words in a row less one, so an 8-byte row is stored as 1.
    EXPECT_EQ(area.h()->width_words_1, c.rowBytes / 4 - 1) << c.what;
    EXPECT_EQ(area.h()->trailing_bits, c.trailing) << c.what;
    EXPECT_EQ(area.h()->image, 44);
    EXPECT_EQ(area.h()->mask, 44);
    sprite_info info{};
    ASSERT_EQ(Sprite_ReadInfo(area.a(), "page", &info), nullptr);
    EXPECT_EQ(info.width, c.widthBack) << c.what;
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.mode, c.modeStored) << c.what;
  }
}

TEST(Sprites, AreaSizeIsCheckedIn64Bits) {
  // Ten 1-bit pixels need a 4-byte row, so 72 bytes is the smallest area that holds three rows and
  // 71 is one byte short.
  Area exact(72);
  EXPECT_EQ(Sprite_Create(exact.a(), "a", 10, 3, 18), nullptr);  // 60 + 12
  Area small(71);
  EXPECT_NE(Sprite_Create(small.a(), "a", 10, 3, 18), nullptr);
  // 2^20 x 2^20 bytes would wrap a 32-bit product to 0: refused, nothing written.
  Area huge(200);
  // A marker in the first image byte shows whether a refused call has touched the pixels.
  huge.pixels()[0] = 0x5A;
  EXPECT_NE(Sprite_Create(huge.a(), "a", 1 << 20, 1 << 20, 21), nullptr);
  EXPECT_EQ(huge.pixels()[0], 0x5A);
  EXPECT_NE(Sprite_Create(huge.a(), "a", -5, 3, 21), nullptr);
  EXPECT_NE(Sprite_Create(huge.a(), "a", 5, 3, 19), nullptr);  // not a 1-, 4- or 8-bit mode
  EXPECT_NE(Sprite_Create(huge.a(), "a", 5, 3, 29), nullptr);
  EXPECT_NE(Sprite_Create(nullptr, "a", 5, 3, 21), nullptr);
}

TEST(Sprites, NamesAreTruncatedAndComparedExactly) {
  Area area(200);
  // The field after the name must survive a long name.
  ASSERT_EQ(Sprite_Create(area.a(), "a-very-long-sprite-name", 8, 1, 21), nullptr);
  // The name field holds eleven characters and a terminating zero, so the twelfth character of the
  // long name and those after it are dropped.
  EXPECT_EQ(std::string(area.h()->name), "a-very-long");
  EXPECT_EQ(area.h()->name[11], 0);
  // Eight 8-bit pixels fill two words, stored as 1. Name characters running over into this field
  // would change it.
  EXPECT_EQ(area.h()->width_words_1, 1);
  sprite_header* h = nullptr;
  EXPECT_EQ(Sprite_Select(area.a(), "a-very-long", &h), nullptr);
  EXPECT_EQ(h, area.h());
  EXPECT_NE(Sprite_Select(area.a(), "A-VERY-LONG", &h), nullptr);
  // The name asked for is not shortened before it is compared, so the long name that created the
  // sprite no longer finds it.
  EXPECT_NE(Sprite_Select(area.a(), "a-very-long-sprite-name", &h), nullptr);
  EXPECT_NE(Sprite_ReadInfo(area.a(), "other", nullptr), nullptr);
  char buf[16] = "xxxx";
  // Sprites are numbered from 1 and the result is the length of the name. A number past the last
  // sprite gives 0 and empties the buffer, whereas a null area gives 0 and leaves the buffer
  // alone.
  EXPECT_EQ(Sprite_GetName(area.a(), buf, 1), 11);
  EXPECT_STREQ(buf, "a-very-long");
  EXPECT_EQ(Sprite_GetName(area.a(), buf, 2), 0);
  EXPECT_STREQ(buf, "");
  std::strcpy(buf, "keep");
  EXPECT_EQ(Sprite_GetName(nullptr, buf, 1), 0);
  EXPECT_STREQ(buf, "keep");
}

TEST(Sprites, TranslationTablesAndHelpers) {
  Area area(200);
  Sprite_Create(area.a(), "s", 8, 1, 20);
  scale_block f{};
  char table[256] = {};
  ASSERT_EQ(PC_Wimp_ReadPixTrans(area.a(), &f, table), nullptr);
  EXPECT_EQ(f.xmul, 1);
  EXPECT_EQ(f.ydiv, 1);
  EXPECT_EQ(table[15], 15);
  // The mode is overwritten in the header after a valid creation, because Sprite_Create would
  // refuse an unknown mode itself.
  area.h()->mode = 99;
  EXPECT_NE(PC_Wimp_ReadPixTrans(area.a(), &f, table), nullptr);
  char b = 0x01;
  reverseEndian(&b);
  EXPECT_EQ(static_cast<uint8_t>(b), 0x80);
  // The lowest byte comes first: 1 + 2 * 256 = 513, which is 0x201.
  char word[4] = {1, 2, 0, 0};
  EXPECT_EQ(chartoint(word), 0x201);
  EXPECT_EQ(Screen_CacheModeInfo(), 0);
  EXPECT_EQ(screen_delta.y, 1);
  EXPECT_EQ(screen_mode, 27);
  EXPECT_GT(screen_size.x, 0);
}

TEST_F(SpriteFiles, BmpRowsBottomUpWithTheirBitsTurned) {
  Area one(200);
  ASSERT_EQ(Sprite_Create(one.a(), "p", 10, 2, 18), nullptr);
  // A sprite row keeps its leftmost pixel in the lowest bit and a BMP row in the highest, so this
  // 0x01 has to appear as 0x80 in the file.
  one.pixels()[0] = 0x01;  // top row, leftmost pixel black
  std::u16string path = Colon(dir_ / "one.bmp");
  ASSERT_EQ(Sprite_Save(one.a(), path.c_str()), nullptr);
  std::vector<uint8_t> b = FileBytes(dir_ / "one.bmp");
  // The 14-byte file header, 40-byte info header and two 4-byte palette entries make 62 bytes; two
  // rows padded to 4 bytes add 8.
  ASSERT_EQ(b.size(), 62u + 8u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(Le32(b, 2), 70u);
  EXPECT_EQ(Le32(b, 10), 62u);
  EXPECT_EQ(Le32(b, 18), 10u);
  EXPECT_EQ(Le32(b, 22), 2u);
  EXPECT_EQ(Le32(b, 38), 3780u);
  EXPECT_EQ(Le32(b, 54), 0x00FFFFFFu);  // white, then black
  EXPECT_EQ(Le32(b, 58), 0u);
  EXPECT_EQ(b[62], 0x00);  // the bottom row comes first
  EXPECT_EQ(b[66], 0x80);  // the top row, leftmost pixel in the high bit

  Area grey(200);
  ASSERT_EQ(Sprite_Create(grey.a(), "g", 3, 1, 21), nullptr);
  grey.pixels()[1] = 255;
  std::u16string gpath = Colon(dir_ / "grey.bmp");
  ASSERT_EQ(Sprite_Save(grey.a(), gpath.c_str()), nullptr);
  b = FileBytes(dir_ / "grey.bmp");
  // With 256 palette entries the pixels start at 54 + 1024 = 1078, and three 8-bit pixels are
  // padded to a 4-byte row.
  ASSERT_EQ(b.size(), 1078u + 4u);
  // Palette entry n is the grey with n in all three channels; 200 is 0xC8.
  EXPECT_EQ(Le32(b, 54 + 4 * 200), 0x00C8C8C8u);
  EXPECT_EQ(b[1078], 255);  // white pixel 0 becomes 255
  EXPECT_EQ(b[1079], 0);
  // From a separate pixel buffer of the same layout.
  uint8_t other[4] = {10, 0, 0, 0};
  ASSERT_EQ(Sprite_SaveMem(grey.a(), other, gpath.c_str()), nullptr);
  // Pixel values are inverted on saving, so 255 - 10 = 245. Reading the same path again also shows
  // that the second save replaced the first.
  EXPECT_EQ(FileBytes(dir_ / "grey.bmp")[1078], 245);
  // The folder must hold something, or the search for leftover temporary files below would pass
  // without looking at a single name.
  EXPECT_TRUE(std::filesystem::directory_iterator(dir_) != std::filesystem::directory_iterator());
  for (auto& e : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(e.path().string().find(".tmp~"), std::string::npos) << e.path();
}

TEST_F(SpriteFiles, FailedWritesLeaveNoPartialFile) {
  Area area(200);
  Sprite_Create(area.a(), "p", 8, 2, 21);
  std::u16string missing = Colon(dir_ / "no-such-folder" / "x.bmp");
  EXPECT_NE(Sprite_Save(area.a(), missing.c_str()), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no-such-folder"));

  // Too wide for BMP: refused before any file is made.
  std::vector<int32_t> big(5000, 0);
  auto* wide = reinterpret_cast<sprite_area*>(big.data());
  wide->size = 20000;
  // The row takes 513 words, or 2052 bytes, which fits the area. Creation therefore succeeds and
  // the refusal has to come from the save.
  ASSERT_EQ(Sprite_Create(wide, "w", 16400, 1, 18), nullptr);
  std::u16string widePath = Colon(dir_ / "wide.bmp");
  EXPECT_NE(Sprite_Save(wide, widePath.c_str()), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "wide.bmp"));

  // A disc that fills up half way: the old file stays as it was and no
  // partial file is left (the write runs in a child limited to 2000 bytes).
  std::vector<int32_t> pageWords(20000, 0);
  auto* page = reinterpret_cast<sprite_area*>(pageWords.data());
  page->size = 80000;
  ASSERT_EQ(Sprite_Create(page, "page", 200, 100, 21), nullptr);
  // The stream is a temporary that closes at the end of this statement, so "old" is on disc before
  // the fork.
  std::ofstream(dir_ / "page.bmp") << "old";
  std::u16string pagePath = Colon(dir_ / "page.bmp");
  // Lowering the hard limit cannot be undone by an ordinary process, so it is done in a child and
  // the later tests keep their own limit.
  pid_t child = fork();
  if (child == 0) {
    // By default SIGXFSZ ends the process. When it is ignored the write returns an error instead,
    // and the saver's own failure handling runs.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{2000, 2000};
    setrlimit(RLIMIT_FSIZE, &limit);
    // _exit leaves without running the exit handlers or flushing the stream buffers copied from
    // the parent. The status carries whether an error came back.
    _exit(Sprite_Save(page, pagePath.c_str()) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal has no exit status to compare, so that outcome stops the test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // reported as a failure
  std::ifstream in(dir_ / "page.bmp");
  std::string old;
  in >> old;
  EXPECT_EQ(old, "old");
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
  // Only page.bmp may remain; a partial file under another name would raise the count.
  EXPECT_EQ(files, 1);
}

// The BMP, picture and TIFF writers, cut short by a full disc or refused by a
// folder that cannot be written: the error names the step, the older file
// stays as it was and no temporary file is left.
TEST_F(SpriteFiles, AFailedImageSaveKeepsTheOlderFile) {
  std::vector<int32_t> pageWords(20000, 0);
  auto* page = reinterpret_cast<sprite_area*>(pageWords.data());
  page->size = 80000;
  ASSERT_EQ(Sprite_Create(page, "page", 200, 100, 21), nullptr);
  const std::filesystem::path locked = dir_ / "locked";
  std::filesystem::create_directories(locked);
  char16_t notMade[256] = {}, cutShort[256] = {}, pictureCut[256] = {};
  // The expected texts are looked up through the same message table, so the test compares whole
  // messages without fixing their wording.
  Msgs_Lookup(702, notMade, 256);
  Msgs_Lookup(706, cutShort, 256);
  Msgs_Lookup(704, pictureCut, 256);
  struct Case {
    const char* name;
    sp_error* (*save)(sprite_area*, const char16_t*);
    rlim_t sizeLimit;  // 0: the folder cannot be written instead
    const char16_t* said;
  };
  // The page has 200 * 100 = 20000 pixel bytes. As a BMP it would take 21078 bytes, far over the
  // limit of 2000.
  const Case cases[] = {
      {"a BMP file on a disc that fills up", Sprite_Save, 2000, cutShort},
      {"a picture file on a disc that fills up", Sprite_SavePict, 1000, pictureCut},
      {"a BMP file in a folder that cannot be written", Sprite_Save, 0, notMade},
      {"a picture file in a folder that cannot be written", Sprite_SavePict, 0, notMade},
      {"a TIFF file on a disc that fills up", Sprite_SaveTIFF, 100, cutShort},
      {"a TIFF file in a folder that cannot be written", Sprite_SaveTIFF, 0, notMade},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same older file, whatever the case before it did.
    std::ofstream(locked / "page.img") << "old";
    const std::u16string path = Colon(locked / "page.img");
    sp_error* error = nullptr;
    if (c.sizeLimit) {
      // The guard is destroyed at the end of this branch, before the checks below read the folder.
      ScopedFileSizeLimit cut(c.sizeLimit);
      error = c.save(page, path.c_str());
    } else {
      ScopedUnwritableFolder unwritable(locked);
      // A process run as root, for example, ignores the folder's permissions, so the save would
      // succeed and there is no failure to examine.
      if (unwritable.writable()) continue;  // this process writes into any folder
      error = c.save(page, path.c_str());
    }
    ASSERT_NE(error, nullptr);
    // Both sides are wrapped in strings so that the characters are compared and not the pointers.
    EXPECT_EQ(std::u16string(error->errmess), std::u16string(c.said));
    EXPECT_EQ(FileText(locked / "page.img"), "old");
    EXPECT_TRUE(HiddenFilesIn(locked).empty());
  }
}

// A page saved as TIFF over an older file reads back pixel for pixel, for
// both depths a page image has.
TEST_F(SpriteFiles, ATiffSavedOverAnOlderFileReadsBackWhole) {
  for (const int mode : {kSpriteMode1Bit, kSpriteMode8Bit}) {
    SCOPED_TRACE(mode);
    Area page(8000);
    ASSERT_EQ(Sprite_Create(page.a(), "page", 60, 40, mode), nullptr);
    // Sixty 1-bit pixels are padded to 64 bits, or 8 bytes; sixty 8-bit pixels already fill 15
    // whole words.
    const int rowBytes = mode == kSpriteMode1Bit ? 8 : 60;
    // The pattern repeats only after 251 bytes, a prime number, so no two of the 40 rows are alike
    // and a swapped or shifted row shows up.
    for (int i = 0; i < rowBytes * 40; ++i) page.pixels()[i] = static_cast<uint8_t>(i * 37 % 251);
    // Byte 7 of a row holds pixels 56 to 63 with the leftmost in the lowest bit, so 0x0F keeps
    // pixels 56 to 59 and clears the four past the width.
    if (mode == kSpriteMode1Bit)  // the row's padding past pixel 60 is not kept
      for (int y = 0; y < 40; ++y) page.pixels()[y * rowBytes + 7] &= 0x0F;
    std::ofstream(dir_ / "page.tif") << "old";
    const std::u16string path = Colon(dir_ / "page.tif");
    ASSERT_EQ(Sprite_SaveTIFF(page.a(), path.c_str()), nullptr);
    EXPECT_TRUE(HiddenFilesIn(dir_).empty());

    // The file is loaded into a separate zeroed area, so matching pixels can only have come from
    // the file.
    Area back(8000);
    ASSERT_EQ(Sprite_Load(back.a(), path.c_str()), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(back.pixels(), back.pixels() + rowBytes * 40),
              std::vector<uint8_t>(page.pixels(), page.pixels() + rowBytes * 40));
  }
}

TEST_F(SpriteFiles, PictureFilesStartWithTheirHeader) {
  Area area(200);
  ASSERT_EQ(Sprite_Create(area.a(), "p", 16, 2, 18), nullptr);
  area.pixels()[0] = 0x01;
  std::u16string path = Colon(dir_ / "p.pict");
  ASSERT_EQ(Sprite_SavePict(area.a(), path.c_str()), nullptr);
  std::vector<uint8_t> b = FileBytes(dir_ / "p.pict");
  ASSERT_GT(b.size(), 512u + 40u);
  char16_t header[64] = {};
  Msgs_Lookup(703, header, 64);
  const std::string text = UnicodeToAnsi(header);
  // An empty text would match the start of whatever file was written, which would make the next
  // check worthless.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(std::string(b.begin(), b.begin() + text.size()), text) << "the header text begins the file";
  EXPECT_EQ(b[511], 0);
  // Picture data follows a 512-byte header and stores its numbers high byte first: a 2-byte size,
  // then the frame as top, left, bottom and right.
  EXPECT_EQ((b[512 + 6] << 8) | b[512 + 7], 2);   // frame bottom: height
  EXPECT_EQ((b[512 + 8] << 8) | b[512 + 9], 16);  // frame right: width
  // 0x0011 is the version opcode that follows the frame, and 0x00FF at the very end closes the
  // picture.
  EXPECT_EQ((b[512 + 10] << 8) | b[512 + 11], 0x0011);
  EXPECT_EQ((b[b.size() - 2] << 8) | b.back(), 0x00FF);
  Area bad(200);
  EXPECT_NE(Sprite_SavePict(bad.a(), path.c_str()), nullptr);  // no sprite of a known mode
  EXPECT_EQ(Sprite_SavePict(nullptr, path.c_str()), &sp_error_store);
}

}  // namespace

#include "runtime/graphics/colours.h"
#include "runtime/windows.h"

namespace {

TEST(Sprites, PlotScaledIntoThePaintRectangle) {
  GFX_Setup();
  Area area(200);
  ASSERT_EQ(Sprite_Create(area.a(), "note", 4, 1, 18), nullptr);
  area.pixels()[0] = 0x01;  // leftmost pixel set
  tb::GrafPtr port = tb::NewPort(10, 4);
  // Plotting goes through these two globals. They are put back at the end, and GlobalDC is
  // restored before the port it points to is disposed of.
  tb::GrafPtr savedDC = GlobalDC;
  RECT savedPaint = paint_rect;
  GlobalDC = port;
  // Doubled, the four pixels would cover columns 0 to 7. The right edge of 7 is exclusive, so
  // column 7 must stay white.
  paint_rect = RECT{0, 0, 7, 4};
  char table[2] = {0, 7};
  sprite_scalefactors twice{2, 2, 1, 1};
  EXPECT_EQ(Sprite_PlotScaled(area.a(), "NOTE", wimp_point{0, 0}, twice, table), 0);  // names ignore case
  // The single set pixel becomes a 2 by 2 block, so (1, 1) is its far corner and (2, 0) belongs to
  // the clear pixel beside it.
  uint32_t set = tb::GetBufferPixel(port, 1, 1) & 0xFFFFFF;
  uint32_t clear = tb::GetBufferPixel(port, 2, 0) & 0xFFFFFF;
  EXPECT_EQ(set, 0u);  // PCColour of entry 1: colour 7, black
  EXPECT_EQ(tb::GetBufferPixel(port, 2, 0), tb::ColorPixel(port, buffCTabHandle->entries[48]));  // clear: 48
  EXPECT_NE(clear, 0xFFFFFFu);
  EXPECT_EQ(tb::GetBufferPixel(port, 7, 0) & 0xFFFFFF, 0xFFFFFFu);  // cut to the paint rectangle
  EXPECT_EQ(tb::GetBufferPixel(port, 0, 2) & 0xFFFFFF, 0xFFFFFFu);  // two rows high
  sprite_scalefactors none{1, 1, 0, 1};
  EXPECT_EQ(Sprite_PlotScaled(area.a(), "note", wimp_point{0, 0}, none, table), 0);  // no division by zero
  // With next at 0, a walk that steps by it would stay on the same header, and the count of 5
  // claims sprites that are not there. The search still has to come to an end.
  area.h()->next = 0;
  area.a()->sprite_count = 5;
  EXPECT_EQ(Sprite_PlotScaled(area.a(), "other", wimp_point{0, 0}, twice, table), 0);  // no endless walk
  GlobalDC = savedDC;
  paint_rect = savedPaint;
  tb::DisposePort(port);
}

}  // namespace
