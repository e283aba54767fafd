// paint.cpp - the frame of the wave view's paint (see paint.h): the split
// of the rectangle into the two areas, their off-screen worlds, the
// preparation every stage relies on (frequency layout, zoom to fit, visible
// time and block range, instruments with their clefs and transpositions,
// key signatures, the peak amplitude that scales note brightness), the
// stages in their fixed order and the copy to the window.
#include "waveview/paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio_io/wave_export.h"
#include "audio_io/wave_loader.h"
#include "platform/toolbox/qd_copybits.h"
#include "platform/toolbox/qd_gworld.h"
#include "platform/toolbox/text.h"
#include "platform/toolbox/window.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/sprites.h"
#include "runtime/graphics/vector_graphics.h"
#include "runtime/threads/threads.h"
#include "score/generate/clef_choice.h"
#include "song/bars.h"
#include "song/engine_settings.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_queries.h"
#include "song/view_state.h"
#include "harmonics/group_creation.h"
#include "waveview/display_defaults.h"
#include "waveview/hires_groups.h"
#include "waveview/left_margin.h"
#include "waveview/mappings.h"
#include "waveview/notation_area.h"
#include "waveview/paint_frame.h"
#include "waveview/paint_status.h"
#include "waveview/performance_area.h"
#include "waveview/performance_furniture.h"
#include "waveview/performance_notes.h"
#include "waveview/track_time.h"
#include "waveview/waveview_size.h"

// Paints the wave view into off-screen worlds and copies these to the window. TQUpdateWaveview and
// TQPaintWaveviewForSetUp take the locks in the same order and call drawRawWaveData, which fills
// one TQWaveviewPaint step by step and hands it to the drawing stages. Later steps read what
// earlier ones stored there, so their order matters. g_memory carries instrument lookups and the
// last window size from one paint to the next, while g_TQSetupNotationInRedraw switches a paint to
// preparing the notation of the whole song without showing it.
float g_TQLastDrawnStartTime = 0.0f;
// visibleRange writes this pair in ordinary paints only; a set-up paint leaves the last values
// standing.
float g_TQLastDrawnEndTime = 0.0f;

namespace {

constexpr uint32_t kNoteModeBlocks = 4;        // g_TQNoteMode bit
constexpr int32_t kInstrumentColumnPad = 22;   // pixels after the instrument names
constexpr int32_t kVScrollBarWidth = 16;       // pixels
constexpr uint32_t kBlockMargin = 16;          // blocks drawn beyond each edge
constexpr int kPerformanceFontSize = 8;        // points, "Helvetica"
constexpr uint8_t kOpaque = 255;
constexpr int kInkPaletteEntry = 7;
constexpr unsigned char kDefaultClefKind = 2;  // an instrument the table lacks
constexpr int kSemitoneE4 = 64;
constexpr int kSemitoneG4 = 67;

// State kept between paints: each track's clefs and transposition are
// looked up again only when its instrument name changes.
struct PaintMemory {
  bool firstTime = true;
  char16_t instrumentNames[kTQMaxTracks][kTQInstrumentNameLength] = {};
  ClefsForInstrument clefTypes[kTQMaxTracks] = {};
  int8_t transpose[kTQMaxTracks] = {};
  RECT lastRect{};
  // No real height is -1, so the first check in followStaveGap counts as a change of size.
  int32_t lastNotationHeight = -1;
};
PaintMemory g_memory;

int32_t leftMarginFor() {
  int32_t x = g_TQDisplay_LeftBorder;
  // The hi-res display has no instrument column, so only the border remains to the left of the
  // time axis.
  if (!g_TQDrawHiresInLoresDisplay)
    x += g_TQDisplay_InstrumentXOnPage + g_TQDisplay_InstrumentWidth + kInstrumentColumnPad;
  return x;
}

int32_t clefColumnFor() {
  return g_TQDrawHiresInLoresDisplay ? 0 : g_TQDisplay_ClefXOnStave + 2 * g_TQDiatonicStavelineGap;
}

int32_t fixedRightPart() {
  return g_TQDisplay_WaveEndXOnStave + g_TQDisplay_StaveEndXOnPage + g_TQDisplay_RightBorder;
}

// Case-insensitive comparison of two zero-terminated names, each at most
// kTQInstrumentNameLength units.
bool sameNameIgnoringCase(const uint16_t* a, const char16_t* b) {
  // Only ASCII letters are folded, which also keeps the argument of tolower within its valid
  // range. "Flute" equals "FLUTE", but accented letters must match exactly.
  auto lower = [](char16_t c) { return c < 128 ? static_cast<char16_t>(std::tolower(c)) : c; };
  for (uint32_t i = 0; i < kTQInstrumentNameLength; ++i) {
    if (lower(static_cast<char16_t>(a[i])) != lower(b[i])) return false;
    // The units were just found equal, so a zero in a means that b ends here too.
    if (a[i] == 0) return true;
  }
  return true;
}

// Set-up steps 1-3 of the split: what to draw and how large each world is.
void splitAreas(TQWaveviewPaint& p) {
  GetWaveviewWinClientRect(p.window, &p.client);
  p.notationHeight = TQWaveviewNotationHeight();
  // With a client bottom of 800, a border of 10 and a notation height of 200, the areas end at 790
  // and the performance area at 590.
  const int32_t areaBottom = p.client.bottom - g_TQDisplay_BottomBorder;
  p.performanceBottom = areaBottom - p.notationHeight;
  if (!g_TQSetupNotationInRedraw) {
    p.drawPerformance = p.rect.top < p.performanceBottom;
    p.drawNotation = p.performanceBottom < p.rect.bottom && p.rect.top < areaBottom;
  } else {
    p.drawPerformance = false;
    p.drawNotation = true;
  }
  // This comes after both branches so that it overrides a set-up paint too; neither area is then
  // drawn.
  if (g_TQMIDIDriverMode || g_TQVSTPluginMode) p.drawNotation = false;
  p.worldWidth = std::max<int32_t>(1, p.rect.right - p.rect.left);
  const int32_t rectHeight = p.rect.bottom - p.rect.top;
  // Takes off the part of the rectangle below the performance area. With performanceBottom at 590,
  // a rectangle from 0 to 800 gives 800 - 210 = 590, and one from 0 to 300 keeps its 300. The
  // floor of 1 avoids a world without rows.
  p.performanceHeight = std::max<int32_t>(1, rectHeight - std::max<int32_t>(0, p.rect.bottom - p.performanceBottom));
  // Unlike the performance world, this one has the full notation height whatever the rectangle
  // covers, because it is copied to performanceBottom and not to the rectangle's top.
  p.notationWorldHeight = std::max<int32_t>(1, p.notationHeight);
}

double trackDuration() {
  const TunewrightTrack& track = TQCurrentTrack();
  // The start of the block one past the last serves as the end of the track.
  return sampleBlockStartTime(track.nSampleBlocks, 0u);
}

// Step 7: a stave gap that follows the window's size is adopted only when
// the window or the notation height changed since the last check.
void followStaveGap(TQWaveviewPaint& p) {
  RECT windowRect{};
  GetWindowRect(p.window, &windowRect);
  // Left and top are compared as well, so moving the window counts as a change even when its size
  // stays the same.
  const bool resized = windowRect.left != g_memory.lastRect.left || windowRect.top != g_memory.lastRect.top ||
                       windowRect.right != g_memory.lastRect.right ||
                       windowRect.bottom != g_memory.lastRect.bottom ||
                       p.notationHeight != g_memory.lastNotationHeight;
  if (p.staveGap != g_TQDiatonicStavelineGap && resized) {
    g_TQDiatonicStavelineGap = p.staveGap;
    // With no blocks there is nothing to fit to: the zoom stays.
    if (waveviewTimeZoomFit && TQCurrentTrack().nSampleBlocks > 0) ScaleWaveview(TQFittedTimeZoom(), true);
    setWaveViewWinSize();
  }
  // Stored even when no gap was adopted. A gap that changes while the window stays put therefore
  // waits for the next move, resize or change of notation height.
  g_memory.lastRect = windowRect;
  g_memory.lastNotationHeight = p.notationHeight;
}

// Step 9 and 10: the visible time range and its blocks.
void visibleRange(TQWaveviewPaint& p) {
  // Set-up covers the longest track from its beginning, whatever the scroll position, since the
  // notation of the whole song is wanted.
  if (g_TQSetupNotationInRedraw) {
    p.trackDuration = sampleBlockStartTime(tunewrightTracks.track[calcLongestTrack()].nSampleBlocks, 0u);
    p.startTime = 0.0;
    p.endTime = p.trackDuration;
  } else {
    // A zero scale gives a width of 0, so this test also guards the divisions below.
    if (p.trackWidth < 1 || p.trackDuration <= 0.0) {
      p.startTime = p.endTime = 0.0;
    } else {
      // Turns window pixels into seconds. With a client from 0 to 1000, the time origin at 120, a
      // scroll of 300 and 100 pixels per second, the start is (120 + 300 - 120) / 100 = 3.0 and
      // the end is (300 + 1000 - 120 - 16) / 100 = 11.64.
      p.startTime =
          (std::max<int32_t>(p.client.left, p.timeOrigin) + std::trunc(waveviewHScroll) - p.timeOrigin) /
          p.pixelsPerSecond;
      p.endTime = (waveviewHScroll + p.client.right - p.timeOrigin - kVScrollBarWidth) / p.pixelsPerSecond;
    }
    g_TQLastDrawnStartTime = static_cast<float>(p.startTime);
    g_TQLastDrawnEndTime = static_cast<float>(p.endTime);
  }
  // Must run before the two sampleBlockFromTime calls, which are given the timing it prepares.
  preCalcSampleBlockFromTime(p.startTime, &p.blockTiming, -1);
  const int64_t blocks = TQCurrentTrack().nSampleBlocks;
  // Signed 64-bit arithmetic lets the margin go below zero instead of wrapping. Block 5 gives -11,
  // which is clamped to 0 below; in a track of 1000 blocks, an end at block 995 gives 1011,
  // clamped to 1000.
  const int64_t first = static_cast<int64_t>(sampleBlockFromTime(p.startTime, 0, &p.blockTiming)) - kBlockMargin;
  const int64_t last = static_cast<int64_t>(sampleBlockFromTime(p.endTime, 0, &p.blockTiming)) + kBlockMargin;
  p.firstBlock = static_cast<uint32_t>(std::max<int64_t>(0, std::min(blocks, first)));
  p.lastBlock = static_cast<uint32_t>(std::max<int64_t>(0, std::min(blocks, last)));
  // Without this the margin alone could leave blocks to draw in a track that has no visible width.
  if (p.trackWidth < 1 || p.trackDuration <= 0.0) p.firstBlock = p.lastBlock = 0;
}

// Step 11: each track's clefs and transposition, looked up again only when
// its instrument name changes (ignoring case).
void lookUpInstruments() {
  if (g_memory.firstTime) {
    for (auto& name : g_memory.instrumentNames) name[0] = 0;
    g_memory.firstTime = false;
  }
  // The count is cut to the size of the tables in g_memory, which are indexed by track.
  const uint32_t nTracks = std::min(tunewrightTracks.nTracks, kTQMaxTracks);
  for (uint32_t t = 0; t < nTracks; ++t) {
    const uint16_t* name = tunewrightTracks.track[t].instrumentName;
    if (sameNameIgnoringCase(name, g_memory.instrumentNames[t])) continue;
    uint32_t n = 0;
    // Stops one unit short of the array so that the terminating zero always fits.
    for (; n + 1 < kTQInstrumentNameLength && name[n]; ++n) g_memory.instrumentNames[t][n] = name[n];
    g_memory.instrumentNames[t][n] = 0;
    ClefsForInstrument& clefs = g_memory.clefTypes[t];
    clefs.count = 0;
    signed char transposition = 0;
    getMIDIProgram(name, &transposition, -1, nullptr, &clefs, nullptr);
    // The count stays 0 here; only the first clef is filled in, so a reader of clef[0] finds the
    // default.
    if (clefs.count == 0) clefs.clef[0] = kDefaultClefKind;
    // Kept with the opposite sign to the looked-up value: -2 is stored as 2. calcKeySignature
    // receives it in this form.
    g_memory.transpose[t] = static_cast<int8_t>(-transposition);
    if (t == g_TQCurrentTrack) g_TQCurrentTransposition = g_memory.transpose[t];
  }
}

// Step 12: the key signatures, unless they are locked.
void keySignatures(TQWaveviewPaint& p) {
  const uint32_t nTracks = std::min(tunewrightTracks.nTracks, kTQMaxTracks);
  if (!g_TQKeySigLocked) {
    // Seeded with the present signatures, so calcKeySignature starts from them and its results are
    // written back below. Entries past the last track stay 0.
    int8_t keys[kTQMaxTracks] = {};
    for (uint32_t t = 0; t < nTracks; ++t) keys[t] = tunewrightTracks.track[t].keySignature;
    calcKeySignature(g_memory.transpose, keys, false, -1.0f, -1.0f, nullptr);
    for (uint32_t t = 0; t < nTracks; ++t) tunewrightTracks.track[t].keySignature = keys[t];
  }
  // Copied whether locked or not, so the stages can read the signatures from the paint.
  for (uint32_t t = 0; t < nTracks; ++t) p.keySignatures[t] = tunewrightTracks.track[t].keySignature;
}

// Step 13: the largest amplitude in the visible blocks, those near either
// edge counting less, so that scrolling does not flash the brightness.
void peakAmplitude(const TQWaveviewPaint& p) {
  g_TQPeakHarmonicTotalAmp = 0.0;
  const int64_t first = p.firstBlock, last = p.lastBlock;
  // With blocks 0 to 90, a third is 30: block 10 counts 10/30 of its amplitude, block 45 counts in
  // full and block 80 counts (90 - 80)/30.
  const int64_t n = last - first, third = n / 3;
  const double taperLength = static_cast<double>(n / 3);
  auto tapered = [&](int64_t b, double amplitude) {
    // Fewer than three blocks make the third 0; amplitudes then count in full and nothing is
    // divided by zero.
    if (taperLength <= 0.0) return amplitude;
    if (b < first + third) return amplitude * static_cast<double>(b - first) / taperLength;
    if (b > last - third) return amplitude * static_cast<double>(last - b) / taperLength;
    return amplitude;
  };
  auto consider = [&](int64_t b, double amplitude) {
    g_TQPeakHarmonicTotalAmp = std::max(g_TQPeakHarmonicTotalAmp, tapered(b, amplitude));
  };
  if (g_TQDrawHiresInLoresDisplay) {
    const bool instrument = g_TQDrawInstrumentHarmonicGroups != 0;
    const HarmonicGroup* groups = instrument ? g_TQInstrumentHarmonicGroup : g_TQHarmonicGroup;
    const uint32_t count = instrument ? g_TQNInstrumentHarmonicGroups : g_TQNHarmonicGroups;
    for (uint32_t g = 0; groups && g < count; ++g) {
      const HarmonicGroup& group = groups[g];
      // Leaving the loop here relies on the groups being ordered by start block; a group out of
      // order after this one would be missed.
      if (group.startBlock > last) break;
      const int64_t from = std::max<int64_t>(first, group.startBlock);
      const int64_t to = std::min<int64_t>(last, group.endBlock);
      for (int64_t b = from; b < to; ++b) consider(b, harmonicBlockTotalAmp(&group, static_cast<int32_t>(b), 0));
    }
    return;
  }
  const TunewrightTrack& track = TQCurrentTrack();
  for (uint32_t i = 0; track.notes && i < track.nNotes; ++i) {
    const NotesFound& note = track.notes[i];
    if (!TQNotePresent(&note, -1, -1.0f)) continue;
    const int nPitches = std::min<int>(note.nPitches, kTQMaxPitchesInChord);
    for (int k = 0; k < nPitches; ++k) {
      if (!note.pitch[k].harmonicGroup) continue;
      int32_t start = 0, end = 0;
      getTQNoteHarmonicStartAndEndBlocks(&note, k, &start, &end, false);
      // Ends the whole search, not just this note, so it relies on later pitches and notes not
      // starting earlier than this one.
      if (start > last) return;
      const int64_t from = std::max<int64_t>(first, start), to = std::min<int64_t>(last, end);
      for (int64_t b = from; b < to; ++b)
        consider(b, TQNoteHarmonicBlockTotalAmp(&note, k, static_cast<uint32_t>(b)));
    }
  }
}

// Makes world current and the drawing port, with a vector layer on it and
// the drawing alpha opaque, for one area's stages.
class AreaDrawing {
 public:
  // GlobalDC and the port are not put back by this class; drawRawWaveData restores them once both
  // areas are done.
  AreaDrawing(TQWaveviewPaint& p, tb::GWorldPtr world) : paint_(p), graphics_(world) {
    tb::SetGWorld(world, nullptr);
    GlobalDC = world;
    CurrTransparency = kOpaque;
    paint_.graphics = &graphics_;
  }
  // The vector layer is a member and dies with this object, so the paint's pointer to it is
  // cleared first.
  ~AreaDrawing() { paint_.graphics = nullptr; }
  AreaDrawing(const AreaDrawing&) = delete;
  AreaDrawing& operator=(const AreaDrawing&) = delete;

 private:
  TQWaveviewPaint& paint_;
  MacGdiplus::Graphics graphics_;
};

// Later stages paint over earlier ones: the background has to come first, and the left margin and
// furniture come last so that they stay on top of the notes and the selection.
void drawPerformance(TQWaveviewPaint& p) {
  AreaDrawing area(p, p.performanceWorld);
  Font_SetFont(tb::kFontHelvetica, 0, kPerformanceFontSize);
  drawPerformanceBackground(p);
  if (!g_TQDrawHiresInLoresDisplay) drawPerformanceSpectrum(p);
  drawPerformanceBarlines(p);
  drawPerformanceGuides(p);
  drawPerformanceSelectionEdges(p);
  drawTQHiresHarmonicGroups(p);
  if (DrawRecognised) drawTQNoteBlocks(p);
  drawTQDragSelectionRect(p);
  drawWaveviewLeftMargin(p);
  drawWaveviewPerformanceFurniture(p);
}

void drawNotation(TQWaveviewPaint& p) {
  AreaDrawing area(p, p.notationWorld);
  drawWaveviewNotationArea(p);
}

// Copies a world to the window at (top, left) and lets it go.
void copyToWindow(tb::GWorldPtr& world, tb::GrafPtr target, int32_t top, int32_t left, int32_t height,
                  int32_t width) {
  // QuickDraw's CopyBits applies the port's foreground and background colours, so both are set
  // before the copy.
  tb::RGBForeColor(PaletteColour[kInkPaletteEntry]);
  tb::RGBBackColor(PaletteColour[0]);
  // A set-up paint shows nothing, but its world is still released below.
  if (!g_TQSetupNotationInRedraw && target) {
    const tb::Rect source{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    const tb::Rect destination{static_cast<int16_t>(top), static_cast<int16_t>(left),
                               static_cast<int16_t>(top + height), static_cast<int16_t>(left + width)};
    tb::CopyBits(tb::GetPortBitMapForCopyBits(world), tb::GetPortBitMapForCopyBits(target), source, destination,
                 tb::srcCopy);
  }
  releaseWaveviewWorld(world);
}

}  // namespace

// Makes one 32-bit world of width x height and locks its pixels; null when
// it cannot be made or locked (nothing is left behind then).
tb::GWorldPtr makeWaveviewWorld(int32_t width, int32_t height) {
  tb::GWorldPtr world = nullptr;
  const tb::Rect bounds{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
  if (tb::NewGWorld(&world, 32, &bounds, vudaCTabHandle) != tb::kNoErr || !world) return nullptr;
  if (!tb::LockPixels(tb::GetGWorldPixMap(world))) {
    tb::DisposeGWorld(world);
    return nullptr;
  }
  return world;
}

// Takes the pointer by reference and nulls it, so releasing twice, or releasing a world that was
// never made, does nothing.
void releaseWaveviewWorld(tb::GWorldPtr& world) {
  if (!world) return;
  tb::UnlockPixels(tb::GetGWorldPixMap(world));
  tb::DisposeGWorld(world);
  world = nullptr;
}

// The old DC, colour, port and device are all saved before the world becomes current; restore puts
// them back.
TQWorldDrawing::TQWorldDrawing(tb::GWorldPtr world) : savedDC_(GlobalDC), savedColour_(CurrColour) {
  tb::GetGWorld(&savedPort_, &savedDevice_);
  tb::SetGWorld(world, nullptr);
  GlobalDC = world;
}

void TQWorldDrawing::restore() {
  // Makes a second call harmless: it would otherwise bring back the saved state over whatever was
  // set since.
  if (!active_) return;
  active_ = false;
  Wimp_SetColour(savedColour_);
  GlobalDC = savedDC_;
  tb::SetGWorld(savedPort_, savedDevice_);
}


void drawRawWaveData(WindowRef window, const RECT& rect) {
  TQWaveviewPaint p;
  p.startTick = Time_Monotonic();
  p.window = window;
  p.rect = rect;
  splitAreas(p);

  tb::CGrafPtr savedPort = nullptr;
  tb::GDHandle savedDevice = nullptr;
  tb::GetGWorld(&savedPort, &savedDevice);
  // Both worlds are made before the port or GlobalDC changes, so a failure can return with nothing
  // to restore. If the second fails, the first is released.
  if (p.drawPerformance && !(p.performanceWorld = makeWaveviewWorld(p.worldWidth, p.performanceHeight))) return;
  if (p.drawNotation && !(p.notationWorld = makeWaveviewWorld(p.worldWidth, p.notationWorldHeight))) {
    releaseWaveviewWorld(p.performanceWorld);
    return;
  }
  const tb::GrafPtr savedDC = GlobalDC;
  {
    // Held from the layout to the last drawing stage, so notes and groups stay the same
    // throughout, and released before the copy to the window.
    NTLockGuard notes(TQNotesGroupsNoiseMutex);
    setupWaveviewDisplayRanges(p.H, p.FL, p.FH, p.S, p.L0, p.DL, p.DH, p.accidental, p.deviation);
    // E4 and G4 lie on neighbouring lines of the treble stave, so the distance between their y
    // positions is one line gap.
    p.staveGap = convertSemitoneToDiatonicY(kSemitoneE4, 0, 0, p.H, p.DL, p.DH) -
                 convertSemitoneToDiatonicY(kSemitoneG4, 0, 0, p.H, p.DL, p.DH);
    p.trackDuration = trackDuration();
    p.pixelsPerSecond = static_cast<double>(waveviewTimeZoom) * waveviewTimeScale;
    p.staveLineHeight = (g_TQNoteMode & kNoteModeBlocks) ? 3 : 2;
    // Has to precede clefColumnFor, which reads the global gap that this call may change.
    followStaveGap(p);
    p.leftMargin = leftMarginFor();
    p.clefColumn = clefColumnFor();
    p.timeOrigin = p.leftMargin + p.clefColumn;
    // Adding 0.5 rounds the song's width to the nearest pixel: 502.6 becomes 503.
    p.songEndX = p.timeOrigin + fixedRightPart() +
                 static_cast<int32_t>(longestTrackDurationScaledForCurrentTrack() * p.pixelsPerSecond + 0.5);
    // Cut down, not rounded, so a track narrower than one pixel gets 0 and visibleRange treats it
    // as empty.
    p.trackWidth = static_cast<int32_t>(p.trackDuration * p.pixelsPerSecond);
    p.scrollX = static_cast<int32_t>(waveviewHScroll + 0.5f);
    visibleRange(p);
    lookUpInstruments();
    // These refer to the tables kept in g_memory, not to copies, so lookUpInstruments must have
    // run first.
    p.clefTypes = g_memory.clefTypes;
    p.transpose = g_memory.transpose;
    keySignatures(p);
    // Needs the block range from visibleRange and must finish before the stages that scale
    // brightness by the peak.
    peakAmplitude(p);

    if (p.drawPerformance)
      drawPerformance(p);
    else
      p.selectionStartX = p.selectionEndX = p.selectionTopY = p.selectionBottomY = p.selectionThird1 =
          p.selectionThird2 = -1;
    if (p.drawNotation) drawNotation(p);
  }
  // The window's port must be current again before copyToWindow, which sets its colours on the
  // current port and copies to savedPort.
  GlobalDC = savedDC;
  tb::SetGWorld(savedPort, savedDevice);

  if (p.performanceWorld)
    copyToWindow(p.performanceWorld, savedPort, p.rect.top, p.rect.left, p.performanceHeight, p.worldWidth);
  if (p.notationWorld)
    copyToWindow(p.notationWorld, savedPort, p.performanceBottom, p.rect.left, p.notationWorldHeight,
                 p.worldWidth);
  // A set-up paint clears its own flag and skips finishWaveviewPaint.
  if (g_TQSetupNotationInRedraw) {
    g_TQSetupNotationInRedraw = false;
    return;
  }
  finishWaveviewPaint(p);
}

void TQUpdateWaveview(WindowRef window) {
  if (!window) return;
  NTLockGuard dc(GlobalDCMutex);
  // A paint already under way (on this thread, the lock being recursive,
  // only a nested update) makes this update unnecessary.
  if (WaitForSingleObject(TQDrawingWaveviewMutex, 0) != 0) return;
  {
    // The inner block ends before ReleaseMutex, so the port and the notes lock are given back
    // while this paint still counts as under way.
    NTLockGuard notes(TQProcessingNotesMutex);
    tb::PortSaver port(tb::GetWindowPort(window));
    const tb::GrafPtr savedDC = GlobalDC;
    // Limits drawing to the region that needs updating until the matching EndUpdate, so no return
    // may come between the two.
    tb::BeginUpdate(window);
    GlobalDC = GetDC(window);
    RECT client{};
    GetWaveviewWinClientRect(window, &client);
    drawRawWaveData(window, client);
    GlobalDC = savedDC;
    tb::EndUpdate(window);
    setWaveViewWinSize();
  }
  ReleaseMutex(TQDrawingWaveviewMutex);
}

void TQPaintWaveviewForSetUp(WindowRef window, const RECT& rect, bool setupNotation) {
  if (!window || !NTIsMainThread()) return;
  NTLockGuard dc(GlobalDCMutex);
  if (WaitForSingleObject(TQDrawingWaveviewMutex, 0) != 0) return;
  {
    NTLockGuard notes(TQProcessingNotesMutex);
    tb::PortSaver port(tb::GetWindowPort(window));
    const tb::GrafPtr savedDC = GlobalDC;
    GlobalDC = GetDC(window);
    g_TQSetupNotationInRedraw = setupNotation;
    drawRawWaveData(window, rect);
    // Cleared here as well because drawRawWaveData returns early, with the flag still set, when a
    // world cannot be made.
    g_TQSetupNotationInRedraw = false;
    GlobalDC = savedDC;
  }
  ReleaseMutex(TQDrawingWaveviewMutex);
}
