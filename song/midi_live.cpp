// Live MIDI input: the port that turns the events of the chosen MIDI source
// into tracker calls, and the recording of a track from it (see
// song/midi_tracker.h). Everything runs on the main thread: the platform's
// MIDI thread only queues the events, and the 200 ms poll drains them.

#include "audio_io/capture.h"
#include "audio_io/midi.h"
#include "audio_io/playback.h"
#include "audio_io/wave_loader.h"
#include "platform/midi_port.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/threads/timers.h"
#include "runtime/windows.h"
#include "song/app_calls.h"
#include "song/crash_backup.h"
#include "song/engine_settings.h"
#include "song/midi_tracker.h"
#include "song/note_queries.h"
#include "song/recording.h"
#include "song/save_state.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/view_state.h"
#include "song/song_model.h"
#include "song/track_edits.h"
#include "song/waveview_calls.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/note_detection.h"

namespace {

constexpr short kMsgMIDIDeviceNotOpened = 3816;
constexpr short kMsgRecordingMIDI = 3431;
// Events carry their own time stamps, so this period delays only when a note appears, not where it
// lands in the song.
constexpr unsigned kPollMs = 200;
constexpr int kButtonRecording = 2;

void reportDeviceFailure() { Msgs_Report(0, kMsgMIDIDeviceNotOpened); }

}  // namespace

// ---- Port ----

MIDILivePort::~MIDILivePort() {
  if (isActive) StopRecording();
  MidiIn_Close();
}

// Choosing a source ends a running recording first, since its remaining events would come from
// another device. The error code is 0 or the number of the message to show.
bool MIDILivePort::SelectPort(long& id) {
  if (isActive) StopRecording();
  deviceId = id;
  errorCode = MidiIn_Open(static_cast<int>(id)) ? 0 : kMsgMIDIDeviceNotOpened;
  return errorCode == 0;
}

void MIDILivePort::StartRecording(float songTime) {
  isActive = true;
  MidiIn_Drain();  // what arrived before the start is not recorded
  midiStartTime = MidiPort_Now();
  songStartTime = songTime;
}

void MIDILivePort::StopRecording() { isActive = false; }

// Maps the port's clock to song time through the pair of start times taken in StartRecording. With
// a port start of 100.0 s and a song start of 8.0 s, an event at 101.5 s lands at 9.5 s.
float MIDILivePort::MidiTimeToTunewrightTime(double seconds) const {
  return static_cast<float>(seconds - midiStartTime) + songStartTime;
}

// Draining empties the queue even when the port is inactive, so events that come in between
// recordings are thrown away and can't turn up in the next one. The index returned is that of the
// last controller call.
void MIDILivePort::GetEvents(int32_t& noteIndex) {
  for (const MidiInEvent& e : MidiIn_Drain()) {
    if (!isActive) continue;
    // An event stamped just before the start is moved up to it, so no note begins ahead of the
    // recorded stretch.
    const float t = std::max(songStartTime, MidiTimeToTunewrightTime(e.seconds));
    // The mask drops the channel, so 0x91 counts as note-on like 0x90. A note-on with velocity 0
    // is a release and takes the other branch.
    if ((e.status & 0xF0) == 0x90 && e.velocity > 0)
      noteIndex = controller->NoteOn(t, e.key, e.velocity);
    else
      noteIndex = controller->NoteOff(t, e.key, 0);
  }
  // Runs on polls without events too, and after the queued ones, because the present time is later
  // than their stamps. This is how a held key's note keeps growing.
  if (isActive) noteIndex = controller->UpdateTunewright(MidiTimeToTunewrightTime(MidiPort_Now()));
}

// ---- Controller ----

MIDILivePortCntrl::~MIDILivePortCntrl() { delete livePort; }

bool MIDILivePortCntrl::Initialise() {
  if (!livePort) livePort = new MIDILivePort(this);
  return true;
}

bool MIDILivePortCntrl::SelectMIDIRecordingDevice(long& id) {
  if (!livePort) return false;
  const bool opened = livePort->SelectPort(id);
  errorCode = livePort->GetErrorCode();
  return opened;
}

// Needs a source opened by SelectMIDIRecordingDevice. If none is open it returns false and changes
// nothing.
bool MIDILivePortCntrl::StartRecording(float songTime) {
  if (!livePort || !MidiIn_IsOpen()) return false;
  heldNotesWait = false;  // played notes grow as they are held
  livePort->StartRecording(songTime);
  return true;
}

bool MIDILivePortCntrl::StopRecording() {
  if (livePort) livePort->StopRecording();
  return true;
}

bool MIDILivePortCntrl::GetEvents() {
  if (!livePort) return false;
  int32_t note = -1;
  livePort->GetEvents(note);
  return true;
}

// ---- Recording ----

int TQCaptureMIDI(bool newTrack) {
  MIDILivePortCntrl* live = g_TQMIDILivePortCntrl;
  if (!live) return 1;
  if (tunewrightTracks.nTracks == 0 || newTrack) {
    // An empty song gets track 0, otherwise the new track goes right after the current one: with
    // track 1 current, index 2.
    const uint32_t index = tunewrightTracks.nTracks == 0 ? 0 : g_TQCurrentTrack + 1;
    if (!TQInsertNewTunewrightTrack(index, {}, 2)) {
      currTQUndoStored = true;
      return 1;
    }
  }
  const int32_t chosen = g_TQCurrentMIDIInputDevice;
  // A choice outside the device list becomes -1, which the next test refuses before any port is
  // touched.
  long id = chosen >= 0 && chosen < g_nMIDIInputDevices ? g_MIDIInputDeviceId[chosen] : -1;
  if (id < 0 || !live->SelectMIDIRecordingDevice(id)) {
    reportDeviceFailure();
    currTQUndoStored = true;
    return 1;
  }
  // The read-outs measure the recording in the capture format.
  if (TQSetupWaveFormatForCapture(false) != 0) {
    currTQUndoStored = true;
    return 1;
  }
  initialiseFrequencyTable();
  TQSetupTrackForRecording();
  g_TQPlaceObject = 0;
  Waveview_Calls().CreateWaveview();
  ShowStatusBarMessage(kMsgRecordingMIDI);
  g_TQLeadingUpToCapturingMIDI = false;
  // State 2 counts in for every track, state 1 only when the current track is not the first.
  if (g_TQMetronomeState == 2 || (g_TQMetronomeState == 1 && g_TQCurrentTrack != 0)) {
    // The metronome counts in; its timer starts the recording.
    TQPlayMetronome(newTrack, kTimerContinueMIDILiveRecord, TQContinueMIDILiveRecord);
    g_TQLeadingUpToCapturingMIDI = true;
    TQMIDILiveRecordWindowUpdate();
  } else {
    TQContinueMIDILiveRecord(0, nullptr);
  }
  return 0;
}

// Reached from the metronome's timer or directly with timer 0. The timer is killed at once so that
// the recording starts only once.
void TQContinueMIDILiveRecord(tb::EventLoopTimerRef timer, void*) {
  if (timer) KillTimer(appWin, kTimerContinueMIDILiveRecord);
  g_TQLeadingUpToCapturingMIDI = false;
  MIDILivePortCntrl* live = g_TQMIDILivePortCntrl;
  if (!live || g_TQCurrentTrack >= tunewrightTracks.nTracks) return;
  // Recording is appended: it starts where the track's existing sample blocks end.
  const float start = static_cast<float>(sampleBlockStartTime(TQCurrentTrack().nSampleBlocks, 0u));
  if (!live->StartRecording(start)) {
    reportDeviceFailure();
    return;
  }
  // Notes from this index on belong to this recording. TQStopCapturingMIDI uses it to leave
  // earlier notes alone.
  g_TQFirstNoteRead = TQCurrentTrack().nNotes;
  SetTimer(appWin, kTimerPollMIDILiveRecord, kPollMs, TQPollForMIDILiveRecord);
  g_TQCapturingMIDI = true;
  g_TQCapturingWave = false;
  g_TQLoadingWave = false;
  g_TQAudioProcessingStage = 0;
  App_Calls().updateRecordButton(kButtonRecording);
  // A first recording names the song's exports anew.
  if (TQCurrentTrack().nSampleBlocks == 0 && !g_TQMIDIDriverMode) {
    char16_t untitled[kPathMax];
    UniLoadString(hInst, kStrDefaultExportName, untitled, kPathMax);
    for (char16_t* name : {TQwavePath, TQmidinotePath, TQmidibendPath, TQmidiscorePath, TQttwPath, TQqtmnotePath,
                           TQqtmbendPath, TQqtmscorePath})
      copyFilenameOnlyTo(name, untitled);
  }
}

void TQPollForMIDILiveRecord(tb::EventLoopTimerRef, void*) {
  // Keeps a poll from starting inside another one, should handling the events or redrawing let the
  // timer fire again.
  static bool polling = false;
  if (polling || !g_TQMIDILivePortCntrl) return;
  polling = true;
  g_TQMIDILivePortCntrl->GetEvents();
  TQMIDILiveRecordWindowUpdate();
  polling = false;
}

void TQMIDILiveRecordWindowUpdate() {
  Waveview_Calls().TQScrollWaveviewToTrackEnd();
  Waveview_Calls().updateLatencyAndProcessorUsageDisplay();
  Waveview_Calls().TQRedrawWaveviewWhole();
}

// Ends a recording or a count-in. With neither under way it returns true and does nothing, so
// calling it twice does no harm.
bool TQStopCapturingMIDI() {
  const bool recording = g_TQCapturingMIDI;
  if (!recording && !g_TQLeadingUpToCapturingMIDI) return true;
  // The poll serves a running recording only.
  if (recording) KillTimer(appWin, kTimerPollMIDILiveRecord);
  StopTQMIDI();
  if (g_TQMIDILivePortCntrl) {
    // Keys still held end where the recording ends.
    g_TQMIDILivePortCntrl->GetEvents();
    // Must follow the last GetEvents: an inactive port discards what it drains, and up to 200 ms
    // of playing may still be queued.
    g_TQMIDILivePortCntrl->StopRecording();
  }
  g_TQCapturingMIDI = false;
  TQCloseRecordingFilesAndMemory();
  // After a count-in that never became a recording, g_TQFirstNoteRead is left from earlier, so the
  // sorting is skipped. The flag is therefore cleared only afterwards.
  if (!g_TQLeadingUpToCapturingMIDI && g_TQCurrentTrack < tunewrightTracks.nTracks) {
    currTQUndoStored = false;
    for (uint32_t n = g_TQFirstNoteRead; n < TQCurrentTrack().nNotes; ++n) TQSortNotePitches(g_TQCurrentTrack, n, false);
  }
  g_TQLeadingUpToCapturingMIDI = false;
  TQSetNotRecordingState();
  if (g_TQApplicationActive) makeTQBackup(true);
  return true;
}
