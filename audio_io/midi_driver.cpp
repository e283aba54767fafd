// The MIDI driver: in MIDI-driver mode the notes the analysis finds in the
// incoming audio are played out again as MIDI through a virtual MIDI source
// named after the program, close to real time. New notes go into a buffer
// of at most 256 (TQAddNewNotesToMIDIBuffer, on the analysis thread); the
// poll thread sends each note-on when it is due on the playback clock and
// its note-off when it has ended. Both share the buffer under
// TQMIDIPlaybackMutex.

#include <algorithm>
#include <cstring>
#include <string>

#include "audio_io/latency.h"
#include "audio_io/midi.h"
#include "platform/midi_port.h"
#include "runtime/errors.h"
#include "song/engine_settings.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

// Passes notes from the analysis to a virtual MIDI port through one array used as a queue.
// TQAddNewNotesToMIDIBuffer changes the tail of the queue, while TQPlayDueMIDINotes acts on its
// first entry, so notes go out in buffer order. g_TQnMIDINotes holds both the note count and the
// stop request, which is why the helpers mask it. The port has to be opened by
// initialiseVirtualMIDIDriver before messages can leave, and the poll thread waits on its
// semaphore before its first pass.
int32_t g_TQnMIDINotes = 0;
double g_TQMIDILastPlayedTime = 0.0;
double g_TQMIDIPlaybackStartTime = 0.0;
double g_TQMIDIPlaybackRemovedTime = 0.0;
NTThread* TQpPollMIDIBufferThread = nullptr;
MPSemaphoreID TQPollMIDIBufferThreadSemaphore = nullptr;
TQMIDIBufferedNote g_TQMIDINoteBuffer[kTQMIDINoteBufferSize];
int32_t g_TQMIDINumberOfLateNotesInRow = 0;
double g_TQMIDIRecommendedLatency = 0.0;
int32_t g_TQMIDILateNotesTime = 0;
PortCntrl* g_TQMIDIPort = nullptr;

namespace {

constexpr uint8_t kDriverKey = 72;
constexpr uint8_t kDriverVelocity = 72;
constexpr double kLateSeconds = 0.1;
constexpr char16_t kNotActivated[] = u"Port has not been activated!";

int32_t count() { return g_TQnMIDINotes & 0xFFFF; }
bool stopRequested() { return (g_TQnMIDINotes & kTQMIDIPollThreadStop) != 0; }
// Keeps the upper bits, so that a stop request survives a change of the count.
void setCount(int32_t n) { g_TQnMIDINotes = (g_TQnMIDINotes & ~0xFFFF) | n; }

// Needs at least one buffered note: with none, n - 1 would become a huge size for the move.
void removeFirst() {
  const int32_t n = count();
  std::memmove(&g_TQMIDINoteBuffer[0], &g_TQMIDINoteBuffer[1], sizeof(TQMIDIBufferedNote) * static_cast<size_t>(n - 1));
  setCount(n - 1);
}

// Note-ons and note-offs share the status 0x90; MIDI reads a note-on with velocity 0 as a
// note-off.
bool send(uint8_t key, uint8_t velocity) {
  PortCntrl* port = g_TQMIDIPort;
  if (!port) return false;
  return port->SendMidiMsg({0x90, key, velocity});
}

}  // namespace

// ---- Output port ----

bool PortCntrl::ActivatePort() {
  active = MidiOut_OpenVirtual("Tunewright");
  return active;
}

PortCntrl::~PortCntrl() {
  if (active) MidiOut_Close();
}

bool PortCntrl::IsRecording() {
  if (!active) errorMessage = kNotActivated;
  return active;
}

bool PortCntrl::SendMidiMsg(const std::array<uint8_t, 3>& message) {
  if (!active) {
    errorMessage = kNotActivated;
    return false;
  }
  if (!MidiOut_Send(std::vector<uint8_t>(message.begin(), message.end()))) {
    errorCode = 1;
    errorMessage = u"The MIDI message could not be sent.";
    return false;
  }
  return true;
}

// A port that fails to open is deleted again, so after this call a non-null g_TQMIDIPort means an
// open source.
void initialiseVirtualMIDIDriver() {
  deinitialiseVirtualMIDIDriver();
  g_TQMIDIPort = new PortCntrl();
  if (!g_TQMIDIPort->ActivatePort()) deinitialiseVirtualMIDIDriver();
}

void deinitialiseVirtualMIDIDriver() {
  delete g_TQMIDIPort;
  g_TQMIDIPort = nullptr;
}

bool TQMIDIPortRecording() { return g_TQMIDIPort && g_TQMIDIPort->IsRecording(); }
bool TQMIDIPortOpen() { return g_TQMIDIPort != nullptr; }

// ---- The buffer ----

double TQMIDIPlaybackClock() {
  // With playback started at 100 s and a latency of 2 s, a monotonic reading of 10500 gives 105 -
  // 100 - 2 = 3 s. The latency holds the clock back, which gives the analysis time to find a note
  // before it is due.
  return static_cast<double>(Time_Monotonic()) / 100.0 - g_TQMIDIPlaybackStartTime - g_TQMIDIPlaybackLatencySecs;
}

void TQUpdateMIDIDriverNotes(uint32_t firstNewNote) {
  if (!g_TQMIDIDriverMode || g_TQCurrentTrack >= tunewrightTracks.nTracks) return;
  if (firstNewNote >= TQCurrentTrack().nNotes || !TQMIDIPortRecording()) return;
  TQAddNewNotesToMIDIBuffer(firstNewNote);
}

void TQUpdateVSTPluginNotes(uint32_t) {}

// Returns true once the new notes have been gone through, even when each of them was skipped.
bool TQAddNewNotesToMIDIBuffer(uint32_t firstNewNote) {
  if (g_TQCurrentTrack >= tunewrightTracks.nTracks) return false;
  const TunewrightTrack& t = TQCurrentTrack();
  const double half = t.sampleBlockDuration / 2.0;
  const double now = TQMIDIPlaybackClock();
  NTLockGuard hold(TQMIDIPlaybackMutex);
  if (stopRequested()) return false;
  // The analysed end has moved on since the last call; just the notes that reach the new end are
  // marked open again below.
  for (int32_t i = 0; i < count(); ++i) g_TQMIDINoteBuffer[i].open = 0;
  const double limit = g_TQMIDIPlaybackRemovedTime + sampleBlockStartTime(t.nSampleBlocks, 0u) - half;
  for (uint32_t i = firstNewNote; i < t.nNotes; ++i) {
    const NotesFound& note = t.notes[i];
    if (note.nPitches == 0) continue;
    float s = static_cast<float>(g_TQMIDIPlaybackRemovedTime + note.origStartTime);
    const float e = static_cast<float>(g_TQMIDIPlaybackRemovedTime + note.origEndTime);
    const uint8_t k = note.pitch[0].midiPitch;
    // Skips notes that were over by the time of the last message sent, with half a block of
    // tolerance.
    if (g_TQMIDILastPlayedTime + half > e) continue;
    // Notes not yet played that start about here are reported again.
    while (count() > 0 && !g_TQMIDINoteBuffer[count() - 1].sent && g_TQMIDINoteBuffer[count() - 1].start >= s - half)
      setCount(count() - 1);
    // The last buffered note overlaps the new one. Within a semitone the two count as one note and
    // the buffered one is lengthened; otherwise it is cut and the new note follows it.
    if (count() > 0 && g_TQMIDINoteBuffer[count() - 1].end > s + half) {
      TQMIDIBufferedNote& last = g_TQMIDINoteBuffer[count() - 1];
      if (std::abs(static_cast<int>(last.pitch) - static_cast<int>(k)) <= 1) {
        last.end = e;
        last.open = e >= limit;
        continue;
      }
      // The cut never lies in the past: with now at 11.2 and the new note starting at 11.0, the
      // old note ends at 11.25 and the new one starts there too.
      last.end = static_cast<float>(std::max(now + 0.05, static_cast<double>(s)));
      s = last.end;
    }
    if (count() < kTQMIDINoteBufferSize) {
      g_TQMIDINoteBuffer[count()] = {s, e, k, 0, static_cast<uint8_t>(e >= limit)};
      setCount(count() + 1);
    }
  }
  return true;
}

// Does at most one thing per call, so a note-off and the next note-on that are both due take two
// passes.
bool TQPlayDueMIDINotes(double now) {
  static bool lastNoteLate = false;
  if (count() == 0 || now < g_TQMIDINoteBuffer[0].start) return true;
  TQMIDIBufferedNote& first = g_TQMIDINoteBuffer[0];
  bool ok = true;
  // An open note is not ended, since its end may still move. A note that ended before its note-on
  // went out is removed without a message.
  if (now >= first.end && !first.open) {
    if (first.sent) {
      ok = send(kDriverKey, 0);
      g_TQMIDILastPlayedTime = first.end;
    }
    removeFirst();
  } else if (!first.sent) {
    const double lateness = now - first.start;
    // The reset waits for the next note-on after a punctual one, so the last count stays readable
    // until then.
    if (!lastNoteLate) {
      g_TQMIDINumberOfLateNotesInRow = 0;
      g_TQMIDIRecommendedLatency = 0.0;
    }
    if (lateness > kLateSeconds) {
      g_TQMIDILateNotesTime = static_cast<int32_t>(Time_Monotonic());
      ++g_TQMIDINumberOfLateNotesInRow;
      lastNoteLate = true;
      // Adds the latency that would have made this note punctual: a note 0.3 s late at a latency
      // of 2.0 s adds 2.3.
      g_TQMIDIRecommendedLatency +=
          TQValidateDriverLatency(static_cast<float>(now + g_TQMIDIPlaybackLatencySecs - first.start));
    } else {
      lastNoteLate = false;
    }
    ok = send(kDriverKey, kDriverVelocity);
    // After a failed send the note stays unsent, and the next pass tries it again.
    if (ok) {
      first.sent = 1;
      g_TQMIDILastPlayedTime = first.start;
    }
  }
  return ok;
}

void TQPollMIDIBufferThread(void*) {
  WaitForSingleObject(TQPollMIDIBufferThreadSemaphore, kNTWaitForever);
  for (;;) {
    {
      NTLockGuard hold(TQMIDIPlaybackMutex);
      if (stopRequested()) break;
      if (!TQPlayDueMIDINotes(TQMIDIPlaybackClock()) && g_TQMIDIPort)
        Error_Report(0, g_TQMIDIPort->GetErrorMessage().c_str());
    }
    // Sleeps with the lock released, so that the analysis thread can add notes meanwhile.
    NTSleep(10);
  }
  NTLockGuard hold(TQMIDIPlaybackMutex);
  // Notes marked sent are still in the buffer because their note-off has not gone out; without it
  // they would go on sounding.
  for (int32_t i = 0; i < count(); ++i)
    if (g_TQMIDINoteBuffer[i].sent) send(kDriverKey, 0);
  // Clears the stop request along with the count. The null pointer set below, under the lock,
  // shows others that the thread has finished.
  g_TQnMIDINotes = 0;
  delete TQpPollMIDIBufferThread;
  TQpPollMIDIBufferThread = nullptr;
}
