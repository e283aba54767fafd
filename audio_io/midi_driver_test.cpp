// The MIDI driver: detected notes buffered for playing out, their note-ons
// and note-offs sent to the in-memory MIDI sink as they fall due, late
// notes counted, and every sounding note ended when the driver stops.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <tuple>
#include <vector>

#include "audio_io/analysis_driver.h"
#include "audio_io/midi.h"
#include "platform/midi_port.h"
#include "song/engine_settings.h"
#include "song/engine_test_fixture.h"
#include "song/note_queries.h"
#include "song/note_storage.h"

namespace {

using Sent = std::vector<std::vector<uint8_t>>;

// Drives the MIDI output against an in-memory sink, with one hand-made track of 20 s as the
// analysis result. SetUp opens the port on the sink and starts the playback clock near zero, and
// TearDown undoes both. Some tests fill the track through note() and compare the resulting buffer,
// while others write buffer entries directly and look at the messages sent. The tests call the
// driver's functions themselves, except for the one that starts the real poll thread.
class MIDIDriver : public ::EngineTest {
 protected:
  void SetUp() override {
    ::EngineTest::SetUp();
    // Has to come before the driver is initialised, so that the port opens on the in-memory sink.
    MidiPort_UseMemory(true);
    initialiseVirtualMIDIDriver();
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tunewrightTracks.nTracks = 1;
    TunewrightTrack& t = tunewrightTracks.track[0];
    // Blocks of 0.01 s make the driver's tolerance of half a block 0.005 s.
    t.sampleBlockDuration = 0.01;
    t.sampleBlockSize = 441;
    // The notes of these tests end by 13 s, well before the analysed end, so the driver does not
    // mark them open.
    t.nSampleBlocks = 2000;  // 20 s analysed
    g_TQnMIDINotes = 0;
    g_TQMIDILastPlayedTime = 0.0;
    g_TQMIDIPlaybackRemovedTime = 0.0;
    g_TQMIDIPlaybackLatencySecs = 0.0;
    // The playback clock starts now.
    g_TQMIDIPlaybackStartTime = static_cast<double>(Time_Monotonic()) / 100.0;
  }
  void TearDown() override {
    // The notes have to be freed before the tracks are zeroed, as that wipes the pointer to them.
    std::free(tunewrightTracks.track[0].notes);
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    g_TQnMIDINotes = 0;
    deinitialiseVirtualMIDIDriver();
    MidiPort_UseMemory(false);
    ::EngineTest::TearDown();
  }
  // Appends a detected note of one pitch; its index.
  static uint32_t note(float start, float end, uint8_t key) {
    EXPECT_TRUE(TQAddNote(0));
    TunewrightTrack& t = tunewrightTracks.track[0];
    NotesFound& n = t.notes[t.nNotes - 1];
    setDefaultNoteProperties(&n, 1);
    // The driver reads the orig times; the others are set to match.
    n.origStartTime = n.startTime = start;
    n.origEndTime = n.endTime = end;
    n.pitch[0].midiPitch = key;
    return t.nNotes - 1;
  }
  // Reads without the lock, which is enough because no poll thread runs in the tests that use it.
  static std::vector<std::tuple<float, float, int>> buffer() {
    std::vector<std::tuple<float, float, int>> out;
    for (int32_t i = 0; i < (g_TQnMIDINotes & 0xFFFF); ++i)
      out.emplace_back(g_TQMIDINoteBuffer[i].start, g_TQMIDINoteBuffer[i].end, g_TQMIDINoteBuffer[i].pitch);
    return out;
  }
};

TEST_F(MIDIDriver, NewNotesJoinCutOrReplaceTheBufferedOnes) {
  struct Note {
    float start, end;
    uint8_t key;
    bool newCall;  // reported by a later call than the note before
  };
  // In the first case the keys 60 and 61 differ by one, so the buffered note keeps key 60 and
  // takes the end 3.0. In the second the keys are seven apart, and the first note is cut at 11.0,
  // where the other starts. In the last, 5.0 + 0.005 lies beyond the note's end at 2.0, so it is
  // skipped.
  const struct {
    const char* name;
    std::vector<Note> notes;
    float lastPlayed;
    std::vector<std::tuple<float, float, int>> expected;
  } cases[] = {
      {"a semitone on continues the sounding note", {{1.0f, 2.0f, 60, false}, {1.5f, 3.0f, 61, false}}, 0.0f,
       {{1.0f, 3.0f, 60}}},
      {"a fifth above cuts it", {{10.0f, 12.0f, 60, false}, {11.0f, 13.0f, 67, false}}, 0.0f,
       {{10.0f, 11.0f, 60}, {11.0f, 13.0f, 67}}},
      {"a note reported again replaces the unsent one", {{1.0f, 2.0f, 60, false}, {1.0f, 2.2f, 60, true}}, 0.0f,
       {{1.0f, 2.2f, 60}}},
      {"a note that ended before the last one played is left out", {{1.0f, 2.0f, 60, false}}, 5.0f, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TQSetNumNotes(0, 0);
    g_TQnMIDINotes = 0;
    g_TQMIDILastPlayedTime = c.lastPlayed;
    uint32_t first = 0;
    for (size_t i = 0; i < c.notes.size(); ++i) {
      const uint32_t index = note(c.notes[i].start, c.notes[i].end, c.notes[i].key);
      if (c.notes[i].newCall) {
        EXPECT_TRUE(TQAddNewNotesToMIDIBuffer(first));
        first = index;
      }
    }
    // True is expected in the last case too, where the only note is skipped and the buffer stays
    // empty.
    EXPECT_TRUE(TQAddNewNotesToMIDIBuffer(first));
    EXPECT_EQ(buffer(), c.expected);
  }
}

// The analysis hands each pass's new notes to the driver, once each, while
// another program has the focus.
TEST_F(MIDIDriver, EachAnalysisPassHandsOnlyItsNewNotesToTheDriver) {
  ASSERT_TRUE(TQMIDIPortRecording());
  const float sensitivity = g_TQSensitivity;
  g_TQMIDIDriverMode = true;
  g_TQApplicationActive = false;
  // Done before the first note is added, so that the following pass finds it new.
  TQHandOnNewNotes(TQHandOffStep::Reset);
  note(1.0f, 2.0f, 60);
  TQHandOnNewNotes(TQHandOffStep::Pass);
  EXPECT_EQ(buffer(), (std::vector<std::tuple<float, float, int>>{{1.0f, 2.0f, 60}}));
  note(3.0f, 4.0f, 64);
  TQHandOnNewNotes(TQHandOffStep::Final);
  EXPECT_EQ(buffer(), (std::vector<std::tuple<float, float, int>>{{1.0f, 2.0f, 60}, {3.0f, 4.0f, 64}}));
  g_TQApplicationActive = true;
  note(5.0f, 6.0f, 67);
  TQHandOnNewNotes(TQHandOffStep::Pass);
  EXPECT_EQ(g_TQnMIDINotes & 0xFFFF, 2) << "the program in front keeps the notes";
  g_TQMIDIDriverMode = false;
  g_TQSensitivity = sensitivity;
}

TEST_F(MIDIDriver, DueNotesAreSentAndLateOnesCounted) {
  ASSERT_TRUE(TQMIDIPortRecording()) << "the in-memory sink stands in for the virtual source";
  // Written straight into the buffer with open at 0, so that each note may end as soon as its time
  // has passed.
  const TQMIDIBufferedNote notes[] = {{1.0f, 1.5f, 60, 0, 0}, {2.0f, 2.5f, 62, 0, 0}, {3.0f, 3.5f, 64, 0, 0}};
  std::memcpy(g_TQMIDINoteBuffer, notes, sizeof notes);
  g_TQnMIDINotes = 3;
  const Sent on{{0x90, 72, 72}}, off{{0x90, 72, 0}};
  // Each row is one call and so at most one message. At 2.0 the lateness is 0, which clears the
  // late mark but leaves the count; the note at 3.3 then resets the count to 0 before adding
  // itself, giving 1 and not 2.
  const struct {
    double now;
    Sent sent;
    int late;
  } passes[] = {
      {0.5, {}, 0},
      {1.3, on, 1},  // 0.3 s late
      {1.6, off, 1},
      {2.0, on, 1},  // on time: the count stays until the next note
      {2.6, off, 1},
      {3.3, on, 1},  // late again: a new count
      {3.6, off, 1},
  };
  for (const auto& p : passes) {
    SCOPED_TRACE(p.now);
    EXPECT_TRUE(TQPlayDueMIDINotes(p.now));
    EXPECT_EQ(MidiOut_TakeSentForTesting(), p.sent);
    EXPECT_EQ(g_TQMIDINumberOfLateNotesInRow, p.late);
  }
  // The reset at 3.3 leaves one summand: 3.3 + 0 - 3.0 = 0.3 s, raised to the minimum of 1.8.
  EXPECT_GT(g_TQMIDIRecommendedLatency, 0.0);
  EXPECT_EQ(g_TQnMIDINotes & 0xFFFF, 0);
  // The last note-off records the note's own end, 3.5, and not the time of the pass, 3.6.
  EXPECT_DOUBLE_EQ(g_TQMIDILastPlayedTime, 3.5);
}

TEST_F(MIDIDriver, StoppingTheThreadEndsEverySoundingNote) {
  // Starting at 900 s, the first note is far ahead of the clock, so ordinary passes send nothing
  // and a message can come from the stopping alone. It is marked sent to pose as sounding.
  const TQMIDIBufferedNote notes[] = {{900.0f, 950.0f, 60, 1, 0}, {960.0f, 990.0f, 62, 0, 0}};
  {
    NTLockGuard hold(TQMIDIPlaybackMutex);
    std::memcpy(g_TQMIDINoteBuffer, notes, sizeof notes);
    g_TQnMIDINotes = 2;
    // Created under the lock, so the pointer is stored before the thread can clear it.
    TQpPollMIDIBufferThread =
        new NTThread(TQPollMIDIBufferThread, nullptr, &TQPollMIDIBufferThreadSemaphore, 0, kNTWeightMIDIPoll);
  }
  {
    NTLockGuard hold(TQMIDIPlaybackMutex);
    // Sets just the stop bit: the count of 2 has to remain, as the thread goes through that many
    // notes when it ends.
    g_TQnMIDINotes |= kTQMIDIPollThreadStop;
  }
  // Looks up to 500 times, 10 ms apart, so for about 5 s. The lock is dropped between looks
  // because the thread needs it to finish.
  for (int i = 0; i < 500; ++i) {
    {
      NTLockGuard hold(TQMIDIPlaybackMutex);
      if (!TQpPollMIDIBufferThread) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  NTLockGuard hold(TQMIDIPlaybackMutex);
  EXPECT_EQ(TQpPollMIDIBufferThread, nullptr);
  EXPECT_EQ(MidiOut_TakeSentForTesting(), (Sent{{0x90, 72, 0}})) << "only the note that sounded is ended";
  EXPECT_EQ(g_TQnMIDINotes, 0);
}

TEST_F(MIDIDriver, WithoutAnOutputNothingIsBuffered) {
  // Removes the port that SetUp opened on the sink before the sink is switched off.
  deinitialiseVirtualMIDIDriver();
  MidiPort_UseMemory(false);
  initialiseVirtualMIDIDriver();
  if (!std::filesystem::exists("/dev/snd/seq")) {
    EXPECT_EQ(g_TQMIDIPort, nullptr) << "no sequencer, no virtual source";
  }
  // Where a sequencer exists a port may have opened, so it is removed in either case.
  deinitialiseVirtualMIDIDriver();
  g_TQMIDIDriverMode = true;
  note(1.0f, 2.0f, 60);
  // The mode is on and the track has a note, so it is the missing output that keeps the buffer
  // empty.
  TQUpdateMIDIDriverNotes(0);
  g_TQMIDIDriverMode = false;
  EXPECT_EQ(g_TQnMIDINotes & 0xFFFF, 0);
}

}  // namespace
