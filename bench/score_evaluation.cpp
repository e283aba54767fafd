// score_evaluation - how well the program turns a recording into a score,
// measured on the road a musician takes, with the real program. Its pieces
// come from seeds (bench/pieces), each rendered with one timbre of its set.
// For each piece the program (build/app/tunewright) runs headless twice, each
// run with a home, settings, data and temporary folder of its own, driven by
// a script (TW_SCRIPT, steps in platform/toolbox/script.h):
//   the recording road: open the wave, wait until idle (the analysis); with
//     --metre given, Rhythm > Time Signature..., the piece's own, OK; Edit >
//     Select All; Notes > Move to Selected Tracks; File > Save As... the
//     song's MIDI file (the notated track's notes are counted in it); File >
//     Make Score, its question answered with its first answer; File > Save
//     As... MusicXML.
//   the control road: open the piece's MIDI file; Make Score; Save As...
//     MusicXML. On a sound program this reads 1.0.
// A run ends with the quit command; a run still going once its last file is
// written is ended by the harness. The MusicXML is read back by a reader of
// the harness's own (bench/score) and compared with the piece in beats
// (bench/score/score_comparison.h says how bars are aligned, a pickup
// included, and what each figure means).
//
// Built with the program, never run by the tests:
//   build/bench/score_evaluation [--set tuning|heldout|both] [--seeds A-B]
//       [--only NAME] [--jobs N] [--keep FOLDER] [--piano FOLDER] [--verbose]
//       [--metre given|default] [--program PATH]
// (options as in bench/pieces/piece_runner.h; --keep leaves in FOLDER each
// piece's wave, MIDI file, the song's MIDI export, both MusicXML files, a
// screenshot of each score, the program's standard error of each run and
// summary.tsv; --program names the program, by default app/tunewright of the
// build this harness is in.)
//
// Per piece it prints, for the recording road: the notes of the piece, the
// notes left on the analysed track after the move (the move keeps them all
// when it could not place every one), the notes of the notated track and of
// the score, the notes lost between the track and the score; F1 of notes right in pitch, bar and beat; the F1 allowing the
// beat's scale and a shift (with the scale and the shift in beats); the
// share of durations right among the notes right; the tempo printed ("ok"
// within 4 %, "ok~" within 4 % of twice or half); the time signature. Then
// the control road's F1, F1 allowing scale and shift, durations and tempo.
// A road that failed is named with what went wrong. Last, for each set, the
// means of the melodies and of the pieces with chords.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/pieces/piece_render.h"
#include "bench/pieces/piece_runner.h"
#include "bench/score/midi_notes.h"
#include "bench/score/musicxml_reader.h"
#include "bench/score/score_comparison.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::PieceOutcome;
using bench::PieceSpec;

constexpr double kRunLimit = 1200.0;   // seconds one run of the program may take
constexpr double kPieceLimit = 2700.0; // seconds one piece may take in all
constexpr double kAfterLastFile = 5.0; // seconds a run may go on after its last file

// Menu commands (resources/menus.txt): the wave view's Select All, Move to
// Selected Tracks, Time Signature..., Save As... and Make Score; the score
// window's Save As....
constexpr int kSelectAll = 13008, kMoveToSelectedTracks = 13815, kTimeSignature = 13702, kSongSaveAs = 25305,
              kMakeScore = 25313, kScoreSaveAs = 25205;
// Formats of the save dialogs: the song's MIDI file, the score's MusicXML.
constexpr int kSongMidiFormat = 1, kScoreMusicXmlFormat = 5;
// The answer to Make Score's question about the rhythm: go on.
constexpr int kGoOn = 1;
// The answer to the quit's questions about unsaved work: do not save.
constexpr int kDoNotSave = 3;

enum class Metre { Default, Given };

struct Settings {
  bench::RunOptions run;
  Metre metre = Metre::Default;
  std::string program;
};

// One run of the program: how it ended, and a line saying what went wrong.
struct Run {
  bool started = false;
  bool endedByHarness = false;
  bool timedOut = false;
  int exitStatus = -1;
  std::string problem;
};

// The environment of a run: ours, with the folders and the script set.
std::vector<std::string> RunEnvironment(const std::string& folder, const std::string& script) {
  const std::vector<std::pair<std::string, std::string>> set = {
      {"HOME", folder + "/home"},          {"XDG_CONFIG_HOME", folder + "/config"},
      {"XDG_DATA_HOME", folder + "/data"}, {"XDG_CACHE_HOME", folder + "/cache"},
      {"TMPDIR", folder + "/tmp"},         {"TW_HEADLESS", "1"},
      {"TW_SCRIPT", script}};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [k, v] : set) replaced |= entry.rfind(k + "=", 0) == 0;
    if (!replaced && entry.rfind("DISPLAY=", 0) != 0) env.push_back(entry);
  }
  for (const auto& [k, v] : set) env.push_back(k + "=" + v);
  return env;
}

// Runs the program on a script in a folder of its own, its standard error
// into stderrPath; once every file of `last` exists, it may go on for a few
// seconds before it is ended.
Run RunProgram(const std::string& program, const std::string& folder, const std::string& scriptText,
               const std::string& stderrPath, const std::vector<std::string>& last) {
  Run run;
  for (const char* sub : {"home", "config", "data", "cache", "tmp"}) fs::create_directories(folder + "/" + sub);
  const std::string script = folder + "/script.txt";
  std::ofstream(script) << scriptText;
  const std::vector<std::string> env = RunEnvironment(folder, script);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    run.problem = "the program could not be started";
    return run;
  }
  if (pid == 0) {
    const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = open("/dev/null", O_RDWR);
    if (none >= 0) {
      dup2(none, 0);
      dup2(none, 1);
    }
    if (err >= 0) dup2(err, 2);
    if (chdir(folder.c_str()) != 0) _exit(126);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  run.started = true;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastSeen{};
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (WIFSIGNALED(status)) run.problem = std::string("the program died (") + strsignal(WTERMSIG(status)) + ")";
      else if (run.exitStatus == 127) run.problem = "the program could not be run: " + program;
      else if (run.exitStatus != 0) run.problem = "the program ended with status " + std::to_string(run.exitStatus);
      return run;
    }
    const auto now = std::chrono::steady_clock::now();
    bool all = !last.empty();
    for (const std::string& f : last) all &= fs::exists(f);
    if (all && lastSeen == std::chrono::steady_clock::time_point{}) lastSeen = now;
    const bool lingering = all && std::chrono::duration<double>(now - lastSeen).count() > kAfterLastFile;
    const bool overrun = std::chrono::duration<double>(now - start).count() > kRunLimit;
    if (lingering || overrun) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.endedByHarness = lingering;
      run.timedOut = overrun && !lingering;
      if (run.timedOut) run.problem = "the program took more than " + std::to_string(int(kRunLimit)) + " seconds";
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The label of the Time Signature dialog's button for a time signature.
std::string TimeSignatureButton(int numerator, int denominator) {
  return std::to_string(numerator) + "/" + std::to_string(denominator);
}

// File > Make Score, its question answered; a screenshot of the score when
// asked; File > Save As... MusicXML; quit without saving.
std::string MakeScoreSteps(const std::string& xml, const std::string& screenshot) {
  std::string t = "answer-alert " + std::to_string(kGoOn) + "\n";
  t += "menu " + std::to_string(kMakeScore) + "\nwait-idle 600\n";
  if (!screenshot.empty()) t += "screenshot " + screenshot + "\n";
  t += "answer-save " + xml + " " + std::to_string(kScoreMusicXmlFormat) + "\n";
  t += "menu " + std::to_string(kScoreSaveAs) + "\nwait-idle 60\n";
  for (int i = 0; i < 3; ++i) t += "answer-alert " + std::to_string(kDoNotSave) + "\n";
  return t + "quit\n";
}

std::string RecordingScript(const PieceSpec& spec, const Settings& s, const std::string& wave,
                            const std::string& songMidi, const std::string& xml, const std::string& screenshot) {
  std::string t = "open " + wave + "\nwait-idle 900\n";
  if (s.metre == Metre::Given) {
    t += "menu " + std::to_string(kTimeSignature) + "\nwait-idle 10\n";
    t += "click-control " + Quoted(TimeSignatureButton(spec.piece.numerator, spec.piece.denominator)) + "\n";
    t += "click-control \"OK\"\nwait-idle 600\n";
  }
  t += "menu " + std::to_string(kSelectAll) + "\nwait-idle 30\n";
  t += "menu " + std::to_string(kMoveToSelectedTracks) + "\nwait-idle 600\n";
  t += "answer-save " + songMidi + " " + std::to_string(kSongMidiFormat) + "\n";
  t += "menu " + std::to_string(kSongSaveAs) + "\nwait-idle 60\n";
  return t + MakeScoreSteps(xml, screenshot);
}

std::string ControlScript(const std::string& midi, const std::string& xml, const std::string& screenshot) {
  std::string t = "open " + midi + "\nwait-idle 300\n";
  return t + MakeScoreSteps(xml, screenshot);
}

std::string Joined(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& i : items) s += " " + i;
  return s;
}

// The figures of a road's score under `road`_; the problem, if any. The
// notes not right go to `details`.
std::string ScoreFigures(PieceOutcome& o, const std::string& road, const PieceSpec& spec, const Run& run,
                         const std::string& xml, std::string* details) {
  o.set(road + "_ok", 0);
  if (!fs::exists(xml)) return run.problem.empty() ? "no MusicXML was written" : run.problem;
  bench::ReadScore score;
  std::string error;
  if (!bench::ReadMusicXmlFile(xml, &score, &error)) return "the MusicXML could not be read: " + error;
  const bench::ScoreComparison c = bench::CompareScore(spec.piece, score);
  o.set(road + "_ok", 1);
  o.set(road + "_score_notes", c.scoreNotes);
  o.set(road + "_right", c.strictRight);
  o.set(road + "_f1", c.strictF1());
  o.set(road + "_scaled_f1", c.scaledF1());
  o.set(road + "_scale", c.scale);
  o.set(road + "_shift_beats", c.shiftBeats);
  o.set(road + "_durations", c.strictRight ? static_cast<double>(c.strictDurationsRight) / c.strictRight : std::nan(""));
  o.set(road + "_tempo", c.tempo);
  o.set(road + "_tempo_ok", c.tempoRight ? 1 : 0);
  o.set(road + "_tempo_ok_octave", c.tempoRightUpToOctave ? 1 : 0);
  o.set(road + "_timesig_ok", c.timeSignatureRight ? 1 : 0);
  *details += "  " + road + " road, missed:" + Joined(c.missed) + "\n  " + road + " road, extra: " + Joined(c.extra) + "\n";
  if (c.scoreNotes == 0) return "the score has no notes";
  return std::string();
}

PieceOutcome evaluate(const PieceSpec& spec, const std::string& folder, const Settings& s) {
  PieceOutcome o;
  std::string stem, error;
  double seconds = 0;
  if (!bench::WritePieceFiles(spec, s.run.piano, s.run.keep.empty() ? folder : s.run.keep, &stem, &seconds, &error)) {
    o.failure = error;
    return o;
  }
  const std::string wave = stem + ".wav", midi = stem + ".mid";
  o.set("piece_notes", static_cast<double>(spec.piece.notes.size()));
  std::vector<std::string> problems;

  // The recording road.
  const std::string songMidi = stem + ".song.mid", audioXml = stem + ".recording.xml";
  const std::string audioShot = s.run.keep.empty() ? std::string() : stem + ".recording.png";
  fs::remove(songMidi);
  fs::remove(audioXml);
  const Run recording = RunProgram(s.program, folder + "/recording", RecordingScript(spec, s, wave, songMidi, audioXml, audioShot),
                               stem + ".recording.stderr.txt", {audioXml});
  std::string details;
  std::string problem = ScoreFigures(o, "recording", spec, recording, audioXml, &details);
  if (!problem.empty()) problems.push_back("recording road: " + problem);
  std::vector<bench::MidiTrackNotes> tracks;
  if (!fs::exists(songMidi)) {
    problems.push_back("recording road: the song's MIDI file was not written");
  } else if (!bench::CountMidiNotes(songMidi, &tracks, &error)) {
    problems.push_back("recording road: " + error);
  } else {
    // The song's tracks in order, after the tempo track: the analysed
    // recording first, the notated track made by the move after it.
    std::vector<int> counts;
    for (size_t i = 1; i < tracks.size(); ++i) counts.push_back(tracks[i].notes);
    if (counts.size() < 2) {
      problems.push_back("recording road: the song has no notated track");
    } else {
      o.set("recording_track_notes", counts.front());
      o.set("notated_notes", counts.back());
      if (!std::isnan(o.get("recording_score_notes")))
        o.set("notes_lost", counts.back() - o.get("recording_score_notes"));
    }
  }

  // The control road.
  const std::string controlXml = stem + ".control.xml";
  const std::string controlShot = s.run.keep.empty() ? std::string() : stem + ".control.png";
  fs::remove(controlXml);
  const Run control = RunProgram(s.program, folder + "/control", ControlScript(midi, controlXml, controlShot),
                                 stem + ".control.stderr.txt", {controlXml});
  problem = ScoreFigures(o, "control", spec, control, controlXml, &details);
  if (!problem.empty()) problems.push_back("control road: " + problem);

  for (const std::string& p : problems) o.failure += (o.failure.empty() ? "" : "; ") + p;
  if (s.run.verbose) {
    char line[160];
    std::snprintf(line, sizeof line, "  recording road: %s; control road: %s\n",
                  recording.endedByHarness ? "ended by the harness after its last file" : "quit by itself",
                  control.endedByHarness ? "ended by the harness after its last file" : "quit by itself");
    o.text = line + details;
  }
  return o;
}

std::string Tempo(const PieceOutcome& o, const std::string& road) {
  const double t = o.get(road + "_tempo");
  if (std::isnan(t)) return "-";
  char text[24];
  std::snprintf(text, sizeof text, "%.0f%s", t,
                o.get(road + "_tempo_ok") > 0 ? "ok" : o.get(road + "_tempo_ok_octave") > 0 ? "ok~" : "");
  return text;
}

std::string Figure(double v, const char* format) {
  if (std::isnan(v)) return "-";
  char text[24];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

void printHeader() {
  std::printf("%-52s %5s | %5s %5s %5s %5s %5s %5s %5s %-9s %5s %7s %3s | %5s %5s %5s %7s\n", "piece", "notes",
              "left", "track", "score", "lost", "F1", "F1~", "x", "shift", "durs", "tempo", "ts", "F1", "F1~", "durs", "tempo");
}

void printRow(const std::string& name, const PieceOutcome& o) {
  std::printf("%-52s %5s | %5s %5s %5s %5s %5s %5s %5s %-9s %5s %7s %3s | %5s %5s %5s %7s\n", name.c_str(),
              Figure(o.get("piece_notes"), "%.0f").c_str(), Figure(o.get("recording_track_notes"), "%.0f").c_str(),
              Figure(o.get("notated_notes"), "%.0f").c_str(),
              Figure(o.get("recording_score_notes"), "%.0f").c_str(), Figure(o.get("notes_lost"), "%.0f").c_str(),
              Figure(o.get("recording_f1"), "%.2f").c_str(), Figure(o.get("recording_scaled_f1"), "%.2f").c_str(),
              Figure(o.get("recording_scale"), "%g").c_str(), Figure(o.get("recording_shift_beats"), "%+.0f").c_str(),
              Figure(o.get("recording_durations"), "%.2f").c_str(), Tempo(o, "recording").c_str(),
              o.get("recording_timesig_ok") > 0 ? "ok" : std::isnan(o.get("recording_timesig_ok")) ? "-" : "no",
              Figure(o.get("control_f1"), "%.2f").c_str(), Figure(o.get("control_scaled_f1"), "%.2f").c_str(),
              Figure(o.get("control_durations"), "%.2f").c_str(), Tempo(o, "control").c_str());
  if (!o.failure.empty()) std::printf("  %s\n", o.failure.c_str());
}

void printTables(const std::vector<PieceSpec>& pieces, const std::vector<PieceOutcome>& outcomes) {
  for (const bench::PieceSet set : {bench::PieceSet::Tuning, bench::PieceSet::HeldOut}) {
    bool any = false;
    for (const PieceSpec& p : pieces) any |= p.set == set;
    if (!any) continue;
    std::printf("\n%s set: recording road | control road\n", bench::SetName(set));
    printHeader();
    for (size_t i = 0; i < pieces.size(); ++i)
      if (pieces[i].set == set) printRow(pieces[i].name + " " + pieces[i].piece.describe(), outcomes[i]);
    for (const bool chords : {false, true}) {
      const auto take = [set, chords](const PieceSpec& p) { return p.set == set && p.piece.hasChords() == chords; };
      int n = 0, made = 0, lost = 0, lostPieces = 0;
      for (size_t i = 0; i < pieces.size(); ++i) {
        if (!take(pieces[i])) continue;
        ++n;
        made += outcomes[i].get("recording_ok") > 0 ? 1 : 0;
        const double l = outcomes[i].get("notes_lost");
        if (!std::isnan(l)) {
          lost += static_cast<int>(l);
          lostPieces += l != 0 ? 1 : 0;
        }
      }
      if (n == 0) continue;
      const auto mean = [&](const char* figure) { return bench::MeanOf(pieces, outcomes, figure, take); };
      std::printf("%s (%d pieces): recording road: scores made %d, notes lost %d (in %d pieces), F1 %.3f, "
                  "F1 with scale and shift %.3f, durations right %.2f, tempo within 4%% %.0f%%, up to x2 x1/2 %.0f%%, "
                  "time signature right %.0f%%; control road: F1 %.3f, F1 with scale and shift %.3f, durations "
                  "right %.2f, tempo %.0f%%\n",
                  chords ? "pieces with chords" : "melodies", n, made, lost, lostPieces, mean("recording_f1"),
                  mean("recording_scaled_f1"), mean("recording_durations"), 100 * mean("recording_tempo_ok"),
                  100 * mean("recording_tempo_ok_octave"), 100 * mean("recording_timesig_ok"), mean("control_f1"),
                  mean("control_scaled_f1"), mean("control_durations"), 100 * mean("control_tempo_ok"));
    }
  }
}

// The program of the build this harness is in: ../app/tunewright.
std::string DefaultProgram() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "build/app/tunewright";
  return (self.parent_path().parent_path() / "app" / "tunewright").string();
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  std::string error;
  const auto extra = [&settings](int argc2, char** args, int i) {
    const std::string arg = args[i];
    if (arg != "--metre" && arg != "--program") return 0;
    if (i + 1 >= argc2) return -1;
    const std::string v = args[i + 1];
    if (arg == "--program") {
      settings.program = fs::absolute(v).string();
      return 2;
    }
    if (v != "given" && v != "default") return -1;
    settings.metre = v == "given" ? Metre::Given : Metre::Default;
    return 2;
  };
  if (!bench::ParseRunOptions(argc, argv, extra, &settings.run, &error)) {
    std::fprintf(stderr,
                 "score_evaluation: %s\nusage: score_evaluation [--metre given|default] [--program PATH]\n%s",
                 error.c_str(), bench::RunOptionsUsage());
    return 2;
  }
  if (settings.program.empty()) settings.program = DefaultProgram();
  if (access(settings.program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "score_evaluation: no program at %s (--program PATH)\n", settings.program.c_str());
    return 2;
  }
  const std::vector<PieceSpec> pieces = bench::SelectPieces(settings.run.selection);
  if (pieces.empty()) {
    std::fprintf(stderr, "score_evaluation: no piece chosen\n");
    return 2;
  }
  std::printf("%zu pieces, %d at a time, program %s, time signature %s\n", pieces.size(), settings.run.jobs,
              settings.program.c_str(),
              settings.metre == Metre::Given ? "set to the piece's own in the Time Signature dialog" : "left at 4/4");
  printHeader();
  const auto outcomes = bench::RunPieces(
      pieces, settings.run.jobs, kPieceLimit, settings.run.keep,
      [&](const PieceSpec& spec, const std::string& folder) { return evaluate(spec, folder, settings); },
      [&](size_t i, const PieceOutcome& o) {
        printRow("[" + std::string(bench::SetName(pieces[i].set)) + "] " + pieces[i].name + " " +
                     pieces[i].piece.describe(),
                 o);
        if (settings.run.verbose) std::printf("%s", o.text.c_str());
        std::fflush(stdout);
      });
  printTables(pieces, outcomes);
  if (!settings.run.keep.empty()) bench::WriteSummary(settings.run.keep + "/summary.tsv", pieces, outcomes);
  return 0;
}
