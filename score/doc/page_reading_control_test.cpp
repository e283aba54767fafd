// Page-reading control: the row length of scanned images, the score name
// of a page, and loading the page to read from its stored scan file.
#include "score/doc/page_reading_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/resources.h"
#include "platform/tiff_image.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/events.h"
#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "score/doc/page_state.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_calls_null.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_test_util.h"

namespace page_reading_control_test {

std::thread::id mainThread;

TEST(PageReadingControl, RowBytesAndScoreNames) {
  const int rows[][2] = {{1, 4}, {4, 8}, {8, 12}, {24, 32}, {2, 0}, {16, 0}};
  for (const auto& r : rows) EXPECT_EQ(calcRowBytes(10, r[0]), r[1]) << r[0] << " bits";
  ASSERT_TRUE(Res_Load());
  const struct {
    const char16_t* name;
    const char16_t* score;
  } names[] = {
      {u"Scan 12 page 3", u"Scan 12"},
      {u"Scan ", u"Scan "},
      {u"", u""},
      {u"Minuet page 2.tif", u"Minuet"},
      {u"7", u"7"},
  };
  for (const auto& n : names)
    EXPECT_EQ(std::u16string(ScoreNameOnly(n.name)), n.score) << std::string(n.name, n.name + Uni_strlen(n.name));
}

TEST(PageReadingControl, ThePageToReadLoadsFromItsScanFileAndAMissingOneChangesNothing) {
  const std::filesystem::path folder = useFreshMusicPagesFolder();
  std::memset(&openScan, 0, sizeof openScan);
  TestSprite sprite(64, 16, "page");
  sprite.hline(0, 63, 0);  // the frame row is cleared when loaded
  sprite.hline(10, 50, 8);
  openScan.image = reinterpret_cast<sprite_areainfo*>(sprite.area());
  std::strcpy(openScan.imageName, "page");
  openScan.dpi = 300;
  nScans = 0;
  currScan = -1;
  storeScanned(true);
  openScan.image = nullptr;
  ASSERT_EQ(nScans, 1);

  std::memset(&readScan, 0, sizeof readScan);
  ReadingPage = 0;
  ASSERT_TRUE(getScannedToRead());
  EXPECT_EQ(readScan.imageInfo.width, 64);
  const uint8_t* rows = reinterpret_cast<const uint8_t*>(readScan.image) + 60;
  EXPECT_EQ(rows[0], 0) << "the frame is cleared";
  EXPECT_EQ(rows[8 * 8 + 2], 0xFF) << "the line in row 8";
  EXPECT_EQ(readScan.altImage, nullptr) << "no grey copy";
  Mem_Free(readScan.image);

  // A grey copy beside the scan file comes in as the page's second image
  // under the page's name; one of another size does not.
  std::filesystem::path scanFile;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file() && e.path().filename().string().rfind("Scan", 0) == 0) scanFile = e.path();
  ASSERT_FALSE(scanFile.empty());
  for (const auto& [width, copied] : {std::pair{64, true}, std::pair{60, false}}) {
    SCOPED_TRACE(width);
    TiffImage grey;
    grey.width = width;
    grey.height = 16;
    grey.bits = 8;
    grey.rowBytes = (width + 3) / 4 * 4;
    grey.rows.assign(static_cast<size_t>(grey.rowBytes * 16), 40);
    ASSERT_TRUE(Tiff_Write(scanFile.string() + ".tif", grey));
    ASSERT_TRUE(getScannedToRead());
    EXPECT_EQ(readScan.altImage != nullptr, copied);
    SpriteView view{};
    if (copied) {
      ASSERT_TRUE(selectSprite(readScan.altImage, readScan.imageName, &view));
      EXPECT_EQ(Sprite_BitsPerPixel(view.mode), 8);
    }
    Mem_Free(readScan.image);
    Mem_Free(readScan.altImage);
  }

  ScanList[0].id = 77;  // no file of that id
  EXPECT_FALSE(getScannedToRead());
  EXPECT_EQ(readScan.image, nullptr) << "nothing changed";
  nScans = 0;
}

}  // namespace page_reading_control_test

namespace page_reading_control_test {

// What the application handler saw of the reading task's end.
struct Ended {
  int count = 0;
  bool onMainThread = false;
  int32_t readingThread = -1;
};

tb::OSStatus OnReadingEvent(tb::EventHandlerCallRef, tb::EventRef event, void* data) {
  auto* ended = static_cast<Ended*>(data);
  if (tb::GetEventKind(event) != kReadingFinished) return tb::eventNotHandledErr;
  ++ended->count;
  ended->onMainThread = std::this_thread::get_id() == mainThread;
  ended->readingThread = ReadingThread;
  return tb::noErr;
}

TEST(PageReadingControl, TheReadingTaskOnlyPostsItsEndAndTheMainThreadTakesIt) {
  mainThread = std::this_thread::get_id();
  // The page's flags set the reading flags and the stave-line removal's
  // share of the progress bar (left at a value neither case gives).
  const struct {
    int32_t flags;
    bool dotted;
    int removalPercent;
  } pages[] = {{kScanFlagDotted, true, 20}, {0, false, 50}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.flags);
    tb::FlushEventQueue();
    nScans = 1;
    ScanList[0] = ScanListEntry{};
    ScanList[0].flags = page.flags;
    ReadingPage = 0;
    g_HNPSLRemovalTimePerc = 35;
    g_ReadingDottedStavelinePaper = !page.dotted;
    Ended ended;
    const tb::EventTypeSpec types[] = {{kReadingEventClass, kReadingFinished}};
    tb::EventHandlerRef handler = nullptr;
    ASSERT_EQ(tb::InstallApplicationEventHandler(OnReadingEvent, 1, types, &ended, &handler), tb::noErr);
    ASSERT_TRUE(BeginMultitasking());
    // The end arrives as an event; the loop turns until it has (a bounded
    // number of turns, each waiting for input).
    for (int turn = 0; turn < 200 && ended.count == 0; ++turn) tb::RunCurrentEventLoop(0.05);
    EXPECT_EQ(ended.count, 1);
    EXPECT_TRUE(ended.onMainThread);
    EXPECT_EQ(ended.readingThread, 0) << "the task cleared its flag before posting";
    EXPECT_EQ(FindingStaves, 0);
    EXPECT_EQ(g_ReadingDottedStavelinePaper, page.dotted) << "from the page's flags";
    EXPECT_EQ(g_HNPSLRemovalTimePerc, page.removalPercent);
    EXPECT_FALSE(g_ReadingUsingHNP);
    FinishedRead();
    tb::RemoveEventHandler(handler);
  }
  nScans = 0;
  g_ReadingDottedStavelinePaper = false;
  g_HNPSLRemovalTimePerc = 20;
}

// The scanner entry points answer as a scanner that never scans; TWAIN's
// fixed-point numbers convert both ways, rounding to the nearest 1/65536.
TEST(PageReadingControl, ScannerEntryPointsAndFixedPointNumbers) {
  const tb::Rect area{0, 0, 100, 100};
  for (const bool twain : {false, true}) {
    g_UsingTWAIN = twain;
    EXPECT_FALSE(ScanPage(false, 0, area, 0)) << "no resolution";
    EXPECT_FALSE(ScanPage(false, 300, area, 0)) << "no scanner";
  }
  g_UsingTWAIN = false;
  EXPECT_EQ(twainselect(), 0);
  EXPECT_EQ(twainacquire(), 0);
  EXPECT_TRUE(systemScanningInterfaceAvailable());
  ScanningThread = true;
  EndMultitaskingScan();
  EXPECT_FALSE(ScanningThread);
  const struct {
    float value;
    int16_t whole;
    uint16_t frac;
  } fixed[] = {{300.0f, 300, 0}, {1.5f, 1, 0x8000}, {0.25f, 0, 0x4000}, {72.00001f, 72, 1}};
  for (const auto& f : fixed) {
    const TW_FIX32 v = FloatToFIX32(f.value);
    EXPECT_EQ(v.Whole, f.whole) << f.value;
    EXPECT_EQ(v.Frac, f.frac) << f.value;
    EXPECT_NEAR(FIX32ToFloat(v), f.value, 1.0 / 65536) << f.value;
  }
}

// The layers above as a read's end and the dotted-staves warning see them.
struct ReadingCalls : NullScoreCalls {
  int excessChecks = 0, warnings = 0;
  bool warningWanted = false;
  bool isExcessiveErrors() override {
    ++excessChecks;
    return false;
  }
  bool showDottedStavesWarning() override {
    if (!warningWanted) return false;
    ++warnings;
    return true;
  }
};

// After a read the page is checked for badly timed bars; a read that wrote
// music and was not stopped moves the shown page on when its page was
// placed at or before it (the score has 4 pages, page 3 shown).
TEST(PageReadingControl, AfterAReadTheShownPageMovesOnPastAPagePlacedBeforeIt) {
  useFreshMusicPagesFolder();
  ReadingCalls calls;
  Score_InstallCalls(&calls);
  const int32_t savedPages = NumPages, savedPage = CurrentPage;
  nScans = 0;
  const struct {
    uint8_t wrote;
    bool stopped;
    int placed, shown;
  } reads[] = {{1, false, 2, 4}, {1, false, 3, 4}, {1, false, 4, 3}, {0, false, 1, 3}, {1, true, 1, 3}};
  for (const auto& r : reads) {
    SCOPED_TRACE(testing::Message() << "wrote " << int(r.wrote) << " stopped " << r.stopped << " placed " << r.placed);
    NumPages = 4;
    CurrentPage = 3;
    readsome = r.wrote;
    StopReading = r.stopped;
    readPage = r.placed;
    const int checks = calls.excessChecks;
    FinishedRead();
    EXPECT_EQ(CurrentPage, r.shown);
    EXPECT_EQ(calls.excessChecks, checks + 1);
  }
  readsome = 0;
  StopReading = false;
  NumPages = savedPages;
  CurrentPage = savedPage;
  Score_InstallCalls(nullptr);
}

TEST(PageReadingControl, TheDottedStavesWarningIsShownOnceInARunAndOnlyWhenWanted) {
  ReadingCalls calls;
  Score_InstallCalls(&calls);
  ShowDottedStavesWarningMessage();
  EXPECT_EQ(calls.warnings, 0);
  calls.warningWanted = true;
  ShowDottedStavesWarningMessage();
  ShowDottedStavesWarningMessage();
  EXPECT_EQ(calls.warnings, 1);
  Score_InstallCalls(nullptr);
}

// The line gap of a page's stave records: a stave's own for one of 4 lines
// or more, else another stave's, else a twelfth of an inch of the page
// being read; that too for a stave outside the count.
TEST(PageReadingControl, LineGapsOfStaveRecords) {
  const int32_t dpi = readScan.dpi;
  readScan.dpi = 240;
  StaveData five{}, two{}, gapped{};
  five.y1 = 100, five.y2 = 140, five.nlines = 5;
  two.y1 = 300, two.y2 = 310, two.nlines = 2, two.kind = 2;
  gapped.nlines = 1, gapped.kind = 2, gapped.lineGap = 7;
  const StaveData twoOnly[] = {two}, withGap[] = {two, gapped}, withFive[] = {two, five};
  EXPECT_DOUBLE_EQ(calcStaveGapDbl(withFive, 2, 1), 10.0) << "its own";
  EXPECT_DOUBLE_EQ(calcStaveGapDbl(withGap, 2, 0), 7.0) << "another stave's measured gap";
  EXPECT_DOUBLE_EQ(calcStaveGapDbl(twoOnly, 1, 0), 5.0) << "its own two lines";
  EXPECT_DOUBLE_EQ(calcStaveGapDbl(twoOnly, 1, 1), 20.0) << "outside the count";
  EXPECT_DOUBLE_EQ(calcStaveGapDbl(nullptr, 0, 0), 20.0);
  readScan.dpi = dpi;
}

}  // namespace page_reading_control_test
