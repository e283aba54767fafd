// End to end: the score's instrument set-up, instrument and transpose
// dialogs in the running program, headless. Each test builds a score of a
// few staves (one system on one page, a stave's notes and barline), saves
// it, opens it as the user would, and works the dialogs with the scripted
// event source: a double click on a stave's instrument button opens the
// set-up, its buttons add and delete staves, the instrument dialog names
// them, the transpose command moves the staves' notes. The channels are
// then compared byte by byte with what was built, undo is tried, and the
// score is saved and read back by the score document's reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/instrument_dialog.h"
#include "dialogs/score_instrument_setup_dialog.h"
#include "dialogs/transpose_dialog.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/control_list.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/pasteboard.h"
#include "platform/toolbox/window.h"
#include "runtime/dialog_items.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/bench/dense_piano_page.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"
#include "score/editor/stave_moves.h"
#include "score/editor/undo.h"
#include "score/render/instrument_buttons.h"
#include "shell/test_picture.h"
#include "shell/test_support.h"
#include "song/track_edits.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kFirstTop = 110, kStaveGap = 90;  // page units
constexpr uint8_t kQuarter = 5;                      // note value code
constexpr int kNoteSteps[] = {10, 11, 12, 13};        // written head positions of each stave's bar

// What a built stave is: its name and settings.
struct StaveSpec {
  std::u16string name;
  bool tablature = false;
  bool empty = false;  // markers only
  int16_t curly = 0, thin = 0;
  int32_t lines = 5;
};

Bytes QuarterRecord(int step) { return noteRecord(kQuarter, 0, {static_cast<uint8_t>(step)}); }

// The page state of the built page: its staves and a box per record.
void ApplyPageState(const std::vector<dense_piano::PlacedRecord>& page, int n) {
  const double u = dense_piano::docPerPageUnit();
  const double imageToDoc = screen_delta.x * outimageZoom / 100.0;
  const auto image = [&](double doc) { return static_cast<int16_t>(doc / imageToDoc); };
  openScan.pageWidth = dense_piano::kPageW;
  openScan.pageHeight = dense_piano::kPageH;
  openScan.originX = openScan.originY = 0;
  pagenstaves = n;
  for (int i = 0; i < n; ++i) {
    const int32_t top = kFirstTop + i * kStaveGap;
    pagestaves[i] = StaveData{};
    pagestaves[i].x1 = image(dense_piano::kLeft * u);
    pagestaves[i].x2 = image(dense_piano::kRight * u);
    pagestaves[i].y1 = image(top * u);
    pagestaves[i].y2 = image(top * u + 24);
    pagestaves[i].group = 0;
    pagestaves[i].nlines = 5;
    pagestaves[i].lineGap = 6 / imageToDoc;
    pagestaves[i].gapX1 = pagestaves[i].gapX2 = -1;
  }
  openScan.nBoxes = static_cast<int16_t>(page.size());
  for (size_t i = 0; i < page.size(); ++i) {
    const dense_piano::PlacedRecord& r = page[i];
    openScan.boxes[i][0] = image(r.x);
    openScan.boxes[i][1] = image(r.x + r.width);
    openScan.boxes[i][2] = image(r.top);
    openScan.boxes[i][3] = image(r.bottom);
  }
}

// Replaces the score in memory with one page of one system holding the
// staves, each with a clef, C major, 4/4, four quarter notes and a
// barline (an empty stave holds only its markers), and its page state;
// the records with their places.
std::vector<dense_piano::PlacedRecord> BuildScore(const std::vector<StaveSpec>& staves) {
  using dense_piano::PlacedRecord;
  for (int c = 0; c < kChannelSlots; ++c) {
    DisposeManHandle(c);
    manuscriptPtr[c] = 0;
  }
  CurrentScoreVersion = dense_piano::kScoreVersion;
  StaveSize = dense_piano::kStaveSize;
  DocPageSizeX = dense_piano::kPageW;
  DocPageSizeY = dense_piano::kPageH;
  setOutputSize(true);
  const double u = dense_piano::docPerPageUnit();
  std::vector<PlacedRecord> page;
  const int n = static_cast<int>(staves.size());
  for (int i = 0; i < n; ++i) {
    const int c = i + 1;
    const int32_t topUnits = kFirstTop + i * kStaveGap;
    const double left = dense_piano::kLeft * u, top = topUnits * u, bottom = top + 24;
    auto put = [&](Bytes bytes, double x, double width) {
      page.push_back(PlacedRecord{c, std::move(bytes), x, width, top - 16, bottom + 16});
    };
    if (!staves[static_cast<size_t>(i)].empty) {
      put(dense_piano::stavePositionRecord(dense_piano::kLeft, topUnits), left, 4);
      put({makeClefRecord(dense_piano::kTreble), 0}, left + 8, 20);
      put({makeKeyRecord(false, 0, false)}, left + 30, 4);
      const std::array<uint8_t, 2> time = makeTimeRecord(4, 5);
      put({time.begin(), time.end()}, left + 40, 10);
      for (int k = 0; k < 4; ++k) put(QuarterRecord(kNoteSteps[k]), left + 70 + k * 40, 10);
      put({makeBarlineRecord(0)}, left + 240, 2);
    }
    page.push_back(PlacedRecord{c, {kEndOfSegment}, 0, 0, 0, 0});
  }
  page.push_back(PlacedRecord{0, {kEndOfSegment}, 0, 0, 0, 0});
  std::vector<Bytes> channels(static_cast<size_t>(n + 1));
  for (const PlacedRecord& r : page) channels[static_cast<size_t>(r.channel)].insert(channels[static_cast<size_t>(r.channel)].end(), r.bytes.begin(), r.bytes.end());
  for (int c = 0; c <= n; ++c) {
    Bytes& b = channels[static_cast<size_t>(c)];
    b.push_back(kEndOfScore);
    MoreManMem(c, static_cast<int>(b.size()) + 64);
    std::copy(b.begin(), b.end(), manuscriptArea[c]);
    manuscriptPtr[c] = static_cast<int32_t>(b.size());
  }
  for (int c = 0; c < kPageTableColumns; ++c) {
    StaveNumLines[c] = 5;
    TabStave[c] = SmallStave[c] = InvisibleStave[c] = CurlyBracketId[c] = ThickSqBracketId[c] = ThinSqBracketId[c] = 0;
    StaveInstrument[c][0] = 0;
  }
  for (int i = 0; i < n; ++i) {
    const StaveSpec& s = staves[static_cast<size_t>(i)];
    Uni_strncpy(StaveInstrument[i + 1], s.name.c_str(), kInstrumentNameUnits);
    TabStave[i + 1] = s.tablature ? 1 : 0;
    StaveNumLines[i + 1] = s.lines;
    CurlyBracketId[i + 1] = s.curly;
    ThinSqBracketId[i + 1] = s.thin;
  }
  setPageStats();
  for (PageListEntry& e : PageList) e.scanId = -1;
  openScan.numStaves = n + 1;
  ApplyPageState(page, n);
  CurrentPage = 1;
  return page;
}

Bytes Channel(int c) {
  if (!manuscriptArea[c] || manuscriptPtr[c] <= 0) return {};
  return Bytes(manuscriptArea[c], manuscriptArea[c] + manuscriptPtr[c]);
}

std::u16string Name(int stave) { return StaveInstrument[stave]; }

int SelectedRow(ListHandle list) {
  tb::Cell cell{0, 0};
  return list && tb::LGetSelect(true, &cell, list) ? cell.v : -1;
}

std::u16string FieldText(DialogRef dialog, int item) {
  char16_t text[256] = {};
  UniGetDlgItemText(dialog, item, text, 256);
  return text;
}

class InstrumentDialogsRun : public HeadlessShellTest {
 protected:
  void SetUp() override {
    HeadlessShellTest::SetUp();
    ASSERT_TRUE(ShellStartUp());
    const char* keep = std::getenv("TW_SCREENSHOT_DIR");
    shots = keep && *keep ? keep : root;
    fs::create_directories(shots);
    opt = root + "/Staves.opt";
    ASSERT_EQ(Filename_PosixToSemiPosix(opt.c_str(), path, kPathMax), 0);
  }
  void TearDown() override {
    ShellShutDown();
    HeadlessShellTest::TearDown();
  }
  void Steps(const std::string& script) { ASSERT_EQ(RunScriptSteps(script, "instruments"), ""); }

  // Builds, saves and opens the score.
  void OpenScore(const std::vector<StaveSpec>& staves) {
    const std::vector<dense_piano::PlacedRecord> page = BuildScore(staves);
    ASSERT_TRUE(SaveManscrptFile(path, {}, 0, 0));
    NoManscrpt();
    Steps("open " + opt + "\nwait-idle 5\n");
    ASSERT_EQ(NumPages, 1);
    ASSERT_EQ(openScan.numStaves, static_cast<int>(staves.size()) + 1);
    ASSERT_TRUE(WindowExists(outputWin));
    // The built page has no page-data file: its object boxes are put back
    // as built, so that the page can be edited.
    ApplyPageState(page, static_cast<int>(staves.size()));
    Window_ForceWholeRedraw(outputWin);
    Steps("wait-idle 1\n");
  }
  // Saves the score and opens it again.
  void SaveAndReopen() {
    ASSERT_TRUE(SaveManscrptFile(path, {}, 0, 0));
    NoManscrpt();
    Steps("open " + opt + "\nwait-idle 5\n");
    ASSERT_EQ(NumPages, 1);
  }
  std::string Global(tb::WindowRef w, int h, int v) {
    const tb::Point g = tb::LocalToGlobal(w, tb::Point{static_cast<int16_t>(v), static_cast<int16_t>(h)});
    return std::to_string(g.h) + " " + std::to_string(g.v);
  }
  // A double click on the instrument button that shows stave.
  void OpenSetUpFromButton(int stave) {
    int button = -1;
    for (int b = 0; b < ninstbutts; ++b)
      if (buttstave[b] == stave) button = b;
    ASSERT_GE(button, 0) << "a button shows stave " << stave;
    // The pointer comes to the button over its stave, which makes the
    // stave current; the button's rectangle is in window pixels with the
    // scroll added.
    const tb::Rect& r = instbuttrect[button];
    const int v = (r.top + r.bottom) / 2 - outputVScroll;
    const std::string over = Global(outputWin, r.right + 150 - outputHScroll, v);
    const std::string at = Global(outputWin, (r.left + r.right) / 2 - outputHScroll, v);
    Steps("move " + over + "\nwait-idle 1\nmove " + at + "\nwait-idle 1\n");
    EXPECT_EQ(currStave, button) << "the stave under the pointer";
    Steps("doubleclick " + at + "\nwait-idle 1\n");
    ASSERT_NE(instsetupDlg, nullptr) << "the set-up dialog opened";
  }
  // A click on row `row` of a dialog's list.
  void ClickRow(DialogRef dialog, ListHandle list, int row, const std::string& mods = "") {
    const tb::Rect cell = tb::LCellRect(tb::Cell{static_cast<int16_t>(row), 0}, list);
    Steps("click " + Global(tb::GetDialogWindow(dialog), cell.left + 10, (cell.top + cell.bottom) / 2) +
          (mods.empty() ? "" : " " + mods) + "\nwait-idle 1\n");
  }
  void Shot(const std::string& name, const std::string& title) {
    const std::string file = shots + "/" + name + ".png";
    Steps("wait-idle 1\nscreenshot " + file + " \"" + title + "\"\n");
  }

  std::string shots, opt;
  char16_t path[kPathMax] = {};
};

TEST_F(InstrumentDialogsRun, AddingAStaveProposesItsNumberAndATabbedNameIsStoredWithoutTheTab) {
  OpenScore({{u"Flute"}, {u"Violin"}, {u"Cello"}});
  const std::vector<Bytes> before{Channel(1), Channel(2), Channel(3)};
  OpenSetUpFromButton(2);
  EXPECT_EQ(tb::LRowCount(instsetupList), 3);
  EXPECT_EQ(SelectedRow(instsetupList), 1) << "the stave of the button";
  EXPECT_EQ(tb::LGetCell(tb::Cell{2, 0}, instsetupList), "Cello");
  Shot("instrument_setup", "Instruments");

  Steps("click-control \"Add Stave…\"\nwait-idle 1\n");
  ASSERT_NE(instDlg, nullptr);
  EXPECT_EQ(FieldText(instDlg, 11), u"Stave 4") << "the new stave's number";
  EXPECT_EQ(FieldText(instDlg, kDialogOKItem), u"Add");
  ASSERT_EQ(tb::LRowCount(groupList), kInstrumentSections);
  // The strings section, then its harp.
  ClickRow(instDlg, groupList, 1);
  EXPECT_EQ(instGroup, 1);
  ASSERT_GE(tb::LRowCount(instList), 5);
  EXPECT_EQ(tb::LGetCell(tb::Cell{0, 0}, instList), "Violin");
  ClickRow(instDlg, instList, 4);
  EXPECT_EQ(FieldText(instDlg, 11), u"Harp");
  Shot("instrument_dialog", "Instrument");
  // German names, the same section.
  Steps("click-control \"German\"\nwait-idle 1\n");
  EXPECT_EQ(tb::LGetCell(tb::Cell{0, 0}, instList), "Violine");
  Steps("click-control \"English\"\nwait-idle 1\n");
  Steps("key return\nwait-idle 1\n");
  EXPECT_NE(instDlg, nullptr) << "Return is not for the instrument list, which has the focus";
  // A name with a tab in it pasted into the field, which takes the focus
  // back with a click.
  tb::PasteboardClear();
  tb::PasteboardPutText("Harp\tI");
  Steps("click-in \"Instrument\" 300 247\nkey a cmd\nkey v cmd\nwait-idle 1\n");
  EXPECT_EQ(FieldText(instDlg, 11), u"Harp\tI") << "the field holds the tab";
  const int beeps = tb::BeepCount();
  Steps("key return\nwait-idle 1\n");
  EXPECT_EQ(tb::BeepCount(), beeps);
  EXPECT_EQ(instDlg, nullptr);
  ASSERT_EQ(openScan.numStaves, 5);
  EXPECT_EQ(Name(4), u"HarpI");
  EXPECT_EQ(StaveNumLines[4], 5);
  EXPECT_EQ(TabStave[4] | CurlyBracketId[4] | ThinSqBracketId[4] | ThickSqBracketId[4] | SmallStave[4] | InvisibleStave[4], 0);
  EXPECT_EQ(Channel(4), (Bytes{kEndOfSegment, kEndOfScore})) << "the markers of the other staves";
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(Channel(c), before[static_cast<size_t>(c - 1)]) << "stave " << c;
  EXPECT_EQ(tb::LRowCount(instsetupList), 4) << "the set-up's list follows";

  // Renaming stave 1 from the set-up, with Return.
  ClickRow(instsetupDlg, instsetupList, 0);
  Steps("click-control \"Instrument…\"\nwait-idle 1\n");
  ASSERT_NE(instDlg, nullptr);
  EXPECT_EQ(FieldText(instDlg, 11), u"Flute");
  EXPECT_EQ(FieldText(instDlg, kDialogOKItem), u"OK");
  Steps("type \"Alto Flute\"\nkey return\nwait-idle 1\n");
  EXPECT_EQ(Name(1), u"Alto Flute");
  EXPECT_EQ(Channel(1), before[0]) << "a name without a transposition keeps the notes";

  SaveAndReopen();
  ASSERT_EQ(openScan.numStaves, 5);
  EXPECT_EQ(Name(1), u"Alto Flute");
  EXPECT_EQ(Name(4), u"HarpI");
  EXPECT_EQ(StaveNumLines[4], 5);
  EXPECT_EQ(Channel(4), (Bytes{kEndOfSegment, kEndOfScore}));
}

// The score document counts the system stave among its staves: a score
// may have kMaxScoreStaves staves, and one more is refused.
TEST_F(InstrumentDialogsRun, AStaveBeyondWhatTheDocumentHoldsIsRefused) {
  std::vector<StaveSpec> staves;
  for (int i = 1; i <= kMaxScoreStaves; ++i) staves.push_back({u"Violin " + Uni_FromUTF8(std::to_string(i))});
  OpenScore(staves);
  OpenSetUpFromButton(1);
  ControlRef add = GetDlgItem(instsetupDlg, 3);
  ASSERT_NE(add, nullptr);
  EXPECT_FALSE(tb::IsControlActive(add)) << "no more staves";
  Steps("click-control \"Add Stave…\"\nwait-idle 1\n");
  EXPECT_EQ(instDlg, nullptr);
  // The instrument dialog asked for one more stave all the same: a beep,
  // nothing added.
  currInst = kMaxScoreStaves;
  instDlgCaller = kInstCallerStave;
  OpenInstDlg();
  ASSERT_NE(instDlg, nullptr);
  EXPECT_EQ(FieldText(instDlg, kDialogOKItem), u"Add");
  const int beeps = tb::BeepCount();
  Steps("key return\nwait-idle 1\n");
  EXPECT_EQ(instDlg, nullptr);
  EXPECT_EQ(tb::BeepCount(), beeps + 1);
  EXPECT_EQ(openScan.numStaves, kMaxScoreStaves + 1);
  SaveAndReopen();
  EXPECT_EQ(openScan.numStaves, kMaxScoreStaves + 1) << "the score still opens";
  EXPECT_EQ(Name(kMaxScoreStaves), u"Violin " + Uni_FromUTF8(std::to_string(kMaxScoreStaves)));
}

TEST_F(InstrumentDialogsRun, DeletingAnEmptyStaveRenumbersTheOthersAndUndoRestoresIt) {
  OpenScore({{u"Flute"}, {u"Spare", false, true}, {u"Guitar", true, false, 3, 0, 6}, {u"Bass", false, false, 0, 4}});
  std::vector<Bytes> before;
  for (int c = 1; c <= 4; ++c) before.push_back(Channel(c));
  OpenSetUpFromButton(1);
  ClickRow(instsetupDlg, instsetupList, 1);
  ControlRef del = GetDlgItem(instsetupDlg, 4);
  EXPECT_TRUE(tb::IsControlActive(del)) << "stave 2 is empty";
  ClickRow(instsetupDlg, instsetupList, 2);
  EXPECT_FALSE(tb::IsControlActive(del)) << "stave 3 has notes";
  ClickRow(instsetupDlg, instsetupList, 1);
  Steps("click-control \"Delete Stave\"\nwait-idle 1\n");
  ASSERT_EQ(openScan.numStaves, 4);
  EXPECT_EQ(tb::LRowCount(instsetupList), 3);
  EXPECT_EQ(Name(2), u"Guitar");
  EXPECT_EQ(TabStave[2], 1);
  EXPECT_EQ(CurlyBracketId[2], 3);
  EXPECT_EQ(StaveNumLines[2], 6);
  EXPECT_EQ(Name(3), u"Bass");
  EXPECT_EQ(ThinSqBracketId[3], 4);
  EXPECT_EQ(TabStave[3], 0);
  EXPECT_EQ(Channel(1), before[0]);
  EXPECT_EQ(Channel(2), before[2]);
  EXPECT_EQ(Channel(3), before[3]);
  EXPECT_EQ(Channel(4), before[1]) << "the emptied stave waits in the first unused number";
  Shot("instrument_setup_deleted", "Instruments");

  // The set-up closed with Escape, the score window's Edit menu undoes.
  Steps("key escape\nwait-idle 1\n");
  EXPECT_EQ(instsetupDlg, nullptr);
  Steps("menu 25401\nwait-idle 2\n");
  ASSERT_EQ(openScan.numStaves, 5) << "one undo brings the four staves back";
  EXPECT_EQ(Name(2), u"Spare");
  EXPECT_EQ(Name(3), u"Guitar");
  EXPECT_EQ(TabStave[3], 1);
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(Channel(c), before[static_cast<size_t>(c - 1)]) << "stave " << c;

  Steps("menu 25402\nwait-idle 2\n");  // redo: deleted again, then saved and read back
  ASSERT_EQ(openScan.numStaves, 4);
  SaveAndReopen();
  ASSERT_EQ(openScan.numStaves, 4);
  EXPECT_EQ(Name(2), u"Guitar");
  EXPECT_EQ(TabStave[2], 1);
  EXPECT_EQ(Channel(2), before[2]);
  EXPECT_EQ(Channel(3), before[3]);
}

TEST_F(InstrumentDialogsRun, TransposingAllStavesAnOctaveLeavesTablatureAndOneUndoRestores) {
  OpenScore({{u"Flute"}, {u"Violin"}, {u"Guitar", true}, {u"Piano"}});
  std::vector<Bytes> before;
  for (int c = 1; c <= 4; ++c) before.push_back(Channel(c));
  Steps("menu 25413\nwait-idle 1\n");
  ASSERT_NE(transposeDlg, nullptr);
  EXPECT_FALSE(transposingWave);
  ControlRef what = GetDlgItem(transposeDlg, 3);
  EXPECT_EQ(tb::GetControl32BitValue(what), 2) << "nothing selected: the first stave";
  EXPECT_EQ(tb::GetControl32BitMaximum(what), 5);
  EXPECT_EQ(tb::GetControl32BitValue(GetDlgItem(transposeDlg, 5)), 8) << "an octave";
  EXPECT_EQ(tb::GetControl32BitValue(GetDlgItem(transposeDlg, 4)), 2) << "perfect";
  EXPECT_TRUE(IsDlgButtonChecked(transposeDlg, 6)) << "up";
  EXPECT_TRUE(IsDlgButtonChecked(transposeDlg, 8)) << "with key signatures";
  // The pop-up's first entry, all staves: pressed, the pointer moved up
  // one item, released.
  tb::Rect r;
  tb::GetControlBounds(what, &r);
  const tb::WindowRef window = tb::GetDialogWindow(transposeDlg);
  Steps("drag " + Global(window, r.left + 40, (r.top + r.bottom) / 2) + " " + Global(window, r.left + 40, r.top - 10) +
        "\nwait-idle 1\n");
  ASSERT_EQ(tb::GetControl32BitValue(what), 1);
  Shot("transpose_dialog", "Transpose");
  Steps("key return\nwait-idle 2\n");
  EXPECT_EQ(transposeDlg, nullptr);
  for (int c = 1; c <= 4; ++c) {
    const Bytes now = Channel(c);
    if (c == 3) {
      EXPECT_EQ(now, before[2]) << "the tablature stave is left as it was";
      continue;
    }
    // Each head seven steps (an octave) higher, its stem turned as the
    // heads now lie, the key of C transposed into C (marked hidden, as the
    // respelling marks a transposed key of no accidentals); every other
    // byte as built.
    Bytes expected = before[static_cast<size_t>(c - 1)];
    ASSERT_EQ(now.size(), expected.size()) << "stave " << c;
    for (size_t at = 0; at < expected.size();) {
      const int32_t n = getnumbytesBounded(reinterpret_cast<const char*>(&expected[at]), static_cast<int64_t>(expected.size() - at), CurrentScoreVersion);
      ASSERT_GT(n, 0);
      if (recordKind(&expected[at]) == kBlockNote) {
        const NoteRecordWriter note(&expected[at]);
        note.setHead(0, withNoteheadStep(note.head(0), noteheadStep(note.head(0)) + 7));
        note.setStemDown(::NoteRecord(&now[at]).stemDown());
      } else if (recordKind(&expected[at]) == kBlockKeySig && n == 1) {
        const uint8_t shown = withKeyRecordFields(now[at], keyRecordSharps(&now[at]), keyRecordCount(&now[at]), false);
        EXPECT_EQ(shown, expected[at]) << "still C, stave " << c;
        expected[at] = now[at];
      }
      at += static_cast<size_t>(n);
    }
    EXPECT_EQ(now, expected) << "stave " << c;
  }
  Steps("menu 25401\nwait-idle 2\n");
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(Channel(c), before[static_cast<size_t>(c - 1)]) << "undo, stave " << c;
  Steps("menu 25402\nwait-idle 2\n");
  const Bytes transposed = Channel(1);
  EXPECT_NE(transposed, before[0]);
  SaveAndReopen();
  EXPECT_EQ(Channel(1), transposed);
  EXPECT_EQ(Channel(3), before[2]);

  // The dialog opens again with the choice made; closing the score
  // window closes it.
  Steps("menu 25413\nwait-idle 1\n");
  ASSERT_NE(transposeDlg, nullptr);
  EXPECT_EQ(tb::GetControl32BitValue(GetDlgItem(transposeDlg, 5)), 8);
  Steps("click-control \"Transpose key signatures\"\nclick-control \"Down\"\nwait-idle 1\n");
  EXPECT_FALSE(IsDlgButtonChecked(transposeDlg, 8)) << "one click, unchecked";
  EXPECT_TRUE(IsDlgButtonChecked(transposeDlg, 7));
  EXPECT_FALSE(IsDlgButtonChecked(transposeDlg, 6));
  FW_SelectWindow(outputWin);
  Steps("wait-idle 1\nanswer-alert 3\nmenu 25202\nwait-idle 1\n");
  EXPECT_FALSE(WindowExists(outputWin));
  EXPECT_EQ(transposeDlg, nullptr);
}

}  // namespace

#include <cmath>

#include "dialogs/instrument_setup_dialog.h"
#include "shell/toolbar.h"
#include "song/engine_settings.h"
#include "song/plain_note.h"
#include "song/song_model.h"
#include "waveview/display_defaults.h"

namespace {

// The song's side: tracks made with the main toolbar's insert-track
// button, the audio instrument-setup dialog asking for their instruments,
// and the wave view's transpose and instrument commands on the selected
// tracks.
class SongInstrumentsRun : public InstrumentDialogsRun {
 protected:
  // The insert-track arrow, then its menu's item that makes a track.
  static std::string InsertTrack() {
    const OWNTB& arrow = mainTB[5];
    const OWNTB& button = mainTB[4];
    const int top = tb::GetMBarHeight() + button.y + button.height + 3;
    return "click " + std::to_string(arrow.x + arrow.width / 2) + " " +
           std::to_string(tb::GetMBarHeight() + arrow.y + arrow.height / 2) + "\nclick " +
           std::to_string(button.x + 30) + " " + std::to_string(top + 12) + "\nwait-idle 1\n";
  }
  static std::u16string TrackName(uint32_t t) {
    return reinterpret_cast<const char16_t*>(tunewrightTracks.track[t].instrumentName);
  }
  // The MIDI pitches of a track's notes.
  static std::vector<int> Pitches(uint32_t t) {
    std::vector<int> out;
    for (uint32_t n = 0; n < tunewrightTracks.track[t].nNotes; ++n)
      out.push_back(tunewrightTracks.track[t].notes[n].pitch[0].midiPitch);
    return out;
  }
  // Four tracks, the first by the new-song dialog, the others by the
  // instrument-setup dialog; each gets three notes.
  void MakeFourTracks() {
    Steps(InsertTrack() + "click-control \"Add\"\nwait-idle 1\n");
    ASSERT_EQ(tunewrightTracks.nTracks, 1u);
    g_TQSameInstrumentAllTracks = false;
    // The second: the woodwind section's oboe, chosen in the lists.
    Steps(InsertTrack() + "click-in \"New Track\" 60 70\nclick-in \"New Track\" 200 70\nwait-idle 1\nscreenshot " +
          shots + "/instrument_setup_audio.png \"New Track\"\nclick-control \"Add\"\nwait-idle 1\n");
    ASSERT_EQ(tunewrightTracks.nTracks, 2u);
    EXPECT_EQ(TrackName(1), u"Oboe");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(g_TQDefaultInstrumentName)), u"Oboe");
    // Cancel makes no track and keeps the name.
    Steps(InsertTrack() + "click-control \"Cancel\"\nwait-idle 1\n");
    ASSERT_EQ(tunewrightTracks.nTracks, 2u);
    EXPECT_EQ(TQInstSetupDlg, nullptr);
    Steps(InsertTrack() + "click-control \"Add\"\nwait-idle 1\n" + InsertTrack() + "key return\nwait-idle 1\n");
    ASSERT_EQ(tunewrightTracks.nTracks, 4u);
    for (uint32_t t = 0; t < 4; ++t)
      for (int k = 0; k < 3; ++k) {
        const int midi = 60 + 2 * k + static_cast<int>(t);
        NotesFound* n = appendPlainNote(t, 0.5f * k, 0.5f * k + 0.4f, static_cast<uint8_t>(midi));
        ASSERT_NE(n, nullptr);
        n->pitch[0].frequency = 440.0f * std::pow(2.0f, (midi - 69) / 12.0f);
      }
  }
};

TEST_F(SongInstrumentsRun, TransposingTheSelectedTracksChangesOnlyThemAndOneUndoRestores) {
  MakeFourTracks();
  ASSERT_TRUE(WindowExists(waveviewWin));
  std::vector<std::vector<int>> before;
  for (uint32_t t = 0; t < 4; ++t) before.push_back(Pitches(t));
  for (uint32_t t = 0; t < 4; ++t) g_TQSelectedTrack[t] = t == 0 || t == 2;
  FW_SelectWindow(waveviewWin);
  Steps("wait-idle 1\nmenu 13813\nwait-idle 1\n");
  ASSERT_NE(transposeDlg, nullptr);
  EXPECT_TRUE(transposingWave);
  EXPECT_EQ(tb::GetControl32BitValue(GetDlgItem(transposeDlg, 3)), 1) << "the selected tracks";
  EXPECT_FALSE(tb::IsControlActive(GetDlgItem(transposeDlg, 8))) << "no key signatures for tracks";
  Shot("transpose_tracks", "Transpose");
  Steps("key return\nwait-idle 2\n");
  EXPECT_EQ(transposeDlg, nullptr);
  for (uint32_t t = 0; t < 4; ++t) {
    std::vector<int> expected = before[t];
    if (t == 0 || t == 2)
      for (int& p : expected) p += 12;
    EXPECT_EQ(Pitches(t), expected) << "track " << t + 1;
  }
  Steps("menu 13001\nwait-idle 2\n");
  for (uint32_t t = 0; t < 4; ++t) EXPECT_EQ(Pitches(t), before[t]) << "one undo, track " << t + 1;
}

TEST_F(SongInstrumentsRun, TheInstrumentOfTheSelectedTracksNamesThemAllAndNewTracks) {
  MakeFourTracks();
  for (uint32_t t = 0; t < 4; ++t) g_TQSelectedTrack[t] = t == 1 || t == 3;
  FW_SelectWindow(waveviewWin);
  Steps("wait-idle 1\nmenu 13704\nwait-idle 1\n");
  ASSERT_NE(instDlg, nullptr);
  EXPECT_EQ(FieldText(instDlg, 11), TrackName(1)) << "the first selected track's name";
  tb::PasteboardClear();
  tb::PasteboardPutText("Cor\tAnglais");
  Steps("key a cmd\nkey v cmd\nwait-idle 1\n");
  EXPECT_EQ(FieldText(instDlg, 11), u"Cor\tAnglais");
  Steps("key return\nwait-idle 1\n");
  EXPECT_EQ(instDlg, nullptr);
  EXPECT_EQ(TrackName(1), u"CorAnglais");
  EXPECT_EQ(TrackName(3), u"CorAnglais");
  EXPECT_NE(TrackName(0), u"CorAnglais");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(g_TQDefaultInstrumentName)), u"CorAnglais");
}

}  // namespace

namespace {

TEST_F(SongInstrumentsRun, ADoubleClickOnTheInstrumentNameNamesTheCurrentTrack) {
  MakeFourTracks();
  FW_SelectWindow(waveviewWin);
  const std::string at = Global(waveviewWin, g_TQDisplay_LeftBorder + 4, g_TQDisplay_TopBorder + 40);
  Steps("wait-idle 1\nmove " + at + "\nwait-idle 1\ndoubleclick " + at + "\nwait-idle 1\n");
  ASSERT_NE(instDlg, nullptr);
  EXPECT_EQ(instDlgCaller, kInstCallerTrack);
  const uint32_t current = g_TQCurrentTrack;
  EXPECT_EQ(FieldText(instDlg, 11), TrackName(current));
  EXPECT_EQ(SelectedRow(groupList), instGroup) << "the section the instrument list shows";
  Shot("instrument_dialog_track", "Instrument");
  tb::PasteboardClear();
  tb::PasteboardPutText("Viola\td'amore");
  Steps("key a cmd\nkey v cmd\nkey return\nwait-idle 1\n");
  EXPECT_EQ(instDlg, nullptr);
  EXPECT_EQ(instDlgCaller, 0);
  EXPECT_EQ(TrackName(current), u"Violad'amore");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(g_TQDefaultInstrumentName)), u"Violad'amore");
}

}  // namespace
