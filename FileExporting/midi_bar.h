// The bar the score MIDI writer is collecting: its timed commands in tick
// order, the chords they refer to and its texts. The stave walk
// (midi_events.cpp) adds notes, chords and tempo changes; the playback
// texts (playback_texts.cpp) add markers, lyrics and program changes and
// change the velocity and length of the chords a text stands at; the walk
// writes the bar and empties it at the record that closes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Limits of one bar.
inline constexpr size_t kMaxBarCommands = 4096;
inline constexpr size_t kNoteCommandLimit = 4080;  // notes are added only below this
inline constexpr size_t kMaxBarChords = 1024;
inline constexpr size_t kNoteChordLimit = 1020;
inline constexpr size_t kMaxBarTexts = 1536;
inline constexpr int kMaxChordNotes = 32;
inline constexpr int kBarTextUnits = 256;  // a text and its terminator

enum MusicCommandKind {
  kChordEnd = 0,
  kChordStart = 1,
  kTextCommand = 2,
  kTempoCommand = 3,
  kProgramCommand = 4,
  kKeyCommand = 5,
};

// One timed command. value: the chord index (chord start and end), the
// text index, microseconds a quarter (tempo), the 0-based program, or the
// key signature's sharps (positive) or flats (negative).
// extra: for a chord end, the chord's sounding length in ticks.
struct MusicCommand {
  int32_t kind, value, tick, extra;
  uint8_t voices;  // voices 1-4 as bits 0-3
};

struct MusicChord {
  int32_t count = 0;
  int32_t pitch[kMaxChordNotes] = {};
  int32_t position[kMaxChordNotes] = {};  // stave positions, to recognise tied chords
  bool ended = false;                     // its note-offs are not written
  int32_t velocity = 0, accent = 0;
};

inline constexpr int kTextMarker = 1, kTextLyric = 2;

struct MusicString {
  char16_t text[kBarTextUnits];
  int32_t kind;  // kTextMarker or kTextLyric
};

struct MidiBar {
  std::vector<MusicCommand> commands;
  std::vector<MusicChord> chords;
  std::vector<MusicString> texts;

  // After every command of the same or an earlier tick.
  void insertIntoBar(const MusicCommand& c);
  // After the commands of earlier ticks, before those of its own tick; a
  // program change at a tick that has one replaces its program.
  void insertIntoBarFirst(const MusicCommand& c);
  void clear() {
    commands.clear();
    chords.clear();
    texts.clear();
  }
};
