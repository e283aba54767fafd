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

const char* const kPitches = R"PY(
import sys, xml.etree.ElementTree as ET
steps = {'C': 0, 'D': 2, 'E': 4, 'F': 5, 'G': 7, 'A': 9, 'B': 11}
root = ET.parse(sys.argv[1]).getroot()
pitches = []
for n in root.iter('note'):
    p = n.find('pitch')
    if p is None or any(t.get('type') == 'stop' for t in n.findall('tie')):
        continue
    alter = int(p.findtext('alter') or 0)
    pitches.append(12 * (int(p.findtext('octave')) + 1) + steps[p.findtext('step')] + alter)
print(' '.join(str(x) for x in sorted(pitches)))
)PY";

class MusicXMLRun : public HeadlessShellTest {
 protected:
  // Makes the score of the song built, saves it as a score document, and
  // has the program, started on that document, save it as MusicXML; the
  // MusicXML file's path, empty when none was written.
  std::string makeAndExport() {
    RunMakeScoreCommand();
    EXPECT_EQ(NumPages, 1);
    const std::string opt = root + "/Tune.opt";
    char16_t path[kPathMax] = {};
    EXPECT_EQ(Filename_PosixToSemiPosix(opt.c_str(), path, kPathMax), 0);
    EXPECT_TRUE(SaveManscrptFile(path, {}, 0, 0));
    heads_ = HeadsPerStave();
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
    if (!fs::exists(xml)) return "";
    EXPECT_FALSE(fs::exists(xml + "~xml")) << "no temporary file left";
    EXPECT_EQ(export_test::validateMusicXML(xml), "");
    return xml;
  }

  // What a Python script reading the file prints; its exit status must be 0.
  std::string readBack(const char* program, const std::string& xml) {
    int status = 0;
    const std::string script = root + "/read.py";
    std::ofstream(script) << program;
    const std::string out = export_test::runCommand("/usr/bin/python3 '" + script + "' '" + xml + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  std::string heads_;  // the made score's note heads per stave
};

TEST_F(MusicXMLRun, AScoreOpenedFromTheCommandLineIsSavedAsMusicXML) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  const std::string xml = makeAndExport();
  ASSERT_FALSE(xml.empty()) << "the MusicXML file was written";
  ASSERT_EQ(heads_.rfind("P1 0\n", 0), std::string::npos) << "the made score has notes: " << heads_;
  EXPECT_EQ(readBack(kCounter, xml), heads_);
}

// In five flats B is spelt C flat: a chord of B and C, and the C again
// later in the bar, reach the MusicXML file as the pitches played.
TEST_F(MusicXMLRun, AChordOfBAndCInFiveFlatsKeepsBothPitches) {
  ASSERT_TRUE(ShellStartUp());
  TunewrightTrack& t = StartMadeScoreTrack();
  t.keySignature = -5;
  const uint8_t pitches[] = {60, 63, 60, 65, 63, 61, 60, 58, 60, 61, 63, 65, 63, 61, 60, 58};
  for (unsigned i = 0; i < 16; ++i)
    ASSERT_NE(appendPlainNote(0, 0.5f * i, 0.5f * i + 0.45f, pitches[i]), nullptr);
  ASSERT_NE(appendPlainNote(0, 0.0f, 0.45f, 59), nullptr);  // B under the first C
  g_TQCurrentTrack = 0;
  g_TQTempo = 120;
  IRhythmStorage_Destroy();
  TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines | kRhythmScoreStartFromNotes);
  const std::string xml = makeAndExport();
  ASSERT_FALSE(xml.empty()) << "the MusicXML file was written";
  EXPECT_EQ(readBack(kPitches, xml), "58 58 59 60 60 60 60 60 61 61 61 63 63 63 63 65 65\n");
}

}  // namespace
