// midi_files.h - Standard MIDI Files of the song: reading one into the song
// (one song track per note track of the file, its tempo and barlines) and
// writing the song, or a range and a choice of its tracks, as a format-1
// file of 256 ticks a quarter note, in real time (optionally with pitch
// bends and key pressure) or in score timing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "audio_io/playback_options.h"
#include "song/note_velocity.h"  // the notes' velocities the exports write
#include "song/song_model.h"

class ByteReader;

// ---- Reading ----

// One note or program event of a file track.
struct MIDIFileEvent {
  enum Kind : uint8_t { kNoteOn, kNoteOff, kProgram };
  uint32_t ticks;  // since the track's start
  Kind kind;
  uint8_t key;       // key, or the program
  uint8_t velocity;  // note-on velocity (never 0: a note-on of 0 is a note-off)
};

// A time signature of the conductor track and the tick it stands at.
struct MIDITimeSignature {
  uint32_t ticks;
  int numerator;
  int denominator;  // 0 when the file's power of two is out of reach
};

// What a file holds, read whole and checked before the song is touched.
struct MIDIFileContents {
  int32_t ticksPerQuarter = 0;  // 0 for a time-code file
  int32_t ticksPerSecond = 0;   // 0 for a metrical file
  uint32_t tempoMicros = 0;     // first tempo of the conductor track; 0 none
  bool laterTempo = false;      // the conductor track changes tempo
  // The conductor track's time signatures in file order.
  std::vector<MIDITimeSignature> timeSignatures;
  // One per "MTrk" chunk in file order; the first is the conductor track,
  // which may hold notes too (a format-0 file holds nothing else).
  std::vector<std::vector<MIDIFileEvent>> tracks;
};

// The metre a file gives the song: its time signature, the length of a
// pickup bar before the first full bar (an upbeat written as a short first
// bar of its own signature, as notation programs write one; 0 none), and
// whether the signature changes after that (only the first is used).
struct MIDIFileMetre {
  int numerator = 4, denominator = 4;
  uint32_t pickupTicks = 0;
  bool laterChange = false;
};
MIDIFileMetre metreOfMIDIFile(const MIDIFileContents& file);

// Reads a variable-length quantity: seven bits a byte, most significant
// first, while the top bit is set (at most four bytes). Cut short by the
// end of the bytes it returns what it has read.
uint32_t readVarLen(ByteReader& in);
// Seconds of ticks: ticks / ticksPerSecond in a time-code file, else ticks
// in quarters at tempo beats a minute.
float getMIDITimeInSeconds(uint32_t ticks, uint32_t ticksPerSecond, uint32_t ticksPerQuarter, uint32_t tempo);
// Parses and checks a whole file: 0 when it can be imported, else the
// number of the message that says why not (715 not a MIDI file, 716
// damaged, 3822 neither format 0 nor 1). Every length is checked against
// the end of its chunk.
short parseMIDIFile(std::span<const uint8_t> bytes, MIDIFileContents& out);
// Replaces the song by the notes of a Standard MIDI File, one song track
// per file track that holds notes; 1 when it was read. A file that is
// refused, or holds no notes, leaves the song as it was and says why.
int LoadMIDIFile(const char16_t* path);

// ---- Writing ----

// Writes the song as a Standard MIDI File (see song/midi_export.cpp) as the
// options say; for playback, a metronome track when countIn (bars) is not
// 0; start and end in seconds, or bars in score timing (-1: the song's
// start or end). The file is saved whole or not at all (runtime/save_file.h).
// False: not written, and unless forPlayback a failure to write the file is
// reported (message 4963 with the path and the system's reason); with
// nothing to write, a stale file at path is removed.
bool SaveTQMIDIFile(const char16_t* path, SongMidiOptions options, int countIn, float start, float end);

// Beat units (1024 a whole note) of a note's notated pieces, or of the rests
// before it; the accumulator makes a tuplet total its exact span.
uint32_t calcMIDIScoreTiming(const TQNoteNotation& notation, bool rests, uint32_t unitsPerBar, uint32_t& accumulator);
// Gives every note of the track one of sixteen voices (its voiceTrackId)
// so that no two notes of a voice overlap; the number of voices used.
uint32_t allocateTrackIdsToTQNotes(uint32_t track, bool selectedOnly, bool unused = false);
// The track's note indices in order of start, then end time.
std::vector<uint32_t> createTQPlaybackNoteOrderMap(uint32_t track);

// Which tracks an export writes when neither the current track alone nor
// playback is asked for: 0 the current track, 1 the tracks selected in the
// wave view (all when none is), else all tracks.
extern uint8_t g_TQSaveTracks;
// Score timing takes each pitch's velocity from its amplitude instead of a
// fixed 76.
extern bool g_TQPlayExactAmplitude;
