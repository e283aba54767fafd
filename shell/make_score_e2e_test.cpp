// End to end: the shell, headless, makes a score from a song the test
// builds (the Make Score command, with the question about a bar without a
// rhythm solution answered), the score is saved as a score document, and a
// reader written here walks the document's bytes; the page's page-data file
// is in the music-pages folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "platform/resources.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/script.h"
#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/errors.h"
#include "runtime/events.h"
#include "runtime/paths.h"
#include "score/doc/page_data.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "shell/made_score_song.h"
#include "shell/shell.h"
#include "shell/test_readers.h"
#include "shell/test_support.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/plain_note.h"
#include "song/song_model.h"
#include "song/track_storage.h"

namespace fs = std::filesystem;

namespace {

using FileBytes = std::vector<uint8_t>;

// A reader of the score document written from its layout alone: magic,
// edition, version, page and stave sizes, the stave blocks with their
// channels walked record by record, the skeleton and the page blocks.
struct OptReader {
  explicit OptReader(FileBytes b) : bytes(std::move(b)) {}
  FileBytes bytes;
  size_t at = 0;
  bool ok = true;

  uint32_t take(int n) {
    uint32_t v = 0;
    if (at + n > bytes.size()) {
      ok = false;
      return 0;
    }
    for (int k = 0; k < n; ++k) v |= uint32_t(bytes[at + k]) << (8 * k);
    at += n;
    return v;
  }
  std::string text8() {
    std::string s;
    while (at < bytes.size() && bytes[at]) s += char(bytes[at++]);
    ++at;
    return s;
  }
  std::u16string text16() {
    std::u16string s;
    for (char16_t c; (c = char16_t(take(2))) != 0 && ok;) s += c;
    return s;
  }
  struct Stave {
    std::u16string name;
    int notes = 0, barlines = 0, markers = 0;
  };
  std::vector<Stave> staves;
  int version = 0, pageWidth = 0, pageHeight = 0, staveSize = 0, staveWidth = 0;
  std::vector<uint8_t> skeleton;
  std::vector<FileBytes> pageData;

  bool read() {
    if (bytes.size() < 9 || std::memcmp(bytes.data(), "Manscrpt", 9) != 0) return false;
    at = 9;
    text8();  // the edition
    version = int(take(1));
    pageWidth = int(take(2));
    pageHeight = int(take(2));
    staveSize = int(take(1));
    staveWidth = int(take(2));
    const int n = int(take(1));
    for (int s = 0; s < n && ok; ++s) {
      Stave st;
      take(3);  // the descriptor
      st.name = text16();
      text16();  // the abbreviation
      const uint32_t length = take(4);
      if (at + length > bytes.size()) return false;
      for (size_t p = at; p < at + length;) {
        const uint8_t b = bytes[p];
        if ((b & 7) == 4) ++st.notes;
        if (b == 0x80 || b == 0x88 || b == 0x90) ++st.markers;
        if ((b & 7) == 0 && b < 0x80) ++st.barlines;
        const size_t len = ScoreRecordLength(&bytes[p], at + length - p);
        if (p + len > at + length) return false;
        p += len;
      }
      at += length;
      staves.push_back(st);
    }
    const uint32_t k = take(4);
    for (uint32_t i = 0; i < k && ok; ++i) skeleton.push_back(uint8_t(take(1)));
    const int pages = int(std::count(skeleton.begin(), skeleton.end(), uint8_t(0x88)));
    at += 8 * pages;  // the page uids and stamps
    if (int(take(4)) != pages) return false;
    for (int p = 0; p < pages && ok; ++p) {
      const uint32_t h = take(2);
      at += h;  // scan id, resolution, page uid and any further header bytes
      const uint32_t length = take(4);
      if (at + length > bytes.size()) return false;
      pageData.emplace_back(bytes.begin() + at, bytes.begin() + at + length);
      at += length;
    }
    return ok && at == bytes.size();
  }
};

FileBytes readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return FileBytes(std::istreambuf_iterator<char>(in), {});
}

class MakeScoreRun : public HeadlessShellTest {
 protected:
  static std::string posix(const char16_t* colonPath) { return Filename_SemiPosixToPosix(colonPath); }
};

TEST_F(MakeScoreRun, MakeScoreAsksAboutAnUnsolvedBarAndTheSavedDocumentReadsBack) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  // The first answer of the question goes on and makes the score.
  RunMakeScoreCommand();

  char16_t question[256] = {};
  Msgs_Lookup(4031, question, 256);
  bool asked = false;
  for (const AlertRecord& a : Alert_History()) asked |= a.params[0] == question;
  EXPECT_TRUE(asked) << "the question about the bar without a rhythm solution";
  ASSERT_EQ(NumPages, 1);
  EXPECT_EQ(CurrentPage, 1);

  const std::string opt = root + "/made.opt";
  char16_t path[kPathMax] = {};
  ASSERT_EQ(Filename_PosixToSemiPosix(opt.c_str(), path, kPathMax), 0);
  ASSERT_TRUE(SaveManscrptFile(path, {}, 0, 0));

  OptReader reader(readAll(opt));
  ASSERT_TRUE(reader.read()) << "the document parses to its last byte";
  EXPECT_EQ(reader.version, 5);
  EXPECT_EQ(reader.pageWidth, 1050);
  EXPECT_EQ(reader.pageHeight, 1485);
  EXPECT_EQ(reader.staveSize, 30);
  EXPECT_EQ(reader.staveWidth, 4000);
  ASSERT_EQ(reader.staves.size(), 2u) << "the system stave and the track's stave";
  EXPECT_EQ(reader.staves[1].notes, 16) << "every quarter note, no filler";
  EXPECT_EQ(reader.staves[1].barlines, 4) << "three bar ends and the final barline";
  EXPECT_EQ(reader.skeleton, (std::vector<uint8_t>{0x80, 0x88, 0x90}));
  ASSERT_EQ(reader.pageData.size(), 1u);

  // The page's page data, in the working folder of its id 0x1000.
  char16_t data[kPathMax] = {};
  makePageDataPath(data, 0x1000, true);
  EXPECT_NE(posix(data).find("TDir0080"), std::string::npos);
  EXPECT_NE(posix(data).find("Data1000"), std::string::npos);
  const FileBytes page = readAll(posix(data));
  ASSERT_GE(page.size(), 4u) << posix(data);
  EXPECT_EQ(page[1], 6) << "page data version";
  EXPECT_EQ(page[0], 1) << "one stave on the page";
  EXPECT_EQ(reader.pageData[0], page) << "the document carries the page data byte for byte";

  // The score toolbar's print button, its dialog answered by the script
  // with pages 0 to 99: the one page of the score is printed into the PDF.
  const std::string pdf = root + "/made.pdf";
  ASSERT_EQ(RunScriptSteps("answer-print 0 99 " + pdf + "\n", "print"), "");
  DoCommand(25215);
  ASSERT_TRUE(fs::exists(pdf));
  if (std::system("pdfinfo -v >/dev/null 2>&1") == 0) {
    const std::string pages = "pdfinfo '" + pdf + "' | grep -q '^Pages: *1$'";
    EXPECT_EQ(std::system(pages.c_str()), 0) << "one A4 page";
    // The page walk drew the score onto it: its staves leave ink.
    const std::string stem = root + "/made-page";
    const std::string render = "pdftoppm -gray -r 40 -singlefile '" + pdf + "' '" + stem + "'";
    ASSERT_EQ(std::system(render.c_str()), 0);
    const FileBytes image = readAll(stem + ".pgm");
    EXPECT_GT(std::count_if(image.begin() + std::min<size_t>(image.size(), 16), image.end(),
                            [](uint8_t v) { return v < 160; }),
              20)
        << "ink of the printed score";
  }
  EXPECT_EQ(CurrentPage, 1);

  tb::StartScript("quit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
}

}  // namespace
