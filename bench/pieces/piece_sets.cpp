// The tuning and held-out sets (see piece_sets.h): their sources, their
// slots, and the pieces of a run.
#include "bench/pieces/piece_sets.h"

#include "bench/pieces/random.h"

namespace bench {

namespace {

// Turns a seed into a fixed evaluation piece and lists the pieces of a run. The seed's range gives
// its set, its offset in that range picks a slot from the set's list, and the slot gives the
// texture, the source and, except for a melody over chords, the instrument. SelectPieces gathers
// seeds, drops those the selection excludes and has MakePieceSpec build the rest. The slot lists
// are built once, on first use, and their order and length are part of what a seed means: adding,
// removing or moving a slot changes the pieces of existing seeds, so earlier results no longer
// compare.
constexpr uint64_t kTuningFirst = 1000, kHeldOutFirst = 5000, kSetSpan = 4000;

const SoundSource kTimGM{"TimGM6mb", "/usr/share/sounds/sf2/TimGM6mb.sf2"};
const SoundSource kMuseScore{"MuseScore", "/usr/share/sounds/sf3/MuseScore_General.sf3"};
const SoundSource kFluidR3{"FluidR3", "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
const SoundSource kCsound{"CsoundGM", "/usr/share/sounds/sf2/sf_GMbank.sf2"};
// The null path is what marks the sampled piano; MakePieceSpec tests it to choose the instruments
// of a melody over chords.
const SoundSource kSampledPiano{"Salamander", nullptr};

// A slot: the texture and instrument a seed plays, on a source. A melody
// over chords draws its instruments from its seed (both the piano on the
// sampled piano).
struct Slot {
  Texture texture;
  const char* instrument;
  SoundSource source;
};

// One source's slots, ordered so that a few seeds already mix textures
// and instruments.
std::vector<Slot> SoundFontSlots(const SoundSource& s) {
  // The instrument of a MelodyOverChords slot is not read, since MakePieceSpec chooses both
  // instruments itself.
  return {{Texture::Melody, "piano", s},    {Texture::Chords, "piano", s},
          {Texture::Melody, "flute", s},    {Texture::Melody, "violin", s},
          {Texture::Chords, "guitar", s},   {Texture::Melody, "clarinet", s},
          {Texture::MelodyOverChords, "", s}, {Texture::Melody, "oboe", s},
          {Texture::Melody, "trumpet", s},  {Texture::Chords, "strings", s},
          {Texture::Melody, "saxophone", s}, {Texture::Melody, "voice", s},
          {Texture::MelodyOverChords, "", s}, {Texture::Melody, "guitar", s},
          {Texture::Melody, "cello", s},    {Texture::Melody, "bass", s}};
}

std::vector<Slot> PianoSlots() {
  return {{Texture::Melody, "piano", kSampledPiano},
          {Texture::Chords, "piano", kSampledPiano},
          {Texture::MelodyOverChords, "piano", kSampledPiano},
          {Texture::Melody, "piano", kSampledPiano},
          {Texture::Chords, "piano", kSampledPiano}};
}

const std::vector<Slot>& Slots(PieceSet set) {
  static const std::vector<Slot> tuning = [] {
    const std::vector<Slot> a = SoundFontSlots(kTimGM), b = SoundFontSlots(kMuseScore);
    std::vector<Slot> all;
    // Alternating the sources gives 32 slots, even offsets on TimGM6mb and odd ones on MuseScore.
    // Seed 1003 has offset 3, which is b[1]: piano chords on MuseScore. Both lists come from the
    // same function, so b[i] exists for every i.
    for (size_t i = 0; i < a.size(); ++i) all.insert(all.end(), {a[i], b[i]});
    return all;
  }();
  static const std::vector<Slot> heldOut = [] {
    const std::vector<Slot> a = SoundFontSlots(kFluidR3), b = SoundFontSlots(kCsound), c = PianoSlots();
    std::vector<Slot> all;
    for (size_t i = 0; i < a.size(); ++i) {
      all.insert(all.end(), {a[i], b[i]});
      // The five piano slots follow the first five pairs, at offsets 2, 5, 8, 11 and 14, which
      // makes 37 slots in all. Seed 5002 is therefore the first on the sampled piano.
      if (i < c.size()) all.push_back(c[i]);
    }
    return all;
  }();
  return set == PieceSet::Tuning ? tuning : heldOut;
}

}  // namespace

const char* SetName(PieceSet set) { return set == PieceSet::Tuning ? "tuning" : "heldout"; }

// The upper ends are exclusive: 4999 is the last tuning seed and 5000 the first held-out one. On
// false, *set is left untouched.
bool SetOfSeed(uint64_t seed, PieceSet* set) {
  if (seed >= kTuningFirst && seed < kTuningFirst + kSetSpan) {
    *set = PieceSet::Tuning;
    return true;
  }
  if (seed >= kHeldOutFirst && seed < kHeldOutFirst + kSetSpan) {
    *set = PieceSet::HeldOut;
    return true;
  }
  return false;
}

uint64_t FirstSeed(PieceSet set) { return set == PieceSet::Tuning ? kTuningFirst : kHeldOutFirst; }
uint64_t DefaultSeedCount(PieceSet set) { return Slots(set).size(); }

bool MakePieceSpec(uint64_t seed, PieceSpec* spec) {
  PieceSet set;
  if (!SetOfSeed(seed, &set)) return false;
  const std::vector<Slot>& slots = Slots(set);
  // Seeds past the end of the list wrap round: 1032 plays the same slot as 1000, but with music
  // drawn from its own seed.
  const Slot& slot = slots[static_cast<size_t>((seed - FirstSeed(set)) % slots.size())];
  spec->set = set;
  spec->seed = seed;
  spec->source = slot.source;
  const bool sampled = slot.source.path == nullptr;
  std::string label;
  if (slot.texture == Texture::MelodyOverChords) {
    // The instruments of a melody over chords come from a draw of their own,
    // apart from the music's.
    Random r(seed ^ 0xA5A5A5A5DEADBEEFull);
    static const std::vector<std::string> tunes = {"piano", "flute",   "violin",    "clarinet",
                                                   "oboe",  "trumpet", "saxophone", "voice"};
    static const std::vector<std::string> unders = {"piano", "guitar", "strings"};
    // The tune must be drawn before the accompaniment, as both take from the same generator;
    // swapping the draws or reordering the lists would give existing seeds other instruments.
    const std::string tune = sampled ? "piano" : r.pick(tunes);
    const std::string under = sampled ? "piano" : r.pick(unders);
    spec->piece = GeneratePiece(seed, slot.texture, *FindInstrument(tune, Role::Melody),
                                FindInstrument(under, Role::Chords));
    label = tune + " over " + under;
  } else {
    const Role role = slot.texture == Texture::Chords ? Role::Chords : Role::Melody;
    // The result of FindInstrument is dereferenced, so an instrument named in a slot must be one
    // it knows in this role.
    spec->piece = GeneratePiece(seed, slot.texture, *FindInstrument(slot.instrument, role), nullptr);
    label = std::string(slot.instrument) + (slot.texture == Texture::Chords ? " chords" : " melody");
  }
  spec->name = std::string(set == PieceSet::Tuning ? "t" : "h") + std::to_string(seed) + " " + label + " [" +
               slot.source.tag + "]";
  return true;
}

std::vector<PieceSpec> SelectPieces(const Selection& selection) {
  std::vector<uint64_t> seeds;
  if (selection.seedRange) {
    // Both ends are included, so a range whose last seed is below its first yields no pieces.
    for (uint64_t s = selection.firstSeed; s <= selection.lastSeed; ++s) seeds.push_back(s);
  } else {
    for (const PieceSet set : {PieceSet::Tuning, PieceSet::HeldOut})
      for (uint64_t i = 0; i < DefaultSeedCount(set); ++i) seeds.push_back(FirstSeed(set) + i);
  }
  std::vector<PieceSpec> specs;
  for (const uint64_t seed : seeds) {
    PieceSet set;
    // A range may run across both sets or beyond them: 4998-5001 gives two seeds of each set,
    // while 8998-9001 keeps only 8998 and 8999.
    if (!SetOfSeed(seed, &set)) continue;
    if ((set == PieceSet::Tuning && !selection.tuning) || (set == PieceSet::HeldOut && !selection.heldOut)) continue;
    PieceSpec spec;
    // The result needs no check, because SetOfSeed has just accepted this seed.
    MakePieceSpec(seed, &spec);
    // The name exists only once the piece is built, so the filter comes last. It is case-sensitive
    // and matches any part of the name, so a source tag such as "FluidR3" works as well as an
    // instrument.
    if (!selection.only.empty() && spec.name.find(selection.only) == std::string::npos) continue;
    specs.push_back(std::move(spec));
  }
  return specs;
}

}  // namespace bench
