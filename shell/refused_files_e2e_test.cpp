// End to end, headless: files the analysis cannot use are refused with a
// message that says why, and the song stays as it was. A wave whose header
// claims a rate too slow to analyse (1 Hz would make hours of song of a few
// seconds of sound), a wave header without samples, and an MP3 file in
// which the decoder finds no sound each say so; a MIDI file longer than a
// track's bars opens with its first bars and says that the rest was left
// out, no note moved from its time.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "song/midi_test_support.h"
#include "song/song_model.h"

namespace {

constexpr short kMsgSampleRateTooLow = 3408;
constexpr short kMsgWaveEmpty = 3424;
constexpr short kMsgMp3DecodeFailed = 1718;
constexpr short kMsgBarsBeyondLimitLeftOut = 3828;
constexpr int kDontSaveAnswer = 4;

std::u16string Message(short id) {
  char16_t text[512] = {};
  Msgs_Lookup(id, text, 512);
  return text;
}

std::vector<std::u16string> Shown() {
  std::vector<std::u16string> out;
  for (const AlertRecord& a : Alert_History()) out.push_back(a.params[0]);
  return out;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A 16-bit mono PCM wave that claims rate, with frames samples of a ramp.
std::vector<uint8_t> Wave(uint32_t rate, uint32_t frames) {
  std::vector<uint8_t> b{'R', 'I', 'F', 'F'};
  Put(b, 36 + 2 * frames, 4);
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
  Put(b, 16, 4);
  Put(b, 1, 2);
  Put(b, 1, 2);
  Put(b, rate, 4);
  Put(b, rate * 2, 4);
  Put(b, 2, 2);
  Put(b, 16, 2);
  for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
  Put(b, 2 * frames, 4);
  for (uint32_t i = 0; i < frames; ++i) Put(b, (i * 997) & 0x3FFF, 2);
  return b;
}

class RefusedFilesRun : public HeadlessShellTest {
 protected:
  static std::string Steps(const std::string& script) { return RunScriptSteps(script, "steps"); }
  // The song every refused file must leave: the tune of keep.mid.
  static bool IsKeptTune() {
    return tunewrightTracks.nTracks == 1 && TQCurrentTrack().nNotes == 2 &&
           TQCurrentTrack().notes[0].pitch[0].midiPitch == 67;
  }
};

TEST_F(RefusedFilesRun, UnusableFilesSayWhyAndKeepTheSong) {
  ASSERT_TRUE(ShellStartUp());
  {
    Events conductor;
    conductor.tempo(0, 500000).end();
    Events line;
    line.on(0, 67).off(480, 67).on(0, 69).off(480, 69).end();
    SMF file(1, 2, 480);
    file.chunk(conductor.b).chunk(line.b);
    WriteBytes(root + "/keep.mid", file.bytes);
  }
  WriteBytes(root + "/one-hertz.wav", Wave(1, 88200));  // 2 s of sound at 44100 Hz
  WriteBytes(root + "/header-only.wav", Wave(44100, 0));
  WriteBytes(root + "/silence.mp3", std::vector<uint8_t>(5000, 0));
  const struct {
    const char* file;
    std::u16string message;  // what the message starts with
  } cases[] = {
      {"one-hertz.wav", Message(kMsgSampleRateTooLow)},
      {"header-only.wav", Message(kMsgWaveEmpty)},
      // The decoder's own reason follows, or ours when it has none.
      {"silence.mp3", Message(kMsgMp3DecodeFailed)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(Steps("answer-alert " + std::to_string(kDontSaveAnswer) + "\nopen " + root + "/keep.mid\nwait-idle 5\n"),
              "");
    Alert_ClearAnswers();
    ASSERT_TRUE(IsKeptTune());
    Alert_ClearHistory();
    EXPECT_EQ(Steps("answer-alert " + std::to_string(kDontSaveAnswer) + "\nopen " + root + "/" + c.file +
                    "\nwait-idle 10\n"),
              "");
    Alert_ClearAnswers();
    const std::vector<std::u16string> shown = Shown();
    ASSERT_FALSE(shown.empty());
    const std::string last = Uni_ToUTF8(shown.back());
    EXPECT_EQ(last.rfind(Uni_ToUTF8(c.message), 0), 0u) << last;
    EXPECT_EQ(last.find("No error"), std::string::npos) << last;
    EXPECT_TRUE(IsKeptTune()) << "a refused file leaves the song";
  }

  // 2,101 bars of 4/4 at 120 a minute, a note at the start of every
  // hundredth bar: the note of bar 2,101 lies past the 2,048 bars a track
  // holds and is left out, with a word.
  {
    Events conductor;
    conductor.tempo(0, 500000).end();
    Events line;
    for (int bar = 0; bar <= 2100; bar += 100) line.on(bar == 0 ? 0 : 400 * 480 - 480, 60).off(480, 60);
    line.end();
    SMF file(1, 2, 480);
    file.chunk(conductor.b).chunk(line.b);
    WriteBytes(root + "/long.mid", file.bytes);
  }
  Alert_ClearHistory();
  EXPECT_EQ(Steps("answer-alert " + std::to_string(kDontSaveAnswer) + "\nopen " + root + "/long.mid\nwait-idle 10\n"),
            "");
  Alert_ClearAnswers();
  ASSERT_FALSE(Shown().empty());
  EXPECT_EQ(Uni_ToUTF8(Shown().back()), Uni_ToUTF8(Message(kMsgBarsBeyondLimitLeftOut)));
  ASSERT_EQ(tunewrightTracks.nTracks, 1u);
  const TunewrightTrack& t = TQCurrentTrack();
  EXPECT_EQ(t.nBarlines, kTQMaxBarlines);
  ASSERT_EQ(t.nNotes, 21u) << "bars 1, 101, ... 2001: twenty-one notes";
  for (uint32_t i = 0; i < t.nNotes; ++i)
    EXPECT_NEAR(t.notes[i].startTime, 200.0 * i, 0.01) << "note " << i << " stays at the start of its bar";

  tb::StartScript("answer-alert " + std::to_string(kDontSaveAnswer) + "\nquit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
}

}  // namespace
