// display_defaults.h - the wave view's display settings and its palette:
// the pixel geometry of the performance area (waveform strip, spectrum and
// note blocks) and of the notation area (staves), the time and frequency
// zoom with their limits, scroll extents, drawing switches, the hover state
// the status bar reports, the track-transition state and the 49 named
// colours. All are process-wide, set by static initialisation before the
// program starts, then read and changed by the wave view's paint, its
// coordinate mappings (waveview/mappings.h), its time scaling
// (waveview/track_time.h) and its zoom (waveview/waveview_size.h).
//
// Settings that lower layers read are owned there and only listed here:
// the scroll position and extent waveviewHScroll, waveviewVScroll and
// waveviewHMax (runtime/windows.h); waveviewTimeScale, g_TQDrawBeatLines
// and DrawBasicFFT (song/view_state.h); g_TQDrawGradients,
// g_TQDisplayTQMeterWin and the meter window's defaults
// (song/engine_settings.h); the meter's bars (audio_io/input_level.h);
// g_TQDrawTransparencies and g_TQDrawSmoothLines
// (runtime/graphics/colours.h); g_TQScaleMode and g_TQNoteMode
// (song/song_model.h); the frequency range shown, g_TQDisplay_MinFrequency
// and g_TQDisplay_MaxFrequency (spectrum/recognition.h, -1 for the track's
// own range). The harmonic group display asks the few settings it draws
// with through harmonics/display_settings.h (installed by
// waveview/song_calls.h).
#pragma once

#include <cstdint>

#include "runtime/graphics/colours.h"
#include "song/view_state.h"
#include "spectrum/recognition.h"

// ---- Palette (8-bit channels v stored as v x 257) ----
extern RGBColor g_TQColour_Highlight;  // selection and hover highlight
extern RGBColor g_TQColour_Border;
extern RGBColor g_TQColour_BorderOutline;
extern RGBColor g_TQBlockBaseColour;  // note blocks are shaded from it
extern RGBColor g_TQEdgeBaseColour;
extern RGBColor g_TQColour_Performance_Background;
extern RGBColor g_TQColour_Performance_UltraSoundBackground;  // dark scheme; sequence view backdrop
extern RGBColor g_TQColour_Performance_InstrumentName;
extern RGBColor g_TQColour_Performance_SemitoneText;
extern RGBColor g_TQColour_Performance_OpeningBendNotesWave;
extern RGBColor g_TQColour_Performance_OpeningNoteNotesWave;
extern RGBColor g_TQColour_Performance_BendNotesWave;
extern RGBColor g_TQColour_Performance_SelBendNotesWave;
extern RGBColor g_TQColour_Performance_BendNotesMIDI;
extern RGBColor g_TQColour_Performance_SelBendNotesMIDI;
extern RGBColor g_TQColour_Performance_LightGuidelines;
extern RGBColor g_TQColour_Performance_DarkGuidelines;
extern RGBColor g_TQColour_Performance_UltraSoundLightGuidelines;
extern RGBColor g_TQColour_Performance_UltraSoundDarkGuidelines;
extern RGBColor g_TQColour_Performance_SelRectWave;
extern RGBColor g_TQColour_Performance_SelRectMIDI;
extern RGBColor g_TQColour_Performance_SelRectNote;
extern RGBColor g_TQColour_Performance_Piano;
extern RGBColor g_TQColour_Performance_PianoKeyDown;
extern RGBColor g_TQColour_Performance_PianoKeyDownEdge;
extern RGBColor g_TQColour_Performance_PianoKeyHover;
extern RGBColor g_TQColour_Performance_PianoKeyHoverEdge;
extern RGBColor g_TQColour_Performance_Barline;
extern RGBColor g_TQColour_Performance_BarlineOver;
extern RGBColor g_TQColour_Performance_UltraSoundBarline;
extern RGBColor g_TQColour_Performance_UltraSoundBarlineOver;
extern RGBColor g_TQColour_Performance_BarlineOver2;
extern RGBColor g_TQColour_Performance_UltraSoundBarlineOver2;
extern RGBColor g_TQColour_Performance_Beatline;
extern RGBColor g_TQColour_Performance_UltraSoundBeatline;
extern RGBColor g_TQColour_Performance_BarNumber;
extern RGBColor g_TQColour_Performance_UltraSoundBarNumber;
extern RGBColor g_TQColour_SeqNotation_Background;
extern RGBColor g_TQColour_SeqNotation_Foreground;
extern RGBColor g_TQColour_SeqNotation_Track;
extern RGBColor g_TQColour_SeqNotation_TrackGrey;
extern RGBColor g_TQColour_SeqNotation_TrackSelected;  // the highlight colour
extern RGBColor g_TQColour_SeqNotation_BlockBaseColour;
extern RGBColor g_TQColour_Status_Background;
extern RGBColor g_TQColour_Status_MainText;
extern RGBColor g_TQColour_Status_SubText;
extern RGBColor g_TQColour_Status_AlertText;
extern RGBColor g_TQColour_Wave_Background;
extern RGBColor g_TQColour_Wave_Foreground;

// ---- Geometry, pixels ----
extern int32_t g_TQDisplay_GeneralBorder;  // the four borders derive from it
extern int32_t g_TQDisplay_TopBorder;      // general + 26
extern int32_t g_TQDisplay_BottomBorder;   // general + 24; the status bar lies in it
extern int32_t g_TQDisplay_LeftBorder;
extern int32_t g_TQDisplay_RightBorder;
extern int32_t g_TQDisplay_SliderHeight;
extern int32_t g_TQDiatonicStavelineGap;  // between two diatonic lines of the performance area
extern int32_t g_TQInstrumentPointSize;   // points
extern int32_t g_TQDisplay_InstrumentWidth;  // set from the instrument names
extern int32_t g_TQDisplay_InstrumentXOnPage;
extern int32_t g_TQDisplay_ClefXOnStave;
extern int32_t g_TQDisplay_WaveEndXOnStave;
extern int32_t g_TQDisplay_StaveEndXOnPage;
extern int32_t g_TQDisplay_VLineGap;  // between two lines of a notation stave
extern int32_t g_TQDisplay_TrackSpacing;
extern int32_t g_TQDisplay_NotationDividerHeight;
extern int32_t g_TQDisplay_NotationHeight;
extern int32_t g_TQDisplay_WaveHeight;  // a track's waveform strip
extern int32_t g_TQDisplay_MinFFTHeight;
extern int32_t g_TQDisplay_MaxFFTHeight;
extern int32_t g_TQMinBlockWidth;     // narrowest note block drawn
extern int32_t g_TQMinAmplitudeDrawn;  // nothing quieter is drawn
extern int32_t g_TQCurrentTransposition;  // semitones

// ---- Zoom and scrolling ----
// waveviewTimeZoom is the song's (song/view_state.h).
extern float waveviewMinTimeZoomFactor;
extern float waveviewMaxTimeZoomFactor;
extern float waveviewFreqZoom;
extern float waveviewMinFreqZoomFactor;
extern float waveviewMaxFreqZoomFactor;
extern bool waveviewTimeZoomFit;
extern bool waveviewFreqZoomFit;
extern int32_t waveviewVMax;
extern int32_t notationVMax;
extern int32_t notationVScroll;
extern int32_t instHMax;  // the instrument-definitions view
extern int32_t instVMax;

// ---- Drawing switches ----
extern int32_t g_TQHoverHighlightObjects;
extern bool g_TQDrawHiresInLoresDisplay;  // no instrument or clef column
extern bool g_TQShowMinNoteDurationSlider;
extern bool g_TQShowSensitivitySlider;
extern bool g_TQSetupNotationInRedraw;
extern bool DrawLogFFT;      // the spectrum on the logarithmic scale
extern bool DrawRecognised;  // the recognised notes
// What the harmonic-slice overlay shows: 0 the slices' stored totals, 1 the
// sums of their partials (both on the intensity scale), else the slices'
// loudness as the opacity of one colour.
extern int32_t g_TQHiresDataToDraw;
// The harmonic groups of the hi-res display: pixels per hi-res bin, and 0
// to show each group as the line of its fundamental, any other value to
// show each harmonic as a box over its bins.
extern float g_TQHiresFreqZoomFactor;
extern uint8_t g_TQHarmonicGroupsToDraw;

// ---- Hover state shown by the status bar ----
extern int32_t g_TQWaveviewStatusNote;  // -1 none
extern int32_t g_TQWaveviewStatusPitch;
extern float g_TQWaveviewStatusFrequency;

// ---- Track transition: the view eases from one track's time axis to the
// next over g_TQNTrackTransitions paints; the position counts down to 0 ----
extern int32_t g_TQNTrackTransitions;
extern int32_t g_TQTrackTransitionPos;
extern uint32_t g_TQTrackTransitionPrevTrack;
extern int64_t g_TQTrackTransitionStartTime;  // Time_Monotonic of the last step, centiseconds
extern int32_t g_TQTrackTransitionPrevHScroll, g_TQTrackTransitionNewHScroll;
extern int32_t g_TQTrackTransitionPrevVScroll, g_TQTrackTransitionNewVScroll;

// ---- Mode transitions: a paint at least 10 centiseconds after the start
// tick (Time_Monotonic) stores the target in its mode; a target of 0 means
// none pending. Meanwhile the stages draw the change half transparent ----
extern uint32_t g_TQPlaybackTransitionTo;  // into g_TQPlaybackMode
extern int64_t g_TQPlaybackTransitionStartTime;
extern uint32_t g_TQNoteTransitionTo;  // into g_TQNoteMode
extern int64_t g_TQNoteTransitionStartTime;
extern uint32_t g_TQScaleTransitionTo;  // into g_TQScaleMode
extern int64_t g_TQScaleTransitionStartTime;
// Set while the instrument characteristics are edited: the next paint
// clears it and redraws the whole window.
extern bool g_TQSettingInstCharMinMax;
extern double g_TQDisplayedHiresDynamicRangeTop;
extern double g_TQDisplayedHiresDynamicRangeBottom;
