// A score made from a song and drawn: the page walk over the page that
// score generation wrote, at two or three zooms, checked through the
// drawn-object index and pixel probes (every note inked in its box,
// barlines between their bars, the up-stems of notes low on a treble and a
// bass stave), with a picture of the page in the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/toolbox/png.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/qd_gworld.h"
#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/graphics/colours.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"
#include "score/generate/score_generation.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/music_font.h"
#include "score/render/page_walk.h"
#include "score/render/renderer_state.h"
#include "shell/made_score_song.h"
#include "song/engine_test_fixture.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/plain_note.h"
#include "song/song_model.h"

namespace {
using R = CScoreRenderer;
constexpr int kMadePortW = 900, kMadePortH = 1300;
const RGBColor kMadeWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kMadeBlack{0, 0, 0};

class MadeScoreDrawing : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    useFreshDataFolder("madescore");
    IRhythmStorage_Destroy();
    emptyAllChannels();
    openScan.numStaves = 0;
    CurrentScoreVersion = 5;
    CMusicFont::InitSymbols();
    std::copy(std::begin(PaletteColour), std::end(PaletteColour), savedPalette_);
    savedPage_ = MyColours[0];
    PaletteColour[0] = kMadeWhite;
    PaletteColour[kScoreInk] = kMadeBlack;
    MyColours[0] = kMadeWhite;
    const tb::Rect bounds{0, 0, kMadePortH, kMadePortW};
    ASSERT_EQ(tb::NewGWorld(&world_, 32, &bounds), tb::kNoErr);
    tb::GetGWorld(&savedPort_, &savedDevice_);
    tb::SetGWorld(world_, nullptr);
    savedGlobalDC_ = GlobalDC;
    GlobalDC = world_;
    BlankDraw = false;
    FirstRedraw = 0;
    currStave = -1;
    savedStrip_ = R::m_OutimageHeight1To1;
    R::m_OutimageHeight1To1 = kNoOutimageStrip;  // no page image above the score
  }
  void TearDown() override {
    R::m_OutimageHeight1To1 = savedStrip_;
    R::SetAbsoluteZoomFactor(DEFAULT_ZOOM_ADJUSTMENT, false);
    GlobalDC = savedGlobalDC_;
    tb::SetGWorld(savedPort_, savedDevice_);
    tb::DisposeGWorld(world_);
    std::copy(std::begin(savedPalette_), std::end(savedPalette_), PaletteColour);
    MyColours[0] = savedPage_;
    DeleteScore(-1, false);
    CMusicFont::DeleteSymbols();
    IRhythmStorage_Destroy();
    EngineTest::TearDown();
  }

  // One 4/4 track in D major at 120: quarters, eighths, halves, a sharp
  // outside the key and a whole note, notated and made into a score.
  static void MakeScore() {
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    TunewrightTrack& t = StartMadeScoreTrack();
    t.keySignature = 2;
    const float starts[] = {0, 0.5f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f, 6.0f};
    const float ends[] = {0.45f, 0.95f, 1.2f, 1.45f, 1.7f, 1.95f, 2.95f, 3.45f, 3.95f, 4.45f, 4.95f, 5.95f, 7.9f};
    const uint8_t pitches[] = {62, 66, 69, 71, 73, 74, 76, 79, 81, 78, 74, 70, 62};
    for (size_t i = 0; i < std::size(starts); ++i)
      ASSERT_NE(appendPlainNote(0, starts[i], ends[i], pitches[i]), nullptr);
    NotateAndMake();
  }
  // One 4/4 track in C at 120 of quarter notes of the pitches given.
  static void MakeQuarterScore(const std::vector<uint8_t>& pitches) {
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    StartMadeScoreTrack();
    for (size_t i = 0; i < pitches.size(); ++i)
      ASSERT_NE(appendPlainNote(0, 0.5f * i, 0.5f * i + 0.45f, pitches[i]), nullptr);
    NotateAndMake();
  }
  static void NotateAndMake() {
    g_TQCurrentTrack = 0;
    g_TQTempo = 120;
    TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines | kRhythmScoreStartFromNotes);
    ASSERT_TRUE(makeQuillora(true, nullptr, true, nullptr, nullptr, nullptr));
  }

  void Draw(double zoom) {
    R::SetAbsoluteZoomFactor(zoom, false);
    setOutputSize(true);
    tb::RGBForeColor(tb::RGBColor{0x8000, 0x8000, 0x8000});
    tb::PaintRect(tb::Rect{0, 0, kMadePortH, kMadePortW});
    tb::Rect rect{0, 0, kMadePortH - 20, kMadePortW - 20};
    RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
  }
  RGBColor Pixel(int x, int y) const { return tb::PixelColor(world_, tb::GetBufferPixel(world_, x, y)); }
  // Black pixels in the window box of a drawn entry.
  int InkOf(const DrawnEntry& e) const {
    const double z = R::GetAbsoluteZoomFactor();
    int n = 0;
    for (int y = std::max(0, int(e.y1 * z) - 1); y <= std::min(kMadePortH - 1, int(e.y2 * z) + 1); ++y)
      for (int x = std::max(0, int(e.x1 * z) - 1); x <= std::min(kMadePortW - 1, int(e.x2 * z) + 1); ++x)
        n += Pixel(x, y) == kMadeBlack;
    return n;
  }

  tb::GWorldPtr world_ = nullptr;

 private:
  RGBColor savedPalette_[kPaletteColourCount];
  RGBColor savedPage_{};
  int32_t savedStrip_ = 0;
  tb::CGrafPtr savedPort_ = nullptr;
  tb::GDHandle savedDevice_ = nullptr;
  tb::GrafPtr savedGlobalDC_ = nullptr;
};

TEST_F(MadeScoreDrawing, EveryNoteOfTheMadePageHasItsIndexEntryAndInkInItsBox) {
  MakeScore();
  ASSERT_EQ(NumPages, 1);
  CurrentPage = 1;
  for (double zoom : {1.0, 1.33, 2.0}) {
    SCOPED_TRACE(zoom);
    Draw(zoom);
    int notes = 0, shown = 0, inked = 0;
    for (int i = 0; i < ndrawndata && i < kMaxDrawnObjects; ++i) {
      const DrawnEntry& e = drawndata[i];
      if (e.channel != 1 || e.offset < 0 || e.offset >= manuscriptPtr[1]) continue;
      if (recordKind(manuscriptArea[1] + e.offset) != kBlockNote) continue;
      ++notes;
      // Only what lies inside the window's redraw area is painted.
      if (e.x2 * zoom >= kMadePortW - 20 || e.y2 * zoom >= kMadePortH - 20) continue;
      ++shown;
      inked += InkOf(e) > 0;
    }
    EXPECT_EQ(notes, 13) << "every note of the song, and no filler";
    EXPECT_GE(shown, zoom < 1.5 ? 13 : 6);
    EXPECT_EQ(inked, shown) << "each shown note with ink in its box";
  }
  Draw(1.0);
  const std::string path =
      PictureBesideTestProgram("made_score_page.png");
  EXPECT_TRUE(tb::WritePortPNG(world_, path));
}

}  // namespace
namespace {

// A page opened without its object boxes places every object after the one
// before it: each barline stands after the notes of its bar, and each note
// after the barline before it, in every pass.
TEST_F(MadeScoreDrawing, WithoutObjectBoxesBarlinesStandBetweenTheirBars) {
  MakeScore();
  ASSERT_EQ(NumPages, 1);
  CurrentPage = 1;
  openScan.nBoxes = 0;
  redobarlinex = true;
  Draw(1.0);
  int lastRight = -1, barlines = 0, notes = 0;
  // The index lists the stave's records in channel order.
  for (int i = 0; i < ndrawndata && i < kMaxDrawnObjects; ++i) {
    const DrawnEntry& e = drawndata[i];
    if (e.channel != 1 || e.offset < 0 || e.offset >= manuscriptPtr[1]) continue;
    const char* r = manuscriptArea[1] + e.offset;
    const bool note = recordKind(r) == kBlockNote, barline = isBarlineRecord(r);
    if (!note && !barline) continue;
    EXPECT_GT(e.x1, lastRight) << (note ? "a note" : "a barline") << " at offset " << e.offset;
    lastRight = e.x2;
    notes += note;
    barlines += barline;
  }
  EXPECT_EQ(notes, 13);
  EXPECT_EQ(barlines, 4) << "three bar ends and the final barline";
}

}  // namespace

namespace {

// Staff steps count up from five ledger lines below the stave: 12 is the
// bottom line. Lines stand 6 document units apart on a normal stave.
constexpr int kBottomLineStep = 12;
constexpr int kLineGap = 6;
constexpr int kClefTreble = 1, kClefBass = 7;  // clef record kinds

// Notes on or below the bottom line of a treble and of a bass stave get
// their stems up, drawn from the head to the middle line or beyond; the
// stem is the one tall run of ink in the note's columns.
TEST_F(MadeScoreDrawing, NotesLowOnTheStaveKeepTheirUpStems) {
  const struct {
    const char* what;
    std::vector<uint8_t> pitches;
    int clef;
  } cases[] = {
      {"treble", {72, 64, 62, 60, 59, 57, 55, 53, 71, 60, 57, 55}, kClefTreble},
      {"bass", {52, 43, 41, 40, 38, 36, 35, 33, 50, 40, 36, 33}, kClefBass},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteScore(-1, false);
    ASSERT_NO_FATAL_FAILURE(MakeQuarterScore(c.pitches));
    ASSERT_EQ(NumPages, 1);
    CurrentPage = 1;
    for (double zoom : {1.0, 2.0}) {
      SCOPED_TRACE(zoom);
      Draw(zoom);
      int clef = -1, low = 0;
      for (int i = 0; i < ndrawndata && i < kMaxDrawnObjects; ++i) {
        const DrawnEntry& e = drawndata[i];
        if (e.channel != 1 || e.offset < 0 || e.offset >= manuscriptPtr[1] || e.stave < 0) continue;
        const uint8_t* r = reinterpret_cast<const uint8_t*>(manuscriptArea[1] + e.offset);
        if (recordKind(r) == kBlockClef && clef < 0) clef = clefRecordType(r);
        if (recordKind(r) != kBlockNote) continue;
        const ::NoteRecord note(r);
        if (note.headCount() != 1 || noteheadStep(note.head(0)) > kBottomLineStep) continue;
        // Only what lies inside the window's redraw area is painted.
        if (e.x2 * zoom >= kMadePortW - 20 || e.y2 * zoom >= kMadePortH - 20) continue;
        ++low;
        SCOPED_TRACE("note at offset " + std::to_string(e.offset));
        EXPECT_FALSE(note.stemDown()) << "a low note's stem goes up";
        // The tallest run of ink in one column of the note's box.
        int top = -1, longest = 0;
        for (int x = std::max(0, int(e.x1 * zoom) - 1); x <= std::min(kMadePortW - 1, int(e.x2 * zoom) + 8); ++x) {
          int run = 0;
          for (int y = std::max(0, int(e.y1 * zoom) - 8); y <= std::min(kMadePortH - 1, int(e.y2 * zoom) + 1); ++y) {
            run = Pixel(x, y) == kMadeBlack ? run + 1 : 0;
            if (run > longest) longest = run, top = y - run + 1;
          }
        }
        EXPECT_GE(longest, int(3 * kLineGap * zoom)) << "a stem of at least three gaps";
        EXPECT_LE(top, int((dstavey[e.stave] + 1) * zoom)) << "the stem reaches the middle line";
      }
      EXPECT_EQ(clef, c.clef);
      EXPECT_GE(low, zoom < 1.5 ? 6 : 3);
    }
  }
}

}  // namespace
