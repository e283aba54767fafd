// End to end: a made score saved as a score document is opened by naming it
// on the command line, and a script answers Save As with the MusicXML
// format. The file is checked against the MusicXML 1.0 DTD with xmllint and
// read back by Python's XML parser, whose note count per part must match
// the note heads of the score's staves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FileExporting/export_test_util.h"
#include "FileExporting/score_export.h"
#include "runtime/paths.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "shell/made_score_song.h"
#include "shell/shell.h"
#include "shell/test_support.h"

namespace fs = std::filesystem;

namespace {

class MusicXMLRun : public HeadlessShellTest {};

// Note heads (not rests) of each music stave, in part order.
std::string HeadsPerStave() {
  std::string out;
  for (int s = 1; s < openScan.numStaves; ++s) {
    int heads = 0;
    for (int32_t at = 0; at < manuscriptPtr[s];) {
      const char* record = manuscriptArea[s] + at;
      const int32_t n = getnumbytesBounded(record, manuscriptPtr[s] - at, CurrentScoreVersion);
      if (n <= 0) break;
      if (recordKind(record) == kBlockNote) heads += NoteRecord(record).headCount();
      at += n;
    }
    out += "P" + std::to_string(s) + " " + std::to_string(heads) + "\n";
  }
  return out;
}

const char* const kCounter = R"PY(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
for part in root.findall('part'):
    notes = [n for m in part.findall('measure') for n in m.findall('note') if n.find('rest') is None]
    for n in notes:
        assert n.find('pitch') is not None or n.find('unpitched') is not None
        assert n.findtext('voice')
    print(part.get('id'), len(notes))
)PY";

TEST_F(MusicXMLRun, AScoreOpenedFromTheCommandLineIsSavedAsMusicXML) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  ASSERT_EQ(NumPages, 1);
  const std::string opt = root + "/Tune.opt";
  char16_t path[kPathMax] = {};
  ASSERT_EQ(Filename_PosixToSemiPosix(opt.c_str(), path, kPathMax), 0);
  ASSERT_TRUE(SaveManscrptFile(path, {}, 0, 0));
  const std::string expected = HeadsPerStave();
  ASSERT_EQ(expected.rfind("P1 0\n", 0), std::string::npos) << "the made score has notes: " << expected;
  NoManscrpt();
  ShellShutDown();
  ShellResetForTesting();

  // tunewright Tune.opt, then Save As in the sixth format (MusicXML).
  const std::string xml = root + "/Tune.xml", scriptPath = root + "/script.txt";
  std::ofstream(scriptPath) << "wait-idle 5\nanswer-save " << xml << " 5\nmenu 25205\nwait-idle 1\nquit\n";
  setenv("TW_SCRIPT", scriptPath.c_str(), 1);
  char name[] = "tunewright";
  std::string file = opt;
  char* argv[] = {name, file.data(), nullptr};
  EXPECT_EQ(TunewrightMain(2, argv), 0);
  unsetenv("TW_SCRIPT");
  ASSERT_TRUE(fs::exists(xml)) << "the MusicXML file was written";
  EXPECT_FALSE(fs::exists(xml + "~xml")) << "no temporary file left";

  EXPECT_EQ(export_test::validateMusicXML(xml), "");
  int status = 0;
  const std::string script = root + "/count.py";
  std::ofstream(script) << kCounter;
  const std::string counted = export_test::runCommand("/usr/bin/python3 '" + script + "' '" + xml + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << counted;
  EXPECT_EQ(counted, expected);
}

}  // namespace
