// display_defaults.cpp - the start values of the wave view's display
// settings and its palette (see display_defaults.h). Everything is set by
// static initialisation, in this order: the borders from the general
// border, the zoom limits, then the colours, the selected-track colour
// copied from the highlight defined just above it.
#include "waveview/display_defaults.h"

namespace {

// Defines the wave view's display globals and gives them their start values. Nothing here runs
// after start-up: other code reads and changes the variables through the extern declarations in
// the header. The definitions run from the palette through geometry, zoom, switches and hover
// state to the transition state. Their order matters where one value is built from another,
// because variables of one source file are initialised from top to bottom. Such values are
// computed once, so a later change to the source value does not reach the copies.
constexpr int32_t kGeneralBorder = 4;   // pixels
constexpr int32_t kMaxScreenCoord = 8191;  // the largest screen coordinate

}  // namespace

// ---- Palette, in the order the colours are made ----
RGBColor g_TQColour_Highlight = RGB(60, 110, 255);
RGBColor g_TQColour_Border = RGB(8, 85, 151);
RGBColor g_TQColour_BorderOutline = RGB(0, 0, 64);
RGBColor g_TQBlockBaseColour = RGB(146, 146, 174);
// The same red and green as the block base colour with 30 more blue (204 against 174), so edges
// look bluer than the block they surround.
RGBColor g_TQEdgeBaseColour = RGB(146, 146, 204);
RGBColor g_TQColour_Performance_Background = RGB(255, 255, 255);
RGBColor g_TQColour_Performance_UltraSoundBackground = RGB(0, 0, 32);
RGBColor g_TQColour_Performance_InstrumentName = RGB(0, 0, 0);
RGBColor g_TQColour_Performance_SemitoneText = RGB(0, 0, 0);
RGBColor g_TQColour_Performance_OpeningBendNotesWave = RGB(128, 128, 128);
RGBColor g_TQColour_Performance_OpeningNoteNotesWave = RGB(192, 192, 192);
RGBColor g_TQColour_Performance_BendNotesWave = RGB(0, 0, 150);
RGBColor g_TQColour_Performance_SelBendNotesWave = RGB(0, 0, 0);
RGBColor g_TQColour_Performance_BendNotesMIDI = RGB(0, 0, 0);
RGBColor g_TQColour_Performance_SelBendNotesMIDI = RGB(48, 0, 0);
RGBColor g_TQColour_Performance_LightGuidelines = RGB(128, 128, 128);
RGBColor g_TQColour_Performance_DarkGuidelines = RGB(32, 32, 32);
RGBColor g_TQColour_Performance_UltraSoundLightGuidelines = RGB(96, 96, 112);
// On the dark background the "dark" guideline is the brighter of the two. In both schemes the dark
// one contrasts more with its background than the light one: 32 against 128 on white here, 192
// against 96 on near black.
RGBColor g_TQColour_Performance_UltraSoundDarkGuidelines = RGB(192, 192, 208);
// The three selection rectangles start with the same colour but are separate variables, so
// changing one leaves the others as they are.
RGBColor g_TQColour_Performance_SelRectWave = RGB(0, 0, 128);
RGBColor g_TQColour_Performance_SelRectMIDI = RGB(0, 0, 128);
RGBColor g_TQColour_Performance_SelRectNote = RGB(0, 0, 128);
RGBColor g_TQColour_Performance_Piano = RGB(248, 245, 237);
RGBColor g_TQColour_Performance_PianoKeyDown = RGB(160, 192, 192);
RGBColor g_TQColour_Performance_PianoKeyDownEdge = RGB(192, 224, 224);
RGBColor g_TQColour_Performance_PianoKeyHover = RGB(64, 128, 128);
RGBColor g_TQColour_Performance_PianoKeyHoverEdge = RGB(128, 192, 192);
RGBColor g_TQColour_Performance_Barline = RGB(0, 0, 0);
RGBColor g_TQColour_Performance_BarlineOver = RGB(192, 192, 208);
RGBColor g_TQColour_Performance_UltraSoundBarline = RGB(128, 128, 160);
// The Over colours lie nearer the background than the plain barline: lighter on white (192 against
// 0), darker in the dark scheme (64 against 128).
RGBColor g_TQColour_Performance_UltraSoundBarlineOver = RGB(64, 64, 72);
RGBColor g_TQColour_Performance_BarlineOver2 = RGB(160, 160, 160);
// BarlineOver2 lies between the plain barline and BarlineOver in both schemes; here red is 96,
// between 128 and 64.
RGBColor g_TQColour_Performance_UltraSoundBarlineOver2 = RGB(96, 96, 112);
RGBColor g_TQColour_Performance_Beatline = RGB(216, 216, 224);
RGBColor g_TQColour_Performance_UltraSoundBeatline = RGB(20, 20, 32);
RGBColor g_TQColour_Performance_BarNumber = RGB(128, 128, 144);
RGBColor g_TQColour_Performance_UltraSoundBarNumber = RGB(96, 96, 112);
RGBColor g_TQColour_SeqNotation_Background = RGB(200, 205, 245);
RGBColor g_TQColour_SeqNotation_Foreground = RGB(225, 230, 252);
RGBColor g_TQColour_SeqNotation_Track = RGB(0, 0, 0);
RGBColor g_TQColour_SeqNotation_TrackGrey = RGB(128, 128, 128);
// A copy taken at start-up, which is why the highlight has to be defined above this line. Code
// that changes the highlight later must set this colour too if the two are to stay equal.
RGBColor g_TQColour_SeqNotation_TrackSelected = g_TQColour_Highlight;
RGBColor g_TQColour_SeqNotation_BlockBaseColour = RGB(136, 136, 194);
RGBColor g_TQColour_Status_Background = RGB(0, 0, 0);
RGBColor g_TQColour_Status_MainText = RGB(255, 255, 255);
RGBColor g_TQColour_Status_SubText = RGB(0, 255, 0);
RGBColor g_TQColour_Status_AlertText = RGB(255, 0, 0);
RGBColor g_TQColour_Wave_Background = RGB(32, 32, 32);
RGBColor g_TQColour_Wave_Foreground = RGB(0, 208, 128);

// ---- Geometry ----
int32_t g_TQDisplay_GeneralBorder = kGeneralBorder;
// 4 + 26 = 30 pixels. The sum is taken from the constant, so changing g_TQDisplay_GeneralBorder at
// run time does not move this border or the other three.
int32_t g_TQDisplay_TopBorder = kGeneralBorder + 26;
int32_t g_TQDisplay_BottomBorder = kGeneralBorder + 24;
int32_t g_TQDisplay_LeftBorder = kGeneralBorder;
int32_t g_TQDisplay_RightBorder = kGeneralBorder;
int32_t g_TQDisplay_SliderHeight = 160;
int32_t g_TQDiatonicStavelineGap = 12;
int32_t g_TQInstrumentPointSize = 14;
// Zero until the width has been worked out from the instrument names.
int32_t g_TQDisplay_InstrumentWidth = 0;
int32_t g_TQDisplay_InstrumentXOnPage = 48;
int32_t g_TQDisplay_ClefXOnStave = 8;
int32_t g_TQDisplay_WaveEndXOnStave = 8;
int32_t g_TQDisplay_StaveEndXOnPage = 16;
int32_t g_TQDisplay_VLineGap = 8;
int32_t g_TQDisplay_TrackSpacing = 120;
int32_t g_TQDisplay_NotationDividerHeight = 5;
int32_t g_TQDisplay_NotationHeight = 384;
int32_t g_TQDisplay_WaveHeight = 32;
int32_t g_TQDisplay_MinFFTHeight = 120;
// About eight times kMaxScreenCoord, so a spectrum at this height is far taller than the screen
// range, and heights need more than 16 bits.
int32_t g_TQDisplay_MaxFFTHeight = 65536;
int32_t g_TQMinBlockWidth = 2;
int32_t g_TQMinAmplitudeDrawn = 0;
int32_t g_TQCurrentTransposition = 0;

// ---- Zoom and scrolling ----
float waveviewMinTimeZoomFactor = 40.0f / 23.0f;
float waveviewMaxTimeZoomFactor = 40.0f;
float waveviewFreqZoom = 3.0f;
// The same 1 to 23 span as the time zoom, from about 1.30 to 30; the start zoom of 3 lies inside
// it.
float waveviewMinFreqZoomFactor = 30.0f / 23.0f;
float waveviewMaxFreqZoomFactor = 30.0f;
bool waveviewTimeZoomFit = false;
bool waveviewFreqZoomFit = true;
int32_t waveviewVMax = 2480;
int32_t notationVMax = 2480;
int32_t notationVScroll = 0;
int32_t instHMax = 1280;
int32_t instVMax = kMaxScreenCoord;

// ---- Drawing switches ----
int32_t g_TQHoverHighlightObjects = 1;
bool g_TQDrawHiresInLoresDisplay = true;
bool g_TQShowMinNoteDurationSlider = false;
bool g_TQShowSensitivitySlider = false;
bool g_TQSetupNotationInRedraw = false;
bool DrawLogFFT = true;
bool DrawRecognised = true;
int32_t g_TQHiresDataToDraw = 0;
float g_TQHiresFreqZoomFactor = 1.0f;
uint8_t g_TQHarmonicGroupsToDraw = 0;

// ---- Hover state ----
int32_t g_TQWaveviewStatusNote = -1;
int32_t g_TQWaveviewStatusPitch = 0;
float g_TQWaveviewStatusFrequency = 0.0f;

// ---- Track transition ----
int32_t g_TQNTrackTransitions = 8;
// The position counts down to 0, so starting at 0 means that no track transition is under way.
int32_t g_TQTrackTransitionPos = 0;
uint32_t g_TQTrackTransitionPrevTrack = 0;
int64_t g_TQTrackTransitionStartTime = 0;
int32_t g_TQTrackTransitionPrevHScroll = 0, g_TQTrackTransitionNewHScroll = 0;
int32_t g_TQTrackTransitionPrevVScroll = 0, g_TQTrackTransitionNewVScroll = 0;

// ---- Mode transitions ----
uint32_t g_TQPlaybackTransitionTo = 0;
int64_t g_TQPlaybackTransitionStartTime = 0;
uint32_t g_TQNoteTransitionTo = 0;
int64_t g_TQNoteTransitionStartTime = 0;
uint32_t g_TQScaleTransitionTo = 0;
int64_t g_TQScaleTransitionStartTime = 0;
bool g_TQSettingInstCharMinMax = false;
double g_TQDisplayedHiresDynamicRangeTop = 0.0;
double g_TQDisplayedHiresDynamicRangeBottom = 0.0;
