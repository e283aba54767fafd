// End to end: the shell, headless, makes a score and saves it through the
// Save and Save As commands, the save dialog answered by scripts; each file
// is read back here from its bytes, and quitting after an export still asks
// about the unsaved score.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FileExporting/export_test_util.h"
#include "FileExporting/score_export.h"
#include "platform/alerts.h"
#include "platform/toolbox/dialog.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/nav_dialog.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/script_events.h"
#include "platform/toolbox/test_nav_dialog.h"
#include "runtime/errors.h"
#include "runtime/not_available.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/picture_export.h"
#include "score/doc/save_commands.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_test_util.h"
#include "shell/made_score_song.h"
#include "shell/shell.h"
#include "shell/test_readers.h"
#include "shell/test_support.h"
#include "song/engine_settings.h"
#include "song/save_state.h"

namespace fs = std::filesystem;

namespace {

// The version byte of a score document, read from its layout: the magic,
// the edition text, then the version; 0 when it is not one.
int DocumentVersion(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b(std::istreambuf_iterator<char>(in), {});
  if (b.size() < 11 || std::string(b.begin(), b.begin() + 9) != std::string("Manscrpt\0", 9)) return 0;
  size_t at = 9;
  while (at < b.size() && b[at]) ++at;
  return at + 1 < b.size() ? b[at + 1] : 0;
}

// The RIFX walker of the NIFF export's tests over the file: its listing,
// empty when the walk fails.
std::string WalkNIFF(const std::string& path) {
  int status = 0;
  const std::string out = export_test::runCommand("/usr/bin/python3 '" + std::string(std::getenv("TW_SOURCE_DIR")) +
                                                      "/FileExporting/testdata/niff/walk_rifx.py' '" + path + "' 2>&1",
                                                  &status);
  return status == 0 ? out : std::string();
}

// Whether message `number` was shown in an alert.
bool Reported(short number) {
  char16_t text[256] = {};
  Msgs_Lookup(number, text, 256);
  for (const AlertRecord& a : Alert_History())
    for (const std::u16string& p : a.params)
      if (!p.empty() && p == text) return true;
  return false;
}

// soxi's answer about one property of an audio file (-t, -r, -c, -s ...).
std::string Soxi(const std::string& option, const std::string& path) {
  int status = 0;
  const std::string out = export_test::runCommand("soxi " + option + " '" + path + "' 2>&1", &status);
  return status == 0 ? out : "soxi failed: " + out;
}

std::string Head(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), std::streamsize(n));
  return in ? s : std::string();
}

class SaveCommandsRun : public HeadlessShellTest {
 protected:
  // Runs a script of dialog answers, then the command.
  void Run(const std::string& answers, uint32_t command) {
    ASSERT_EQ(RunScriptSteps(answers, "answers"), "");
    DoCommand(command);
  }
};

TEST_F(SaveCommandsRun, SaveAsEachFormatSaveRepeatsItAndCancelChangesNothing) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  ASSERT_EQ(NumPages, 1);
  ASSERT_FALSE(outputSaved) << "a new score is unsaved";

  // The score document formats: current version, 4 and 3.
  const struct {
    int format;
    int version;
  } documents[] = {{0, 5}, {1, 4}, {2, 3}};
  for (const auto& d : documents) {
    const std::string path = root + "/v" + std::to_string(d.version) + ".opt";
    Run("answer-save " + path + " " + std::to_string(d.format) + "\n", 25205);
    EXPECT_EQ(DocumentVersion(path), d.version) << path;
    EXPECT_EQ(SaveFilter, d.format + 1);
  }
  EXPECT_TRUE(outputSaved);

  // Save repeats the last format, version 3, without a dialog.
  const std::string v3 = root + "/v3.opt";
  fs::remove(v3);
  DoCommand(25204);
  EXPECT_EQ(DocumentVersion(v3), 3) << "written again at version 3";

  // Version 4, then Save twice: version 4 each time.
  const std::string v4 = root + "/again.opt";
  Run("answer-save " + v4 + " 1\n", 25205);
  for (int i = 0; i < 2; ++i) {
    fs::remove(v4);
    DoCommand(25204);
    EXPECT_EQ(DocumentVersion(v4), 4) << "save " << i;
  }

  // A cancelled Save As keeps the format and the remembered file.
  const std::u16string before(ManFileChecked);
  Run("answer-cancel\n", 25205);
  EXPECT_EQ(SaveFilter, 2);
  EXPECT_EQ(std::u16string(ManFileChecked), before);
  fs::remove(v4);
  DoCommand(25204);
  EXPECT_EQ(DocumentVersion(v4), 4) << "Save after the cancel writes version 4 again";

  tb::StartScript("quit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
}

TEST_F(SaveCommandsRun, ExportsLeaveTheScoreUnsavedSoQuitStillAsks) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  ASSERT_EQ(NumPages, 1);
  // Each export through its entry: none marks the score saved, and a
  // failed export remembers no file. The MIDI, MusicXML and NIFF files are
  // written and remembered.
  NotAvailable_ClearCalls();
  const struct {
    int format;
    const char* name;
  } exports[] = {{3, "e.mid"}, {4, "e.qtm"}, {5, "e.xml"}, {6, "e.nif"}};
  for (const auto& e : exports) {
    Run("answer-save " + root + "/" + e.name + " " + std::to_string(e.format) + "\n", 25205);
    EXPECT_FALSE(outputSaved) << e.name;
    EXPECT_EQ(ManFileChecked[0], 0) << e.name;
  }
  const std::vector<std::string> calls = NotAvailable_Calls();
  for (const char* writer : {"SaveMIDIFile", "SaveMusicXMLFile", "SaveNIFFFile"})
    EXPECT_EQ(std::find(calls.begin(), calls.end(), writer), calls.end()) << writer;
  std::ifstream xml(root + "/e.xml", std::ios::binary);
  std::string declaration;
  std::getline(xml, declaration);
  EXPECT_EQ(declaration.rfind("<?xml version=\"1.0\"", 0), 0u) << "the score as MusicXML";
  EXPECT_NE(XMLFileChecked[0], 0) << "Save writes the MusicXML file again";
  std::ifstream midi(root + "/e.mid", std::ios::binary);
  char id[4] = {};
  midi.read(id, 4);
  EXPECT_EQ(std::string(id, 4), "MThd") << "the score as a MIDI file";
  EXPECT_GT(MidoNotes(root + "/e.mid"), 0) << "mido reads the made score's notes";
  EXPECT_NE(MidFileChecked[0], 0) << "Save writes the MIDI file again";
  EXPECT_EQ(export_test::validateMusicXML(root + "/e.xml"), "") << "valid against the MusicXML 1.0 DTD";
  // The movie: there is no movie framework, so the conversion is reported
  // (613), nothing is left at the target and nothing is remembered.
  EXPECT_TRUE(Reported(613)) << "the failed movie conversion";
  EXPECT_FALSE(fs::exists(root + "/e.qtm"));
  EXPECT_EQ(QTMFileChecked[0], 0);
  // The NIFF file read to its end by the independent RIFX walker: the
  // made score's parts and a staff list per stave.
  std::string walked;
  if (FILE* p = popen(("/usr/bin/python3 '" + std::string(std::getenv("TW_SOURCE_DIR")) +
                       "/FileExporting/testdata/niff/walk_rifx.py' '" + root + "/e.nif' 2>&1")
                          .c_str(),
                      "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) walked.append(buffer, n);
    EXPECT_EQ(pclose(p), 0) << walked;
  }
  EXPECT_EQ(walked.rfind("form NIFF\n[setp\nclt  84 sorted\n", 0), 0u) << walked;
  EXPECT_NE(walked.find("[staf\nsthd"), std::string::npos) << walked;
  EXPECT_NE(walked.find("\nnote "), std::string::npos) << "the made score's notes" << walked;
  EXPECT_NE(NIFFileChecked[0], 0) << "Save writes the NIFF file again";

  // Quitting asks about the unsaved score; cancelling keeps the program.
  Alert_ClearHistory();
  Alert_QueueAnswer(2);
  EXPECT_EQ(QuitApplication(), 1);
  char16_t question[256] = {};
  Msgs_Lookup(3475, question, 256);
  bool asked = false;
  for (const AlertRecord& a : Alert_History()) asked |= a.params[0] == question;
  EXPECT_TRUE(asked) << "the question about the unsaved score";

  tb::StartScript("quit\n", "quit");
  Alert_QueueAnswer(3);
  ShellRunLoop();
  ShellShutDown();
}

TEST_F(SaveCommandsRun, TheAudioAnalysisKeepsItsOwnFormatApartFromTheScores) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  ASSERT_EQ(NumPages, 1);
  // The score saved as version 4: its window's format.
  Run("answer-save " + root + "/s.opt 1\n", 25205);
  ASSERT_EQ(SaveFilter, 2);

  // The analysis as MIDI in scored timing, written and remembered as the
  // song's MIDI file. Then as a project.
  const std::string ttw = root + "/a.ttw";
  g_TQSaveTiming = 0;
  Run("answer-save " + root + "/a.mid 1\n", 25305);
  EXPECT_EQ(Head(root + "/a.mid", 4), "MThd");
  EXPECT_EQ(Filename_SemiPosixToPosix(TQMIDIScoreFileChecked), root + "/a.mid");
  Run("answer-save " + ttw + " 0\n", 25305);
  EXPECT_EQ(Head(ttw, 10), "TTWProject");
  EXPECT_EQ(SaveFilter, 2) << "the score's format is its own";
  EXPECT_EQ(Filename_SemiPosixToPosix(TQSaveDir), root) << "the analysis's save folder";

  // Save of each window repeats its own format.
  fs::remove(ttw);
  fs::remove(root + "/s.opt");
  DoCommand(25304);
  DoCommand(25204);
  EXPECT_EQ(Head(ttw, 10), "TTWProject");
  EXPECT_EQ(DocumentVersion(root + "/s.opt"), 4);

  tb::StartScript("quit\n", "quit");
  Alert_QueueAnswer(3);
  ShellRunLoop();
  ShellShutDown();
}

TEST_F(SaveCommandsRun, TheScoreRenderedAsAiffIsReadBySoxiAndLeavesTheScoreUnsaved) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  ASSERT_EQ(NumPages, 1);
  // No menu entry reaches this writer: the score's MIDI file for playback,
  // rendered by the synthesiser, written as AIFF.
  const std::string aiff = root + "/score.aiff";
  char16_t path[kPathMax] = {};
  ASSERT_EQ(Filename_PosixToSemiPosix(aiff.c_str(), path, kPathMax), 0);
  ASSERT_TRUE(SaveAIFFFile(path));
  EXPECT_EQ(Soxi("-t", aiff), "aiff\n");
  EXPECT_EQ(Soxi("-c", aiff), "2\n");
  EXPECT_EQ(Soxi("-r", aiff), "44100\n");
  EXPECT_GT(std::atof(Soxi("-D", aiff).c_str()), 1.0) << "the made score lasts some seconds";
  // Not silence: sox measures the peak.
  int status = 0;
  const std::string stat = export_test::runCommand("sox '" + aiff + "' -n stat 2>&1", &status);
  const size_t at = stat.find("Maximum amplitude:");
  ASSERT_NE(at, std::string::npos) << stat;
  EXPECT_GT(std::atof(stat.c_str() + at + 18), 0.01) << stat;
  EXPECT_EQ(Filename_SemiPosixToPosix(AIFFileChecked), aiff);
  EXPECT_FALSE(outputSaved) << "an export leaves the score unsaved";

  Alert_ClearHistory();
  Alert_QueueAnswer(2);
  EXPECT_EQ(QuitApplication(), 1) << "quit asks, and cancelling keeps the program";
  tb::StartScript("quit\n", "quit");
  Alert_QueueAnswer(3);
  ShellRunLoop();
  ShellShutDown();
}

TEST_F(SaveCommandsRun, TheAnalysisIsSavedInEachAudioFormatAndReadBack) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  g_TQSaveTiming = 0;
  // The audio window's formats in the order of its pop-up.
  const std::string ttw = root + "/a.ttw", mid = root + "/a.mid", xml = root + "/a.xml", nif = root + "/a.nif",
                    opt = root + "/a.opt";
  const std::string paths[] = {ttw, mid, xml, nif, opt};
  for (int format = 0; format < 5; ++format) {
    Run("answer-save " + paths[format] + " " + std::to_string(format) + "\n", 25305);
    EXPECT_TRUE(fs::exists(paths[format])) << paths[format];
    EXPECT_EQ(TQSaveFilter, format + 1) << paths[format];
  }
  EXPECT_EQ(Head(ttw, 10), "TTWProject");
  EXPECT_GT(MidoNotes(mid), 0) << "mido reads the song's notes";
  EXPECT_EQ(export_test::validateMusicXML(xml), "") << "valid against the MusicXML 1.0 DTD";
  const std::string walked = WalkNIFF(nif);
  EXPECT_EQ(walked.rfind("form NIFF\n", 0), 0u) << walked;
  EXPECT_NE(walked.find("\nnote "), std::string::npos) << "the song's notes" << walked;
  // The score document, read by the document reader into an empty score
  // (the direct save of the analysis leaves no score behind).
  EXPECT_EQ(DocumentVersion(opt), 5);
  ASSERT_EQ(NumPages, 0);
  char16_t path[kPathMax] = {};
  ASSERT_EQ(Filename_PosixToSemiPosix(opt.c_str(), path, kPathMax), 0);
  EXPECT_TRUE(LoadManscrptFile(path, false, false));
  EXPECT_GE(NumPages, 1) << "the saved document has the song's score";

  // Save repeats the song's MIDI format after its Save As.
  Run("answer-save " + mid + " 1\n", 25305);
  fs::remove(mid);
  DoCommand(25304);
  EXPECT_GT(MidoNotes(mid), 0) << "written again by Save";

  tb::StartScript("quit\n", "quit");
  Alert_QueueAnswer(3);
  ShellRunLoop();
  ShellShutDown();
}

TEST_F(SaveCommandsRun, ThePageImageIsSavedAsTiffAndSavedAgain) {
  ASSERT_TRUE(ShellStartUp());
  TestSprite page(64, 32, "page");
  page.hline(4, 40, 10, 2);
  openScan.image = reinterpret_cast<sprite_areainfo*>(page.area());
  const std::string tif = root + "/page.tif";
  Run("answer-save " + tif + "\n", 23906);
  ASSERT_TRUE(fs::exists(tif));
  fs::remove(tif);
  DoCommand(23905);  // Save: the same file again, without a dialog
  ASSERT_TRUE(fs::exists(tif));
  const std::string check = "tiffinfo '" + tif + "' 2>/dev/null | grep -q 'Image Width: 64 Image Length: 32'";
  if (std::system("tiffinfo >/dev/null 2>&1") != 127 * 256) {
    EXPECT_EQ(std::system(check.c_str()), 0) << "read by tiffinfo";
  }
  openScan.image = nullptr;

  tb::StartScript("quit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
}

TEST_F(SaveCommandsRun, TheDialogProposesTheFormatsNameAndItsMIDIOption) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  ASSERT_EQ(NumPages, 1);
  Uni_strncpy(midiPath, u"Tune", kPathMax);
  OptimiseMIDIForPlayback = true;
  SaveFilter = 2;
  // In the dialog: the MIDI entry of the pop-up (its fourth), a click on the
  // playback option it enables, then Cancel.
  std::string proposed;
  bool optionActive = false;
  tb::ChooseFormatThenCancel(3, [&](tb::DialogRef d) {
    // Read back between the pop-up and the click on the option.
    proposed = tb::GetDialogItemText(d, tb::kNavItemName);
    tb::ControlRef option = nullptr;
    tb::GetDialogItemAsControl(d, int16_t(tb::CountDITL(d) - 1), &option);
    optionActive = option && tb::IsControlActive(option);
    if (option)
      tb::PostClick(tb::LocalToGlobal(tb::GetDialogWindow(d),
                                      tb::Point{int16_t(option->bounds.top + 8), int16_t(option->bounds.left + 6)}));
  });
  EXPECT_FALSE(FileSaveAs(25205));
  EXPECT_EQ(proposed, "Tune.mid");
  EXPECT_TRUE(optionActive) << "the MIDI entry enables its playback option";
  EXPECT_FALSE(OptimiseMIDIForPlayback) << "the click turned the option off";
  EXPECT_EQ(SaveFilter, 2) << "cancelled: the format stays";

  tb::StartScript("quit\n", "quit");
  Alert_QueueAnswer(3);
  ShellRunLoop();
  ShellShutDown();
}

}  // namespace
