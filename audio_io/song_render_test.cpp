// Tests of the song render, the work-wave update, the live player's
// buffers and the end of playback: a note's group sounds at its pitch
// where the note lies, layers up to eight are kept apart, a rewritten
// range of a new length keeps the RIFF sizes, and playback that ends by
// itself is torn down on the main thread.
#include "audio_io/song_render.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "audio_io/audio_test_support.h"
#include "audio_io/harmonic_synthesis.h"
#include "audio_io/phase_vocoder.h"
#include "audio_io/playback.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/synthesis_tables.h"
#include "audio_io/wave_file.h"
#include "audio_io/wave_playback.h"
#include "audio_io/work_waves.h"
#include "harmonics/test_groups.h"
#include "platform/alerts.h"
#include "platform/audio_output.h"
#include "platform/toolbox/event_loop.h"
#include "runtime/paths.h"
#include "song/note_blocks.h"
#include "song/note_storage.h"
#include "song/plain_note.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/waveview_calls_null.h"

namespace {

constexpr uint32_t kSongRate = 44100, kSongBlock = 256, kSongBlocks = 400;  // about 2.3 s

class SongRender : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    TunewrightTrack& t = oneTrackSongAt(kSongRate, kSongBlock, kSongBlocks);
    t.waveOwner = 0;
    TQResetPlaybackInstrumentsStatus();
    if (!g_TQ16BitSine) TQCreate16BitSineTable();
    TQSetupWavePlaybackFormatForTrack();
  }
  void TearDown() override {
    g_TQPlaybackFreqWaveInfo = {};  // later tests run at their tracks' rates
    AudioTest::TearDown();
  }
  // A note over [start, end) seconds whose group is a steady tone at f
  // with `layers` layers, phases stored when asked.
  NotesFound& toneNote(float start, float end, float f, int layers = 1, bool phases = true) {
    NotesFound* n = appendPlainNote(0, start, end, 57);
    EXPECT_NE(n, nullptr);
    const auto blocks = static_cast<int32_t>(sampleBlockFromTime(end) - sampleBlockFromTime(start));
    auto* g = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
    *g = makeTestGroup(0, blocks, 1, layers);
    const double w = 2 * M_PI * f * kSongBlock / kSongRate;
    for (int32_t b = 0; b < blocks; ++b) {
      g->frequency[b] = f;
      if (g->centre) g->centre[b] = f;
      for (int l = 0; l < layers; ++l) {
        amp(*g, 0, b, l) = 8000;
        // Layer l sounds shifted by part of a block: its phases are those
        // of the one sine at its shifted start.
        const double shift = static_cast<int32_t>(TQGetSkeletonWaveShift(l) * kSongBlock);
        setHarmonicBlockPhase(g, 0, b, phases ? TQ2PIAngleRange(b * w + shift * w / kSongBlock) : kTQNoPhaseValue, l);
      }
    }
    n->pitch[0].harmonicGroup = g;
    return *n;
  }
  static int crossings(const std::vector<float>& w, size_t from, size_t to, size_t stride = 1) {
    int c = 0;
    for (size_t i = from + stride; i < to; i += stride)
      if ((w[i - stride] < 0) != (w[i] < 0)) ++c;
    return c;
  }
  static double peak(const std::vector<float>& w, size_t from, size_t to) {
    double p = 0;
    for (size_t i = from; i < to; ++i) p = std::max(p, std::fabs(static_cast<double>(w[i])));
    return p;
  }
};

TEST_F(SongRender, ANoteSoundsAtItsPitchWhereItLiesLiveAndOffLine) {
  toneNote(0.5f, 1.0f, 220.0f);
  const int32_t S = playbackSampleFromHarmonicGroupSampleBlock(kSongBlocks, 0, 1.0);
  for (bool live : {false, true}) {
    std::vector<float> out(static_cast<size_t>(S), 1.0f);  // the render overwrites
    ASSERT_TRUE(
        superimposeWaveWithSelectedTQNotes(out.data(), 0, kSongBlocks, 1, {.live = live, .currentTrackOnly = true}));
    EXPECT_EQ(peak(out, 0, static_cast<size_t>(0.45 * kSongRate)), 0.0) << "silent before the note, live " << live;
    EXPECT_EQ(peak(out, static_cast<size_t>(1.05 * kSongRate), static_cast<size_t>(S)), 0.0) << "and after it";
    EXPECT_GT(peak(out, static_cast<size_t>(0.6 * kSongRate), static_cast<size_t>(0.9 * kSongRate)), 4000);
    EXPECT_NEAR(crossings(out, static_cast<size_t>(0.6 * kSongRate), static_cast<size_t>(0.9 * kSongRate)), 2 * 220 * 0.3, 2)
        << "220 Hz, live " << live;
  }
  // A note whose instrument is turned off is left out.
  TQCurrentTrack().instrumentState[0].playbackVolume = 0;
  std::vector<float> out(static_cast<size_t>(S), 0.0f);
  superimposeWaveWithSelectedTQNotes(out.data(), 0, kSongBlocks, 1, {.currentTrackOnly = true});
  EXPECT_EQ(peak(out, 0, out.size()), 0.0);
}

TEST_F(SongRender, EveryLayerOfUpToEightHasItsOwnBuffer) {
  for (int layers : {1, 4, 6, 8}) {
    freeTQSongMemory({.keepTempFiles = true});
    SetUp();
    toneNote(0.2f, 0.8f, 330.0f, layers);
    std::vector<TQPlaybackHarmonics> entries;
    int counted = 0;
    TQCreateOrderedPlaybackGroupsAndHarmonics(0, {0}, 0, kSongBlocks, false, entries, counted);
    EXPECT_EQ(counted, layers);
    ASSERT_EQ(entries.size(), 1u);
    TQFreeOrderedPlaybackGroups(entries);
    EXPECT_TRUE(entries.empty());
    // Each layer adds its share: the mix has the level of one layer.
    const int32_t S = playbackSampleFromHarmonicGroupSampleBlock(kSongBlocks, 0, 1.0);
    std::vector<float> out(static_cast<size_t>(S), 0.0f);
    superimposeWaveWithSelectedTQNotes(out.data(), 0, kSongBlocks, 1, {.live = true, .currentTrackOnly = true});
    EXPECT_NEAR(peak(out, static_cast<size_t>(0.4 * kSongRate), static_cast<size_t>(0.6 * kSongRate)), 8000, 800)
        << layers << " layers";
  }
}

TEST_F(SongRender, ARewrittenRangeOfANewLengthKeepsTheRiffSizes) {
  // An empty work wave as the track's is made: format, fact and data.
  WaveSpec spec;
  spec.fact = true;
  spec.fmtSize = 20;
  writeFile(workWave(), makeWave(spec, {}));
  std::vector<float> ramp(1000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
  ASSERT_TRUE(updateWaveFile(ramp.data(), 0, 1000, 0, false));
  struct Case {
    uint32_t at, oldCount, newCount;
  } cases[] = {{200, 100, 300}, {100, 300, 50}, {0, 0, 10}, {1050, 0, 20}};
  std::vector<int16_t> model(ramp.begin(), ramp.end());
  for (const Case& c : cases) {
    std::vector<float> fresh(c.newCount, -7.0f);
    ASSERT_TRUE(updateWaveFile(fresh.data(), c.at, c.at + c.newCount, c.oldCount, false));
    const size_t from = std::min<size_t>(model.size(), c.at);
    model.erase(model.begin() + static_cast<ptrdiff_t>(from),
                model.begin() + static_cast<ptrdiff_t>(std::min<size_t>(model.size(), c.at + c.oldCount)));
    model.insert(model.begin() + static_cast<ptrdiff_t>(from), c.newCount, -7);
    const std::vector<uint8_t> file = readFile(workWave());
    ASSERT_EQ(file.size(), 60 + 2 * model.size()) << c.at;
    EXPECT_EQ(readLE32(file, 4), file.size() - 8) << "RIFF size";
    EXPECT_EQ(readLE32(file, 56), 2 * model.size()) << "data size";
    EXPECT_EQ(readLE32(file, 48), model.size()) << "fact count";
    for (size_t i = 0; i < model.size(); ++i)
      ASSERT_EQ(static_cast<int16_t>(readLE16(file, 60 + 2 * i)), model[i]) << "sample " << i << " at " << c.at;
  }
  // A wave that cannot be opened is refused.
  TQCurrentTrack().waveOwner = 5;
  EXPECT_FALSE(updateWaveFile(ramp.data(), 0, 10, 10, false));
}

// Buffers of whole sample blocks near 1/8 s: 21 blocks of 256 frames at
// 44.1 kHz; a range shorter than one buffer is queued in one.
TEST_F(SongRender, TheLivePlayerSizesItsBuffersToWholeBlocks) {
  audio_output::UseOutput(audio_output::Output::kNone);
  toneNote(0.0f, 0.5f, 220.0f);
  CWavePlayback whole;
  ASSERT_TRUE(whole.Open(&g_TQPlaybackFreqWaveInfo, -1, -1, false, true));
  ASSERT_TRUE(whole.CreatePlaybackBuffer());
  EXPECT_EQ(whole.bufferBytes(), 10752u);
  EXPECT_EQ(whole.buffersAllocated(), 3);
  EXPECT_EQ(whole.endBlock(), kSongBlocks);
  CWavePlayback brief;
  ASSERT_TRUE(brief.Open(&g_TQPlaybackFreqWaveInfo, 0.1f, 0.15f, false, true));
  ASSERT_TRUE(brief.CreatePlaybackBuffer());
  EXPECT_EQ(brief.buffersAllocated(), 1);
  EXPECT_FALSE(brief.Play(true)) << "no output device";
}

// Playback that reaches its end by itself is stopped on the main thread,
// which deletes the player; again and again.
TEST_F(SongRender, PlaybackEndingByItselfIsTornDownOnTheMainThread) {
  audio_output::UseOutput(audio_output::Output::kMemory);
  toneNote(0.0f, 0.3f, 220.0f);
  g_TQPlaybackMode = 2;
  for (int round = 0; round < 100; ++round) {
    ASSERT_TRUE(PlayWave(0.0f, 0.02f, {.currentTrackOnly = true}));
    ASSERT_NE(g_TQLiveWavePlayer, nullptr);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_TQLiveWavePlayer && std::chrono::steady_clock::now() < limit) tb::RunCurrentEventLoop(0.005);
    ASSERT_EQ(g_TQLiveWavePlayer, nullptr) << "round " << round;
    EXPECT_FALSE(TQPlayingWave(true));
  }
  EXPECT_GT(audio_output::MemoryFrames(), 0u);
  audio_output::Stop();
}

// An edit renders its source and writes it: one group into the extract
// wave from position 0; without a source on a track that has no hi-res
// table there is nothing to resynthesise: the edit is refused and nothing
// is written.
TEST_F(SongRender, APhaseVocoderEditWritesOnlyWhatItRendered) {
  WaveSpec spec;
  spec.fact = true;
  spec.fmtSize = 20;
  writeFile(workWave(), makeWave(spec, std::vector<double>(4000, 100.0)));
  const std::vector<uint8_t> before = readFile(workWave());
  EXPECT_FALSE(TQPhaseVocoder_AdjustFrequenciesAndAmplitude(0, 20, {.frequencies = true}, 0.5f, -1, nullptr));
  EXPECT_EQ(readFile(workWave()), before) << "no unfilled buffer is written";

  auto* g = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
  *g = makeTestGroup(20, 20, 1);
  for (int32_t b = 20; b < 40; ++b) {
    g->frequency[b - 20] = 440;
    amp(*g, 0, b) = 8000;
    setHarmonicBlockPhase(g, 0, b, TQ2PIAngleRange((b - 20) * 2 * M_PI * 440 * kSongBlock / kSongRate), 0);
  }
  ASSERT_EQ(TQCreateWaveFile(true, 1), 0);
  ASSERT_TRUE(TQPhaseVocoder_AdjustFrequenciesAndAmplitude(10, 60, {.extract = true}, 0, -1, g));
  char16_t temp[kPathMax];
  TQWorkWavePath(temp, true, 0);
  const std::vector<uint8_t> extract = readFile(Filename_SemiPosixToPosix(temp));
  const auto n = static_cast<size_t>(playbackSampleFromHarmonicGroupSampleBlock(60, 10, 1.0));
  ASSERT_EQ(extract.size(), 60 + 2 * n);
  auto sample = [&](size_t i) { return static_cast<int16_t>(readLE16(extract, 60 + 2 * i)); };
  EXPECT_EQ(sample(5 * kSongBlock), 0) << "silent before the group";
  int16_t loudest = 0;
  for (size_t i = 12 * kSongBlock; i < 18 * kSongBlock; ++i) loudest = std::max<int16_t>(loudest, sample(i));
  EXPECT_GT(loudest, 6000) << "the group sounds from position 0 = block 10";
  EXPECT_EQ(sample(35 * kSongBlock), 0) << "silent after it";
  deleteHarmonicGroup(g, false, false);
  std::free(g);
}

// The joints of a replaced range fade over 2 ms: the work wave towards and
// away from them, the rendered wave in and out; a silent joint is left.
TEST_F(SongRender, TheJointsOfAReplacedRangeFadeOverTwoMilliseconds) {
  WaveSpec spec;
  spec.fact = true;
  spec.fmtSize = 20;
  writeFile(workWave(), makeWave(spec, std::vector<double>(4000, 1000.0)));
  std::vector<float> rendered(300, 5000.0f);
  preventClicksAtEndsOfWave(rendered.data(), 1000, 1300, 300);
  const std::vector<uint8_t> w = readFile(workWave());
  auto sample = [&](size_t i) { return static_cast<int16_t>(readLE16(w, 60 + 2 * i)); };
  const int ramp = static_cast<int>(kSongRate * 0.002);  // 88 samples
  struct Case {
    size_t at;
    int expected;
  } cases[] = {{1000u - ramp - 1, 1000}, {1000u - ramp, 1000 * (ramp - 1) / ramp}, {999, 0}, {1000 - 44, 500},
               {1000, 1000}, {1299, 1000}, {1300, 0}, {1300 + 44, 500}, {1300u + ramp, 1000}};
  for (const Case& c : cases) EXPECT_NEAR(sample(c.at), c.expected, 12) << "work wave sample " << c.at;
  EXPECT_EQ(rendered[0], 0.0f);
  EXPECT_NEAR(rendered[44], 2500.0f, 1.0f);
  EXPECT_EQ(rendered[150], 5000.0f);
  EXPECT_EQ(rendered[299], 0.0f);
  // Done again, the joints are silent now: the work wave stays as it is.
  preventClicksAtEndsOfWave(nullptr, 1000, 1300, 300);
  EXPECT_EQ(readFile(workWave()), w);
}

// An edit from the hi-res table over more than 511 blocks, or over more
// than 5 s from a note's start, asks first; declined, nothing happens. The
// track has no table, so an edit not asked about is refused all the same.
TEST_F(SongRender, ALongHiresEditIsAskedAboutFirst) {
  TQCurrentTrack().nSampleBlocks = 2000;
  toneNote(1.0f, 3.0f, 220.0f);
  toneNote(5.0f, 10.5f, 220.0f);
  NotesFound* shortNote = &TQCurrentTrack().notes[0];
  NotesFound* longNote = &TQCurrentTrack().notes[1];
  struct Case {
    const char* what;
    std::function<bool()> edit;
    bool asks;
  } cases[] = {
      {"511 blocks", [] { return TQPhaseVocoder_AdjustFrequenciesAndAmplitude(100, 611, {}, 0, -1, nullptr); }, false},
      {"512 blocks", [] { return TQPhaseVocoder_AdjustFrequenciesAndAmplitude(100, 612, {}, 0, -1, nullptr); }, true},
      {"512 blocks past the track's end count as far as the end",
       [] { return TQPhaseVocoder_AdjustFrequenciesAndAmplitude(1600, 2112, {}, 0, -1, nullptr); }, false},
      {"an extract is not asked about",
       [] { return TQPhaseVocoder_AdjustFrequenciesAndAmplitude(0, 1000, {.extract = true}, 0, -1, nullptr); }, false},
      {"a note of 2 s", [&] { return TQPhaseVocoder_AdjustAmplitude(shortNote, 0.5f, -1); }, false},
      {"a note of 5.5 s", [&] { return TQPhaseVocoder_AdjustTiming(longNote, -1); }, true},
      {"a note edit to 6 s past its start", [&] { return TQPhaseVocoder_AdjustFrequencies(shortNote, 7.0f); }, true},
  };
  for (const Case& c : cases) {
    Alert_ClearHistory();
    Alert_QueueAnswer(2);
    EXPECT_FALSE(c.edit()) << c.what;
    EXPECT_EQ(alertTexts().size(), c.asks ? 1u : 0u) << c.what;
    if (c.asks && !alertTexts().empty()) {
      EXPECT_EQ(alertTexts()[0], message(3366)) << c.what;
    }
    Alert_ClearAnswers();
  }
  Alert_ClearHistory();
}

// A single note is auditioned from half a second before it, but not from
// before the first selected note; the audition is a preview that
// TQStopTempPlayback ends, and a play meanwhile stops it instead.
TEST_F(SongRender, ANoteIsAuditionedFromHalfASecondBeforeIt) {
  audio_output::UseOutput(audio_output::Output::kMemory);
  g_TQPlaybackMode = 2;
  toneNote(1.8f, 2.0f, 220.0f);
  toneNote(2.0f, 2.2f, 330.0f);
  TQSelectedNote selection[2] = {{1, 0}, {0, 0}};
  struct {
    uint32_t selected;
    float from;
  } cases[] = {{0, 1.5f}, {1, 2.0f}};
  for (const auto& c : cases) {
    g_TQSelectedNotes = c.selected ? selection : nullptr;
    g_TQnSelectedNotes = c.selected;
    PlayTQNote(1, false);
    ASSERT_NE(g_TQLiveWavePlayer, nullptr);
    EXPECT_EQ(g_TQLiveWavePlayer->startBlock(), sampleBlockFromTime(c.from)) << c.selected << " selected";
    EXPECT_EQ(g_TQLiveWavePlayer->endBlock(), sampleBlockFromTime(2.2f));
    EXPECT_TRUE(TQPlayingTemporarily());
    if (c.selected) {
      EXPECT_FALSE(PlayWave(-1, -1, {.currentTrackOnly = true})) << "a play stops the preview";
      EXPECT_EQ(g_TQLiveWavePlayer, nullptr);
    } else {
      EXPECT_TRUE(TQStopTempPlayback());
      EXPECT_EQ(g_TQLiveWavePlayer, nullptr);
      EXPECT_FALSE(TQStopTempPlayback()) << "nothing left to stop";
    }
  }
  g_TQSelectedNotes = nullptr;
  g_TQnSelectedNotes = 0;
  g_TQTempPlayback = false;
}

// An audition ends by itself once its note has played; with no output it
// cannot start and nothing is left counted as playing (or the cursor would
// run on for ever).
TEST_F(SongRender, AnAuditionEndsAfterItsNoteOrAtOnceWithoutAnOutput) {
  g_TQPlaybackMode = 2;
  toneNote(1.8f, 2.0f, 220.0f);
  toneNote(2.0f, 2.2f, 330.0f);
  const struct {
    audio_output::Output output;
    bool plays;
  } cases[] = {{audio_output::Output::kNone, false}, {audio_output::Output::kMemory, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plays ? "in memory" : "no output");
    audio_output::UseOutput(c.output);
    PlayTQNote(1, false);
    EXPECT_EQ(g_TQLiveWavePlayer != nullptr, c.plays);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_TQLiveWavePlayer && std::chrono::steady_clock::now() < limit) tb::RunCurrentEventLoop(0.01);
    EXPECT_EQ(g_TQLiveWavePlayer, nullptr) << "the audition ended";
    EXPECT_FALSE(TQPlaying(true));
    EXPECT_FALSE(TQPlayingTemporarily());
    if (c.plays) {
      // From 0.5 s before the note (1.5 s) to its end (2.2 s).
      EXPECT_GE(audio_output::MemoryFrames(), static_cast<uint64_t>(0.65 * audio_output::kRate));
    }
  }
  EXPECT_TRUE(alertTexts().empty()) << "an audition reports nothing";
  audio_output::Stop();
  g_TQTempPlayback = false;
}

// A MIDI playback whose output cannot start leaves nothing behind: the
// play button, shown as playing when the playback began, is put back, the
// song's temporary MIDI file is gone, and the user is told.
TEST_F(SongRender, AMIDIPlaybackWithoutAnOutputPutsThePlayButtonBack) {
  struct Buttons : NullWaveviewCalls {
    std::vector<std::pair<int, int>> shown;
    void updateTQPlayButton(int buttonId, int kind) override { shown.emplace_back(buttonId, kind); }
  } buttons;
  Waveview_InstallCalls(&buttons);
  audio_output::UseOutput(audio_output::Output::kNone);
  toneNote(0.5f, 1.0f, 220.0f);
  EXPECT_FALSE(PlayMIDIWave(-1, -1, {.currentTrackOnly = true}, 0));
  Waveview_InstallCalls(nullptr);
  EXPECT_FALSE(TQPlaying(true));
  ASSERT_FALSE(buttons.shown.empty());
  EXPECT_EQ(buttons.shown.back().second, 0) << "the button shows Play again";
  char16_t path[kPathMax];
  MakeMusicPagesFileName(path, u"Temp0001");
  EXPECT_FALSE(File_Exists(path));
  ASSERT_EQ(alertTexts().size(), 1u);
  EXPECT_EQ(alertTexts()[0], message(676)) << "the words every player uses without a sound output device";
  audio_output::Stop();
}

}  // namespace
