// End to end: a saved project keeps what the song and its score are made
// from. A violin part in 3/4 with a pickup, opened from a MIDI file, is made
// into a score and exported as MusicXML, saved as a project, reopened in the
// same run and in a fresh run of the program (a process of its own) and made
// into a score again; Python's XML parser reads every export's bars, time
// signature, tempo and notes, which must agree with each other and with the
// MIDI file. An audio project opened and saved unchanged is the same file,
// and a project opened after an audio project saves what it saved first.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "FileExporting/export_test_util.h"
#include "platform/alerts.h"
#include "platform/toolbox/script.h"
#include "shell/shell.h"
#include "shell/test_support.h"

namespace fs = std::filesystem;

namespace {

// A note of the violin part: its key and where it lies, in quarter notes.
struct PartNote {
  int key;
  double start, length;
};

// G A | B C D | E - D | C B A G | A - - | B C D | E F E D | C B A | G -
// at kPartTempo: the pickup of two eighths on the third beat of an
// otherwise empty first bar, the last bar as short as the pickup is long, so
// that the part ends within its bar. The whole part fits the wave view as it
// opens, so that every note is drawn (and its stem set) before a save.
constexpr int kPartTempo = 160;  // quarter notes a minute

std::vector<PartNote> ViolinPart() {
  const std::pair<int, double> played[] = {{67, 0.5}, {69, 0.5}, {71, 1}, {72, 1}, {74, 1}, {76, 2}, {74, 1}, {72, 1},
                                           {71, 0.5}, {69, 0.5}, {67, 1}, {69, 3}, {71, 1}, {72, 1}, {74, 1}, {76, 1},
                                           {77, 0.5}, {76, 0.5}, {74, 1}, {72, 1}, {71, 1}, {69, 1}, {67, 2}};
  std::vector<PartNote> part;
  double at = 2.0;
  for (const auto& [key, length] : played) {
    part.push_back({key, at, length});
    at += length;
  }
  return part;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutDelta(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n-- > 1) out.push_back(groups[n] | 0x80);
  out.push_back(groups[0]);
}

void PutChunk(std::vector<uint8_t>& file, const std::vector<uint8_t>& events) {
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  PutBigEndian(file, static_cast<uint32_t>(events.size()), 4);
  file.insert(file.end(), events.begin(), events.end());
}

// The part as a Standard MIDI File: a conductor track (kPartTempo, 3/4)
// and the violin's track (program 41) at 480 ticks a quarter note.
void WriteViolinPart(const std::string& path) {
  constexpr uint32_t kTicks = 480;
  std::vector<uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2};
  PutBigEndian(file, kTicks, 2);
  std::vector<uint8_t> conductor{0x00, 0xFF, 0x51, 0x03};
  PutBigEndian(conductor, 60000000 / kPartTempo, 3);
  conductor.insert(conductor.end(), {0x00, 0xFF, 0x58, 0x04, 3, 2, 24, 8, 0x00, 0xFF, 0x2F, 0x00});
  PutChunk(file, conductor);
  std::vector<uint8_t> violin{0x00, 0xC0, 40};
  uint32_t now = 0;
  for (const PartNote& n : ViolinPart()) {
    const auto start = static_cast<uint32_t>(n.start * kTicks),
               end = static_cast<uint32_t>((n.start + n.length) * kTicks);
    PutDelta(violin, start - now);
    violin.insert(violin.end(), {0x90, static_cast<uint8_t>(n.key), 90});
    PutDelta(violin, end - start);
    violin.insert(violin.end(), {0x80, static_cast<uint8_t>(n.key), 0});
    now = end;
  }
  violin.insert(violin.end(), {0x00, 0xFF, 0x2F, 0x00});
  PutChunk(file, violin);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// The rows of two RGB screenshots (8 bits a channel, as the program writes
// them) that differ within the last 60 of the screen.
const char* const kStatusRowsReader = R"PY(
import sys, zlib, struct
def rows(path):
    d = open(path, 'rb').read()
    pos, idat = 8, b''
    while pos < len(d):
        n, kind = struct.unpack('>I4s', d[pos:pos + 8])
        body = d[pos + 8:pos + 8 + n]
        if kind == b'IHDR': w, h = struct.unpack('>II', body[:8])
        if kind == b'IDAT': idat += body
        pos += 12 + n
    raw, out, prev, stride = zlib.decompress(idat), [], bytearray(w * 3), w * 3 + 1
    for y in range(h):
        f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for i in range(len(line)):
            a, b = (line[i - 3] if i >= 3 else 0), prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out.append(bytes(line)); prev = line
    return out
x, y = rows(sys.argv[1]), rows(sys.argv[2])
differ = [i for i in range(len(x) - 60, len(x)) if x[i] != y[i]]
print('rows ' + ' '.join(map(str, differ)) if differ else 'same')
)PY";

// A reader of MusicXML written from its layout alone: the time signature and
// the tempo, every measure's notes and rests (key or "r", length in quarter
// notes, "~" when tied on), and the sounding notes (tied parts joined) as
// key:length. Python prints "unreadable" for a file it cannot parse.
const char* const kScoreReader = R"PY(
import sys, xml.etree.ElementTree as ET
steps = {'C': 0, 'D': 2, 'E': 4, 'F': 5, 'G': 7, 'A': 9, 'B': 11}
try:
    root = ET.parse(sys.argv[1]).getroot()
except Exception:
    print('unreadable'); sys.exit(0)
divisions = 1
sounding = []
for part in root.findall('part'):
    for measure in part.findall('measure'):
        a = measure.find('attributes')
        if a is not None and a.findtext('divisions'):
            divisions = int(a.findtext('divisions'))
        if a is not None and a.find('time') is not None:
            print('time %s/%s' % (a.find('time').findtext('beats'), a.find('time').findtext('beat-type')))
        for s in measure.iter('sound'):
            if s.get('tempo'):
                print('tempo %s' % s.get('tempo'))
        items = []
        for n in measure.findall('note'):
            length = int(n.findtext('duration')) / divisions
            ties = [t.get('type') for t in n.findall('tie')]
            if n.find('rest') is not None:
                items.append('r/%g' % length)
                continue
            p = n.find('pitch')
            key = 12 * (int(p.findtext('octave')) + 1) + steps[p.findtext('step')] + int(p.findtext('alter') or 0)
            items.append('%d/%g%s' % (key, length, '~' if 'start' in ties else ''))
            if 'stop' in ties and sounding and sounding[-1][0] == key:
                sounding[-1][1] += length
            else:
                sounding.append([key, length])
        print('measure %s: %s' % (measure.get('number'), ' '.join(items)))
print('notes: ' + ' '.join('%d:%g' % (k, l) for k, l in sounding))
)PY";

class ProjectRoundTrip : public HeadlessShellTest {
 protected:
  void TearDown() override {
    unsetenv("TW_SCRIPT");
    HeadlessShellTest::TearDown();
  }

  // One run of the program in this process, the script's steps from text,
  // with the files named on its command line.
  void RunProgram(const std::string& steps, const std::vector<std::string>& files = {}) {
    const std::string script = root + "/script.txt";
    std::ofstream(script) << steps;
    setenv("TW_SCRIPT", script.c_str(), 1);
    std::vector<std::string> args{"tunewright"};
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Each run starts as the program does: no events, menus or answers of
    // the run before.
    tb::ResetEventLoopForTesting();
    tb::ResetMenusForTesting();
    ShellResetForTesting();
    Alert_ClearAnswers();
    Alert_ClearHistory();
    EXPECT_EQ(TunewrightMain(static_cast<int>(args.size()), argv.data()), 0);
    EXPECT_EQ(tb::ScriptError(), "") << steps;
    for (const AlertRecord& a : Alert_History()) {
      alerts += std::to_string(a.resourceId) + ":";
      for (char16_t c : a.params[0]) alerts += c < 128 ? static_cast<char>(c) : '?';
      alerts += "\n";
    }
    unsetenv("TW_SCRIPT");
  }

  // The same in a fresh process: the program itself, with this test's
  // settings and data folders.
  void RunFreshProgram(const std::string& steps, const std::string& file) {
    const std::string script = root + "/fresh.txt";
    std::ofstream(script) << steps;
    int status = 0;
    const std::string out = export_test::runCommand(
        "TW_HEADLESS=1 TW_SCRIPT='" + script + "' timeout 240 '" TW_PROGRAM "' '" + file + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find(script), std::string::npos) << "every step was carried out: " << out;
  }

  // "same" when the bottom 60 rows of two screenshots (the wave view's
  // status bar and scroll bar) hold the same pixels, else the rows that
  // differ: Python decodes the PNG files on its own.
  std::string CompareStatusBars(const std::string& a, const std::string& b) {
    const std::string reader = root + "/status_rows.py";
    if (!fs::exists(reader)) std::ofstream(reader) << kStatusRowsReader;
    int status = 0;
    return export_test::runCommand("/usr/bin/python3 '" + reader + "' '" + a + "' '" + b + "' 2>&1", &status);
  }

  // The listing of kScoreReader for a MusicXML file.
  std::string ReadScore(const std::string& xml) {
    const std::string reader = root + "/read_score.py";
    if (!fs::exists(reader)) std::ofstream(reader) << kScoreReader;
    int status = 0;
    return export_test::runCommand("/usr/bin/python3 '" + reader + "' '" + xml + "' 2>&1", &status);
  }

  static std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // "" when the two files hold the same bytes, else where they part.
  static std::string Difference(const std::string& a, const std::string& b) {
    const std::vector<uint8_t> x = Bytes(a), y = Bytes(b);
    if (x.empty() || y.empty()) return "a file was not written";
    size_t at = 0;
    while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
    if (at == x.size() && at == y.size()) return "";
    return std::to_string(x.size()) + " and " + std::to_string(y.size()) + " bytes, first difference at byte " +
           std::to_string(at);
  }

  // Make Score, the score saved as MusicXML, and the score closed unsaved.
  static std::string MakeScoreAndExport(const std::string& xml) {
    return "menu 25313\nwait-idle 2\nanswer-save " + xml +
           " 5\nmenu 25205\nwait-idle 1\nanswer-alert 3\nmenu 25202\n"
           "wait-idle 1\n";
  }
  // The wave view's Save As in one of its formats (0 project, 2 MusicXML).
  static std::string SaveSong(const std::string& path, int format) {
    return "answer-save " + path + " " + std::to_string(format) + "\nmenu 25305\nwait-idle 1\n";
  }
  // Opening a file, until the program is idle again (the next step may come
  // while the wave view still eases from the last song's display into this
  // one's).
  static std::string Open(const std::string& path) { return "open " + path + "\nwait-idle 10\n"; }
  static constexpr const char* kQuit = "answer-alert 3\nquit\n";

  std::string alerts;  // the alerts of the runs in this process, for failures
};

TEST_F(ProjectRoundTrip, AReopenedProjectMakesTheSameScoreAndExportsEveryNote) {
  const std::string midi = root + "/violin.mid", project = root + "/violin.ttw";
  WriteViolinPart(midi);
  const auto xml = [&](int k) { return root + "/score" + std::to_string(k) + ".xml"; };
  // Made from the MIDI file, then from the project reopened in the same run.
  RunProgram(Open(midi) + MakeScoreAndExport(xml(1)) + SaveSong(project, 0) + Open(project) +
             MakeScoreAndExport(xml(2)) + kQuit);
  // A fresh run: the score made from the project, then the song exported
  // straight from the wave view, twice.
  RunFreshProgram("wait-idle 10\n" + MakeScoreAndExport(xml(3)) + SaveSong(xml(4), 2) + SaveSong(xml(5), 2) + kQuit,
                  project);

  // What the part holds, from the table the MIDI file was written from.
  std::string expected = "notes:";
  for (const PartNote& n : ViolinPart()) {
    std::ostringstream note;
    note << ' ' << n.key << ':' << n.length;
    expected += note.str();
  }
  const std::string made = ReadScore(xml(1));
  ASSERT_NE(made.find("time 3/4\n"), std::string::npos) << made << alerts;
  EXPECT_NE(made.find("tempo " + std::to_string(kPartTempo) + "\n"), std::string::npos) << made;
  EXPECT_NE(made.find(expected + "\n"), std::string::npos) << "every note of the part, at its length:\n" << made;
  EXPECT_EQ(ReadScore(xml(2)), made) << "the project reopened in the same run";
  EXPECT_EQ(ReadScore(xml(3)), made) << "the project opened by a fresh run";
  for (int k : {4, 5}) {
    const std::string exported = ReadScore(xml(k));
    EXPECT_NE(exported.find(expected + "\n"), std::string::npos)
        << "export " << k - 3 << " of the reopened project holds every note:\n"
        << exported;
    EXPECT_NE(exported.find("time 3/4\n"), std::string::npos) << exported;
  }
}

TEST_F(ProjectRoundTrip, AnAudioProjectOpenedAndSavedUnchangedIsTheSameFile) {
  const std::string wave = std::string(std::getenv("TW_SOURCE_DIR")) + "/examples/example.wav";
  const auto saved = [&](int k) { return root + "/example" + std::to_string(k) + ".ttw"; };
  RunProgram("wait-idle 60\n" + SaveSong(saved(0), 0) + Open(saved(0)) + SaveSong(saved(1), 0) + Open(saved(1)) +
                 SaveSong(saved(2), 0) + kQuit,
             {wave});
  ASSERT_GT(Bytes(saved(0)).size(), 100000u) << "the analysed example with its wave";
  EXPECT_EQ(Difference(saved(1), saved(0)), "") << "opened and saved once";
  EXPECT_EQ(Difference(saved(2), saved(0)), "") << "opened and saved twice";
}

// Nothing of an audio song carries over into the song opened after it: the
// violin's project, opened after an analysed recording's, saves the bytes it
// saved when it was the first song of the run, and the screen shows it as
// it did then, the status bar's bars and tempo among it.
TEST_F(ProjectRoundTrip, AProjectOpenedAfterAnAudioProjectSavesTheSameBytes) {
  const std::string midi = root + "/violin.mid", first = root + "/first.ttw", again = root + "/again.ttw";
  const std::string wave = std::string(std::getenv("TW_SOURCE_DIR")) + "/examples/example.wav";
  const std::string audio = root + "/example.ttw";
  const std::string shownFirst = root + "/shown_first.png", shownAgain = root + "/shown_again.png";
  WriteViolinPart(midi);
  RunProgram("wait-idle 10\n" + SaveSong(first, 0) + Open(first) + "screenshot " + shownFirst + "\n" + Open(wave) +
                 "wait-idle 60\n" + SaveSong(audio, 0) + Open(audio) + Open(first) + "screenshot " + shownAgain + "\n" +
                 SaveSong(again, 0) + kQuit,
             {midi});
  ASSERT_GT(Bytes(audio).size(), 100000u) << "the analysed example with its wave" << alerts;
  EXPECT_EQ(Difference(again, first), "");
  EXPECT_EQ(CompareStatusBars(shownFirst, shownAgain), "same\n")
      << "the status bar of the song opened first, and opened again";
}

}  // namespace
