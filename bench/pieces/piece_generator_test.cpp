// The evaluation pieces: a seed is always the same piece, every piece keeps
// to its instruments, its metre and its length, melodies are single lines,
// and the two sets keep to their seeds and timbres and cover every
// instrument.
#include "bench/pieces/piece_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>

#include "bench/pieces/piece_sets.h"

namespace bench {
namespace {

// A digest of everything a harness reads of a piece.
uint64_t Fingerprint(const Piece& p) {
  // The digest xors in one byte at a time and multiplies by the FNV prime, wrapping modulo 2^64.
  // The start value is part of the digests recorded in the test below, so changing it changes them
  // all.
  uint64_t h = 1469598103934665603ull;
  // Takes the eight bytes from the lowest up by shifting, so the digest does not depend on the
  // machine's byte order.
  const auto mix = [&h](int64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= static_cast<uint64_t>(v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  // Values go in as whole thousandths (a tempo of 96 as 96000), so noise in the last digits of a
  // double does not show. Instrument names and programs are not mixed in: pieces that differ only
  // in those share a digest.
  for (const double v : {double(p.numerator), double(p.denominator), p.tempo, p.pickup, double(p.bars), p.leadIn})
    mix(std::llround(v * 1000));
  // The notes go in as they are listed, so the same notes in another order give another digest.
  for (const PieceNote& n : p.notes)
    for (const double v : {double(n.part), double(n.key), double(n.velocity), n.beat, n.value, n.sounding})
      mix(std::llround(v * 1000));
  return h;
}

std::vector<PieceSpec> AllDefaultPieces() { return SelectPieces(Selection{}); }

TEST(PieceGenerator, ASeedIsAlwaysTheSamePiece) {
  // Figures of runs on different days are compared piece by piece: a change
  // of these digests changes every set, and the sets' figures start afresh.
  const std::map<uint64_t, uint64_t> digests = {
      {1000, 13542103546553715356ull}, {1012, 5809302457445863263ull}, {5002, 3971108475369517556ull},
      {5018, 15542017031337027721ull}};
  for (const auto& [seed, digest] : digests) {
    PieceSpec a, b;
    ASSERT_TRUE(MakePieceSpec(seed, &a));
    ASSERT_TRUE(MakePieceSpec(seed, &b));
    // Two makings in one process must agree, which catches state carried from one call to the
    // next; the recorded digest then catches a change between builds.
    EXPECT_EQ(Fingerprint(a.piece), Fingerprint(b.piece)) << seed;
    EXPECT_EQ(Fingerprint(a.piece), digest) << seed;
  }
  PieceSpec a, b;
  MakePieceSpec(1000, &a);
  MakePieceSpec(1032, &b);  // the same slot, another seed
  EXPECT_EQ(a.piece.lead, b.piece.lead);
  EXPECT_NE(Fingerprint(a.piece), Fingerprint(b.piece));
}

TEST(PieceGenerator, EveryPieceKeepsToItsInstrumentsMetreAndLength) {
  for (const PieceSpec& spec : AllDefaultPieces()) {
    const Piece& p = spec.piece;
    // Names the piece in the message of any expectation below that fails, since most of them print
    // only numbers.
    SCOPED_TRACE(spec.name + " " + p.describe());
    const std::set<std::pair<int, int>> metres = {{2, 4}, {3, 4}, {4, 4}, {6, 8}};
    EXPECT_TRUE(metres.count({p.numerator, p.denominator}));
    EXPECT_GE(p.tempo, 60);
    EXPECT_LE(p.tempo, 160);
    EXPECT_GE(p.bars, 6);
    EXPECT_LE(p.bars, 16);
    EXPECT_GE(p.endSeconds(), 8.0);
    EXPECT_LE(p.endSeconds(), 34.0);
    // WritePieceMidi pads the first bar with barQuarters() - pickup quarters of rest, which stays
    // positive only while the pickup is shorter than a bar.
    EXPECT_LT(p.pickup, p.barQuarters());
    // A name such as piano stands in both instrument lists, so the texture has to say which
    // entry's key range applies.
    const Role leadRole = p.texture == Texture::Chords ? Role::Chords : Role::Melody;
    const Instrument* lead = FindInstrument(p.lead, leadRole);
    const Instrument* under = p.accompaniment.empty() ? nullptr : FindInstrument(p.accompaniment, Role::Chords);
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(under != nullptr, p.texture == Texture::MelodyOverChords);
    // In quarter notes from the start of the pickup: a pickup of 1 and 8 bars of 4/4 end at 1 + 8
    // * 4 = 33.
    const double end = p.pickup + p.bars * p.barQuarters();
    // A key not met before starts at 0, which any onset that is not negative passes. The check
    // relies on the notes being listed by onset.
    std::map<std::pair<int, int>, double> soundingUntil;  // part and key
    double lineEnd = -1;
    for (const PieceNote& n : p.notes) {
      // A note of part 1 in a piece without accompaniment finds a null instrument here, and the
      // assertion ends the test before it is used.
      const Instrument* in = n.part == 0 ? lead : under;
      ASSERT_NE(in, nullptr);
      EXPECT_GE(n.key, in->low);
      EXPECT_LE(n.key, in->high);
      // A sixteenth is a quarter of a quarter note: 1.25 * 4 = 5 is on the grid, 1.3 * 4 = 5.2 is
      // not.
      EXPECT_NEAR(n.beat * 4, std::round(n.beat * 4), 1e-9) << "on the sixteenth grid";
      EXPECT_GT(n.value, 0);
      EXPECT_GT(n.sounding, 0);
      EXPECT_LE(n.sounding, n.value + 1e-9);
      EXPECT_GE(n.beat, 0);
      EXPECT_LE(n.beat + n.value, end + 1e-9);
      EXPECT_GE(n.velocity, 1);
      EXPECT_LE(n.velocity, 127);
      double& until = soundingUntil[{n.part, n.key}];
      EXPECT_GE(n.beat + 1e-9, until) << "a key sounds again only after it ended";
      until = n.beat + n.sounding;
      // The line is held to the written value, not the sounding length, which may be shorter: the
      // next note may not begin inside the written one. Chords are left out, as their notes share
      // onsets.
      if (n.part == 0 && p.texture != Texture::Chords) {
        EXPECT_GE(n.beat + 1e-9, lineEnd) << "a melody is a single line";
        lineEnd = n.beat + n.value;
      }
    }
  }
}

TEST(PieceSets, EachSetKeepsToItsSeedsAndTimbresAndCoversEveryInstrument) {
  std::map<PieceSet, std::set<std::string>> sources;
  std::map<std::pair<PieceSet, std::string>, std::set<std::string>> melodies, chords;
  std::set<std::string> names;
  for (const PieceSpec& spec : AllDefaultPieces()) {
    PieceSet set;
    ASSERT_TRUE(SetOfSeed(spec.seed, &set));
    EXPECT_EQ(set, spec.set);
    // The second member is false when the name was there already. FileStem makes file names from
    // these names, so a repeated one would overwrite another piece's files.
    EXPECT_TRUE(names.insert(spec.name).second) << "names are unique: " << spec.name;
    sources[spec.set].insert(spec.source.tag);
    // A null path marks the sampled piano, the same test by which RenderPiece chooses its
    // renderer.
    if (spec.source.path == nullptr) {
      EXPECT_EQ(spec.piece.lead, "piano") << "the sampled piano plays the piano only";
    }
    if (spec.piece.texture == Texture::Melody) melodies[{spec.set, spec.source.tag}].insert(spec.piece.lead);
    if (spec.piece.texture == Texture::Chords) chords[{spec.set, spec.source.tag}].insert(spec.piece.lead);
  }
  EXPECT_EQ(sources[PieceSet::Tuning], (std::set<std::string>{"TimGM6mb", "MuseScore"}));
  EXPECT_EQ(sources[PieceSet::HeldOut], (std::set<std::string>{"FluidR3", "CsoundGM", "Salamander"}));
  for (const auto& [set, tag] : std::vector<std::pair<PieceSet, std::string>>{
           {PieceSet::Tuning, "TimGM6mb"}, {PieceSet::Tuning, "MuseScore"}, {PieceSet::HeldOut, "FluidR3"},
           {PieceSet::HeldOut, "CsoundGM"}}) {
    const auto key = std::make_pair(set, tag);
    // Comparing sizes is enough: the set holds distinct names, and the test above finds every lead
    // in the list for its role.
    EXPECT_EQ(melodies[key].size(), MelodyInstruments().size()) << tag;
    EXPECT_EQ(chords[key].size(), ChordInstruments().size()) << tag;
  }
  const auto piano = std::make_pair(PieceSet::HeldOut, std::string("Salamander"));
  const std::set<std::string> pianoOnly = {"piano"};
  EXPECT_EQ(melodies[piano], pianoOnly);
  EXPECT_EQ(chords[piano], pianoOnly);
}

TEST(PieceSets, ARunTakesTheSetsSeedsAndNamesAsked) {
  struct Case {
    const char* what;
    Selection selection;
    size_t count;
  };
  Selection heldOut;
  heldOut.tuning = false;
  Selection seeds;
  // Six seeds in all, 4998 to 5003. Without the held-out set only 4998 and 4999 remain, hence the
  // counts 6 and 2 below.
  seeds.seedRange = true;
  seeds.firstSeed = 4998;
  seeds.lastSeed = 5003;  // two beyond the tuning set's range, four held out
  Selection seedsTuning = seeds;
  seedsTuning.heldOut = false;
  Selection flutes;
  // Four matches, one for each SoundFont tag of the test above; the fifth source, Salamander, has
  // only the piano.
  flutes.only = "flute melody";
  const std::vector<Case> cases = {
      {"both sets, each set's default seeds", Selection{}, DefaultSeedCount(PieceSet::Tuning) +
                                                               DefaultSeedCount(PieceSet::HeldOut)},
      {"the held-out set only", heldOut, DefaultSeedCount(PieceSet::HeldOut)},
      {"a range across the sets' boundary", seeds, 6},
      {"a range, the tuning set only", seedsTuning, 2},
      {"by name: a flute melody on each SoundFont", flutes, 4},
  };
  for (const Case& c : cases) {
    const std::vector<PieceSpec> pieces = SelectPieces(c.selection);
    EXPECT_EQ(pieces.size(), c.count) << c.what;
    for (const PieceSpec& p : pieces)
      if (!c.selection.heldOut) {
        // The count alone would not show which seeds were dropped.
        EXPECT_EQ(p.set, PieceSet::Tuning) << c.what;
      }
  }
  PieceSpec outside;
  EXPECT_FALSE(MakePieceSpec(42, &outside)) << "a seed of neither set";
}

}  // namespace
}  // namespace bench
