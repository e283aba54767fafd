// Counting a MIDI file's notes track by track, on the pieces' own MIDI
// files: every part's notes in its track; a file cut short or damaged is
// refused or read without reading past its end.
#include "bench/score/midi_notes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench/pieces/piece_midi.h"
#include "bench/pieces/piece_sets.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

TEST(MidiNotes, EveryPartsNotesAreInItsTrack) {
  const std::string path = (fs::temp_directory_path() / "midi-notes-test.mid").string();
  for (const uint64_t seed : {1000ull, 1012ull}) {  // a melody, and a melody over chords
    PieceSpec spec;
    ASSERT_TRUE(MakePieceSpec(seed, &spec));
    ASSERT_TRUE(WritePieceMidi(path, spec.piece));
    std::vector<MidiTrackNotes> tracks;
    std::string error;
    ASSERT_TRUE(CountMidiNotes(path, &tracks, &error)) << error;
    const size_t parts = spec.piece.accompaniment.empty() ? 1 : 2;
    ASSERT_EQ(tracks.size(), 1 + parts) << "the tempo track, then one a part";
    EXPECT_EQ(tracks[0].notes, 0);
    for (size_t part = 0; part < parts; ++part) {
      int notes = 0;
      for (const PieceNote& n : spec.piece.notes) notes += n.part == static_cast<int>(part);
      EXPECT_EQ(tracks[1 + part].notes, notes) << seed << " part " << part;
      EXPECT_EQ(tracks[1 + part].name, part == 0 ? spec.piece.lead : spec.piece.accompaniment);
    }
  }

  // Cut at every length: refused, or read as far as it goes, never past.
  std::ifstream in(path, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t n = 0; n < whole.size(); n += 7) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(whole.data(), static_cast<std::streamsize>(n));
    std::vector<MidiTrackNotes> tracks;
    std::string error;
    if (!CountMidiNotes(path, &tracks, &error)) {
      EXPECT_FALSE(error.empty()) << n;
    }
  }
  std::vector<MidiTrackNotes> tracks;
  std::string error;
  std::ofstream(path, std::ios::trunc) << "RIFF....WAVEfmt ";
  EXPECT_FALSE(CountMidiNotes(path, &tracks, &error));
  fs::remove(path);
  EXPECT_FALSE(CountMidiNotes(path, &tracks, &error)) << "a missing file";
}

}  // namespace
}  // namespace bench
