// Tests of page-data and stave-data files.
#include "score/doc/page_data.h"

#include <gtest/gtest.h>

#include <cstring>

#include "score/doc/score_channels.h"
#include "score/doc/score_test_util.h"

namespace fs = std::filesystem;

namespace {

// Checks that page state survives storing and loading, and that older, oversized or cut files keep
// counts within the tables. The fixture refills the global page state in a fresh folder before
// each test, with staves from makeStave; olderFile builds files field by field for old versions
// and for counts beyond the tables. A test stores or writes a file, clears globals where the
// result must come from disk, loads, and compares. Data passes through shared globals such as
// openScan, pagestaves, ScoreId and uneditable, so the order of these steps matters.
StaveData makeStave(int x1, int y1, int nlines, int gap) {
  StaveData s{};
  s.x1 = static_cast<int16_t>(x1);
  s.x2 = static_cast<int16_t>(x1 + 800);
  s.y1 = static_cast<int16_t>(y1);
  s.y2 = static_cast<int16_t>(y1 + gap * (nlines - 1));
  s.nlines = static_cast<int16_t>(nlines);
  s.lineThickness = 2;
  s.bendX = static_cast<int16_t>(x1 + 400);
  s.bendY = s.rightY = s.y1;
  s.topSlope = 3;
  s.group = 1;
  s.kind = 0;
  s.lineGap = gap;
  s.gapX1 = 100;
  s.gapX2 = 140;
  return s;
}

class PageData : public ::testing::Test {
 protected:
  void SetUp() override {
    shared = useFreshMusicPagesFolder();
    std::memset(&openScan, 0, sizeof openScan);
    std::memset(pageids, 0, sizeof pageids);
    std::memset(ScoreId, 0, sizeof ScoreId);
    NumPages = 1;
    CurrentPage = 1;
    currScan = -1;
    nScans = 0;
    imageexists = false;
    // Scan id 4096 gives folder 4096 / 32 = 128 = 0x80 and file number 0x1000, which is where
    // TDir0080/Data1000 in the tests comes from.
    PageList[0] = {4096, 300, 777};
    pageids[0] = 777;
    pagenstaves = 2;
    pagestaves[0] = makeStave(100, 200, 5, 10);
    pagestaves[1] = makeStave(100, 400, 6, 12);
    openScan.nBoxes = 3;
    for (int b = 0; b < 3; ++b) {
      openScan.boxes[b][0] = static_cast<int16_t>(b);
      openScan.boxes[b][1] = static_cast<int16_t>(b + 10);
      // Boxes 1 and 2 get a negative value here, so a load that dropped the sign would show: box 2
      // has to come back as -2.
      openScan.boxes[b][2] = static_cast<int16_t>(-b);
      openScan.boxes[b][3] = static_cast<int16_t>(b + 20);
    }
    openScan.boxSeconds[0] = 2.5f;
    openScan.boxSeconds[1] = -1.0f;
    openScan.boxSeconds[2] = 0.001f;
    openScan.lineTableValid[1] = 1;
    openScan.irregularLines[1] = 1;
    for (int j = 0; j < 6; ++j)
      for (int c = 0; c < kLineColumns; ++c) openScan.lineY[1][j][c] = static_cast<int16_t>(j * 12 + c % 3);
    openScan.pageWidth = 2480;
    openScan.pageHeight = 3508;
  }
  // The page globals outlive the fixture, so the page count is taken back to zero for whatever
  // runs next in the same program.
  void TearDown() override {
    NumPages = 0;
    CurrentPage = 0;
  }
  fs::path shared;
};

TEST_F(PageData, StoresUnderTheHexNamesAndSkipsPagesWithoutState) {
  storePageData(true, true);
  EXPECT_TRUE(fs::exists(shared / "TDir0080" / "Data1000"));
  EXPECT_EQ(pageids[0], 777);

  // Id 5 / 32 = 0, so a file written for this page would create TDir0000; the missing folder
  // proves that nothing was stored.
  PageList[0].scanId = 5;
  openScan.nBoxes = 0;
  storePageData(false, true);
  EXPECT_FALSE(fs::exists(shared / "TDir0000")) << "staves but no boxes write nothing";
  openScan.nBoxes = 3;
  // As 16-bit hex, -1 would name the folder TDirffff, which must not appear for a page without a
  // scan.
  PageList[0].scanId = -1;
  storePageData(false, true);
  EXPECT_FALSE(fs::exists(shared / "TDirffff"));
}

TEST_F(PageData, RoundTripOfTheShownPage) {
  // The origin has to be set before the store: the memset below clears it, so the shifts of 10 and
  // 20 checked later can only come from the file.
  openScan.originX = 10;
  openScan.originY = 20;
  storePageData(true, true);
  const int32_t stamp = ScoreId[0];
  const readscanattr* saved = new readscanattr(openScan);
  // These copies keep the coordinates as they were before the store; the load replaces pagestaves,
  // so the expected values can't be taken from there.
  const StaveData before0 = pagestaves[0], before1 = pagestaves[1];
  std::memset(&openScan, 0, sizeof openScan);
  pagenstaves = 0;

  loadPageData(false, false);
  EXPECT_EQ(pagenstaves, 2);
  EXPECT_EQ(openScan.nstaves, 2);
  EXPECT_EQ(openScan.nBoxes, 3);
  EXPECT_FLOAT_EQ(openScan.boxSeconds[0], 2.5f);
  EXPECT_FLOAT_EQ(openScan.boxSeconds[1], 0.0f) << "negative seconds are stored as 0";
  EXPECT_FLOAT_EQ(openScan.boxSeconds[2], 0.001f);
  EXPECT_EQ(openScan.boxes[2][2], -2);
  EXPECT_EQ(openScan.pageWidth, 2480);
  // The origin moves x1, x2, bendX and y1, y2, bendY; not rightY or the gaps,
  // and not the global stave list.
  const StaveData& s = openScan.staves[1];
  EXPECT_EQ(s.x1, before1.x1 + 10);
  EXPECT_EQ(s.x2, before1.x2 + 10);
  EXPECT_EQ(s.bendX, before1.bendX + 10);
  EXPECT_EQ(s.y1, before1.y1 + 20);
  EXPECT_EQ(s.bendY, before1.bendY + 20);
  EXPECT_EQ(s.rightY, before1.rightY);
  EXPECT_EQ(s.gapX1, 100);
  EXPECT_EQ(pagestaves[1].x1, before1.x1);
  EXPECT_EQ(pagestaves[0].nlines, before0.nlines);
  EXPECT_DOUBLE_EQ(s.lineGap, 12.0);
  EXPECT_EQ(openScan.lineTableValid[1], 1);
  EXPECT_EQ(openScan.irregularLines[1], 1);
  EXPECT_EQ(std::memcmp(openScan.lineY[1], saved->lineY[1], sizeof saved->lineY[1]), 0);
  EXPECT_EQ(openScan.lineTableValid[0], 0);
  EXPECT_FALSE(uneditable) << "the stamp matches";
  EXPECT_STREQ(openScan.imageName, "NoScan");
  delete saved;

  // A newer stamp of the page makes the stored file outdated.
  ScoreId[0] = stamp + 1;
  // Nothing was stored since the stamp moved on, so the file still holds the old one; the load
  // must then lock the page and drop its boxes.
  loadPageData(false, false);
  EXPECT_TRUE(uneditable);
  EXPECT_EQ(openScan.nBoxes, 0);
}

// Nine lines are stored as six, the height of the line table. If the file kept the count 9 with
// six lines of data, the reader would take bytes of the next stave for lines, and its y1 would not
// come back as 400.
TEST_F(PageData, AnOutsizedLineCountIsStoredAsTheTableHoldsIt) {
  pagestaves[0].nlines = 9;
  openScan.lineTableValid[0] = 1;
  storePageData(true, true);
  loadPageData(false, false);
  EXPECT_EQ(openScan.nstaves, 2);
  EXPECT_EQ(openScan.staves[0].nlines, 6);
  EXPECT_EQ(openScan.staves[1].y1, 400) << "the next stave is read in step";
  EXPECT_EQ(openScan.nBoxes, 3);
}

// The first argument decides: false must leave ScoreId as it is, true must change it even though a
// stamp is already there.
TEST_F(PageData, StampsStayUnlessANewOneIsAsked) {
  storePageData(true, true);
  const int32_t first = ScoreId[0];
  storePageData(false, true);
  EXPECT_EQ(ScoreId[0], first);
  storePageData(true, true);
  EXPECT_NE(ScoreId[0], first);
}

TEST_F(PageData, MissingFileEmptiesThePageState) {
  PageList[0].scanId = 12;
  // The count is preset to 4, and SetUp left pagenstaves at 2, so the zeros below show that the
  // load itself cleared both.
  openScan.nstaves = 4;
  loadPageData(false, false);
  EXPECT_EQ(openScan.nstaves, 0);
  EXPECT_EQ(openScan.nBoxes, 0);
  EXPECT_EQ(pagenstaves, 0);
  EXPECT_TRUE(uneditable);
}

// A page-data file of an older version: header, staves, boxes, stamp.
Bytes olderFile(int version, int staves, int nlines, int boxes) {
  LeWriter w;
  // The low byte of the header is the stave count and the next one the version: version 6 with 14
  // staves gives 0x60E.
  w.u32(static_cast<uint32_t>(staves | (version << 8)));
  for (int i = 0; i < staves; ++i) {
    const int fields[11] = {10 + i, 900, 100 * i, 100 * i + 40, 0, i, nlines, 1, 450, 100 * i, 100 * i};
    for (int f : fields) w.u32(static_cast<uint32_t>(f));
    // From here the stave record grows with the version: kind from 1, line gap from 3, line tables
    // from 4. Version 6 widens the two flags from one byte to four and appends the two gap
    // positions.
    if (version >= 1) w.u32(0);
    if (version >= 3) w.f64(10.0);
    if (version >= 4) {
      if (version >= 6)
        w.u32(1);
      else
        w.u8(1);
      if (version >= 6)
        w.u32(0);
      else
        w.u8(0);
      // Version 4 has 256 columns a line, later ones 1024. All nlines lines are written, even 40,
      // so a reader that keeps six still has to step over the other 34.
      const int columns = version == 4 ? 256 : 1024;
      for (int j = 0; j < nlines; ++j)
        for (int c = 0; c < columns; ++c) w.u16be(static_cast<unsigned>(j * 10));
    }
    if (version >= 6) w.u32(5).u32(6);
  }
  w.u32(static_cast<uint32_t>(boxes));
  for (int b = 0; b < std::min(boxes, 4096); ++b) w.u32(b).u32(b + 1).u32(b + 2).u32(b + 3);
  w.u32(4242);  // stamp
  // Seconds, page size and origin follow the stamp, so a version 1 file ends before them. Seconds
  // are stored in thousandths: 1500 must load as 1.5.
  if (version >= 2) {
    for (int b = 0; b < std::min(boxes, 4096); ++b) w.u32(1500);
    w.u32(1000).u32(1400).u32(0).u32(0);
  }
  return w.bytes;
}

TEST_F(PageData, OlderVersionsAndOutsizedCounts) {
  // This equals the stamp olderFile writes, so the loads below must leave the page editable.
  ScoreId[0] = 4242;
  struct Case {
    Bytes file;
    int nstaves, nBoxes;
    int kind;
    double lineGap;
    int gapX1;
    float seconds;
    int lastBoxX1;
    const char* what;
  } cases[] = {
      {olderFile(0, 2, 5, 3), 2, 3, 0, 0.0, -1, 0.0f, 2, "version 0: defaults"},
      {olderFile(1, 2, 5, 3), 2, 3, 0, 0.0, -1, 0.0f, 2, "version 1 stops after the stamp"},
      {olderFile(4, 2, 5, 3), 2, 3, 0, 10.0, -1, 1.5f, 2, "version 4 line tables of 256 columns"},
      {olderFile(6, 14, 5, 3), 12, 3, 0, 10.0, 5, 1.5f, 2, "14 staves: 12 kept, the boxes still in step"},
      {olderFile(6, 2, 40, 3), 2, 3, 0, 10.0, 5, 1.5f, 2, "40 lines: six kept, the rest consumed"},
  };
  for (const Case& c : cases) {
    writeFile(shared / "TDir0080" / "Data1000", c.file);
    // Clearing the state first keeps values of the previous case from satisfying the checks of
    // this one.
    std::memset(&openScan, 0, sizeof openScan);
    loadPageData(false, false);
    EXPECT_EQ(openScan.nstaves, c.nstaves) << c.what;
    EXPECT_EQ(pagenstaves, c.nstaves) << c.what;
    EXPECT_EQ(openScan.nBoxes, c.nBoxes) << c.what;
    EXPECT_EQ(openScan.staves[1].kind, c.kind) << c.what;
    EXPECT_DOUBLE_EQ(openScan.staves[1].lineGap, c.lineGap) << c.what;
    EXPECT_EQ(openScan.staves[1].gapX1, c.gapX1) << c.what;
    EXPECT_FLOAT_EQ(openScan.boxSeconds[0], c.seconds) << c.what;
    EXPECT_EQ(openScan.boxes[2][0], c.lastBoxX1) << c.what;
    EXPECT_LE(openScan.staves[1].nlines, 6) << c.what;
    EXPECT_FALSE(uneditable) << c.what;
  }
  // The state is that of the last case, with 40 lines: line index 5 was written as 5 * 10 = 50,
  // and 1023 is its last column.
  EXPECT_EQ(openScan.lineY[1][5][1023], 50) << "the sixth stored line landed in the table";
}

TEST_F(PageData, DamagedFilesNeverOverrun) {
  const Bytes whole = olderFile(6, 3, 6, 10);
  // Cuts at 0 and 3 fall inside the four-byte header, 60 just before the first stave's line-table
  // flags, 5000 inside its line table, and the last one loses a single byte of the closing field.
  for (size_t cut : {size_t(0), size_t(3), size_t(60), size_t(5000), whole.size() - 1}) {
    writeFile(shared / "TDir0080" / "Data1000", Bytes(whole.begin(), whole.begin() + cut));
    loadPageData(false, false);
    EXPECT_LE(openScan.nstaves, 12);
    EXPECT_TRUE(uneditable) << "cut at " << cut;
  }
  // A box count far beyond the table is cut to 4096.
  LeWriter w;
  // Version 6 with no staves, then a claim of 30000 boxes. Only 5000 follow, which is still more
  // than the table of 4096 can take.
  w.u32(0x600).u32(30000);
  for (int b = 0; b < 5000; ++b) w.u32(1).u32(2).u32(3).u32(4);
  writeFile(shared / "TDir0080" / "Data1000", w.bytes);
  loadPageData(false, false);
  EXPECT_LE(openScan.nBoxes, 4096);
  // A version the reader does not know reads nothing.
  writeFile(shared / "TDir0080" / "Data1000", LeWriter().u32(0x702).bytes);
  // The header 0x702 stands for version 7 with two staves; the count must still be 0 after the
  // load, not 2.
  openScan.nstaves = 0;
  loadPageData(false, false);
  EXPECT_EQ(openScan.nstaves, 0);
}

TEST_F(PageData, StaveDataOfAStoredImage) {
  nScans = 1;
  currScan = 0;
  ScanList[0] = ScanListEntry{};
  // Id 3 / 32 = 0, so this image's stave data belongs in Dir0000/Data0003, or in TDir0000 for a
  // working copy.
  ScanList[0].id = 3;
  ScanList[0].uid = 999;
  openScan.nstaves = 2;
  openScan.staves[0] = makeStave(50, 60, 5, 8);
  openScan.staves[1] = makeStave(50, 160, 1, 8);
  // A nonzero origin makes the last check meaningful: x1 must stay 50 and not become 57.
  openScan.originX = 7;
  // A working copy exists and would shadow the permanent one.
  writeFile(shared / "TDir0000" / "Data0003", olderFile(6, 1, 5, 0));
  fs::create_directories(shared / "Dir0000");
  storeStaveData(false);
  EXPECT_TRUE(fs::exists(shared / "Dir0000" / "Data0003"));
  EXPECT_FALSE(fs::exists(shared / "TDir0000" / "Data0003")) << "the stale working copy is removed";
  // The page starts zeroed and apart from openScan, so its staves can only come from the file.
  readscanattr* page = new readscanattr{};
  loadStaveData(page);
  EXPECT_EQ(page->nstaves, 2);
  EXPECT_EQ(page->staves[1].y1, 160);
  EXPECT_EQ(page->staves[0].x1, 50) << "stave files carry no origin";
  delete page;
}

}  // namespace
