// Tests of the song's side of making a score: the rhythm questions, the
// stave slots and voices of the tracks, and the filler notes that leave the
// song as it was.
#include "score/generate/generation_song.h"

#include <string>
#include <vector>

#include "score/generate/generate_messages.h"
#include "score/generate/generation_test_song.h"
#include "score/generate/layout_state.h"

namespace {

class GenerationSongChecks : public GenerationSongTest {};

// Each case builds two tracks from bare bar scores and queues the answers. Here -1.0 is a bar
// without a solution and -2.0 or lower a very uncertain one; answer 1 goes on and answer 2 stops.
// The look at a track ends at its first bad bar, so {-2.5, -1.0} asks the uncertain question
// alone.
TEST_F(GenerationSongChecks, TheRhythmQuestionsFollowTheBarsTrackByTrack) {
  struct Case {
    const char* name;
    std::vector<double> bars0, bars1;  // per-bar rhythm scores of two tracks
    std::vector<int> answers;
    std::vector<short> asked;
    bool goOn;
  };
  const std::vector<Case> cases = {
      {"every bar scored normally asks nothing", {0.5, 0.9}, {0.7}, {}, {}, true},
      {"a bar without a solution, made anyway", {0.5, -1.0}, {0.7}, {1}, {kMsgBarsWithoutRhythm}, true},
      {"a bar without a solution, declined", {-1.0}, {0.7}, {2}, {kMsgBarsWithoutRhythm}, false},
      {"a very uncertain bar asks at the end", {0.5, -2.0}, {0.7}, {1}, {kMsgUncertainRhythm}, true},
      {"a very uncertain bar, declined", {-3.5}, {0.7}, {2}, {kMsgUncertainRhythm}, false},
      {"an uncertain track before one without a solution asks both",
       {-2.5},
       {-1.0},
       {1, 1},
       {kMsgBarsWithoutRhythm, kMsgUncertainRhythm},
       true},
      {"... and the second question can still decline",
       {-2.5},
       {-1.0},
       {1, 2},
       {kMsgBarsWithoutRhythm, kMsgUncertainRhythm},
       false},
      {"a bar without a solution ends the look before a later uncertain track",
       {-1.0},
       {-2.5},
       {1},
       {kMsgBarsWithoutRhythm},
       true},
      {"an uncertain bar ends the look at its own track", {-2.5, -1.0}, {0.7}, {1}, {kMsgUncertainRhythm}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture has already been set up once when the body starts, so each case first tears it
    // down and then sets it up again. This keeps the pairs balanced and stops the answers and the
    // alert history of one case from reaching the next.
    TearDown();
    SetUp();
    for (const auto* bars : {&c.bars0, &c.bars1}) {
      const uint32_t t = addTrack();
      track(t).nBarlines = static_cast<uint32_t>(bars->size());
      for (size_t b = 0; b < bars->size(); ++b) track(t).barScore[b] = (*bars)[b];
    }
    // The questions are asked inside the call below, so their answers must be waiting beforehand.
    for (int a : c.answers) Alert_QueueAnswer(a);
    EXPECT_EQ(askAboutRhythmQuality(), c.goOn);
    std::vector<std::u16string> expected;
    for (short id : c.asked) expected.push_back(message(id));
    EXPECT_EQ(alertsShown(), expected);
  }
}

TEST_F(GenerationSongChecks, TracksOfAudioTakeNoPartAndTheirBarsAreNotLookedAt) {
  const uint32_t audio = addTrack();
  track(audio).flags = kRhythmTrackNoRhythm;
  track(audio).nBarlines = 1;
  // The same score in a track of notation would raise the question about bars without a rhythm, so
  // the silence below comes from the flag.
  track(audio).barScore[0] = -1.0;
  EXPECT_FALSE(songHasScoreTracks());
  EXPECT_EQ(alertsShown(), std::vector<std::u16string>{message(kMsgNoTrackForScore)});
  EXPECT_TRUE(askAboutRhythmQuality());
  EXPECT_EQ(alertsShown().size(), 1u) << "no question about a track of audio";

  const uint32_t notation = addTrack();
  EXPECT_TRUE(songHasScoreTracks());
  EXPECT_FALSE(scoreTracksHaveNotes());
  addNote(audio, 0.0f, 0.5f);
  EXPECT_FALSE(scoreTracksHaveNotes()) << "the audio track's notes do not count";
  addNote(notation, 0.0f, 0.5f);
  EXPECT_TRUE(scoreTracksHaveNotes());
}

TEST_F(GenerationSongChecks, EachTrackTakesTheSlotsOfItsStavesAndEachSlotCountsItsVoices) {
  const uint32_t piano = addTrack(2);
  const uint32_t audio = addTrack();
  track(audio).flags = kRhythmTrackNoRhythm;
  const uint32_t flute = addTrack();
  addNote(piano, 0.0f, 0.5f, 72, 0, 0);
  addNote(piano, 0.0f, 0.5f, 48, 1, 1);  // the lower stave has a second voice
  addNote(flute, 0.0f, 0.5f, 76, 0, 0);
  // The flute starts at slot 2, so stave 1 would land on slot 3, past the three in use. Moved to
  // slot 2 instead, its voice 1 would raise that count to 2.
  addNote(flute, 0.5f, 1.0f, 76, 1, 1);  // a second stave the flute does not have

  assignStaveSlots();
  EXPECT_EQ(g_numStavesPerSystem, 3u);
  EXPECT_EQ(g_staveNumForTrack[piano], 0);
  // The piano has used slots 0 and 1 by then, so the audio track shares the number 2 with the
  // flute; g_trackForStaveNum tells which of them owns the slot.
  EXPECT_EQ(g_staveNumForTrack[audio], 2) << "a track out of the score still gets the count reached";
  EXPECT_EQ(g_staveNumForTrack[flute], 2);
  EXPECT_EQ(g_trackForStaveNum[0], int(piano));
  EXPECT_EQ(g_trackForStaveNum[1], int(piano));
  EXPECT_EQ(g_trackForStaveNum[2], int(flute));
  EXPECT_EQ(g_numVoices[0], 1);
  // The one note on this slot has voice 1, counted from 0, and voice 0 still needs its place: the
  // count is 2 though a single voice holds notes.
  EXPECT_EQ(g_numVoices[1], 2);
  EXPECT_EQ(g_numVoices[2], 1) << "a note on a stave the track lacks raises no other slot";
  EXPECT_EQ(g_numTotalVoices, 4u);

  // The next score, with the second voice gone, counts afresh.
  track(piano).notes[1].voice = 0;
  assignStaveSlots();
  EXPECT_EQ(g_numVoices[1], 1);
  EXPECT_EQ(g_numTotalVoices, 3u);
}

TEST_F(GenerationSongChecks, FillerNotesComeAndGoAndLeaveTheSongAsItWas) {
  const uint32_t melody = addTrack();
  // Seven quarters of 0.5 s fill one bar of 2 s and three beats of the next, which leaves one gap
  // for one filler.
  addNotatedQuarters(melody, 7);  // the last bar is a quarter short
  // barlinesBefore.back() below needs at least one barline.
  ASSERT_GT(track(melody).nBarlines, 0u);
  // A user's stems, which the re-notation must not turn.
  for (uint32_t i = 0; i < track(melody).nNotes; ++i)
    for (int k = 0; k < track(melody).notes[i].notation.noteCount; ++k)
      track(melody).notes[i].notation.notes[k].stemDirection = static_cast<uint8_t>(i % 2);
  const uint32_t sketch = addTrack();  // no barlines: no rhythm to complete
  // Fillers carry a note count of -1 as well, so these two notes would vanish if removal went by
  // that mark alone.
  addNote(sketch, 0.0f, 0.3f).notation.noteCount = -1;
  addNote(sketch, 0.4f, 0.9f, 64, 0, 1).notation.noteCount = -1;
  // The filler goes into the melody while the sketch is current, so the later checks show that the
  // current track is put back.
  g_TQCurrentTrack = sketch;
  const auto melodyBefore = view(melody);
  const std::vector<float> barlinesBefore(track(melody).barlineTime,
                                          track(melody).barlineTime + track(melody).nBarlines);
  const auto sketchBefore = view(sketch);

  assignStaveSlots();
  FillerNotes fillers;
  addFillerNotes(&fillers);

  EXPECT_EQ(fillers.added[melody], 1u);
  EXPECT_EQ(fillers.added[sketch], 0u);
  ASSERT_EQ(track(melody).nNotes, melodyBefore.size() + 1);
  const NotesFound& filler = track(melody).notes[track(melody).nNotes - 1];
  EXPECT_FLOAT_EQ(filler.startTime, barlinesBefore.back()) << "at the last barline";
  EXPECT_EQ(filler.notation.noteCount, -1) << "a filler is never notated itself";
  for (size_t i = 0; i < melodyBefore.size(); ++i)
    EXPECT_EQ(std::get<7>(view(melody)[i]), std::get<7>(melodyBefore[i])) << "stems of note " << i;
  EXPECT_EQ(view(sketch), sketchBefore);
  EXPECT_EQ(g_TQCurrentTrack, sketch);

  removeFillerNotes(fillers);
  EXPECT_EQ(view(melody).size(), melodyBefore.size());
  // After removal the start times and note counts must match again; the stems were compared while
  // the filler was in place.
  for (size_t i = 0; i < melodyBefore.size(); ++i) {
    EXPECT_EQ(std::get<0>(view(melody)[i]), std::get<0>(melodyBefore[i])) << "note " << i;
    EXPECT_EQ(std::get<6>(view(melody)[i]), std::get<6>(melodyBefore[i])) << "note " << i;
  }
  EXPECT_EQ(std::vector<float>(track(melody).barlineTime, track(melody).barlineTime + track(melody).nBarlines),
            barlinesBefore);
  EXPECT_EQ(view(sketch), sketchBefore) << "notes without notation in a track without barlines are kept";
  EXPECT_EQ(g_TQCurrentTrack, sketch);
}

}  // namespace
