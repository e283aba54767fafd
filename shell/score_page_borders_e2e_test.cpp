// End to end: a score made from a two-track MIDI file whose General MIDI
// instruments have long names, with automatic page margins on (as they
// start). The score window draws every page with its clefs and first notes
// on the stave lines and the lines ending at each system's last barline
// (the drawn-object index against the drawn staves); the saved score
// document, walked by a reader written here, keeps every page's stave
// positions where that page's page data put its stave rows; the toolbar
// shows over the window and turns the page at its first click; and a note
// moved twice with the arrow keys keeps its own box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/render/drawn_objects.h"
#include "shell/score_window_test_support.h"
#include "shell/test_readers.h"
#include "shell/test_support.h"
#include "shell/toolbar.h"
#include "song/midi_test_support.h"

namespace {

// A conductor track at 120 and two note tracks of `bars` 4/4 bars of
// quarter notes: an acoustic grand piano and an electric bass (finger).
std::vector<uint8_t> LongNamesSong(int bars) {
  SMF f(1, 3, 480);
  f.chunk(Events().tempo(0, 500000).timeSignature(0, 4, 2).end().b);
  const uint8_t programs[] = {0, 33}, lowest[] = {72, 40};
  for (uint8_t channel = 0; channel < 2; ++channel) {
    Events e;
    e.raw({0x00, static_cast<uint8_t>(0xC0 | channel), programs[channel]});
    for (int i = 0; i < bars * 4; ++i) {
      const auto key = static_cast<uint8_t>(lowest[channel] + (i * 2) % 12);
      e.on(i == 0 ? 0 : 40, key, 80, channel).off(440, key, channel);
    }
    f.chunk(e.end().b);
  }
  return f.bytes;
}

using DocumentBytes = std::vector<uint8_t>;

DocumentBytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return DocumentBytes(std::istreambuf_iterator<char>(in), {});
}

uint32_t Le(const DocumentBytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int k = 0; k < n && at + k < b.size(); ++k) v |= uint32_t(b[at + k]) << (8 * k);
  return v;
}

// Per page of a version-5 score document: the x of every stave-position
// record (0.2 mm units from the page's origin), the x1 of every stave row
// of its page data (page pixels) and the page's resolution.
struct PageStaves {
  std::vector<int> recordX, rowX;
  int dpi = 0;
};

bool ReadPageStaves(const DocumentBytes& b, std::vector<PageStaves>* pages) {
  if (b.size() < 9 || std::memcmp(b.data(), "Manscrpt", 9) != 0) return false;
  size_t at = 9;
  while (at < b.size() && b[at]) ++at;  // the edition
  at += 1 + 1 + 2 + 2 + 1 + 2;          // version, page and stave sizes
  const int staves = b[at++];
  auto text16 = [&] {
    while (at + 1 < b.size() && (b[at] || b[at + 1])) at += 2;
    at += 2;
  };
  for (int s = 0; s < staves; ++s) {
    at += 3;  // the descriptor
    text16();
    text16();
    const uint32_t length = Le(b, at, 4);
    at += 4;
    if (at + length > b.size()) return false;
    size_t page = 0;
    for (size_t p = at; p < at + length;) {
      const uint8_t kind = b[p];
      if (kind == 0x88) ++page;
      if (kind == 0x87) {
        if (pages->size() <= page) pages->resize(page + 1);
        (*pages)[page].recordX.push_back(int(Le(b, p + 3, 2)));
      }
      p += ScoreRecordLength(&b[p], at + length - p);
    }
    at += length;
  }
  const uint32_t skeleton = Le(b, at, 4);
  at += 4;
  const int count = int(std::count(b.begin() + at, b.begin() + at + skeleton, uint8_t(0x88)));
  at += skeleton + 8 * count;
  if (int(Le(b, at, 4)) != count || count != int(pages->size())) return false;
  at += 4;
  for (int p = 0; p < count; ++p) {
    const uint32_t header = Le(b, at, 2);
    (*pages)[p].dpi = int(Le(b, at + 4, 2));
    at += 2 + header;
    const uint32_t length = Le(b, at, 4);
    at += 4;
    // The page data: its stave count, then per stave eleven 32-bit fields
    // (x1 first), its kind, its line gap, whether a line table follows
    // (none on a made page) and its two gap ends.
    const int rows = b[at];
    size_t row = at + 4;
    for (int r = 0; r < rows; ++r) {
      (*pages)[p].rowX.push_back(int16_t(Le(b, row, 2)));
      if (Le(b, row + 12 * 4 + 8, 4) != 0) return false;
      row += 12 * 4 + 8 + 4 + 2 * 4;
    }
    at += length;
  }
  return at == b.size();
}

class ScorePageBordersRun : public HeadlessShellTest {
 protected:
  void MakeScore(int bars) {
    const std::string midi = root + "/longnames.mid";
    const DocumentBytes song = LongNamesSong(bars);
    std::ofstream(midi, std::ios::binary).write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
    ASSERT_TRUE(ShellStartUp());
    ASSERT_EQ(RunScriptSteps("open " + midi + "\nwait-idle 3\nmenu 25313\nwait-idle 3\n", "make"), "");
    ASSERT_TRUE(WindowExists(outputWin));
  }
  // Quits, answering "don't save" to the questions about the score and
  // the song.
  static void Quit() {
    Alert_QueueAnswer(3);
    Alert_QueueAnswer(3);
    tb::StartScript("quit\n", "quit");
    ShellRunLoop();
    ShellShutDown();
  }
  static void Shoot(const std::string& path) {
    ASSERT_EQ(RunScriptSteps("screenshot " + path + "\n", "shoot"), "");
    if (const char* keep = std::getenv("TW_KEEP_SCREENSHOTS"))
      std::filesystem::copy_file(path, std::string(keep) + "/" + std::filesystem::path(path).filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
  }
  // The clef and the last barline of every drawn stave of the shown page
  // against the stave's drawn line ends (document units).
  static void ExpectObjectsOnTheirStaves() {
    ASSERT_GT(ndstaves, 0);
    for (int k = 0; k < ndstaves && k < kDrawnStaveSlots; ++k) {
      SCOPED_TRACE("drawn stave " + std::to_string(k));
      int clef = -1, lastBarline = -1;
      for (int n = 0; n < ndrawndata; ++n) {
        const uint8_t* r = drawn_records::recordAt(n);
        if (!r || drawndata[n].stave != k || drawndata[n].x1 < 0) continue;
        if (recordKind(r) == kBlockClef && clef < 0) clef = n;
        if (isBarlineRecord(r)) lastBarline = n;
      }
      ASSERT_GE(clef, 0);
      ASSERT_GE(lastBarline, 0);
      EXPECT_GE(drawndata[clef].x1, dstavexst[k]) << "the clef starts on the stave lines";
      EXPECT_LE(drawndata[lastBarline].x1, dstavexen[k] + 1) << "the lines end at the last barline";
      EXPECT_GE(drawndata[lastBarline].x2, dstavexen[k] - 1) << "the lines end at the last barline";
    }
  }
};

TEST_F(ScorePageBordersRun, EveryPageDrawsItsStavesWhereItsObjectsStandAndIsSavedSo) {
  ASSERT_NO_FATAL_FAILURE(MakeScore(40));
  ASSERT_EQ(NumPages, 2);
  ASSERT_EQ(CurrentPage, 1);
  // The score document saved before the last page was ever shown.
  const std::string opt = root + "/longnames.opt";
  ASSERT_EQ(RunScriptSteps("answer-save " + opt + " 0\nmenu 25205\nwait-idle 1\n", "save"), "");
  std::vector<PageStaves> pages;
  ASSERT_TRUE(ReadPageStaves(ReadBytes(opt), &pages)) << "the document parses to its last byte";
  ASSERT_EQ(pages.size(), 2u);
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    PageStaves& page = pages[p];
    ASSERT_GT(page.dpi, 0);
    ASSERT_EQ(page.recordX.size(), page.rowX.size()) << "a stave position for every stave row";
    const double unitsPerPixel = 254.0 / page.dpi * 0.5;
    std::vector<int> rowUnits;
    for (int x : page.rowX) rowUnits.push_back(int(x * unitsPerPixel));
    std::sort(rowUnits.begin(), rowUnits.end());
    std::sort(page.recordX.begin(), page.recordX.end());
    for (size_t i = 0; i < rowUnits.size(); ++i)
      EXPECT_NEAR(page.recordX[i], rowUnits[i], 1) << "stave position " << i << " where its row starts";
  }

  Shoot(root + "/borders-page1.png");
  ExpectObjectsOnTheirStaves();
  // The toolbar is in front of the score window it lies over, and its
  // page button takes the first click.
  const std::vector<tb::WindowRef> order = tb::GetWindowList();
  EXPECT_LT(std::find(order.begin(), order.end(), outputBar), std::find(order.begin(), order.end(), outputWin));
  RECT bar{};
  GetWindowRect(outputBar, &bar);
  const OWNTB& forward = outputTB[3];
  ASSERT_EQ(forward.key, 20u) << "the page-forward button";
  ASSERT_EQ(RunScriptSteps("click " + std::to_string(bar.left + forward.x + forward.width / 2) + " " +
                               std::to_string(bar.top + forward.y + forward.height / 2) + "\nwait-idle 1\n",
                           "turn"),
            "");
  EXPECT_EQ(CurrentPage, 2) << "the first click turned the page";
  Shoot(root + "/borders-page2.png");
  ExpectObjectsOnTheirStaves();
  Quit();
}

TEST_F(ScorePageBordersRun, ANoteMovedTwiceWithTheArrowKeysKeepsItsOwnBox) {
  ASSERT_NO_FATAL_FAILURE(MakeScore(4));
  ASSERT_EQ(NumPages, 1);
  const std::vector<int> notes = DrawnOfKind(1, kBlockNote);
  ASSERT_GE(notes.size(), 4u);
  const int n = notes[2];
  const int16_t before = openScan.boxes[n][0];
  const int32_t originBefore = openScan.originX;
  const int32_t neighbour = drawndata[notes[1]].x1;
  const ScreenSpot head = DrawnHead(n);
  ASSERT_EQ(RunScriptSteps("click " + std::to_string(head.h) + " " + std::to_string(head.v) +
                               "\nwait-idle 1\nkey up\nwait-idle 1\nkey up\nwait-idle 1\n",
                           "move"),
            "");
  ASSERT_EQ(editrectn, n) << "the note stays selected";
  // Boxes move with the page's origin when the page is cropped: in page
  // image pixels the note stays where it was, right of the note before it.
  EXPECT_EQ(openScan.boxes[n][0] + openScan.originX, before + originBefore);
  EXPECT_GT(drawndata[n].x1, neighbour + 4) << "not drawn in a chord with the note before it";
  Quit();
}

}  // namespace
