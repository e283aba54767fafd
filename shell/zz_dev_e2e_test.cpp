// Local development probe (not committed).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include "platform/toolbox/event_loop.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "song/song_model.h"
namespace zz_dev {
// Drives a scripted run of the whole program and records what it made of one wave file. Dump turns
// a track into text, with one line for its counts, one for its barlines and one per note. The
// Probe test takes the wave's path from the environment, writes a script, runs TunewrightMain on
// both and lets a turn observer call Dump while the program works. The snapshots are written out
// once the program has returned.
std::string Dump(uint32_t t) {
  std::string out; char line[512];
  if (t >= tunewrightTracks.nTracks) return out;
  const TunewrightTrack& track = tunewrightTracks.track[t];
  std::snprintf(line, sizeof line, "track %u flags %x notes %u barlines %u staves %u start %.3f sig %d/%d\n", t, track.flags, track.nNotes, track.nBarlines, track.nStaves, track.scoreStart, track.timeSigNumerator, track.timeSigDenominator); out += line;
  for (uint32_t b = 0; b < track.nBarlines; ++b) { std::snprintf(line, sizeof line, "%.2f(%.1f) ", track.barlineTime[b], track.barScore[b]); out += line; }
  out += "\n";
  for (uint32_t i = 0; i < track.nNotes; ++i) {
    const NotesFound& n = track.notes[i];
    // A note without pitches prints -1, and pitch[0] is read only when there is one.
    std::snprintf(line, sizeof line, "%3u %6.3f-%6.3f p%3d cb %5.1f st %u v %3u nc %d rc %d", i, n.startTime, n.endTime, n.nPitches ? n.pitch[0].midiPitch : -1, n.chordBaseNote, n.stave, n.voice, n.notation.noteCount, n.notation.restCount); out += line;
    for (int k = 0; k < n.notation.noteCount && k < 4; ++k) { std::snprintf(line, sizeof line, " [b%d v%d d%d t%d:%d s%d]", n.notation.notes[k].barIndex, n.notation.notes[k].valueCode, n.notation.notes[k].dots, n.notation.notes[k].tupletActual, n.notation.notes[k].tupletNormal, n.notation.notes[k].tupletState); out += line; }
    out += "\n";
  }
  return out;
}
class ZZDev : public HeadlessShellTest {};
TEST_F(ZZDev, Probe) {
  const char* wave = std::getenv("TW_DEV_WAVE");
  if (!wave) GTEST_SKIP() << "no TW_DEV_WAVE";
  const std::string script = root + "/script.txt", xml = root + "/dev.xml";
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before the program reads it.
  std::ofstream(script) << "wait-idle 120\nmenu 13008\nwait-idle 5\nmenu 13815\nwait-idle 30\nscreenshot /work/scratch/dev/move.png\nanswer-alert 1\nmenu 25313\nwait-idle 60\nscreenshot /work/scratch/dev/score.png\nanswer-save " << xml << " 5\nmenu 25205\nwait-idle 5\nanswer-alert 3\nanswer-alert 3\nanswer-alert 3\nquit\n";
  setenv("TW_SCRIPT", script.c_str(), 1);
  char name[] = "tunewright"; std::string file = wave;
  char* argv[] = {name, file.data(), nullptr};
  std::string first, last, audio;
  // While there is a single track, audio is overwritten on each turn. Once a second one exists,
  // first keeps its earliest non-empty dump and last the newest. The lambda holds references to
  // these locals, so it is removed before they go out of scope.
  const int observer = tb::AddTurnObserver([&] {
    if (tunewrightTracks.nTracks == 1) audio = Dump(0);
    if (tunewrightTracks.nTracks > 1) { last = Dump(1); if (first.empty()) first = Dump(1); }
  });
  EXPECT_EQ(TunewrightMain(2, argv), 0);
  tb::RemoveTurnObserver(observer);
  unsetenv("TW_SCRIPT");
  std::ofstream("/work/scratch/dev/first.txt") << first;
  std::ofstream("/work/scratch/dev/last.txt") << last;
  std::ofstream("/work/scratch/dev/audio.txt") << audio;
  std::system(("cp " + xml + " /work/scratch/dev/dev.xml").c_str());
}
}  // namespace zz_dev
