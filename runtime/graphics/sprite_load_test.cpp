// Loading image files into sprite areas: grey TIFF written by libtiff and
// BMP, and damaged, truncated and oversized files refused before anything
// is written into the area.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "runtime/graphics/sprites.h"
#include "runtime/paths.h"

namespace sprite_load {

namespace fs = std::filesystem;

std::u16string Colon(const fs::path& p) {
  char16_t out[1100] = {};
  Filename_PosixToSemiPosix(p.string().c_str(), out, 1100);
  return out;
}

std::vector<uint8_t> FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Ink at (x, y) of the test pictures: a diagonal and a frame.
bool Ink(int x, int y, int w, int h) { return x == y || x == 0 || y == 0 || x == w - 1 || y == h - 1; }

// A TIFF written with libtiff itself: 1-bit fax group 4 (min-is-white) or
// 8-bit uncompressed min-is-black.
void WriteTiff(const fs::path& p, int w, int h, int bits) {
  TIFF* t = TIFFOpen(p.string().c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(bits == 1 ? h : 4));
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
  std::vector<uint8_t> row(static_cast<size_t>(bits == 1 ? (w + 7) / 8 : w));
  for (int y = 0; y < h; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < w; ++x) {
      if (bits == 1) {
        if (Ink(x, y, w, h)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      } else {
        row[x] = Ink(x, y, w, h) ? 0 : 255;  // black ink on white
      }
    }
    ASSERT_EQ(TIFFWriteScanline(t, row.data(), uint32_t(y), 0), 1);
  }
  TIFFClose(t);
}

// An area of bytes with its size word set, filled with a marker so that a
// refused load is seen to leave it alone.
struct Area {
  std::vector<int32_t> words;
  explicit Area(int bytes) : words(static_cast<size_t>(bytes / 4 + 4), 0x5A5A5A5A) {
    a()->size = bytes;
    a()->first_sprite = 16;
  }
  sprite_area* a() { return reinterpret_cast<sprite_area*>(words.data()); }
  const uint8_t* pixels() const { return reinterpret_cast<const uint8_t*>(words.data()) + kSpriteImageOffset; }
};

class SpriteLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sprite_load_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Loads path into a fresh area of the size the preload reports; checks
  // the picture when it loads.
  void ExpectPicture(const fs::path& p, int w, int h, int bits) {
    int size = 0, mode = 0, width = 0, height = 0, dpi = 0;
    const std::u16string path = Colon(p);
    ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, &mode, &width, &height, &dpi, 0), nullptr);
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    EXPECT_EQ(mode, bits == 1 ? kSpriteMode1Bit : kSpriteMode8Bit);
    EXPECT_EQ(dpi, 300);
    Area area(size + 8);
    ASSERT_EQ(Sprite_Load(area.a(), path.c_str()), nullptr);
    sprite_info info{};
    ASSERT_EQ(Sprite_ReadInfo(area.a(), "image", &info), nullptr);
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    const int64_t rowBytes = Sprite_RowBytes(w, bits);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* row = area.pixels() + y * rowBytes;
        const bool ink = bits == 1 ? (row[x / 8] >> (x % 8)) & 1 : row[x] > 128;
        wrong += ink != Ink(x, y, w, h);
      }
    EXPECT_EQ(wrong, 0) << "ink is set, paper is 0, leftmost pixel in the low bit";
  }
  fs::path dir_;
};

TEST_F(SpriteLoading, TiffAndBmpPicturesLoadAsSprites) {
  const struct {
    const char* name;
    int w, h, bits;
  } cases[] = {{"1-bit, width a multiple of 8", 16, 9, 1}, {"1-bit, odd width", 13, 7, 1}, {"8-bit grey", 11, 10, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path tif = dir_ / "page.tif";
    WriteTiff(tif, c.w, c.h, c.bits);
    ExpectPicture(tif, c.w, c.h, c.bits);
    // The same picture through the BMP writer and back.
    int size = 0;
    const std::u16string path = Colon(tif);
    ASSERT_EQ(Sprite_PreLoad(path.c_str(), &size, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
    Area area(size + 8);
    ASSERT_EQ(Sprite_Load(area.a(), path.c_str()), nullptr);
    const fs::path bmp = dir_ / "page.bmp";
    ASSERT_EQ(Sprite_Save(area.a(), Colon(bmp).c_str()), nullptr);
    // The BMP writer records 96 dpi unless told otherwise; only the pixels
    // are compared for it.
    int width = 0, height = 0;
    ASSERT_EQ(Sprite_PreLoad(Colon(bmp).c_str(), &size, nullptr, &width, &height, nullptr, 0), nullptr);
    Area back(size + 8);
    ASSERT_EQ(Sprite_Load(back.a(), Colon(bmp).c_str()), nullptr);
    EXPECT_EQ(std::memcmp(back.pixels(), area.pixels(), static_cast<size_t>(Sprite_RowBytes(c.w, c.bits) * c.h)), 0);
  }
}

TEST_F(SpriteLoading, DamagedAndOversizedFilesAreRefusedAndTheAreaKept) {
  WriteTiff(dir_ / "good.tif", 64, 40, 8);
  const std::vector<uint8_t> tif = FileBytes(dir_ / "good.tif");
  // A good BMP of the same picture.
  int size = 0;
  ASSERT_EQ(Sprite_PreLoad(Colon(dir_ / "good.tif").c_str(), &size, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
  Area picture(size + 8);
  ASSERT_EQ(Sprite_Load(picture.a(), Colon(dir_ / "good.tif").c_str()), nullptr);
  ASSERT_EQ(Sprite_Save(picture.a(), Colon(dir_ / "good.bmp").c_str()), nullptr);
  const std::vector<uint8_t> bmp = FileBytes(dir_ / "good.bmp");

  auto with = [](std::vector<uint8_t> b, size_t at, std::vector<uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  const std::vector<uint8_t> cut(tif.begin(), tif.begin() + static_cast<long>(tif.size() / 2));
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not an image", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"TIFF cut in half", cut},
      {"TIFF with its directory offset beyond the end", with(tif, 4, {0xF0, 0xFF, 0xFF, 0x00})},
      {"BMP cut before its rows end", std::vector<uint8_t>(bmp.begin(), bmp.end() - 100)},
      {"BMP claiming 30000 rows", with(bmp, 22, {0x30, 0x75, 0, 0})},
      {"BMP 20000 pixels wide", with(bmp, 18, {0x20, 0x4E, 0, 0})},
      {"BMP rows beyond the end", with(bmp, 10, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"BMP run-length compressed", with(bmp, 30, {1, 0, 0, 0})},
      {"BMP of 24 bits", with(bmp, 28, {24, 0})},
      {"BMP colour table beyond the end", with(bmp, 46, {0xFF, 0xFF, 0, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir_ / "bad";
    WriteBytes(p, c.bytes);
    Area area(1 << 16);
    const std::vector<int32_t> before = area.words;
    int got = -1;
    EXPECT_NE(Sprite_PreLoad(Colon(p).c_str(), &got, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(got, -1) << "no size reported";
    EXPECT_NE(Sprite_Load(area.a(), Colon(p).c_str()), nullptr);
    EXPECT_EQ(area.words, before) << "the area is untouched";
  }

  // A TIFF claiming a page larger than the limits is refused before its
  // rows are read.
  const fs::path big = dir_ / "big.tif";
  WriteTiff(big, 20000, 2, 1);
  EXPECT_NE(Sprite_PreLoad(Colon(big).c_str(), &size, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
  // A good file into an area too small for it.
  Area small(200);
  EXPECT_NE(Sprite_Load(small.a(), Colon(dir_ / "good.tif").c_str()), nullptr);
}

TEST_F(SpriteLoading, TheProgramsPlaceholderImageLoads) {
  const std::u16string placeholder = Colon(fs::path(Res_FolderPath()) / "Resources" / "WaitImage.tif");
  const char16_t* path = placeholder.c_str();
  int size = 0, mode = 0, width = 0, height = 0;
  ASSERT_EQ(Sprite_PreLoad(path, &size, &mode, &width, &height, nullptr, 0), nullptr);
  EXPECT_EQ(mode, kSpriteMode1Bit);
  EXPECT_GT(width, 100);
  Area area(size + 8);
  EXPECT_EQ(Sprite_Load(area.a(), path), nullptr);
}

}  // namespace sprite_load
