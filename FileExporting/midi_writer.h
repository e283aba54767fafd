// The score's Standard MIDI File writer: the score held in the stave
// channels written as a format-1 file of 256 ticks a quarter note, a
// conductor track with the tempo and time-signature map, then one track per
// stave that has notes (or one per used voice of such a stave). Save and
// Save As of the score reach it through the score document's calls
// (IScoreCalls::SaveMIDIFile), which the shell installs; the picture,
// movie and sound exports and playback write their temporary files with
// it.
//
// The writer walks each stave's records, collects a bar of timed commands
// (notes on and off, texts, tempo and program changes) and writes it at the
// record that closes the bar. Repeats, endings and jumps are played in
// performance order when the file is for playing.
#pragma once

#include <cstdint>
#include <vector>

// Repeats are not unrolled when the score is played (a preference).
extern bool g_PlaybackIgnoreRepeats;

// Writes the score as a MIDI file at the colon path. starts and ends are
// per-stave byte offsets into the channels (index = stave number; null =
// each whole channel), staves a per-stave include flag (null = all).
// forPlayback makes a file for playing: repeats are unrolled unless
// g_PlaybackIgnoreRepeats, every stave has one track and playedBars is
// filled; otherwise OptimiseMIDIForPlayback and OneVoicePerMIDITrack decide.
// The file is written beside the target under a unique name and renamed
// over it once complete. True when the file was written; on failure the
// user is told why and the target is left as it was. A saved file is
// remembered as the score's MIDI file (MidFileChecked); it never marks the
// score itself saved.
bool SaveMIDIFile(const char16_t* path, const int32_t* starts, const int32_t* ends, const uint8_t* staves,
                  bool forPlayback);

// One bar of the played-bar timeline of a file written for playing: when
// the bar ends, in seconds from the start, and where it stands.
struct PlayedBar {
  double endSeconds;
  int32_t bar, system, page;
};
// The timeline of the last file written for playing (at most
// kMaxPlayedBars bars). Score playback's cursor follows it.
inline constexpr int kMaxPlayedBars = 65536;
extern std::vector<PlayedBar> playedBars;
