// Tests of the wave view's answers to the song's questions (song_calls.cpp),
// through the song's features that ask them: the pitch of the default notes
// of new bars comes from the staves the view draws, and the analysis keeps
// the display spectrum while the view shows it or its syllables.
#include <gtest/gtest.h>

#include "FileExporting/midi_programs.h"
#include "platform/resources.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "song/bar_insertion.h"
#include "song/engine_test_fixture.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "waveview/song_calls.h"
#include "waveview/undo_test_song.h"

namespace {

class WaveviewAnswers : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    hScroll_ = waveviewHScroll;
    vScroll_ = waveviewVScroll;
    useFreshDataFolder("songcalls");
    TQInstallWaveviewCalls();
    undo_test::buildSong(0, 0, 0);
  }
  void TearDown() override {
    MIDIPrograms_UseTableFile(nullptr);
    DrawBasicFFT = DrawSyllableData = false;
    Waveview_InstallCalls(nullptr);
    // New notes scroll the view to them; the next test starts where this
    // one did.
    waveviewHScroll = hScroll_;
    waveviewVScroll = vScroll_;
    EngineTest::TearDown();
  }
  decltype(waveviewHScroll) hScroll_{};
  decltype(waveviewVScroll) vScroll_{};
};

TEST_F(WaveviewAnswers, DefaultNotesOfNewBarsSitInTheMiddleOfTheInstrumentsStave) {
  char16_t table[kPathMax] = {};
  ASSERT_EQ(Filename_PosixToSemiPosix((Res_FolderPath() + "/Resources/General MIDI.txt").c_str(), table, kPathMax), 0);
  MIDIPrograms_UseTableFile(table);
  struct Case {
    const char16_t* instrument;
    int pitch;  // (bottom + top + 1) / 2 of the clef's stave lines
  } cases[] = {{u"Cello", 50} /* bass clef, G2 to A3 */,
               {u"Bassoon", 50},
               {u"Violin", 71} /* treble clef, E4 to F5 */,
               {u"Piano", 71} /* a grand stave: the treble clef */};
  TunewrightTrack& t = tunewrightTracks.track[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(Uni_ToUTF8(c.instrument));
    for (std::size_t i = 0;; ++i) {
      t.instrumentName[i] = c.instrument[i];
      if (!c.instrument[i]) break;
    }
    while (t.nNotes > 0) TQRemoveNote(0);
    t.nBarlines = 0;
    ASSERT_TRUE(TQFillBarsWithDefaultNotes(0, 0.0f, 2.0f, false));
    ASSERT_GT(t.nNotes, 0u);
    EXPECT_EQ(t.notes[0].pitch[0].midiPitch, c.pitch);
  }
}

TEST_F(WaveviewAnswers, TheDisplaySpectrumIsKeptWhileTheViewShowsIt) {
  struct Case {
    bool spectrum, syllables, kept;
  } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
  for (const Case& c : cases) {
    DrawBasicFFT = c.spectrum;
    DrawSyllableData = c.syllables;
    EXPECT_EQ(Waveview_Calls().TQDisplaySpectrumDrawn(), c.kept) << c.spectrum << c.syllables;
  }
}

}  // namespace
