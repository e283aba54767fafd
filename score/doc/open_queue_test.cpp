// Tests of the open queue: the order files are opened in, the kind each is
// opened as, Escape, and the recent-files list and its menu texts.
#include "score/doc/open_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/alerts.h"
#include "platform/key_state.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/not_available.h"
#include "runtime/paths.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"

namespace fs = std::filesystem;

namespace {

// Runs OpenNextFile against real files in a fresh folder and judges it by the globals it leaves
// behind: the score's name in manscrptPath, the alerts shown, NotEverSaved and the emptied queue.
// The fixture saves one model score, and queue() copies it or writes given bytes, then adds an
// entry to the two parallel queue lists and their count. The recent-files tests leave the queue
// alone and call addRecentFile and makeRecentFileMenuItem directly. All this state is global, so
// it is reset before and after each test.
class OpenQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = useFreshMusicPagesFolder();
    Alert_ClearHistory();
    Alert_ClearAnswers();
    NotAvailable_ClearCalls();
    keystate::ReleaseAllKeys();
    g_TQApplicationActive = true;
    g_NRecentFiles = 0;
    clearQueue();
    // A one-page score, saved once as the model of every document below.
    emptyAllChannels();
    CurrentScoreVersion = 5;
    openScan.numStaves = 1;
    // Each channel holds nothing but the three end marks, which is enough for a score that can be
    // saved and opened again.
    for (int c = 0; c < kUsedChannels; ++c) setChannel(c, {kEndOfSegment, kEndOfPage, kEndOfScore});
    setPageStats();
    // A failed assertion here ends SetUp and keeps the test body from running, so no test goes on
    // without its model.
    ASSERT_TRUE(SaveManscrptFile(colon(folder / "model.opt").c_str(), {}, 0, 0));
    model = folder / "model.opt";
    g_NRecentFiles = 0;  // the save listed the model
    Alert_ClearHistory();
  }
  void TearDown() override {
    keystate::ReleaseAllKeys();
    emptyAllChannels();
    clearQueue();
    g_NRecentFiles = 0;
  }

  // The two lists run in parallel and the count is a separate global, so the three must be cleared
  // together.
  static void clearQueue() {
    g_FilesToOpen.clear();
    g_FileExtensionsToOpen.clear();
    g_NFilesToOpen = 0;
  }

  static std::u16string colon(const fs::path& p) {
    char16_t out[kPathMax];
    Filename_PosixToSemiPosix(p.c_str(), out, kPathMax);
    return out;
  }

  // Queues a file of the folder as a producer does; the file is made from
  // the bytes given, or as a copy of the model score when none are.
  void queue(const std::string& leaf, const std::u16string& hint = u"", const char* bytes = nullptr, size_t n = 0) {
    const fs::path p = folder / leaf;
    if (bytes)
      writeFile(p, Bytes(bytes, bytes + n));
    else
      fs::copy_file(model, p, fs::copy_options::overwrite_existing);
    // The path, the hint and the count go up together; an entry without its hint would pair later
    // files with the wrong one. The hint is pushed even when empty.
    g_FilesToOpen.push_back(colon(p));
    g_FileExtensionsToOpen.push_back(hint);
    ++g_NFilesToOpen;
  }

  // The MIDI files read: each of the test's is refused by the reader (as
  // not a MIDI file, or a damaged one), which says so.
  static int midiLoads() {
    // Counts since the last Alert_ClearHistory, so a caller that wants the loads of one run must
    // clear the history first. An alert counts when its first parameter is the whole text of
    // message 715 or 716.
    int n = 0;
    for (const AlertRecord& a : Alert_History())
      for (short id : {715, 716}) {
        char16_t text[512];
        UniLoadString(hInst, id, text, 512);
        n += a.params[0] == std::u16string(text);
      }
    return n;
  }

  fs::path folder, model;
};

TEST_F(OpenQueue, FilesOpenInCaseInsensitiveOrder) {
  // Opened a, b, C, the last opened document names the score; a sort that
  // heeds case would open C, a, b.
  queue("C.opt");
  queue("a.opt");
  queue("b.opt");
  // Emptied so that the name checked below can only come from this run.
  manscrptPath[0] = 0;
  OpenNextFile();
  EXPECT_EQ(std::u16string(manscrptPath), u"C");
  EXPECT_EQ(g_NFilesToOpen, 0);
  EXPECT_TRUE(g_FilesToOpen.empty());
  EXPECT_FALSE(g_OpeningFiles);
}

TEST_F(OpenQueue, EachKindGoesToItsLoaderAndTheQueueEmpties) {
  // The lengths passed on are sizeof less 1, which drops the closing zero but keeps the zero
  // inside the TIFF bytes, where strlen would stop after "MM".
  const char pdf[] = "%PDF-1.4 page";
  const char tiff[] = "MM\0*....";
  const char text[] = "just some notes";
  // A row without bytes queues a copy of the model score. The hint counts only for a name without
  // an extension: "Untitled" with .opt opens as a score, while "d.xyz" with the same hint is
  // skipped.
  const struct {
    const char* name;
    std::string leaf;
    std::u16string hint;
    const char* bytes;
    size_t n;
    std::u16string score;  // the score's name afterwards; empty: unchanged
    int midi;              // calls of the MIDI reader
    bool alert;            // a refusal was shown
  } cases[] = {
      {"score by extension", "Tune.OPT", u"", nullptr, 0, u"Tune", 0, false},
      {"score by hint", "Untitled", u".opt", nullptr, 0, u"Untitled", 0, false},
      {"MIDI file", "b.mid", u"", text, sizeof text - 1, u"", 1, true},
      {"MIDI file named .midi", "b.MIDI", u"", text, sizeof text - 1, u"", 1, true},
      {"unknown extension skipped", "notes.xyz", u"", text, sizeof text - 1, u"", 0, false},
      {"PDF by contents", "scan", u"", pdf, sizeof pdf - 1, u"", 0, false},
      {"TIFF by contents", "page", u"", tiff, sizeof tiff - 1, u"", 0, false},
      {"unreadable wave refused", "c.wav", u"", text, sizeof text - 1, u"", 0, true},
      {"extension wins over hint", "d.xyz", u".opt", nullptr, 0, u"", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Alert_ClearHistory();
    NotAvailable_ClearCalls();
    // Both values are set to what a skipped file must leave: the name stays "before" and the flag
    // stays true unless a load changes them.
    Uni_strncpy(manscrptPath, u"before", kPathMax);
    NotEverSaved = true;
    queue(c.leaf, c.hint, c.bytes, c.n);
    OpenNextFile();
    EXPECT_EQ(std::u16string(manscrptPath), c.score.empty() ? u"before" : c.score);
    EXPECT_EQ(midiLoads(), c.midi);
    EXPECT_EQ(!Alert_History().empty(), c.alert);
    // The MIDI and wave rows are refused and yet expect the flag cleared, so the backup step
    // follows the attempt and not its success. Only the unknown extensions and the two page images
    // leave it set.
    const bool noBackupStep = c.leaf == "notes.xyz" || c.leaf == "d.xyz" || c.leaf == "scan" || c.leaf == "page";
    EXPECT_EQ(NotEverSaved, noBackupStep) << "the backup step follows the loads of documents and audio only";
    EXPECT_EQ(g_NFilesToOpen, 0);
  }
}

TEST_F(OpenQueue, ContentsTellOnlyTiffPdfWaveAndScores) {
  // The lengths are given where a signature holds zero bytes, which would otherwise end the string
  // early. The rows expecting no extension are near misses, such as "RIFF" without WAVE or "II"
  // with its next two bytes swapped.
  const struct {
    std::string bytes;
    std::u16string ext;
  } cases[] = {
      {std::string("II*\0rest", 8), u".tif"},
      {std::string("MM\0*", 4), u".tif"},
      {"%PDF", u".pdf"},
      {std::string("RIFF\x24\0\0\0WAVE", 12), u".wav"},
      {"RIFF", u""},
      {"%PD", u""},
      {std::string("Manscrpt\0Tamberlyn", 18), u".opt"},
      {std::string("Manscrpt", 8), u""},
      {std::string("Backup\0\0\0\0\0\0", 12), u""},
      {std::string("II\0*", 4), u""},
      {"", u""},
  };
  for (const auto& c : cases) {
    // One file without an extension is rewritten for each row, so its name can give no hint of the
    // kind.
    writeFile(folder / "probe", Bytes(c.bytes.begin(), c.bytes.end()));
    EXPECT_EQ(GetFileExtensionFromContents((folder / "probe").string()), c.ext) << c.bytes;
  }
  EXPECT_EQ(GetFileExtensionFromContents((folder / "missing").string()), u"");
}

// Sorted, the three files come as A.opt, b.mid, c.wav. With Escape held from the start the first
// still opens, and the other two are dropped without an alert.
TEST_F(OpenQueue, EscapeDropsTheRestOfTheQueue) {
  const char text[] = "MThd";
  queue("c.wav", u"", text, sizeof text - 1);
  queue("A.opt");
  queue("b.mid", u"", text, sizeof text - 1);
  keystate::SetFrontProcess(true);
  keystate::SetKeyDown(keystate::kKeyEscape, true);
  manscrptPath[0] = 0;
  OpenNextFile();
  EXPECT_EQ(std::u16string(manscrptPath), u"A") << "the first in order is opened";
  EXPECT_EQ(midiLoads(), 0);
  EXPECT_TRUE(Alert_History().empty()) << "the wave is never tried";
  EXPECT_EQ(g_NFilesToOpen, 0);
  EXPECT_TRUE(g_FilesToOpen.empty());

  // The same files again without the key: now both refusals appear, which shows that Escape caused
  // the silence above. A.opt is queued a second time, hence the overwriting copy in queue().
  keystate::ReleaseAllKeys();
  queue("c.wav", u"", text, sizeof text - 1);
  queue("A.opt");
  queue("b.mid", u"", text, sizeof text - 1);
  OpenNextFile();
  EXPECT_EQ(midiLoads(), 1);
  EXPECT_FALSE(Alert_History().empty()) << "the wave is tried and refused";
}

// Wrapped in a string so that EXPECT_EQ compares the text and not an address.
std::u16string recent(int i) { return g_RecentFileList[i]; }

TEST_F(OpenQueue, RecentListKeepsEachDocumentOnceMostRecentFirst) {
  addRecentFile(u"x.opt");
  addRecentFile(u"Disc:A.ttw");
  // Differs from the entry before only in case, so it replaces that entry and the newer spelling
  // is kept; the count stays at 2.
  addRecentFile(u"disc:a.ttw");
  ASSERT_EQ(g_NRecentFiles, 2);
  EXPECT_EQ(recent(0), u"disc:a.ttw");
  EXPECT_EQ(recent(1), u"x.opt");

  // Adding a listed document again moves it to the front and pushes the others down, without
  // growing the list.
  addRecentFile(u"x.opt");
  EXPECT_EQ(g_NRecentFiles, 2);
  EXPECT_EQ(recent(0), u"x.opt");
  EXPECT_EQ(recent(1), u"disc:a.ttw");
}

TEST_F(OpenQueue, SixthDocumentDropsTheOldest) {
  const char16_t* paths[] = {u"Disc:1.opt", u"Disc:2.opt", u"Disc:3.opt", u"Disc:4.opt", u"Disc:5.opt", u"Disc:6.opt"};
  for (const char16_t* p : paths) addRecentFile(p);
  ASSERT_EQ(g_NRecentFiles, kMaxRecentFiles);
  EXPECT_EQ(recent(0), u"Disc:6.opt");
  EXPECT_EQ(recent(4), u"Disc:2.opt");
  // The leading number is the index plus 1 and has nothing to do with the file's name: index 0
  // holds 6.opt and gives "1 6.opt".
  EXPECT_EQ(makeRecentFileMenuItem(0), u"1 6.opt");
  EXPECT_EQ(makeRecentFileMenuItem(4), u"5 2.opt");
  EXPECT_EQ(makeRecentFileMenuItem(5), u"");
  EXPECT_EQ(makeRecentFileMenuItem(-1), u"");
}

TEST_F(OpenQueue, MenuTextIsNumberAndFileName) {
  addRecentFile(u"Disc:Songs:Tune.ttw");
  EXPECT_EQ(makeRecentFileMenuItem(0), u"1 Tune.ttw");
  // Index 1 is a possible place but not yet filled, so the text is empty until a second document
  // is added.
  EXPECT_EQ(makeRecentFileMenuItem(1), u"");
  addRecentFile(u"Disc:Songs:Untitled");
  EXPECT_EQ(makeRecentFileMenuItem(0), u"1 Untitled");
  EXPECT_EQ(makeRecentFileMenuItem(1), u"2 Tune.ttw");
}

}  // namespace
