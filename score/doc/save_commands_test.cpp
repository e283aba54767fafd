// Tests of Save's choice of writer, the picture and sound writers read back
// by independent tools, and the colon-path helpers.
#include "score/doc/save_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileExporting/score_export.h"
#include "platform/alerts.h"
#include "platform/resources.h"
#include "platform/toolbox/test_nav_dialog.h"
#include "platform/whole_file_test_support.h"
#include "runtime/errors.h"
#include "runtime/not_available.h"
#include "runtime/paths.h"
#include "score/doc/page_state.h"
#include "score/doc/picture_export.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"
#include "song/song_model.h"
#include "song/waveview_calls_null.h"

namespace fs = std::filesystem;

namespace {

// The output of a command, empty when it failed.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // A command that prints something and then exits with an error counts as failed, so its
    // partial text is dropped and no comparison can match it.
    if (pclose(p) != 0) out.clear();
  }
  return out;
}

// The conversion's result is ignored. The buffer starts as zeros, so a conversion that writes
// nothing gives an empty path.
std::u16string colon(const fs::path& p) {
  char16_t out[kPathMax] = {};
  Filename_PosixToSemiPosix(p.c_str(), out, kPathMax);
  return out;
}

bool Have(const char* tool) {
  return std::system((std::string(tool) + " -h >/dev/null 2>&1 </dev/null").c_str()) != 127;
}

// Save reads global state: the page count, SaveFilter and the remembered paths. Each test
// therefore starts from a one-staff score whose channels hold nothing but end marks, with no score
// format remembering a file.
class SaveCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = useFreshMusicPagesFolder();
    Alert_ClearHistory();
    Alert_ClearAnswers();
    NotAvailable_ClearCalls();
    emptyAllChannels();
    CurrentScoreVersion = 5;
    openScan.numStaves = 1;
    for (int c = 0; c < kUsedChannels; ++c) setChannel(c, {kEndOfSegment, kEndOfPage, kEndOfScore});
    // Comes after the channels are filled, since the page figures depend on them. FileSave and
    // FileSaveAs refuse a score while NumPages is 0 or less.
    setPageStats();
    // Only the score formats' paths are cleared here. Tests of the TIFF, BMP and AIFF writers
    // clear their own remembered path first.
    for (char16_t* p : {ManFileChecked, MidFileChecked, QTMFileChecked, XMLFileChecked, NIFFileChecked}) p[0] = 0;
  }
  void TearDown() override {
    emptyAllChannels();
    // Tests point the image at a sprite local to their body. It is gone by now, so the pointer
    // must not reach the next test.
    openScan.image = nullptr;
    openScan.altImage = nullptr;
    SaveFilter = 1;
  }
  fs::path folder;
};

// Two traces tell which writer FileSave chose: an export writer that is not installed leaves its
// name in the NotAvailable list, and the document writer leaves score.opt on the disc.
TEST_F(SaveCommands, SaveWritesTheRememberedFileOfTheWindowsFormatOrFallsBack) {
  const std::u16string document = colon(folder / "score.opt");
  struct Case {
    // SaveFilter holds the index in the score format table plus 1: 1 to 3 are the document
    // versions, 4 is MIDI, 6 MusicXML and 7 NIFF. 99 gives index 98, past the seven entries, so
    // FileSave takes index 0.
    int filter;
    // documentKnown fills ManFileChecked; exportKnown fills the four export paths together. With
    // filter 7 and no export path, index 6 is a busy format, so FileSave falls back to index 0.
    // Filter 4 is not busy, so it answers false instead.
    bool documentKnown, exportKnown;
    bool called;
    const char* writer;  // the writer (not installed here: it fails) that was called, or "" for the document
    const char* what;
  } cases[] = {
      {1, true, false, true, "", "the score document"},
      {2, true, false, true, "", "the score document at version 4"},
      {1, false, false, false, "", "no document yet: Save As follows"},
      {7, true, true, true, "SaveNIFFFile", "NIFF again"},
      {7, true, false, true, "", "NIFF without its file falls back to the document"},
      {6, false, false, false, "", "MusicXML without either file"},
      {4, true, false, false, "", "MIDI without its file asks with Save As"},
      {4, true, true, true, "SaveMIDIFile", "MIDI again"},
      {99, true, false, true, "", "a filter out of range counts as the document"},
  };
  // A writer that fails answers false, so that Save As follows; the
  // document's writer succeeds here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file and the call list are cleared for each case, so that what is found afterwards was
    // left by this case alone.
    fs::remove(folder / "score.opt");
    NotAvailable_ClearCalls();
    SaveFilter = c.filter;
    Uni_strncpy(ManFileChecked, c.documentKnown ? document.c_str() : u"", kPathMax);
    // The path only has to be non-empty for FileSave to go on to the writer; no file is expected
    // there.
    const char16_t* exported = c.exportKnown ? u":tmp:x" : u"";
    for (char16_t* p : {MidFileChecked, QTMFileChecked, XMLFileChecked, NIFFileChecked})
      Uni_strncpy(p, exported, kPathMax);
    // True only when the document writer ran. NIFF with its file known has called true but names a
    // writer, so false is expected; MIDI without its file has called false, so false again.
    EXPECT_EQ(FileSave(25204), c.called && !*c.writer);
    const std::vector<std::string> calls = NotAvailable_Calls();
    if (c.called && *c.writer) {
      // Exactly one call and no score.opt: a failed export must not go on to write the document in
      // its place.
      EXPECT_EQ(calls, std::vector<std::string>{c.writer});
      EXPECT_FALSE(fs::exists(folder / "score.opt"));
    } else {
      EXPECT_EQ(fs::exists(folder / "score.opt"), c.called);
    }
  }
  // The document's own save failing (its folder is gone) answers false.
  SaveFilter = 1;
  const std::u16string gone = colon(folder / "gone" / "score.opt");
  Uni_strncpy(ManFileChecked, gone.c_str(), kPathMax);
  // Cleared so that the single alert counted below belongs to this save.
  Alert_ClearHistory();
  EXPECT_FALSE(FileSave(25204)) << "a failed write is no save";
  EXPECT_EQ(Alert_History().size(), 1u) << "the writer says why";
  // Without pages neither command does anything.
  emptyAllChannels();
  SaveFilter = 1;
  // The filter and path are good again, so the missing pages are the only reason left for Save to
  // refuse.
  Uni_strncpy(ManFileChecked, document.c_str(), kPathMax);
  EXPECT_FALSE(FileSave(25204));
  // The page test comes before the dialog is built, so no dialog script is needed here.
  EXPECT_FALSE(FileSaveAs(25205));
  EXPECT_FALSE(FileSave(12345)) << "not a save command";
}

TEST_F(SaveCommands, TheShownPageImageIsWrittenAsATiffThatTiffinfoReads) {
  TIFFileChecked[0] = 0;
  EXPECT_FALSE(SaveTIFFFile(colon(folder / "none.tif").c_str())) << "no page image";
  EXPECT_EQ(TIFFileChecked[0], 0);
  TestSprite sprite(200, 120, "page");
  sprite.hline(10, 180, 40, 4);
  // openScan keeps only the address of the sprite's area, so the sprite has to outlive the saves
  // below.
  openScan.image = reinterpret_cast<sprite_areainfo*>(sprite.area());
  const std::u16string path = colon(folder / "page.tif");
  ASSERT_TRUE(SaveTIFFFile(path.c_str()));
  EXPECT_EQ(std::u16string(TIFFileChecked), path);
  EXPECT_EQ(std::u16string(tiffPath), path);
  EXPECT_FALSE(fs::exists(folder / "page.tif.tmp~"));
  if (!Have("tiffinfo")) GTEST_SKIP() << "tiffinfo (libtiff-tools) is not installed";
  const std::string info = Output("tiffinfo '" + (folder / "page.tif").string() + "' 2>&1");
  EXPECT_NE(info.find("Image Width: 200 Image Length: 120"), std::string::npos) << info;
  EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
  // With min-is-white a 0 bit is white, so the ink shows as 1 bits in the dump read below.
  EXPECT_NE(info.find("min-is-white"), std::string::npos) << info;
  // The ink comes back where it was drawn: rows 40 to 43 from x 10 to 180.
  const std::string dump = Output("tiffinfo -d '" + (folder / "page.tif").string() + "' 2>/dev/null");
  std::vector<uint8_t> bytes;
  // The hex bytes follow the 8 characters of the strip mark. Without the mark, npos + 8 wraps to
  // 7, and min keeps the start inside a shorter dump, where substr would throw. The whole image is
  // taken as one strip: the heading of a second is not hex and would make stoi throw.
  std::istringstream in(dump.substr(std::min(dump.size(), dump.find("Strip 0:") + 8)));
  for (std::string hex; in >> hex;) bytes.push_back(uint8_t(std::stoi(hex, nullptr, 16)));
  // 200 pixels at 8 to a byte make 25 bytes a row, 3000 in all. This must be an ASSERT, because
  // the rows below are indexed without a further check.
  ASSERT_EQ(bytes.size(), 25u * 120) << "200 pixels a row, 120 rows";
  // The first and last inked rows and the blank row on either side, so a shift of one row is
  // noticed.
  for (int y : {39, 40, 43, 44}) {
    const uint8_t* row = &bytes[size_t(y) * 25];
    const bool inked = y >= 40 && y <= 43;
    EXPECT_EQ(row[0], 0) << y;
    // The leftmost pixel is the high bit. Byte 1 holds x 8 to 15; with 8 and 9 blank it is
    // 00111111, or 0x3F. Byte 22 holds x 176 to 183; with ink up to 180 it is 11111000, or 0xF8.
    EXPECT_EQ(row[1], inked ? 0x3F : 0) << y << ": x 10 to 15";
    EXPECT_EQ(row[22], inked ? 0xF8 : 0) << y << ": x 176 to 180";
    EXPECT_EQ(row[23], 0) << y;
  }
  // An unwritable target: false, reported, nothing remembered.
  TIFFileChecked[0] = 0;
  // The writer reports its failure during the call, so the answer to its alert has to be queued
  // beforehand.
  Alert_QueueAnswer(1);
  EXPECT_FALSE(SaveTIFFFile(colon(folder / "missing" / "page.tif").c_str()));
  EXPECT_EQ(TIFFileChecked[0], 0);
  EXPECT_FALSE(Alert_History().empty());
}

// Reads a BMP (its size, bits per pixel and whether pixel x, y is dark) or
// a picture file (its frame) as Python sees its bytes.
const char* const kPictureReader = R"PY(
import struct, sys
data = open(sys.argv[2], 'rb').read()
if sys.argv[1] == 'bmp':
    assert data[:2] == b'BM'
    offset, = struct.unpack_from('<I', data, 10)
    width, height, planes, bits = struct.unpack_from('<iiHH', data, 18)
    palette = [data[54 + 4 * i] for i in range(1 << bits)]
    stride = ((width * bits + 31) // 32) * 4
    def level(x, y):
        row = offset + (abs(height) - 1 - y) * stride if height > 0 else offset + y * stride
        value = data[row + x * bits // 8] >> (8 - bits - x * bits % 8) & ((1 << bits) - 1)
        return palette[value]
    print(width, abs(height), bits, level(100, 41) < 128, level(100, 50) < 128)
else:
    top, left, bottom, right = struct.unpack_from('>hhhh', data, 514)
    print(top, left, bottom, right, data[522:526].hex())
)PY";

TEST_F(SaveCommands, ThePageImageIsWrittenAsABmpOrAPictureFile) {
  TestSprite sprite(200, 120, "page");
  sprite.hline(10, 180, 40, 4);
  const std::string reader = (folder / "read_picture.py").string();
  // The unnamed stream closes at the end of this statement, so the script is complete on disc
  // before Python runs it.
  std::ofstream(reader) << kPictureReader;
  const struct {
    bool (*write)(const char16_t*);
    const char* file;
    const char* kind;
    // What the reader prints. For the BMP: width, height, bits, then pixel 100, 41 dark (the line
    // covers rows 40 to 43) and pixel 100, 50 not. For the picture: top, left, bottom, right, so
    // 120 comes before 200, then the four bytes after the frame in hex.
    const char* read;
  } cases[] = {
      {SaveBMPFile, "page.bmp", "bmp", "200 120 1 True False\n"},
      {SavePICTFile, "page.pict", "pict", "0 0 120 200 001102ff\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Both writers remember their file in this same pair of paths. Without clearing it, the second
    // case would start with the first one's name.
    BmpFileChecked[0] = bmpPath[0] = 0;
    openScan.image = nullptr;
    EXPECT_FALSE(c.write(colon(folder / c.file).c_str())) << "no page image";
    openScan.image = reinterpret_cast<sprite_areainfo*>(sprite.area());
    Alert_QueueAnswer(1);
    EXPECT_FALSE(c.write(colon(folder / "missing" / c.file).c_str()));
    EXPECT_EQ(BmpFileChecked[0], 0) << "nothing written, nothing remembered";
    const std::u16string path = colon(folder / c.file);
    ASSERT_TRUE(c.write(path.c_str()));
    EXPECT_EQ(std::u16string(BmpFileChecked), path);
    EXPECT_EQ(std::u16string(bmpPath), path);
    EXPECT_EQ(Output("/usr/bin/python3 '" + reader + "' " + c.kind + " '" + (folder / c.file).string() + "'"), c.read);
  }
  openScan.image = nullptr;
}

// The audio save dialog with MIDI chosen: which of its seven own items
// (timing 1 to 3, current, selected and all tracks, the time selection)
// can be used, as they stand while the song has the selections given.
TEST_F(SaveCommands, TheAudioDialogOffersOnlyTheSelectionsThatExist) {
  ASSERT_TRUE(Res_Load());
  struct Selection : NullWaveviewCalls {
    float start = -1, end = -1;
    bool TQGetSelectedObjectTimeRange(float* s, float* e) override {
      *s = start;
      *e = end;
      // AvailableAudioChoices ignores this result and judges by the two values, so a start of -1
      // is what means no selection.
      return start >= 0;
    }
  } waveview;
  Waveview_InstallCalls(&waveview);
  tunewrightTracks.nTracks = 1;
  g_TQCurrentTrack = 0;
  // A time selection must be longer than half of this, 0.005. From 1.0 to 1.004 is about 0.004 and
  // does not count; from 1.0 to 3.0 does.
  tunewrightTracks.track[0].sampleBlockDuration = 0.01;
  const struct {
    float start, end;
    bool trackSelected;
    // In item order. The fifth follows trackSelected and the seventh the time range; the other
    // five are usable because MIDI is the chosen format.
    std::vector<bool> usable;
    const char* shows;
  } cases[] = {
      {-1, -1, false, {true, true, true, true, false, true, false}, "nothing selected"},
      {1.0f, 3.0f, true, {true, true, true, true, true, true, true}, "a time and a track selected"},
      {1.0f, 1.004f, false, {true, true, true, true, false, true, false}, "less than half a block is no selection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    waveview.start = c.start;
    waveview.end = c.end;
    g_TQSelectedTrack[0] = c.trackSelected;
    std::vector<bool> usable;
    // In the dialog: the MIDI entry of the pop-up (its second), then Cancel.
    tb::ChooseFormatThenCancel(1, [&](tb::DialogRef d) {
      // The dialog's own items are its last seven and item numbers start at 1: with 20 items they
      // would be 14 to 20. FileSaveAs counts them the same way in itemHit.
      const int first = tb::CountDITL(d) - 7 + 1;
      for (int item = 0; item < 7; ++item) {
        tb::ControlRef control = nullptr;
        tb::GetDialogItemAsControl(d, int16_t(first + item), &control);
        usable.push_back(control && tb::IsControlActive(control));
      }
    });
    // Cancel writes nothing, hence false. The result alone does not prove that the dialog opened:
    // if TQSongBusy held, FileSaveAs would return earlier and usable would stay empty.
    EXPECT_FALSE(FileSaveAs(25305));
    tb::StopScript();
    EXPECT_EQ(usable, c.usable);
  }
  // The fixture does not reset the song's globals, and waveview is local to this test, so both are
  // undone here.
  g_TQSelectedTrack[0] = false;
  tunewrightTracks.nTracks = 0;
  Waveview_InstallCalls(nullptr);
}

TEST_F(SaveCommands, TheAiffWriterWritesWhatSoxiReadsAndRefusesBadInput) {
  const int rate = 22050;
  std::vector<int16_t> samples(size_t(rate) * 2);
  // Both channels of a frame get the same value, from -15000 to 14700 in steps of 300. The sum is
  // unsigned and wraps below zero; the cast to 16 bits brings the negative value back.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i / 2) % 100 * 300 - 15000);
  const std::u16string path = colon(folder / "tune.aiff");
  // The third argument counts frames, not samples: 22050 frames of 2 channels use all 44100
  // values, one second of sound.
  ASSERT_TRUE(WriteAIFFFile(path.c_str(), samples.data(), rate, 2, rate));
  EXPECT_FALSE(fs::exists(folder / "tune.aiff.tmp~"));
  if (Have("soxi")) {
    const std::string file = "'" + (folder / "tune.aiff").string() + "'";
    EXPECT_EQ(Output("soxi -t " + file), "aiff\n");
    EXPECT_EQ(Output("soxi -r " + file), "22050\n");
    EXPECT_EQ(Output("soxi -c " + file), "2\n");
    EXPECT_EQ(Output("soxi -b " + file), "16\n");
    EXPECT_EQ(Output("soxi -s " + file), "22050\n");
  }
  // Each row spoils one argument and leaves the others good, so a refusal can only come from that
  // one.
  struct Case {
    const int16_t* samples;
    int64_t frames;
    int channels, rate;
    const char* what;
  } bad[] = {
      {nullptr, 10, 2, rate, "no samples"},
      {samples.data(), -1, 2, rate, "negative length"},
      {samples.data(), 10, 0, rate, "no channels"},
      {samples.data(), 10, 2, 0, "no rate"},
  };
  const std::u16string other = colon(folder / "bad.aiff");
  for (const Case& c : bad) {
    EXPECT_FALSE(WriteAIFFFile(other.c_str(), c.samples, c.frames, c.channels, c.rate)) << c.what;
    EXPECT_FALSE(fs::exists(folder / "bad.aiff")) << c.what;
  }
  EXPECT_FALSE(WriteAIFFFile(colon(folder / "no" / "x.aiff").c_str(), samples.data(), 10, 2, rate));

  // Cut short by a full disc, or refused by a folder that cannot be
  // written, the file that was there stays and no temporary file is left.
  const fs::path locked = folder / "locked";
  fs::create_directories(locked);
  const std::u16string target = colon(locked / "tune.aiff");
  for (const bool fullDisc : {true, false}) {
    // Written anew in each round, so the second does not depend on what the first left.
    std::ofstream(locked / "tune.aiff") << "old";
    bool written = true;
    if (fullDisc) {
      // The samples alone take 88200 bytes, so a limit of 4000 stops the write partway. The limit
      // is confined to this block, before the results are checked.
      ScopedFileSizeLimit cut(4000);
      written = WriteAIFFFile(target.c_str(), samples.data(), rate, 2, rate);
    } else {
      ScopedUnwritableFolder unwritable(locked);
      if (unwritable.writable()) continue;  // this process writes into any folder
      written = WriteAIFFFile(target.c_str(), samples.data(), rate, 2, rate);
    }
    EXPECT_FALSE(written) << fullDisc;
    EXPECT_EQ(FileText(locked / "tune.aiff"), "old") << fullDisc;
    EXPECT_TRUE(HiddenFilesIn(locked).empty()) << fullDisc;
  }

  // The score's road to an AIFF file goes through the MIDI writer, which
  // the shell installs: without it nothing is written and the score stays
  // unsaved.
  outputSaved = false;
  AIFFileChecked[0] = 0;
  EXPECT_FALSE(SaveAIFFFile(colon(folder / "score.aiff").c_str()));
  EXPECT_FALSE(outputSaved);
  EXPECT_EQ(AIFFileChecked[0], 0);
  // The flag is global and the fixture leaves it alone, so it is put back for later tests.
  outputSaved = true;
}

TEST(ColonPaths, SplitAndRebuildAsTheDialogsNeed) {
  // GetPathFromFilename drops the last colon only when something stands before it, so ":Tune"
  // keeps ":" as its folder while "Disc:Songs:" gives "Disc:Songs" and an empty name.
  struct Case {
    std::u16string path, folder, name;
  } cases[] = {
      {u"Disc:Songs:Tune.ttw", u"Disc:Songs", u"Tune.ttw"},
      {u"Tune.ttw", u"", u"Tune.ttw"},
      {u":Tune", u":", u"Tune"},
      {u"Disc:Songs:", u"Disc:Songs", u""},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetPathFromFilename(c.path), c.folder) << std::string(c.path.begin(), c.path.end());
    EXPECT_EQ(GetNameFromFilename(c.path), c.name) << std::string(c.path.begin(), c.path.end());
  }
  // Only the last dot counts, and only when no colon follows it: in "a.b:Tune" the dot belongs to
  // the folder, so the extension is added and nothing is cut.
  struct Ext {
    std::u16string name, result;
  } exts[] = {
      {u"Tune.wav", u"Tune.mid"}, {u"Tune", u"Tune.mid"},         {u"", u".mid"},
      {u"Tune.", u"Tune.mid"},    {u"a.b:Tune", u"a.b:Tune.mid"}, {u"Tune.old.wav", u"Tune.old.mid"},
  };
  for (const Ext& e : exts) EXPECT_EQ(ChangeExtension(e.name, u"mid"), e.result);
  // Unlike GetPathFromFilename, splitMacPath does not split at a colon at index 0: ":Tune" stays
  // whole as the leaf. In "a:" the colon is at index 1, so the folder is "a" and the leaf is
  // empty.
  struct Split {
    std::u16string path, folder, leaf;
  } splits[] = {
      {u"Disc:Songs:Tune", u"Disc:Songs", u"Tune"},
      {u":Tune", u"", u":Tune"},
      {u"Tune", u"", u"Tune"},
      {u"a:", u"a", u""},
  };
  for (const Split& s : splits) {
    std::u16string folder, leaf;
    splitMacPath(s.path, &folder, &leaf);
    EXPECT_EQ(folder, s.folder);
    EXPECT_EQ(leaf, s.leaf);
  }
}

}  // namespace
