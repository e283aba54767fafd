// engine_calls.cpp - connects the lower layers of the audio engine to the
// layers above them (see TQInstallEngineCalls in song/engine.h). Each lower
// layer declares what it asks of the layers above it as an interface; the
// implementations here forward to the real entry points.
#include "song/engine.h"

#include "audio_io/audio_io_calls.h"
#include "audio_io/wave_loader.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/bars.h"
#include "song/crash_backup.h"
#include "song/midi_files.h"
#include "song/midi_tracker.h"
#include "song/model_calls.h"
#include "song/recording.h"
#include "song/song_saves.h"
#include "song/time_edits.h"
#include "song/track_edits.h"
#include "song/track_storage.h"

namespace {

// Two stateless adapters let lower layers reach the song, recording and rhythm code without
// including its headers. A request enters through a virtual function of the interface, and the
// adapter passes the arguments on in the same order and hands back any result unchanged.
// TQInstallEngineCalls gives the adapters' addresses to the song model and the audio input and
// output, so it has to run before either layer needs an answer from above.
class ModelCalls final : public ISongModelCalls {
 public:
  bool Recording() override { return TQRecording(); }
  int AssignChords(uint32_t track, uint32_t first, bool notRecording, bool decide) override {
    return TQRhythm_AssignChords(track, first, notRecording, decide);
  }
  void CreateRhythmIntermediateFormat() override { IRhythmStorage_CreateIntermediateFormatFromTQArray(); }
  int ProcessNoteChange(float start, float end, uint32_t options) override {
    return TQRhythm_ProcessNoteChange(start, end, options);
  }
  // The live port controller is a pointer that can be null; the swap is then dropped, and the
  // caller gets no sign of it because nothing is returned.
  void SwapLiveNote(uint32_t a) override {
    if (g_TQMIDILivePortCntrl) g_TQMIDILivePortCntrl->SwapNote(a);
  }
};

// Static storage keeps the address valid after TQInstallEngineCalls returns; a local object there
// would be gone by the first call.
ModelCalls g_modelCalls;

// Failures are not handled here: a false from a reset or a save goes straight back to the audio
// layer, which has to check it. Paths are passed on as bare pointers, so the caller's buffer must
// last for the whole call.
class AudioIoCalls final : public IAudioIoCalls {
 public:
  bool ResetSong(UnsavedSong unsaved, bool keepTempFiles) override { return resetTunewright(unsaved, keepTempFiles); }
  bool InsertNewTrack(uint32_t index, NewTrackOptions options, int caller) override {
    return TQInsertNewTunewrightTrack(index, options, caller);
  }
  bool SetCurrentTrack(uint32_t track, bool anchorAtPointer) override {
    return TQSetCurrentTunewrightTrack(track, anchorAtPointer);
  }
  void DetectRhythm(bool showProgress) override { TQDetectRhythm(showProgress); }
  void MakeBackup(bool force) override { makeTQBackup(force); }
  void SetTrayIconIcon() override { TQSetTrayIconIcon(); }
  void SetNotRecordingState() override { TQSetNotRecordingState(); }
  int RemoveTimeFromSong(float time, float duration, bool quiet) override {
    return removeTimeFromSong(time, duration, quiet);
  }
  bool SaveWaveFile(const char16_t* path) override { return SaveTQWaveFile(path); }
  bool SaveMIDINoteFile(const char16_t* path) override { return SaveTQMIDINoteFile(path); }
  bool SaveSongMIDIFile(const char16_t* path, SongMidiOptions options, int countIn, float start, float end) override {
    return SaveTQMIDIFile(path, options, countIn, start, end);
  }
  bool SaveMIDIBendFile(const char16_t* path) override { return SaveTQMIDIBendFile(path); }
  bool SaveQTMScoreFile(const char16_t* path) override { return SaveTQQTMScoreFile(path); }
  float RequiredMetronomeBars() override { return TQCalcRequiredMetronomeDuration(); }
};

AudioIoCalls g_audioIoCalls;

}  // namespace

// Running this again puts the same objects back in place, which is how a test program that has
// installed an empty rhythm track gets the solver reading the current track again.
void TQInstallEngineCalls() {
  SongModel_InstallCalls(&g_modelCalls);
  TQRhythm_InstallTrack();
  AudioIo_InstallCalls(&g_audioIoCalls);
  TQInstallAnalysisCalls();
}
