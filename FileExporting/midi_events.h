// The score MIDI writer's walk of one stave (midi_events.cpp): the records
// of the stave's range read in playing order - repeats, endings and jumps
// unrolled when asked - its notes and chords turned into the timed
// commands of the bar being collected, and each bar written as MIDI events
// at the record that closes it. midi_writer.cpp writes the file around it:
// the chunks, the conductor track and the channel of each track.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileExporting/midi_file_values.h"
#include "FileExporting/midi_programs.h"
#include "FileExporting/playback_texts.h"

inline constexpr int kTicksPerQuarter = 256;  // the file's division
inline constexpr int kPercussionChannel = 9;  // 0-based: MIDI channel 10
inline constexpr int kLastChannel = 15;       // 0-based: MIDI channel 16
inline constexpr uint8_t kAllVoices = 15;     // voices 1-4 as bits 0-3

// A tempo text of the score: the tick of its bar and the tempo it gives,
// in quarter notes a minute or, relative, as a per cent of the one before.
struct TempoText {
  int value;
  int32_t tick;
  bool relative;
};
// An entry of the conductor track's tempo map, resolved.
struct TempoMapEntry {
  int32_t tick;
  long tempo;  // quarter notes a minute
};

// What every track of one file shares: the range, the options and the
// state in force where the range starts.
struct WalkSettings {
  const int32_t* starts = nullptr;
  const int32_t* ends = nullptr;
  bool forPlayback = false;
  bool unrollRepeats = false;
  bool shorten = false;  // notes sound shorter than written, for playing
  int startPage = 1;
  int numerator = 4, denominatorCode = 5;
  long tempo = MIDITempo;  // where the range starts
  std::vector<TempoMapEntry> tempoMap;  // by tick
  int clefs[kInitialSettingsStaves] = {};
  int octaveMarks[kInitialSettingsStaves] = {};
  int keyCounts[kInitialSettingsStaves] = {};
  bool keyIsSharps[kInitialSettingsStaves] = {};
  int velocities[kInitialSettingsStaves] = {};
  int percentages[kInitialSettingsStaves] = {};
  int instrumentChanges[kInitialSettingsStaves] = {};
};

// One stave track.
struct TrackSetup {
  int stave = 1;
  uint8_t voiceMask = kAllVoices;
  int channel = 0;  // 0-based
  bool percussion = false;
  signed char transposition = 0;
  unsigned char map[kPercussionMapSize] = {};
  bool timeline = false;  // fills playedBars
};

// The range of a stave: starts/ends entries, or the whole channel; both
// clamped to the channel's used length.
int32_t rangeStart(const int32_t* starts, int stave);
int32_t rangeEnd(const int32_t* ends, int stave);

// The tempo in force at a tick: the last tempo-map entry at or before it,
// else the starting tempo.
long tempoAtTick(const WalkSettings& settings, int32_t tick);

// Collects the repeat marks of the exported staves (null: all) before any
// track is walked.
void gatherRepeatMarks(const WalkSettings& settings, const uint8_t* staves);
// Reads the tempo texts of the exported staves (null: all) in playing
// order into the settings' tempo map; relative tempos are resolved against
// the entry before them (the first against MIDITempo). Needs the repeat
// marks when repeats are unrolled.
void gatherTempoMap(WalkSettings& settings, const uint8_t* staves);
// Writes the bars of a stave track.
void walkStave(MidiBytes& out, const TrackSetup& track, const WalkSettings& settings);
// A time signature of the conductor track: the tick of the bar it starts.
struct TimeSignatureChange {
  int32_t tick;
  int numerator, denominatorCode;
};
// The time signatures of stave 1 at the starts of their bars, in playing
// order; where several stand at one bar's start (a pickup bar's own length
// after the printed signature) only the last, which the bar keeps.
std::vector<TimeSignatureChange> conductorTimeSignatures(const WalkSettings& settings);
