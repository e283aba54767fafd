// performance_notes.cpp - the notes of the current track over the
// performance area (see performance_notes.h): one block per pitch between
// the neighbouring semitone lines, coloured by its tuning or its
// instrument, shaded by its loudness, with arrows for a pitch sung flat or
// sharp and a marker at the measured frequency of a selected pitch; in the
// bend display the pitch's harmonic group is drawn as a band instead
// (waveview/harmonic_overlays.h). While selected notes are dragged their
// places before the drag are drawn first as faint ghosts. Then the
// rectangle of a drag selection.
//
// While playback runs on the current track alone, the part of a note
// already played takes the playback colour (fading into the block's
// colour for half a second after the note's end), and a note showing the
// playback position tells the paint so, which then draws no wake.
//
// Not drawn yet: leger lines of the diatonic scale (they need the clefs'
// stave-line helpers).
#include "waveview/performance_notes.h"

#include <algorithm>
#include <cmath>

#include "audio_io/playback.h"
#include "audio_io/wave_loader.h"
#include "instruments/instrument_data.h"
#include "harmonics/group_creation.h"
#include "platform/music_font.h"
#include "platform/toolbox/text.h"
#include "runtime/errors.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/vector_brushes.h"
#include "runtime/graphics/vector_graphics.h"
#include "runtime/graphics/vector_pens.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_queries.h"
#include "song/pitch_functions.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "waveview/colour_scope.h"
#include "waveview/display_colours.h"
#include "waveview/display_defaults.h"
#include "waveview/harmonic_overlays.h"
#include "waveview/mappings.h"
#include "waveview/paint_frame.h"
#include "waveview/performance_geometry.h"
#include "waveview/status_texts.h"
#include "waveview/waveview_editing.h"

namespace {

constexpr uint32_t kNoteModeBlocks = 4, kNoteModeBends = 8;  // g_TQNoteMode bits
constexpr uint8_t kTrackPlainColours = 0x10;  // a track's flag bit 4: no instrument colours
constexpr uint16_t kPercussiveGroup = 0x8000;
constexpr uint16_t kQuietGroup = 0x0080;
constexpr uint16_t kNoInstrument = 0xFFFF;
constexpr double kPlayedFade = 0.5;  // seconds after a note's end its played part still shows
constexpr short kStrPlaying = 3312, kStrPaused = 3664;
constexpr uint32_t kMinGhostBlocks = 3;
constexpr uint8_t kOpaque = 255, kQuietAlpha = 32;
constexpr uint8_t kArrowAlpha = 208, kGhostArrowAlpha = 64;
constexpr uint8_t kMarkerAlpha = 208, kGhostMarkerAlpha = 64;
constexpr int kMarkerSize = 8;  // pixels
constexpr int kPerformanceFontSize = 8;  // points: the performance world's "Helvetica"
constexpr uint8_t kSelRectPenAlpha = 100, kSelRectWavePenAlpha = 160, kSelRectFillAlpha = 64;
const RGBColor kLightOutline = RGB(224, 224, 224);
const RGBColor kPercussionGrey = RGB(192, 192, 192);

bool isDragOfNotes(uint32_t object) { return object == 1 || object == 2 || object == 3 || object == 6; }

bool pitchSelected(int32_t note, int pitch) {
  for (uint32_t s = 0; g_TQSelectedNotes && s < g_TQnSelectedNotes; ++s)
    if (g_TQSelectedNotes[s].note == note && g_TQSelectedNotes[s].pitch == pitch) return true;
  return false;
}

unsigned scaled(unsigned alpha, double b) { return static_cast<unsigned>(alpha * b); }

// The y of the nearest semitone from `semitone` in direction `step` whose
// diatonic line differs from the semitone's own and has no accidental; 0
// when there is none.
int32_t neighbouringLineY(const TQWaveviewPaint& p, int semitone, int step) {
  const int key = p.keySignatures[g_TQCurrentTrack], transposition = p.transpose[g_TQCurrentTrack];
  int line = 0, accidental = 0;
  calculateDiatonicLineAndAccidental(semitone, key, transposition, line, accidental);
  for (int j = semitone + step; j > 0 && j <= 127; j += step) {
    int otherLine = 0, otherAccidental = 0;
    calculateDiatonicLineAndAccidental(j, key, transposition, otherLine, otherAccidental);
    if (otherLine != line && otherAccidental == 0)
      return convertSemitoneToDiatonicY(j, key, transposition, p.H, p.DL, p.DH);
  }
  return 0;
}

// The band of a pitch's block: the middle half between the lines of its
// neighbouring semitones, in content y (top < bottom).
void blockBand(const TQWaveviewPaint& p, int pitch, int32_t& top, int32_t& bottom) {
  int32_t below = 0, above = 0, count = 0;
  if (g_TQScaleMode & kTQScaleDiatonic) {
    below = pitch > 1 ? neighbouringLineY(p, pitch, -1) : 0;
    above = pitch < 126 ? neighbouringLineY(p, pitch, 1) : 0;
    count = 1;
  }
  if (g_TQScaleMode & kTQScaleFrequency) {
    below += convertSemitoneToLogY(pitch - 1, p.H, p.S, p.L0) + 4;
    above += convertSemitoneToLogY(pitch + 1, p.H, p.S, p.L0) - 3;
    count += 1;
  }
  if (count > 0) {
    below /= count;
    above /= count;
  }
  const int32_t q = (above - below) / 4;
  top = above - q;
  bottom = below + q;
}

// World x of a note's time, aligned to its sample block.
int32_t noteX(const TQWaveviewPaint& p, float t) {
  return p.worldX(p.timeOrigin + static_cast<int32_t>(alignTimeToSampleBlock(t) * p.pixelsPerSecond));
}

struct PitchDrawing {
  const NotesFound* note;
  int32_t index;  // < 0 for a ghost
  int k;
  int32_t x1, x2;  // world x
  int32_t previousEndX;  // world x of the end of the note before (index >= 1)
};

// The sharp or flat of a pitch written with one in the diatonic scale, in
// the music font left of its block: never left of the time origin and
// never over the end of the note before.
void drawAccidental(const TQWaveviewPaint& p, const PitchDrawing& d, int32_t top, int32_t bottom) {
  const int track = g_TQCurrentTrack;
  int line = 0, accidental = 0;
  float deviation = 0.0f;
  convertSemitoneToDiatonic(d.note->pitch[d.k].midiPitch, p.keySignatures[track], p.transpose[track], line, accidental,
                            deviation);
  if (accidental == 0) return;
  const int32_t gap = g_TQDiatonicStavelineGap;
  const int32_t h = accidental == 1 ? 8 * gap / 7 : 5 * gap / 4;
  int32_t left = std::max(p.worldX(p.timeOrigin) - h, d.x1 - 2 * gap);
  if (d.index >= 1) left = std::max(left, d.previousEndX - h);
  TQColourScope keep;
  Font_SetFont(musicfont::kFamilyNumber, 0, 6 * gap);
  Wimp_SetColour(RGB(0, 0, 0));
  Font_TextOut(left + h + gap / 5, (top + bottom) / 2, accidental == 1 ? u"#" : u"$");
  Font_SetFont(tb::kFontHelvetica, 0, kPerformanceFontSize);
}

// Where playback stands over a note's pitch: the world x of the playback
// position when the pitch is playing normally and the playback has reached
// it and not gone half a second past its end; none otherwise.
struct PlayedPart {
  bool reached = false;  // playing normally and the playback has reached the note
  bool shown = false;    // reached, and not half a second past the note's end
  double t = 0.0;        // seconds
  int32_t cx = 0;        // world x
};
PlayedPart playedPart(const TQWaveviewPaint& p, const PitchDrawing& d) {
  PlayedPart played;
  if (d.index < 0 || !TQPlaying(true) || TQPlayingMultiTrack(true) || TQRecording()) return played;
  if (TQPlayingTemporarily() && (!pitchSelected(d.index, d.k) || g_TQMultitrackTimeSelection)) return played;
  const int32_t centiseconds = TQPlaybackCursorTime();
  if (centiseconds < 0) return played;
  played.t = (centiseconds + 1) / 100.0;
  played.cx = p.worldX(p.timeOrigin + static_cast<int32_t>(alignTimeToSampleBlock(played.t) * p.pixelsPerSecond));
  played.reached = played.cx >= d.x1 + 1;
  played.shown = played.reached && played.t - d.note->harmonicEndTime < kPlayedFade;
  return played;
}

// The status bar from the playback position over a note the playback has
// reached: the time, and while the note sounds its pitch, whose key lights.
void statusFromPlayback(TQWaveviewPaint& p, const PitchDrawing& d, double t, float frequency, int midiPitch) {
  UniLoadString(hInst, TQPlayingPaused() ? kStrPaused : kStrPlaying, g_TQWaveviewStatusObjectStr,
                kTQStatusFieldLength);
  TQMakeTimeString(g_TQWaveviewStatusTimeStr, static_cast<float>(t));
  g_TQWaveviewStatusTimeToStr[0] = g_TQWaveviewStatusSemitoneStr[0] = g_TQWaveviewStatusFrequencyStr[0] = 0;
  g_TQWaveviewStatusFrequency = 0.0f;
  g_TQWaveviewStatusPitch = 0;
  g_TQWaveviewStatusNote = 0;
  if (d.note->harmonicEndTime <= t) return;
  const int transposition = p.transpose ? p.transpose[g_TQCurrentTrack] : 0;
  g_TQWaveviewStatusFrequency = frequency;
  g_TQWaveviewStatusPitch = static_cast<int8_t>(midiPitch);
  const int key = midiPitch + transposition;
  if (key >= 0 && key < static_cast<int>(sizeof p.litKeys)) p.litKeys[key] = 1;
  g_TQWaveviewStatusNote = d.index;
  _Uni_sprintf(g_TQWaveviewStatusFrequencyStr, kTQStatusFieldLength, u"%.0fHz", static_cast<double>(frequency));
  GetNoteNameFromSemitones(midiPitch, transposition, g_TQWaveviewStatusSemitoneStr, true, diatonicNoteNoKey);
}

void drawBlock(TQWaveviewPaint& p, const PitchDrawing& d) {
  MacGdiplus::Graphics& g = *p.graphics;
  const TunewrightTrack& track = TQCurrentTrack();
  const TQPitchInChord& pitch = d.note->pitch[d.k];
  const HarmonicGroup* group = pitch.harmonicGroup;
  const bool ghost = d.index < 0;
  const bool dark = TQPerformanceDarkScheme();
  const bool selected = !ghost && pitchSelected(d.index, d.k) && !g_TQMultitrackTimeSelection;
  const bool hovered = g_TQHoverHighlightObjects && !ghost && d.index == g_TQOverNote && d.k == g_TQOverNotePitch;

  int32_t top = 0, bottom = 0;
  blockBand(p, pitch.midiPitch, top, bottom);
  top = p.performanceWorldY(top);
  bottom = p.performanceWorldY(bottom);

  double b = g_TQPeakHarmonicTotalAmp > 0.0 ? pitch.pitchAmplitude / g_TQPeakHarmonicTotalAmp * 3.0 : 1.0;
  if (selected) b *= 2.0;
  if (ghost) b /= 4.0;
  b = std::clamp(b, 0.15, 1.0);

  // Outline.
  {
    unsigned alpha = kOpaque;
    RGBColor colour = RGB(0, 0, 0);
    if (dark) {
      if (selected) {
        colour = kLightOutline;
      } else {
        alpha = scaled(alpha, b);
        if (group && group->candidates[0].instrumentId != kNoInstrument) colour = kLightOutline;
      }
    }
    TQAlphaScope scope(alpha);
    MacGdiplus::Pen pen(ColorFromRGBPlus(colour, static_cast<uint8_t>(alpha)), 1.0f);
    TQVectorScope vector(g);
    g.SetSmoothingMode(MacGdiplus::SmoothingModeNone);
    TQOutlinePixels(g, &pen, d.x1, top, std::max(1, d.x2 - d.x1 - 1), std::max(1, bottom - top - 1) + 1);
  }

  // Fill: red by the deviation from equal temperament, or the instrument's colour.
  const float f = pitch.frequency;
  const float f0 = getFrequencyFromSemitone(pitch.midiPitch, 440.0f);
  const float third = f0 / thirdSemitoneDivisor;
  const bool flat = f < f0 - third, sharp = f > f0 + third;
  const unsigned deviation =
      flat || sharp ? std::min(255u, static_cast<unsigned>(std::fabs(f - f0) * 255.0f / third)) : 0u;
  const unsigned w = (g_TQPlaybackMode & 2) ? 127 : 0;
  RGBColor fill = RGB(deviation, 0, w);
  const bool hoverShade = hovered && !selected;
  if (hoverShade) fill = RGB(std::min(255u, deviation + 128), 128, w + 128);
  unsigned alpha = scaled(kOpaque, b);
  const bool plainColours = (track.flags & kTrackPlainColours) != 0;
  if (group && (group->flags & kQuietGroup) && !plainColours) alpha = kQuietAlpha;
  if (group && !plainColours) {
    if (group->flags & kPercussiveGroup)
      fill = kPercussionGrey;
    else if (TQRecording())
      fill = TQColourForInstrumentId(1);
    else
      fill = TQInstrumentColourOnGround(TQColourForInstrumentId(group->candidates[0].instrumentId),
                                        group->candidates[0].instrumentId, TQPerformanceGround());
    if (hoverShade) alpha /= 2;
  }
  const PlayedPart played = playedPart(p, d);
  const int32_t s = played.shown ? played.cx - 1 : d.x1;
  if (s < d.x2 - 2) {
    TQColourScope keep;
    TQAlphaScope scope(alpha);
    Wimp_SetColour(fill);
    GFX_RectangleRoundedFill(s + 1, -bottom, std::max(1, d.x2 - s - 2), std::max(1, bottom - top - 2), selected);
  }
  if (played.reached) statusFromPlayback(p, d, played.t, f, pitch.midiPitch);
  if (played.shown) {
    // The played part, fading into the block's colour once the note is over.
    const int32_t end = std::min(played.cx + 1, d.x2);
    RGBColor colour = playbackModeColour(g_TQPlaybackMode);
    const double over = played.t - d.note->harmonicEndTime;
    if (end < played.cx && over >= 0.0) {
      const int a = std::clamp(static_cast<int>(over * 255 * 2), 0, 255);
      auto mix = [a](unsigned from, unsigned to) {
        return static_cast<unsigned>(static_cast<int>(from) + (static_cast<int>(to) - static_cast<int>(from)) * a / 255);
      };
      colour = RGB(mix(GetR(colour), GetR(fill)), mix(GetG(colour), GetG(fill)), mix(GetB(colour), GetB(fill)));
    }
    TQColourScope keep;
    TQAlphaScope scope(alpha);
    Wimp_SetColour(colour);
    GFX_RectangleRoundedFill(d.x1 + 1, -bottom, std::max(1, end - d.x1 - 2), std::max(1, bottom - top - 2), selected);
    if (played.cx < end) p.markerDrawn = true;
  }

  // Arrows for a pitch sung flat (down) or sharp (up).
  if (flat || sharp) {
    TQVectorScope vector(g);
    g.SetSmoothingMode(g_TQDrawSmoothLines ? MacGdiplus::SmoothingModeAntiAlias : MacGdiplus::SmoothingModeNone);
    const unsigned arrowAlpha = scaled(ghost ? kGhostArrowAlpha : kArrowAlpha, b);
    TQAlphaScope scope(arrowAlpha);
    MacGdiplus::SolidBrush brush(ColorFromRGBPlus(255, 255, 255, static_cast<uint8_t>(arrowAlpha)));
    const int32_t width = d.x2 - d.x1;
    int32_t o = 3, a = 15, span = 16;
    if (width - 1 < 19) {
      o = std::max(0, width - 17);
      if (width - 1 < o + 16) {
        a = width - o - 2;
        span = a + 1;
      }
    }
    const int32_t inset = bottom - top < span + 24 ? std::max(0, (bottom - top - span) / 2) + 1 : 11;
    const int32_t left = d.x1 + o, apexX = d.x1 + o + a / 2;
    if (flat) {
      const Gdiplus::Point arrow[3] = {{left, top + inset + 1}, {left + a, top + inset + 1}, {apexX, bottom - inset}};
      g.FillPolygon(&brush, arrow, 3);
    } else {
      const Gdiplus::Point arrow[3] = {
          {left, bottom - inset - 1}, {left + a, bottom - inset - 1}, {apexX, top + inset}};
      g.FillPolygon(&brush, arrow, 3);
    }
  }

  if (g_TQScaleMode & kTQScaleDiatonic) drawAccidental(p, d, top, bottom);

  // A marker pointing at the measured frequency of a selected pitch.
  const bool marked = ghost ? pitchSelected(g_TQOverNote, d.k) && !g_TQMultitrackTimeSelection : selected;
  if (marked) {
    const int track = g_TQCurrentTrack;
    const int32_t y = p.performanceWorldY(convertFrequencyToY(f, p.keySignatures[track], p.transpose[track], p.H,
                                                              p.FL, p.FH, p.S, p.L0, p.DL, p.DH));
    const unsigned markerAlpha = scaled(ghost ? kGhostMarkerAlpha : kMarkerAlpha, b);
    TQAlphaScope scope(markerAlpha);
    MacGdiplus::SolidBrush brush(ColorFromRGBPlus(0, 0, 0, static_cast<uint8_t>(markerAlpha)));
    TQVectorScope vector(g);
    const Gdiplus::Point marker[3] = {
        {d.x2 - 1, y}, {d.x2 + kMarkerSize, y - kMarkerSize}, {d.x2 + kMarkerSize, y + kMarkerSize}};
    g.FillPolygon(&brush, marker, 3);
  }
}

void drawBend(TQWaveviewPaint& p, const PitchDrawing& d, HarmonicGroup* ghostGroup) {
  const bool ghost = d.index < 0;
  const bool selected = ghost || (pitchSelected(d.index, d.k) && !g_TQMultitrackTimeSelection);
  const bool hover = g_TQHoverHighlightObjects && (ghost || (d.index == g_TQOverNote && d.k == g_TQOverNotePitch));
  TQWorldPixels pixels(p.performanceWorld);
  TQOverlayFrame frame;
  frame.pixels = &pixels;
  frame.firstBlock = p.firstBlock;
  frame.endBlock = p.lastBlock;
  frame.contentLeft = p.scrollX + p.rect.left;
  frame.contentTop = waveviewVScroll + p.rect.top;
  frame.originX = p.timeOrigin;
  frame.pixelsPerSecond = p.pixelsPerSecond;
  frame.keySignature = p.keySignatures[g_TQCurrentTrack];
  frame.transposition = p.transpose[g_TQCurrentTrack];
  frame.H = p.H;
  frame.FL = p.FL;
  frame.FH = p.FH;
  frame.S = p.S;
  frame.L0 = p.L0;
  frame.DL = p.DL;
  frame.DH = p.DH;
  // Selected pitches are highlighted; a hovered one is drawn faint unless
  // it is also selected.
  const PlayedPart played = playedPart(p, d);
  if (played.reached) {
    const TQPitchInChord& pitch = d.note->pitch[d.k];
    const float f = pitch.harmonicGroup ? TQNoteHarmonicBlockFreq(d.note, d.k, 0, sampleBlockFromTime(played.t)) : 0.0f;
    statusFromPlayback(p, d, played.t, f, getSemitoneFromFrequency(f, 440.0f));
  }
  if (played.shown && played.cx < d.x2) p.markerDrawn = true;
  overlayTQNoteHarmonicGroup(d.note, static_cast<unsigned>(d.k), selected, hover,
                             played.shown ? static_cast<float>(played.t) : -1.0f, frame, ghostGroup);
}

}  // namespace

void drawTQNoteBlocks(TQWaveviewPaint& p) {
  if (!p.graphics) return;
  TQColourScope keep;
  const TunewrightTrack& track = TQCurrentTrack();
  const bool ghosts = isDragOfNotes(g_TQDraggingObject) && g_TQOriginalNotes;
  const int32_t nGhosts = ghosts ? static_cast<int32_t>(g_TQnSelectedNotes) : 0;
  const double firstBlockTime = sampleBlockStartTime(p.firstBlock, 0u);
  const bool recordingPlain = TQRecording() && (track.flags & kTQTrackWithoutRhythm);
  const int32_t nNotes = track.notes ? static_cast<int32_t>(track.nNotes) : 0;

  for (int32_t i = -nGhosts; i < nNotes; ++i) {
    const bool ghost = i < 0;
    const NotesFound& note = ghost ? g_TQOriginalNotes[i + nGhosts] : track.notes[i];
    if (ghost) {
      if (sampleBlockFromTime(note.harmonicEndTime, note.harmonicStartTime) < kMinGhostBlocks) continue;
    } else if (!TQNotePresent(&note, -1, -1.0f)) {
      continue;
    }
    if (note.endTime < firstBlockTime) continue;
    if (note.startTime > p.endTime) {
      if (!ghost) break;
      i = -1;  // the ghosts end here; the notes follow
      continue;
    }
    PitchDrawing d{&note, i, 0, 0, 0, 0};
    d.x1 = noteX(p, note.harmonicStartTime);
    d.x2 = noteX(p, note.harmonicEndTime);
    if (i >= 1) d.previousEndX = noteX(p, track.notes[i - 1].harmonicEndTime);
    const int nPitches = std::min<int>(note.nPitches, kTQMaxPitchesInChord);
    for (int k = 0; k < nPitches; ++k) {
      if (ghost && !(pitchSelected(g_TQOverNote, k) && !g_TQMultitrackTimeSelection)) continue;
      d.k = k;
      if ((g_TQNoteMode & kNoteModeBends) || recordingPlain)
        drawBend(p, d, ghost && g_TQHarmonicGroupCopies ? g_TQHarmonicGroupCopies[i + nGhosts] : nullptr);
      if ((g_TQNoteMode & kNoteModeBlocks) && !recordingPlain) drawBlock(p, d);
    }
  }
}

void drawTQDragSelectionRect(TQWaveviewPaint& p) {
  if (!TQDraggingSelection || p.selectionStartX >= 0 || !p.graphics) return;
  const bool bends = (g_TQNoteMode & kNoteModeBends) != 0;
  const RGBColor colour = bends ? g_TQColour_Performance_SelRectWave : g_TQColour_Performance_SelRectNote;
  const unsigned penAlpha = g_TQDrawTransparencies ? (bends ? kSelRectWavePenAlpha : kSelRectPenAlpha) : kOpaque;
  const RECT& r = TQDraggingSelectionRect;
  const int32_t left = p.worldX(std::min(r.left, r.right)), right = p.worldX(std::max(r.left, r.right));
  const int32_t top = p.performanceWorldY(std::min(r.top, r.bottom));
  const int32_t bottom = p.performanceWorldY(std::max(r.top, r.bottom));
  TQVectorScope vector(*p.graphics);
  if (g_TQDrawTransparencies) {
    TQAlphaScope scope(kSelRectFillAlpha);
    MacGdiplus::SolidBrush brush(ColorFromRGBPlus(colour, kSelRectFillAlpha));
    p.graphics->FillRectangle(&brush, left, top, right - left, bottom - top);
  }
  TQAlphaScope scope(penAlpha);
  MacGdiplus::Pen pen(ColorFromRGBPlus(colour, static_cast<uint8_t>(penAlpha)), 1.0f);
  TQOutlinePixels(*p.graphics, &pen, left, top, right - left, bottom - top);
}
