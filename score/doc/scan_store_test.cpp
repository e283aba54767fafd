// Tests of the run-length code, stored page images and the scan index.
#include "score/doc/scan_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <set>

#include "platform/alerts.h"
#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "runtime/paths.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_test_util.h"

namespace fs = std::filesystem;

namespace {

// The buffer has 1024 bytes beyond the limit because CompressData can run past the limit between
// its checks. cap goes in as the limit and comes back as the encoded length. On failure the result
// is cut to nothing, so a match with a non-empty expected code also proves success.
Bytes compress(const Bytes& in, int capacity, bool* ok) {
  Bytes out(capacity + 1024);
  int cap = capacity;
  *ok = CompressData(reinterpret_cast<const char*>(in.data()), static_cast<int>(in.size()),
                     reinterpret_cast<char*>(out.data()), &cap);
  out.resize(*ok ? cap : 0);
  return out;
}

// The code has two kinds of unit: (value, count) for a run, and (n, 0) followed by n bytes for a
// literal. A count fits one byte, so 300 sevens split into runs of 255 and 45.
TEST(RunLengthCode, EncodesAsTheFormatSays) {
  bool ok;
  EXPECT_EQ(compress(Bytes(300, 7), 300, &ok), (Bytes{7, 255, 7, 45}));
  EXPECT_TRUE(ok);
  // A run of three stays inside the literal, while the last byte goes out as a run of one. The
  // seven bytes of code exceed the limit of 4 and still succeed.
  EXPECT_EQ(compress({5, 5, 5, 9}, 4, &ok), (Bytes{3, 0, 5, 5, 5, 9, 1}));
  EXPECT_EQ(compress({4}, 1, &ok), (Bytes{4, 1}));
  EXPECT_EQ(compress({1, 2, 2, 2, 2, 2, 3}, 7, &ok), (Bytes{1, 0, 1, 2, 5, 3, 1}));

  // With no two neighbours equal, the first 599 bytes become literals of 255, 255 and 89, each
  // with a two-byte head, and the last byte is a run: 257 + 257 + 91 + 2 = 607. The third head
  // therefore starts at 514.
  Bytes alternating(600);
  for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = static_cast<uint8_t>(i % 2 ? 0xAA : 0x55);
  const Bytes code = compress(alternating, 600, &ok);
  ASSERT_TRUE(ok) << "the capacity is tested only before each byte and before the final flush";
  EXPECT_EQ(code.size(), 607u);
  EXPECT_EQ(code[0], 255);
  EXPECT_EQ(code[1], 0);
  EXPECT_EQ(code[514], 89);

  // The fixed seed gives the same noise on each run, so the outcome cannot vary.
  Bytes noise(5000);
  std::mt19937 rng(3);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  compress(noise, 1000, &ok);
  EXPECT_FALSE(ok) << "data that does not shrink below the limit fails";
}

TEST(RunLengthCode, DecodesWithinTheDestination) {
  // Blocks of 37 random bytes alternate with 74 zeros, so the code holds both literals and long
  // runs.
  Bytes data(4000);
  std::mt19937 rng(5);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (i / 37) % 3 ? 0 : static_cast<uint8_t>(rng());
  bool ok;
  const Bytes code = compress(data, static_cast<int>(data.size()), &ok);
  ASSERT_TRUE(ok);
  Bytes back(data.size());
  ASSERT_TRUE(DecompressData(reinterpret_cast<const char*>(code.data()), static_cast<int>(code.size()),
                             reinterpret_cast<char*>(back.data()), static_cast<int>(back.size())));
  EXPECT_EQ(back, data);

  struct Case {
    Bytes code;
    int destSize;
    bool ok;
    const char* what;
  } cases[] = {
      {{0, 0, 9, 2}, 2, true, "(0, 0) writes nothing"},
      {{9, 200}, 100, false, "a run beyond the destination"},
      {{5, 0, 1, 2}, 10, false, "a literal beyond the code"},
      {{9}, 10, false, "half a unit"},
      {{4, 0, 1, 2, 3, 4}, 3, false, "a literal beyond the destination"},
  };
  for (const Case& c : cases) {
    // Sixteen guard bytes follow the stated destination; the loop below checks that they still
    // hold 0xEE, also after a refused code.
    Bytes dest(c.destSize + 16, 0xEE);
    EXPECT_EQ(DecompressData(reinterpret_cast<const char*>(c.code.data()), static_cast<int>(c.code.size()),
                             reinterpret_cast<char*>(dest.data()), c.destSize),
              c.ok)
        << c.what;
    for (size_t i = c.destSize; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xEE) << c.what;
  }
}

// The list, the shown page and the dodgy pages are globals that outlive a test, so the fixture
// resets them and gives each test its own empty music-pages folder.
class ScanStore : public ::testing::Test {
 protected:
  void SetUp() override {
    shared = useFreshMusicPagesFolder();
    nScans = 0;
    currScan = -1;
    nDodgyPages = 0;
    NumPages = 0;
    std::memset(&openScan, 0, sizeof openScan);
  }
  // Tests point openScan.image at the memory of a local TestSprite, which is gone by the time this
  // runs; the pointer is dropped so that nothing later follows it.
  void TearDown() override {
    openScan.image = nullptr;
    nScans = 0;
    currScan = -1;
  }
  // Adds to the list in memory only: neither a scan file nor the index is written, so a test that
  // needs them on disc must make them.
  void addEntry(int id, int32_t uid) {
    ScanList[nScans] = ScanListEntry{};
    ScanList[nScans].id = static_cast<int16_t>(id);
    ScanList[nScans].uid = uid;
    ++nScans;
  }
  fs::path shared;
};

TEST_F(ScanStore, IdsAskedForTogetherAreAllDifferent) {
  // Many ids within the same clock tick, and none that a scan already has.
  addEntry(0, 0);
  std::set<int32_t> seen;
  // The first uid decides which value is blocked: its successor is given to the existing entry, so
  // a generator that merely counts up would collide on the next call.
  for (int i = 0; i < 500; ++i) {
    const int32_t uid = createUniqueGlobalScanId();
    EXPECT_TRUE(seen.insert(uid).second) << "id " << uid << " handed out twice";
    if (i == 0)
      ScanList[0].uid = uid + 1;  // the next one is taken
    else
      EXPECT_NE(uid, ScanList[0].uid);
  }
}

TEST_F(ScanStore, EmptyIndexIsThirteenBytes) {
  // The first four bytes are kScanIndexMagic, 0x0FFFFFFE, low byte first; then comes the version,
  // 4.
  updateScanned();
  const Bytes index = readFile(shared / "!Index");
  EXPECT_EQ(index, (Bytes{0xFE, 0xFF, 0xFF, 0x0F, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ScanStore, IndexEntriesHoldEveryField) {
  addEntry(7, 0x01020304);
  ScanListEntry& e = ScanList[0];
  Uni_strncpy(e.name, u"page one", 256);
  e.dpi = 300;
  e.status = 4;
  e.flags = kScanFlagDotted;
  e.extra[0] = 0x1122334455667788ull;
  Uni_strncpy(e.note, u"n", 260);
  e.mark = 9;
  updateScanned();
  const Bytes index = readFile(shared / "!Index");
  ASSERT_EQ(index.size(), 13u + 815u);
  // Offsets are counted from the entry's start, after the 13-byte header. The name takes 512 bytes
  // from 4 (256 units of two), which puts the resolution at 516; the low byte of the uid is at 525
  // and that of extra[0] at 529.
  const uint8_t* p = index.data() + 13;
  EXPECT_EQ(p[0], 7);
  EXPECT_EQ(p[4], 0);
  EXPECT_EQ(p[5], 'p') << "names are big-endian units";
  EXPECT_EQ(p[516], 300 & 0xFF);
  EXPECT_EQ(p[520], 4);
  EXPECT_EQ(p[522], 0x10);
  EXPECT_EQ(p[525], 0x04);
  EXPECT_EQ(p[529], 0x88);
  EXPECT_EQ(p[553], 'n') << "notes are little-endian units";
  EXPECT_EQ(p[813], 9);
}

// Ids 0, 1 and 3 are taken, so the new image gets id 2 but is appended at index 3: an entry's
// place in the list and its id are independent. The file name follows the id, Scan0002, in Dir0000
// because 2 / 32 is 0.
TEST_F(ScanStore, StoringAnImageTakesTheSmallestFreeIdAndCompresses) {
  addEntry(0, 11);
  addEntry(1, 12);
  addEntry(3, 13);
  TestSprite sprite(256, 64, "page");
  sprite.hline(10, 200, 20, 3);
  openScan.image = reinterpret_cast<sprite_areainfo*>(sprite.area());
  std::strcpy(openScan.imageName, "page");
  openScan.dpi = 300;
  Uni_strncpy(scannedFile, u":home:ann:scan.tif", kPathMax);
  justscanned = false;
  g_ImageNumberInFile = 0;

  storeScanned(true);
  ASSERT_EQ(nScans, 4);
  EXPECT_EQ(currScan, 3);
  EXPECT_EQ(ScanList[3].id, 2);
  // The entry is named after the last part of the path, and bmpPath gets the same name without its
  // extension.
  EXPECT_EQ(std::u16string(ScanList[3].name), u"scan.tif");
  EXPECT_EQ(std::u16string(bmpPath), u"scan");
  EXPECT_EQ(ScanList[3].dpi, 300);
  const Bytes file = readFile(shared / "Dir0000" / "Scan0002");
  ASSERT_GT(file.size(), 15u);
  // The length is passed explicitly because the magic includes its closing zero byte. After these
  // 11 bytes come four for the decoded size, low byte first, and the code starts at 15.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 11), std::string("Compressed\0", 11));
  const uint32_t S = file[11] | (file[12] << 8) | (file[13] << 16) | (uint32_t(file[14]) << 24);
  EXPECT_EQ(S, sprite.size());
  Bytes back(S);
  ASSERT_TRUE(DecompressData(reinterpret_cast<const char*>(file.data() + 15), static_cast<int>(file.size() - 15),
                             reinterpret_cast<char*>(back.data()), static_cast<int>(S)));
  EXPECT_EQ(std::memcmp(back.data(), sprite.area(), S), 0);
  EXPECT_EQ(readFile(shared / "!Index").size(), 13u + 4 * 815u);

  // A list with ids 0, 1, 2, 3 gives the next new image 4.
  storeScanned(true);
  EXPECT_EQ(ScanList[4].id, 4);
}

// For a page that was just scanned, setDpi does the storing: it adds the entry, writes the image
// and the stave data, and clears the staves found before. The name has no folder part and is taken
// whole.
TEST_F(ScanStore, ConfirmingTheResolutionOfAScannedPageStoresIt) {
  TestSprite sprite(64, 16, "page");
  openScan.image = reinterpret_cast<sprite_areainfo*>(sprite.area());
  std::strcpy(openScan.imageName, "page");
  Uni_strncpy(scannedFile, u"Scanner page", kPathMax);
  justscanned = true;
  g_DottedStaves = true;
  rescan = false;
  PreviewMode = false;
  openScan.nstaves = 3;
  setDpi();
  ASSERT_EQ(nScans, 1);
  EXPECT_EQ(std::u16string(ScanList[0].name), u"Scanner page");
  EXPECT_TRUE(ScanList[0].flags & kScanFlagDotted);
  EXPECT_EQ(openScan.nstaves, 0);
  EXPECT_TRUE(fs::exists(shared / "Dir0000" / "Scan0000"));
  EXPECT_TRUE(fs::exists(shared / "Dir0000" / "Data0000"));
  // An image file cannot be loaded on this system: nothing is stored.
  justscanned = false;
  g_DottedStaves = false;
  setDpi();
  EXPECT_EQ(nScans, 1);
}

// Entries behind the removed one move down by one while their ids stay. currScan and DodgyPage
// hold list positions, so the 2 in each becomes 1, although that scan still has id 2.
TEST_F(ScanStore, RemovingAScanBeforeTheShownOneFollowsIt) {
  addEntry(0, 1);
  addEntry(1, 2);
  addEntry(2, 3);
  currScan = 2;
  imageexists = true;
  DodgyPage[0] = 0;
  DodgyPage[1] = 2;
  nDodgyPages = 2;
  writeFile(shared / "Dir0000" / "Scan0001", {1});
  writeFile(shared / "Dir0000" / "Data0001", {1});
  removeScanned(1, false);
  EXPECT_EQ(nScans, 2);
  EXPECT_EQ(ScanList[1].id, 2);
  EXPECT_EQ(currScan, 1);
  EXPECT_TRUE(imageexists);
  EXPECT_FALSE(fs::exists(shared / "Dir0000" / "Scan0001"));
  EXPECT_FALSE(fs::exists(shared / "Dir0000" / "Data0001"));
  EXPECT_EQ(nDodgyPages, 2);
  EXPECT_EQ(DodgyPage[1], 1);

  // Removing the shown entry leaves no page shown. No files exist for this one, and the entry goes
  // all the same.
  removeScanned(1, false);  // the shown one
  EXPECT_EQ(currScan, -1);
  EXPECT_FALSE(imageexists);
  removeScanned(5, false);  // no such entry
  EXPECT_EQ(nScans, 1);
}

// Pages and scans are matched by uid, not by id or position: pageids[0] is 60, the uid of entry 1,
// so that entry alone gets status 4.
TEST_F(ScanStore, StatusAfterSavingMarksThePagesScans) {
  addEntry(0, 50);
  addEntry(1, 60);
  NumPages = 1;
  pageids[0] = 60;
  setScanStatusOutputSaved();
  EXPECT_EQ(ScanList[1].status, 4);
  EXPECT_EQ(ScanList[0].status, 0);
  NumPages = 0;
}

TEST_F(ScanStore, StaveFilesBuildEvenLineTables) {
  addEntry(0, 1);
  currScan = 0;
  fs::create_directories(shared / "Dir0000");
  LeWriter w;
  // The file starts with the number of staves, followed by six words for each. Fourteen are
  // offered but twelve are kept. Stave 1 has a single line and no height, and stave 2 carries the
  // mark that joins it to the one before.
  w.u32(14);
  for (int i = 0; i < 14; ++i) {
    const int lines = i == 1 ? 1 : 5;
    w.u32(lines).u32(i == 2 ? 1 : 0).u32(100).u32(100 + 100 * i).u32(800).u32(lines == 1 ? 0 : 40);
  }
  const fs::path file = shared / "staves.stv";
  writeFile(file, w.bytes);
  char16_t path[kPathMax];
  Filename_PosixToSemiPosix(file.c_str(), path, kPathMax);
  ASSERT_TRUE(LoadStvFile(path));
  EXPECT_EQ(openScan.nstaves, 12);
  EXPECT_EQ(openScan.lineY[0][4][1023], 40);
  EXPECT_EQ(openScan.lineY[0][1][0], 10);
  for (int c = 0; c < kLineColumns; ++c) ASSERT_EQ(openScan.lineY[1][0][c], 0);
  EXPECT_EQ(openScan.staves[1].kind, 2);
  EXPECT_EQ(openScan.staves[1].group, 2) << "no image: each stave starts a system";
  EXPECT_EQ(openScan.staves[2].group, 2) << "joined to the stave before";
  EXPECT_TRUE(ScanList[0].flags & kScanFlagFromStaveFile);
  EXPECT_TRUE(fs::exists(shared / "Dir0000" / "Data0000"));
}

}  // namespace

namespace {

// A stored scan's file bytes with some bytes replaced.
Bytes patchedScan(Bytes b, size_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t v : bytes) b[at++] = v;
  return b;
}

std::u16string ScanColon(const fs::path& p) {
  char16_t out[kPathMax] = {};
  Filename_PosixToSemiPosix(p.c_str(), out, kPathMax);
  return out;
}

// Replaces the file behind an existing entry without touching the list. The folder must exist
// already, as opening a stream does not create it.
void writeScanBytes(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}


TEST_F(ScanStore, StoredImagesReadBackAndDamagedOnesAreRefusedLeavingThePage) {
  TestSprite sprite(200, 40, "page");
  sprite.hline(10, 150, 20, 3);
  openScan.image = reinterpret_cast<sprite_areainfo*>(sprite.area());
  std::strcpy(openScan.imageName, "page");
  openScan.dpi = 300;
  Uni_strncpy(scannedFile, u":home:ann:scan.tif", kPathMax);
  justscanned = false;
  storeScanned(true);
  ASSERT_EQ(nScans, 1);
  const fs::path file = shared / "Dir0000" / "Scan0000";
  const Bytes good = readFile(file);
  ASSERT_GT(good.size(), 15u);

  // Read back into another page state, it is the same sprite.
  static readscanattr page;
  // The static object keeps its contents if the test is repeated in one process, so a pointer
  // freed at the end of the last round must be cleared here.
  std::memset(&page, 0, sizeof page);
  ASSERT_TRUE(loadScanFile(0, &page));
  ASSERT_NE(page.image, nullptr);
  EXPECT_EQ(std::string(page.imageName), "page");
  EXPECT_EQ(page.imageInfo.width, 200);
  EXPECT_EQ(page.imageInfo.height, 40);
  // The comparison starts at offset 4, leaving out the first word of the area.
  EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(page.image) + 4, sprite.area() + 4, sprite.size() - 4), 0);
  sprite_areainfo* kept = page.image;

  const Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"only the magic", Bytes(good.begin(), good.begin() + 11)},
      {"area larger than any page", patchedScan(good, 11, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"area smaller than a sprite header", patchedScan(good, 11, {20, 0, 0, 0})},
      {"area smaller than its code", patchedScan(good, 11, {100, 0, 0, 0})},
      {"code cut in half", cut},
      {"a literal running past the end", patchedScan(good, good.size() - 2, {200, 0})},
      {"a BMP file that is not one", Bytes{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the history first ties the message checked below to this load and not to an earlier
    // case.
    Alert_ClearHistory();
    writeScanBytes(file, c.bytes);
    EXPECT_FALSE(loadScanFile(0, &page));
    EXPECT_EQ(page.image, kept) << "the page keeps its image";
    EXPECT_EQ(page.imageInfo.width, 200);
    EXPECT_FALSE(Alert_History().empty()) << "the user is told";
  }
  // A BMP scan file is read as well.
  ASSERT_EQ(Sprite_Save(reinterpret_cast<sprite_area*>(sprite.area()), ScanColon(file).c_str()), nullptr);
  ASSERT_TRUE(loadScanFile(0, &page));
  EXPECT_EQ(page.imageInfo.width, 200);
  // Frees the image the page holds last; openScan.image belongs to the TestSprite and is not freed
  // here.
  Mem_Free(page.image);
}

}  // namespace

namespace {

// A sprite header's width and height are each held to the area before the
// rows' size is worked out: huge ones once overflowed that product.
TEST(SelectSprite, HugeWidthOrHeightIsRefused) {
  struct Case {
    const char* what;
    uint32_t widthWords, rows;
  } cases[] = {
      {"both near 2^31", 0x7FFFFFFF, 0x7FFFFFFF},
      {"width beyond the area", 0x40000000, 0},
      {"height beyond the area", 0, 0x7FFFFFFE},
  };
  for (const Case& c : cases) {
    TestSprite sprite(64, 8, "page");
    std::memcpy(sprite.area() + 32, &c.widthWords, 4);
    std::memcpy(sprite.area() + 36, &c.rows, 4);
    SpriteView view{};
    EXPECT_FALSE(selectSprite(reinterpret_cast<sprite_areainfo*>(sprite.area()), "page", &view)) << c.what;
  }
  // The same sprite unpatched is accepted, so the refusals above come from the altered words.
  TestSprite sprite(64, 8, "page");
  SpriteView view{};
  ASSERT_TRUE(selectSprite(reinterpret_cast<sprite_areainfo*>(sprite.area()), "page", &view));
  EXPECT_EQ(view.widthPixels, 64);
  EXPECT_EQ(view.height, 8);
}

// Scan files found by fuzzing the reader, kept in the test data: each is
// refused with a message and the page keeps its image.
TEST_F(ScanStore, HostileScanFilesAreRefused) {
  struct Case {
    const char* file;
    const char* fault;
  } cases[] = {
      {"scan-1.bin", "a coded area whose sprite is 2^31 words by 2^31 rows: the rows' size overflowed"},
      {"scan-2.bin", "a sprite 262464 pixels wide, beyond any page image the program takes in"},
  };
  TestSprite sprite(64, 16, "page");
  openScan.image = reinterpret_cast<sprite_areainfo*>(sprite.area());
  std::strcpy(openScan.imageName, "page");
  Uni_strncpy(scannedFile, u":home:ann:scan.tif", kPathMax);
  // Storing a good image first gives the list an entry whose file can be replaced, and the page an
  // image it must keep.
  storeScanned(true);
  ASSERT_EQ(nScans, 1);
  static readscanattr page;
  std::memset(&page, 0, sizeof page);
  ASSERT_TRUE(loadScanFile(0, &page));
  sprite_areainfo* kept = page.image;
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.fault);
    const Bytes bytes = readFile(fs::path(source) / "score/doc/testdata/hostile" / c.file);
    // An empty file is refused too, so without this check a missing test file would let the case
    // pass for the wrong reason.
    ASSERT_FALSE(bytes.empty());
    writeScanBytes(shared / "Dir0000" / "Scan0000", bytes);
    Alert_ClearHistory();
    EXPECT_FALSE(loadScanFile(0, &page));
    EXPECT_EQ(page.image, kept);
    EXPECT_EQ(page.imageInfo.width, 64);
    EXPECT_FALSE(Alert_History().empty());
  }
  Mem_Free(page.image);
}

}  // namespace
