// A song for the tests that make a score from it through the shell: one
// 4/4 track of quarter notes (16 unless asked for more) at 120, notated by the rhythm stage on
// regular barlines, whose third bar is then left without a rhythm solution
// (Make Score asks about it).
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/script.h"

#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/note_storage.h"
#include "song/plain_note.h"
#include "song/song_model.h"
#include "song/track_storage.h"

// Empties the song and starts its one track from a clean record, as
// TQAddTrack does (a wave opened before would otherwise leave its flags,
// such as the no-rhythm bit, and its barlines): 4/4 in C, one stave, 60 s
// of 10 ms blocks at 44.1 kHz.
inline TunewrightTrack& StartMadeScoreTrack() {
  TQRemoveAllTracks({});
  tunewrightTracks.nTracks = 1;
  TunewrightTrack& t = tunewrightTracks.track[0];
  std::memset(static_cast<void*>(&t), 0, sizeof(TunewrightTrack));
  t.sampleBlockDuration = 0.01;
  t.sampleBlockSize = 441;
  t.nSampleBlocks = 6000;
  t.amplitudeScale = 1.0f;
  t.nStaves = 1;
  t.timeSigNumerator = 4;
  t.timeSigDenominator = 4;
  t.keySignature = 0;
  return t;
}

// `notes` quarter notes at 120 on the made track, its barlines found in the
// track's time signature.
inline void AddMadeScoreNotes(unsigned notes) {
  for (unsigned i = 0; i < notes; ++i)
    ASSERT_NE(appendPlainNote(0, 0.5f * i, 0.5f * i + 0.45f, static_cast<uint8_t>(60 + (i * 2) % 12)), nullptr);
  g_TQCurrentTrack = 0;
  g_TQTempo = 120;
  IRhythmStorage_Destroy();
  TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines | kRhythmScoreStartFromNotes);
}

// The made song: `notes` quarter notes (16 by default, four bars).
inline void BuildMadeScoreSong(unsigned notes = 16) {
  TunewrightTrack& t = StartMadeScoreTrack();
  AddMadeScoreNotes(notes);
  ASSERT_GE(t.nBarlines, 3u);
  t.barScore[2] = -1.0;
}

// Runs Make Score from the wave view's menu bar (whose Score menu holds
// it) in the running shell, going on at the question about the bar without
// a rhythm solution.
inline void RunMakeScoreCommand() {
  tb::ClearMenuBar();
  tb::SetMenuBar(tb::GetNewMBar(176));
  tb::StartScript("answer-alert 1\nmenu 25313\nwait-idle 1\n", "make-score");
  while (tb::ScriptRunning()) tb::RunCurrentEventLoop(0.05);
  ASSERT_EQ(tb::ScriptError(), "");
}
