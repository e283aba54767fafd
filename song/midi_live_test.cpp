// Live MIDI recording from the in-memory MIDI source: keys played become
// notes of the track while they are held, and the recording stops cleanly;
// without a sequencer the device list is empty and a choice is refused.

#include "audio_io/midi.h"
#include "platform/midi_port.h"
#include "song/engine_settings.h"
#include "song/midi_test_support.h"
#include "song/sample_blocks.h"

namespace {

class MIDILive : public MIDISongTest {
 protected:
  void SetUp() override {
    MidiPort_UseMemory(true);
    MIDISongTest::SetUp();  // lists the in-memory source
  }
  void TearDown() override {
    TQStopCapturingMIDI();
    MIDISongTest::TearDown();
    MidiPort_UseMemory(false);
  }
  static void poll() { TQPollForMIDILiveRecord(0, nullptr); }
  static TunewrightTrack& track() { return TQCurrentTrack(); }
};

TEST_F(MIDILive, PlayedKeysGrowIntoNotesAndStopEndsTheRecording) {
  ASSERT_EQ(g_nMIDIInputDevices, 1);
  g_TQCurrentMIDIInputDevice = 0;
  const double before = MidiPort_Now();
  ASSERT_EQ(TQCaptureMIDI(false), 0);
  ASSERT_EQ(tunewrightTracks.nTracks, 1u) << "an empty song gets its track";
  EXPECT_TRUE(g_TQCapturingMIDI);
  const double t0 = MidiPort_Now();
  const float songStart = static_cast<float>(sampleBlockStartTime(track().nSampleBlocks, 0u));

  MidiIn_PushForTesting(0x90, 60, 100, t0 + 0.5);
  poll();
  ASSERT_EQ(track().nNotes, 1u);
  // The recording's clock started somewhere between `before` and t0 (a
  // loaded machine can take tens of milliseconds to start it), so the first
  // note lands up to that much late; later times keep their distances to it.
  const double block = track().sampleBlockDuration + 0.002;
  const double first = track().notes[0].startTime;
  EXPECT_GE(first, songStart + 0.5 - block);
  EXPECT_LE(first, songStart + 0.5 + (t0 - before) + block);
  const double lag = first - (songStart + 0.5);
  uint8_t keys[128];
  TQMIDILiveQueryPlayingNotes(keys);
  EXPECT_EQ(keys[60], 1) << "the held key lights";

  // A later key: the held note reaches it.
  MidiIn_PushForTesting(0x91, 64, 90, t0 + 2.0);
  MidiIn_PushForTesting(0x80, 60, 0, t0 + 2.5);
  MidiIn_PushForTesting(0x90, 64, 0, t0 + 3.0);  // velocity 0 ends a note too
  poll();
  ASSERT_EQ(track().nNotes, 2u);
  EXPECT_NEAR(track().notes[0].endTime, songStart + 2.5 + lag, block);
  EXPECT_NEAR(track().notes[1].startTime, songStart + 2.0 + lag, block);
  EXPECT_NEAR(track().notes[1].endTime, songStart + 3.0 + lag, block);
  TQMIDILiveQueryPlayingNotes(keys);
  EXPECT_EQ(keys[60], 0);
  EXPECT_EQ(keys[64], 0);
  EXPECT_GE(track().nSampleBlocks * track().sampleBlockDuration, songStart + 3.0) << "the song grew with the notes";

  EXPECT_TRUE(TQStopCapturingMIDI());
  EXPECT_FALSE(g_TQCapturingMIDI);
  EXPECT_EQ(KillTimer(appWin, kTimerPollMIDILiveRecord), 0) << "the poll timer went with the recording";
  MidiIn_PushForTesting(0x90, 67, 100, t0 + 4.0);
  poll();
  EXPECT_EQ(track().nNotes, 2u) << "nothing is recorded after the stop";
}

TEST_F(MIDILive, WithoutASequencerTheListIsEmptyAndAChoiceIsRefused) {
  MidiPort_UseMemory(false);
  enumerateMIDIRecordingDevices();
  // The build machines have no sequencer: no source is listed then.
  if (!std::filesystem::exists("/dev/snd/seq")) {
    EXPECT_EQ(g_nMIDIInputDevices, 0);
  }
  g_TQCurrentMIDIInputDevice = g_nMIDIInputDevices;  // not in the list
  Alert_ClearHistory();
  EXPECT_EQ(TQCaptureMIDI(false), 1);
  EXPECT_FALSE(g_TQCapturingMIDI);
  ASSERT_EQ(Alert_History().size(), 1u);
  char16_t text[512];
  UniLoadString(hInst, 3816, text, 512);
  EXPECT_EQ(Alert_History()[0].params[0], std::u16string(text));
}

}  // namespace
