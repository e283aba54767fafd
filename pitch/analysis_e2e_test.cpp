// From a wave file to notes: signals the tests synthesise are written as
// wave files, loaded through the wave loader and analysed by its analysis
// thread, and the notes of the song are compared with what was played. A
// note's pitch is the MIDI pitch the analysis gave it, checked against the
// fundamentals of its harmonic group (the median over its blocks).
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "audio_io/audio_test_support.h"
#include "song/engine.h"
#include "song/harmonic_group.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/recognition.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kOnsetTolerance = 0.05;  // seconds

// One tone of the signal: fundamental, harmonics (amplitude a / h), span,
// the time its level takes to rise (linearly), the time constant of its
// decay (none when 0), the depth in semitones of a vibrato at 5.5 Hz (none
// when 0) and how far the level swells and fades with it (the share of
// the level it loses at the bottom of each swell; none when 0): a singer's
// level swells twice in each swing of the vibrato, as the partials sweep to
// and fro across the resonances of the voice.
struct Tone {
  double frequency;
  uint32_t harmonics;
  double start, end;  // seconds
  double amplitude;
  double rise = 0.005;       // seconds
  double decay = 0.0;        // seconds
  double vibrato = 0.0;      // semitones
  double swell = 0.0;        // of the level
  double fundamental = 1.0;  // the fundamental's amplitude over a / 1
  double offset = 0.0;       // a shift of the baseline, over a, riding the tone's level
  double riseDepth = 0.0;    // dB: a rise that climbs this far evenly in decibels (a flute's); linear when 0
};

std::vector<double> render(const std::vector<Tone>& tones, double seconds) {
  std::vector<double> x(static_cast<size_t>(seconds * kRate), 0.0);
  for (const Tone& t : tones) {
    const size_t from = static_cast<size_t>(t.start * kRate);
    const size_t to = std::min(x.size(), static_cast<size_t>(t.end * kRate));
    for (size_t i = from; i < to; ++i) {
      const double time = static_cast<double>(i - from) / kRate;
      // 5 ms ramps keep the edges from clicking.
      const double rising =
          t.riseDepth > 0 ? std::pow(10.0, -t.riseDepth / 20.0 * std::max(0.0, 1.0 - time / t.rise)) : time / t.rise;
      double ramp = std::min({1.0, rising, (static_cast<double>(to - i) / kRate) / 0.005});
      if (t.decay > 0) ramp *= std::exp(-time / t.decay);
      ramp *= 1.0 - t.swell / 2 * (1.0 - std::cos(2.0 * M_PI * 11.0 * time));
      // The phase of a vibrato: the integral of its frequency's swing.
      const double swing = t.frequency * (std::pow(2.0, t.vibrato / 12.0) - 1.0);
      const double phase = 2.0 * M_PI * t.frequency * time - swing / 5.5 * std::cos(2.0 * M_PI * 5.5 * time);
      for (uint32_t h = 1; h <= t.harmonics; ++h)
        x[i] += ramp * t.amplitude / h * (h == 1 ? t.fundamental : 1.0) * std::sin(h * phase + 0.3 * h);
      x[i] += ramp * t.amplitude * t.offset;
    }
  }
  for (double& v : x) v = std::lround(std::clamp(v, -32768.0, 32767.0));
  return x;
}

struct Note {
  int midi;
  double start, end;
  const HarmonicGroup* group;
};

int semitone(float f) { return static_cast<int>(getSemitoneFromFrequency(f, 440.0f)); }

// The median fundamental of a group over its blocks, as a semitone.
int medianPitch(const HarmonicGroup* g) {
  if (!g || g->endBlock <= g->startBlock) return -1;
  std::vector<float> f(g->frequency, g->frequency + (g->endBlock - g->startBlock));
  std::nth_element(f.begin(), f.begin() + f.size() / 2, f.end());
  return semitone(f[f.size() / 2]);
}

// Every key of a line whose notes start at `first` and every `step` seconds
// after is found as a note starting within the tolerance of its start.
void expectEveryKeyFound(const std::vector<Note>& notes, const std::vector<int>& keys, double first, double step) {
  for (size_t i = 0; i < keys.size(); ++i) {
    const double start = first + step * static_cast<double>(i);
    EXPECT_TRUE(
        std::any_of(notes.begin(), notes.end(),
                    [&](const Note& n) { return n.midi == keys[i] && std::fabs(n.start - start) < kOnsetTolerance; }))
        << keys[i] << " at " << start;
  }
}

// The length and start of the longest note of a pitch; 0 and 1 s when none.
std::pair<double, double> longestNote(const std::vector<Note>& notes, int pitch) {
  double longest = 0.0, start = 1.0;
  for (const Note& n : notes)
    if (n.midi == pitch && n.end - n.start > longest) longest = n.end - n.start, start = n.start;
  return {longest, start};
}

class AnalysisToNotes : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    prepareAnalysisTables();
  }

  std::vector<Note> analyse(const std::vector<Tone>& tones, double seconds) {
    const std::u16string path = writeWave("signal.wav", WaveSpec{}, render(tones, seconds));
    EXPECT_TRUE(TQOpenWaveformFile(path.c_str()));
    EXPECT_TRUE(waitForLoad(60.0)) << "the analysis ends";
    std::vector<Note> notes;
    const TunewrightTrack& t = TQCurrentTrack();
    for (uint32_t i = 0; i < t.nNotes; ++i)
      for (uint8_t p = 0; p < t.notes[i].nPitches; ++p) {
        const HarmonicGroup* g = t.notes[i].pitch[p].harmonicGroup;
        {
          const int midi = t.notes[i].pitch[p].midiPitch;
          EXPECT_EQ(midi, medianPitch(g)) << "note " << i << ": its pitch is its group's";
          notes.push_back({midi, t.notes[i].startTime, t.notes[i].endTime, g});
        }
      }
    return notes;
  }
};

TEST_F(AnalysisToNotes, OneHarmonicToneIsOneNote) {
  const auto notes = analyse({{220.0, 6, 0.0, 2.0, 6000.0}}, 2.5);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].midi, 57);
  EXPECT_NEAR(notes[0].start, 0.0, kOnsetTolerance);
  EXPECT_NEAR(notes[0].end, 2.0, 0.05);
}

TEST_F(AnalysisToNotes, TwoSimultaneousTonesAreTheirTwoPitchesWithoutOctaveGhosts) {
  const auto notes = analyse({{220.0, 6, 0.0, 2.0, 5000.0}, {277.2, 6, 0.0, 2.0, 5000.0}}, 2.5);
  std::vector<int> pitches;
  for (const Note& n : notes) pitches.push_back(n.midi);
  std::sort(pitches.begin(), pitches.end());
  pitches.erase(std::unique(pitches.begin(), pitches.end()), pitches.end());
  EXPECT_EQ(pitches, (std::vector<int>{57, 61})) << "no note an octave (or two) from either tone";
  for (const int pitch : {57, 61}) {
    SCOPED_TRACE(pitch);
    const auto [longest, start] = longestNote(notes, pitch);
    EXPECT_GT(longest, 1.9) << "one note holds the tone";
    EXPECT_NEAR(start, 0.0, kOnsetTolerance);
  }
}

// A loaded file is analysed for three notes at once: a triad of harmonic
// tones gives its three pitches, each held by one note from the start.
TEST_F(AnalysisToNotes, ThreeSimultaneousTonesAreTheirThreePitches) {
  const auto notes =
      analyse({{220.0, 6, 0.0, 2.0, 4000.0}, {277.2, 6, 0.0, 2.0, 4000.0}, {329.6, 6, 0.0, 2.0, 4000.0}}, 2.5);
  for (const int pitch : {57, 61, 64}) {
    SCOPED_TRACE(pitch);
    const auto [longest, start] = longestNote(notes, pitch);
    EXPECT_GT(longest, 1.5) << "one note holds the tone";
    EXPECT_NEAR(start, 0.0, kOnsetTolerance);
  }
}

// The jump is followed in the pitch of the notes, and the note clean-up at
// the end of the analysis splits it there into two notes.
TEST_F(AnalysisToNotes, APitchJumpIsFollowedAtItsTime) {
  const auto notes = analyse({{440.0, 6, 0.0, 1.0, 6000.0}, {494.0, 6, 1.0, 2.0, 6000.0}}, 2.5);
  ASSERT_FALSE(notes.empty());
  const double duration = TQCurrentTrack().sampleBlockDuration;
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].midi, 69);
  EXPECT_EQ(notes[1].midi, 71);
  EXPECT_NEAR(notes[0].end, 1.0, 2 * duration) << "split within two blocks of the jump";
  EXPECT_NEAR(notes[1].start, 1.0, 2 * duration);
  // The pitch at a time, from the notes sounding then.
  const auto pitchAt = [&](double t) {
    for (const Note& n : notes)
      if (n.start <= t && t < n.end) {
        const int32_t b = static_cast<int32_t>((t - n.start) / duration);
        return semitone(n.group->frequency[std::min(b, n.group->endBlock - n.group->startBlock - 1)]);
      }
    return -1;
  };
  for (double t = 0.1; t < 0.95; t += 0.05) EXPECT_EQ(pitchAt(t), 69) << t;
  for (double t = 1.05; t < 1.95; t += 0.05) EXPECT_EQ(pitchAt(t), 71) << t;
  // The step half-way between them is crossed within the onset tolerance.
  double crossing = -1.0;
  for (double t = 0.5; t < 1.5 && crossing < 0.0; t += duration / 2)
    for (const Note& n : notes)
      if (n.start <= t && t < n.end) {
        const int32_t b = static_cast<int32_t>((t - n.start) / duration);
        if (b < n.group->endBlock - n.group->startBlock && n.group->frequency[b] > std::sqrt(440.0 * 494.0))
          crossing = t;
      }
  EXPECT_NEAR(crossing, 1.0, kOnsetTolerance);
}

// A note starts where its sound does, not where the fit settles on it: a
// struck tone within a block or so, a tone that swells in over 80 ms (a
// flute, a bowed string) within 20 ms of the start of its rise, also where
// it follows a tone of another pitch or of its own; a tone climbing 40 dB
// evenly in decibels over 50 ms, whose first tenths the level hides, within
// 28 ms (the latest start its level allows lies 25 ms in), also where it
// rises while the tone before it still sounds (legato).
TEST_F(AnalysisToNotes, NotesStartWhereTheirSoundRises) {
  struct Case {
    const char* what;
    std::vector<Tone> tones;
    double tolerance;  // seconds
  };
  const double block = 0.0058;
  const Case cases[] = {
      {"a struck, decaying tone", {{330.0, 8, 0.3, 1.5, 8000.0, 0.002, 0.4}}, 1.5 * block},
      {"a tone swelling in over 80 ms", {{587.3, 6, 0.3, 1.5, 6000.0, 0.08}}, 0.02},
      {"a low tone swelling in", {{130.8, 8, 0.3, 1.5, 6000.0, 0.08}}, 0.02},
      {"swelling tones one after another",
       {{392.0, 6, 0.3, 0.75, 6000.0, 0.08},
        {440.0, 6, 0.8, 1.25, 6000.0, 0.08},
        {440.0, 6, 1.3, 1.75, 6000.0, 0.08},
        {349.2, 6, 1.8, 2.25, 6000.0, 0.08}},
       0.02},
      {"a tone climbing 40 dB over 50 ms", {{698.5, 6, 0.3, 1.5, 6000.0, 0.05, 0, 0, 0, 1, 0, 40}}, 0.028},
      {"tones climbing 40 dB, each while the one before still sounds",
       {{523.3, 6, 0.3, 0.83, 6000.0, 0.05, 0, 0, 0, 1, 0, 40},
        {587.3, 6, 0.8, 1.33, 6000.0, 0.05, 0, 0, 0, 1, 0, 40},
        {659.3, 6, 1.3, 1.8, 6000.0, 0.05, 0, 0, 0, 1, 0, 40}},
       0.028},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double length = 0;
    for (const Tone& t : c.tones) length = std::max(length, t.end + 0.5);
    const auto notes = analyse(c.tones, length);
    for (const Tone& t : c.tones) {
      const int pitch = static_cast<int>(std::lround(69 + 12 * std::log2(t.frequency / 440.0)));
      double nearest = 1e9;
      for (const Note& n : notes)
        if (n.midi == pitch && std::fabs(n.start - t.start) < std::fabs(nearest)) nearest = n.start - t.start;
      EXPECT_LE(std::fabs(nearest), c.tolerance) << "the note of " << pitch << " at " << t.start << " s";
    }
    const double duration = TQCurrentTrack().sampleBlockDuration;
    for (const Note& n : notes)
      EXPECT_NEAR(n.end - n.start, (n.group->endBlock - n.group->startBlock) * duration, duration)
          << "the group of the note at " << n.start << " s covers it";
  }
}

// A bowed chord whose upper tone lies on the sixth partial of its bass
// (D2 and A4): both swell in together, and the upper tone, whose every
// partial is one of the bass's, stays a note of its own at the chord's
// start.
TEST_F(AnalysisToNotes, AChordsToneOnAPartialOfItsBassKeepsItsStart) {
  const auto notes = analyse({{73.42, 8, 0.3, 1.5, 6000.0, 0.08}, {440.0, 6, 0.3, 1.5, 3000.0, 0.08}}, 2.0);
  for (const int pitch : {38, 69}) {
    const auto [longest, start] = longestNote(notes, pitch);
    EXPECT_GT(longest, 0.8) << pitch << " is a note";
    EXPECT_NEAR(start, 0.3, kOnsetTolerance) << pitch;
  }
}

// Two tones a step apart struck together are both notes: the clean-up that
// drops a reading of a tone a step off, which holds nothing of its own at
// the partials clear of the tone's, finds each at its own level there.
TEST_F(AnalysisToNotes, TwoTonesAStepApartStruckTogetherAreBothNotes) {
  struct Case {
    const char* what;
    double lower, upper;  // Hz
    int midi[2];
    double upperLevel;  // of the lower tone's
  };
  const Case cases[] = {
      {"A3 and B3", 220.0, 246.9, {57, 59}, 1.0},
      {"E4 and F4, the F4 half as loud", 329.6, 349.2, {64, 65}, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto notes = analyse({{c.lower, 6, 0.2, 1.7, 5000.0}, {c.upper, 6, 0.2, 1.7, 5000.0 * c.upperLevel}}, 2.2);
    for (const int pitch : c.midi) {
      const auto [longest, start] = longestNote(notes, pitch);
      EXPECT_GT(longest, 1.3) << pitch << " is held by one note";
      EXPECT_NEAR(start, 0.2, kOnsetTolerance) << pitch;
    }
  }
}

// The swing of a vibrato, in pitch or in level, is no new note; the same
// pitch struck again after a decay, or stopped and sounded again, is, and
// so is a steady tone tongued again the moment its short note ends: its
// level falls as each note ends, which is no swell of its own.
TEST_F(AnalysisToNotes, AVibratoIsOneNoteAndAFreshStrokeIsTwo) {
  struct Case {
    const char* what;
    std::vector<Tone> tones;
    std::vector<double> starts;  // of the notes at 330 Hz, seconds
  };
  const Case cases[] = {
      {"a held tone sung with vibrato", {{329.6, 6, 0.3, 1.8, 6000.0, 0.03, 0.0, 0.5}}, {0.3}},
      {"a held tone whose level swells with its vibrato", {{329.6, 6, 0.3, 1.8, 6000.0, 0.03, 0.0, 0.5, 0.75}}, {0.3}},
      {"a held tone stopped for 30 ms and sounded again",
       {{329.6, 6, 0.3, 0.97, 6000.0, 0.02}, {329.6, 6, 1.0, 1.8, 6000.0, 0.02}},
       {0.3, 1.0}},
      {"a tone struck again",
       {{329.6, 6, 0.3, 1.0, 8000.0, 0.002, 0.3}, {329.6, 6, 1.0, 1.8, 8000.0, 0.002, 0.3}},
       {0.3, 1.0}},
      {"a key struck three times, each stroke sounding on under the next",
       {{329.6, 6, 0.3, 1.8, 8000.0, 0.002, 0.3},
        {329.6, 6, 0.6, 1.8, 8000.0, 0.002, 0.3},
        {329.6, 6, 0.9, 1.8, 8000.0, 0.002, 0.3}},
       {0.3, 0.6, 0.9}},
      {"a steady tone tongued again as each short note ends, rising over 40 ms",
       {{329.6, 6, 0.3, 0.497, 6000.0, 0.04},
        {329.6, 6, 0.5, 0.697, 6000.0, 0.04},
        {329.6, 6, 0.7, 0.897, 6000.0, 0.04},
        {329.6, 6, 0.9, 1.5, 6000.0, 0.04}},
       {0.3, 0.5, 0.7, 0.9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto notes = analyse(c.tones, 2.3);
    std::vector<double> starts;
    for (const Note& n : notes)
      if (n.midi == 64) starts.push_back(n.start);
    std::sort(starts.begin(), starts.end());
    ASSERT_EQ(starts.size(), c.starts.size()) << ::testing::PrintToString(starts);
    for (size_t i = 0; i < starts.size(); ++i) EXPECT_NEAR(starts[i], c.starts[i], kOnsetTolerance);
  }
}

// A plucked bass line whose every note starts with a thump: a burst of low
// sines from 30 to 70 Hz dying within a tenth of a second, as a bass's
// pluck sounds. The fit reads the burst as harmonics 2 to 4 of pitches
// under the lowest A of the piano; none of them becomes a note, and the
// line's notes are found.
TEST_F(AnalysisToNotes, NoNoteBelowTheLowestAFromTheThumpOfAPluckedBass) {
  const double keys[] = {82.41, 87.31, 98.0, 82.41, 73.42, 65.41};  // E2 F2 G2 E2 D2 C2
  std::vector<Tone> tones;
  for (int i = 0; i < 6; ++i) tones.push_back({keys[i], 8, 0.2 + 0.4 * i, 0.56 + 0.4 * i, 5000.0, 0.003, 0.4});
  std::vector<double> x = render(tones, 3.0);
  uint32_t seed = 1;
  for (int i = 0; i < 6; ++i) {
    const auto from = static_cast<size_t>((0.2 + 0.4 * i) * kRate);
    for (double f = 30; f <= 70; f += 4) {
      seed = seed * 1103515245u + 12345u;
      const double phase = static_cast<double>((seed >> 8) % 1000) / 1000.0 * 2 * M_PI;
      for (size_t k = 0; k < static_cast<size_t>(0.25 * kRate) && from + k < x.size(); ++k) {
        const double t = static_cast<double>(k) / kRate;
        x[from + k] += 1500.0 * std::exp(-t / 0.06) * std::min(1.0, t / 0.003) * std::sin(2 * M_PI * f * t + phase);
      }
    }
  }
  for (double& v : x) v = std::lround(std::clamp(v, -32768.0, 32767.0));
  const std::u16string path = writeWave("thump.wav", WaveSpec{}, x);
  ASSERT_TRUE(TQOpenWaveformFile(path.c_str()));
  ASSERT_TRUE(waitForLoad(60.0));
  const TunewrightTrack& t = TQCurrentTrack();
  std::vector<int> pitches;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const int midi = t.notes[i].pitch[0].midiPitch;
    EXPECT_GE(midi, 21) << "a note at " << midi << " from " << t.notes[i].startTime;
    pitches.push_back(midi);
  }
  for (const int key : {40, 41, 43, 38, 36})
    EXPECT_NE(std::find(pitches.begin(), pitches.end(), key), pitches.end()) << key;
}

// A blown melody played from samples that sit off the zero line: the
// baseline of the wave swells in with every note, by about as much as the
// note's own level, and falls back as it ends. No note is heard from the
// shift: the melody's notes are found, and none under the lowest A of the
// piano.
TEST_F(AnalysisToNotes, NoNoteBelowTheLowestAFromABaselineShiftingWithTheNotes) {
  const double keys[] = {392.0, 349.23, 311.13, 261.63, 233.08, 293.66, 349.23, 392.0};  // G4 F4 Eb4 C4 Bb3 D4 F4 G4
  const int midi[] = {67, 65, 63, 60, 58, 62, 65, 67};
  const double lengths[] = {0.17, 0.17, 0.5, 0.34, 0.17, 0.25, 0.17, 0.5};
  std::vector<Tone> tones;
  double start = 0.2;
  for (int i = 0; i < 8; ++i) {
    Tone t{keys[i], 8, start, start + lengths[i], 3000.0, 0.05};
    t.offset = 1.5;
    tones.push_back(t);
    start += lengths[i] + 0.03;
  }
  const auto notes = analyse(tones, start + 0.3);
  for (const Note& n : notes) EXPECT_GE(n.midi, 21) << "a note at " << n.midi << " from " << n.start;
  start = 0.2;
  for (int i = 0; i < 8; ++i) {
    const bool found = std::any_of(notes.begin(), notes.end(), [&](const Note& n) {
      return n.midi == midi[i] && std::fabs(n.start - start) < kOnsetTolerance;
    });
    EXPECT_TRUE(found) << midi[i] << " at " << start;
    start += lengths[i] + 0.03;
  }
}

// A plucked bass line whose every note opens with a short tone under it,
// dying within a tenth of a second or lasting up to a quarter of a second,
// as some basses' plucks sound: the tone is the note's attack, and no note
// is found under the line's note while it sounds, whether the line moves or
// plucks one note again while it still rings.
TEST_F(AnalysisToNotes, NoNoteUnderAPluckedBassFromTheToneOfItsAttack) {
  const std::vector<int> moving = {40, 41, 43, 40, 38, 36};  // E2 F2 G2 E2 D2 C2
  const std::vector<int> repeated = {40, 40, 40, 43, 43, 43};
  struct Case {
    const char* what;
    const std::vector<int>& keys;
    double length;  // s each note sounds, struck every 0.4 s
    double below;   // semitones from the note down to the attack's tone
    double amplitude;
    double seconds;  // the tone's length
  };
  const Case cases[] = {
      {"a pure tone four semitones under the note", moving, 0.36, 4.0, 6000.0, 0.15},
      {"a tone an octave under the note", moving, 0.36, 12.0, 3000.0, 0.15},
      {"a pure tone under each stroke of a note struck again as it rings", repeated, 0.4, 4.0, 6000.0, 0.2},
      {"a pure tone for a quarter of a second, each note ringing into the next", moving, 0.4, 4.0, 6000.0, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Tone> tones;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      const double start = 0.2 + 0.4 * static_cast<double>(i);
      const double f = 440.0 * std::pow(2.0, (c.keys[i] - 69) / 12.0);
      tones.push_back({f, 4, start, start + c.length, 5000.0, 0.003, 0.4});
      tones.push_back(
          {f * std::pow(2.0, -c.below / 12.0), 1, start, start + c.seconds, c.amplitude, 0.003, c.seconds / 3});
    }
    const auto notes = analyse(tones, 3.0);
    for (const Note& n : notes)
      for (size_t i = 0; i < c.keys.size(); ++i) {
        const double start = 0.2 + 0.4 * static_cast<double>(i);
        if (n.start >= start - kOnsetTolerance && n.start < start + 0.3) {
          EXPECT_GE(n.midi, c.keys[i]) << "a note at " << n.midi << " from " << n.start;
        }
      }
    for (const int key : c.keys) EXPECT_GT(longestNote(notes, key).first, 0.0) << key;
  }
}

// A reed melody whose every note opens with a puff far below the range of
// any bass (30 to 38 Hz, dying within a tenth of a second), as some
// sampled saxophones and basses sound: no note is found down there, and the
// melody keeps every note. A tone as low that is held under the melody is a
// note of its own.
TEST_F(AnalysisToNotes, NoNoteFarBelowTheLineFromThePuffThatOpensEachNote) {
  const std::vector<int> keys = {67, 65, 63, 60, 58, 62, 65, 67};           // G4 F4 Eb4 C4 Bb3 D4 F4 G4
  const double puffs[] = {31.0, 34.0, 36.5, 30.0, 38.0, 33.0, 35.0, 32.0};  // Hz
  std::vector<Tone> tones;
  for (size_t i = 0; i < keys.size(); ++i) {
    const double start = 0.2 + 0.35 * static_cast<double>(i);
    tones.push_back({440.0 * std::pow(2.0, (keys[i] - 69) / 12.0), 8, start, start + 0.3, 3000.0, 0.02});
    tones.push_back({puffs[i], 1, start, start + 0.2, 6000.0, 0.003, 0.06});
  }
  const auto notes = analyse(tones, 3.4);
  for (const Note& n : notes) EXPECT_GE(n.midi, 28) << "a note at " << n.midi << " from " << n.start;
  expectEveryKeyFound(notes, keys, 0.2, 0.35);
  // An organ's D#1 held under the first notes, struck with the first.
  tones.push_back({38.89, 8, 0.2, 1.4, 6000.0, 0.01});
  const auto held = analyse(tones, 3.4);
  EXPECT_GT(longestNote(held, 27).first, 0.8) << "the held D#1";
}

// A plucked line whose every note sets the instrument's body booming for a
// tenth of a second somewhere around 100 Hz, as a guitar's does: the boom
// is no note, and every note of the line is found.
TEST_F(AnalysisToNotes, NoNoteFromTheBodysBoomUnderAPluckedLine) {
  const std::vector<int> keys = {67, 69, 71, 74, 72, 71, 69, 67};                // G4 A4 B4 D5 C5 B4 A4 G4
  const double booms[] = {104.0, 98.0, 102.0, 95.0, 100.0, 106.0, 97.0, 101.0};  // Hz
  std::vector<Tone> tones;
  for (size_t i = 0; i < keys.size(); ++i) {
    const double start = 0.2 + 0.4 * static_cast<double>(i);
    tones.push_back({440.0 * std::pow(2.0, (keys[i] - 69) / 12.0), 8, start, start + 0.4, 4000.0, 0.003, 0.5});
    tones.push_back({booms[i], 2, start, start + 0.12, 3000.0, 0.003, 0.04});
  }
  const auto notes = analyse(tones, 3.8);
  for (const Note& n : notes) EXPECT_GE(n.midi, 60) << "a note at " << n.midi << " from " << n.start;
  expectEveryKeyFound(notes, keys, 0.2, 0.4);
}

// A low line of pure tones, each played as the one before ends, going up:
// each tone is a note of its own, not the opening of the next.
TEST_F(AnalysisToNotes, APureLowLineGoingUpKeepsEveryNote) {
  const int keys[] = {33, 36, 38, 40, 43, 45};  // A1 C2 D2 E2 G2 A2
  std::vector<Tone> tones;
  for (int i = 0; i < 6; ++i) {
    const double start = 0.2 + 0.3 * i;
    tones.push_back({440.0 * std::pow(2.0, (keys[i] - 69) / 12.0), 1, start, start + 0.3, 8000.0, 0.01});
  }
  const auto notes = analyse(tones, 2.4);
  for (int i = 0; i < 6; ++i) {
    const double start = 0.2 + 0.3 * i;
    const bool found = std::any_of(notes.begin(), notes.end(), [&](const Note& n) {
      return n.midi == keys[i] && std::fabs(n.start - start) < kOnsetTolerance;
    });
    EXPECT_TRUE(found) << keys[i] << " at " << start;
  }
}

// A low bowed string's fundamental is weak and its upper partials loud. A
// partial of a held tone that the fit parts from it while it sounds has no
// attack of its own and is no note: every note found on a pitch the melody
// does not play starts with a tone of the melody, never inside one.
TEST_F(AnalysisToNotes, NoNoteStartsOnAPartialOfAHeldLowTone) {
  constexpr double kWeakFundamental = 0.15;  // of the amplitude a / 1
  const std::vector<Tone> melody = {{82.41, 8, 0.2, 1.0, 6000.0, 0.04, 0.0, 0.15, 0.0, kWeakFundamental},
                                    {73.42, 8, 1.0, 1.8, 6000.0, 0.04, 0.0, 0.15, 0.0, kWeakFundamental},
                                    {87.31, 8, 1.8, 2.6, 6000.0, 0.04, 0.0, 0.15, 0.0, kWeakFundamental}};
  const auto notes = analyse(melody, 3.0);
  for (const int pitch : {40, 38, 41}) EXPECT_GT(longestNote(notes, pitch).first, 0.4) << pitch;
  for (const Note& n : notes) {
    if (n.midi == 40 || n.midi == 38 || n.midi == 41) continue;
    const bool withATone = std::any_of(melody.begin(), melody.end(),
                                       [&](const Tone& t) { return std::fabs(n.start - t.start) <= kOnsetTolerance; });
    EXPECT_TRUE(withATone) << n.midi << " starts at " << n.start << " inside a held tone";
  }
}

// A low bowed string whose fundamental sounds 24 to 28 dB under its second
// and third partials is the note it plays, not its octave or its twelfth;
// two tones an octave apart struck together stay two notes.
TEST_F(AnalysisToNotes, ALowToneWithAWeakFundamentalIsItsOwnPitch) {
  constexpr double kWeakFundamental = 0.02;  // of a / 1: 28 dB under partial 2, 24 under partial 3
  struct Case {
    const char* what;
    std::vector<Tone> tones;
    std::vector<int> pitches;  // each held by a note from its tone's start, the lowest first
  };
  const std::vector<Case> cases = {
      {"D2 with a weak fundamental", {{73.42, 8, 0.2, 1.4, 6000.0, 0.04, 0.0, 0.0, 0.0, kWeakFundamental}}, {38}},
      {"C2 with a weak fundamental", {{65.41, 8, 0.2, 1.4, 6000.0, 0.04, 0.0, 0.0, 0.0, kWeakFundamental}}, {36}},
      {"D3 and D4 struck together",
       {{146.83, 6, 0.2, 1.4, 5000.0, 0.005, 0.5}, {293.66, 6, 0.2, 1.4, 5000.0, 0.005, 0.5}},
       {50, 62}},
      {"A2 and A3 struck together",
       {{110.0, 6, 0.2, 1.4, 5000.0, 0.005, 0.3}, {220.0, 4, 0.2, 1.4, 5000.0, 0.005, 0.3}},
       {45, 57}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto notes = analyse(c.tones, 1.8);
    for (const int pitch : c.pitches) {
      const auto [longest, start] = longestNote(notes, pitch);
      EXPECT_GT(longest, 0.8) << pitch << " is held by one note";
      EXPECT_NEAR(start, 0.2, kOnsetTolerance) << pitch;
    }
    // No note holds the octave or the twelfth of the lowest tone unless it
    // was played.
    for (const Note& n : notes) {
      const bool played = std::find(c.pitches.begin(), c.pitches.end(), n.midi) != c.pitches.end();
      const bool above = n.midi == c.pitches[0] + 12 || n.midi == c.pitches[0] + 19;
      EXPECT_FALSE(!played && above && n.end - n.start >= 0.3) << n.midi << " at " << n.start << "-" << n.end;
    }
  }
}

// A short note an octave above, struck on its own, that hands over to a low
// note struck with an attack of its own is two notes: the low note does not
// take over the one before it.
TEST_F(AnalysisToNotes, AShortOctaveBeforeAStruckLowNoteStaysItsOwnNote) {
  const auto notes = analyse({{110.0, 6, 0.2, 0.31, 5000.0}, {55.0, 8, 0.32, 1.4, 6000.0}}, 1.8);
  const auto [octave, octaveStart] = longestNote(notes, 45);
  EXPECT_GT(octave, 0.08) << "A2 is a note";
  EXPECT_NEAR(octaveStart, 0.2, kOnsetTolerance);
  const auto [low, lowStart] = longestNote(notes, 33);
  EXPECT_GT(low, 0.9) << "A1 is a note";
  EXPECT_NEAR(lowStart, 0.32, kOnsetTolerance);
}

TEST_F(AnalysisToNotes, SilenceHasNoNotes) { EXPECT_TRUE(analyse({}, 1.5).empty()); }

}  // namespace
