// What harmonic group forming, the new-note hand-off, the group display
// helpers and the group playback call in subsystems that are not built yet: the noise groups,
// instrument characteristics and instrument types of instrument
// recognition, the note hand-over to a MIDI-driver or plug-in host of audio
// output, and the wave view's display settings (with the start values the
// wave view gives them). Each keeps the name its owner will give it and is
// defined weak in harmonics/seams.cpp, doing nothing until the owner's
// definition takes its place.
#pragma once

#include <cstdint>

struct HarmonicGroup;

// Noise groups of the slices of absolute blocks [first, end), in the rip-cut
// mode, and their attachment to the notes found there.
void createNoiseGroupsFromSlices(uint32_t first, uint32_t end);
void attachNoiseToNotesFound(uint32_t first, uint32_t end);

// Instrument characteristics of a track's notes up to endTime (0: all).
void calcCharacteristicsForNotes(int track, float endTime);

// Hands the current track's notes from index `from` on to the MIDI-driver or
// the plug-in host.
void TQUpdateMIDIDriverNotes(uint32_t from);
void TQUpdateVSTPluginNotes(uint32_t from);

// Whether two instrument ids are of one instrument type; false while
// instrument types are not available.
bool sameInstrumentTypeFromId(uint16_t id, uint16_t otherId);

// ---- Wave view display settings ----
extern float g_TQHiresFreqZoomFactor;         // pixels per hi-res bin [1.0]
extern uint8_t g_TQHarmonicGroupsToDraw;      // 0 fundamental lines, else harmonic boxes [0]
extern uint8_t g_TQDrawHiresInLoresDisplay;   // no instrument or clef column [1]
extern int32_t g_TQDisplay_TopBorder;         // [30]
extern int32_t g_TQDisplay_LeftBorder;        // [4]
extern int32_t g_TQDisplay_WaveHeight;        // a track's waveform strip [32]
extern int32_t g_TQDisplay_InstrumentXOnPage; // [48]
extern int32_t g_TQDisplay_InstrumentWidth;   // [0]
extern int32_t g_TQDisplay_ClefXOnStave;      // [8]
extern int32_t g_TQDiatonicStavelineGap;      // [12]
extern int32_t waveviewVMax;                  // vertical scroll extent [2480]
extern float waveviewTimeZoom;                // [4.0]

// ---- Audio output: resynthesis and playback ----
// Renders blocks [first, end) of a source (a group, 1 the selected groups, 2
// the song's notes) into the work wave, or with `extract` into "TEMP.fw";
// the song's notes are rendered with the last three flags (only the
// selected notes, live, only the current track). False while not
// available.
bool TQPhaseVocoder_AdjustFrequenciesAndAmplitude(int32_t first, int32_t end, bool frequencies, float amplitudeChange,
                                                  float endTime, bool extract, HarmonicGroup* source,
                                                  bool selectedOnly, bool live, bool currentTrackOnly);
// Plays the rendered wave from start to end seconds (-1: from the
// selection, else the beginning or the end): a temporary preview or not,
// only the selected notes, the temporary wave file instead, only the current
// track, the wave even in MIDI playback mode, the original recording
// instead of the rendering. False while not available.
bool PlayWave(float start, float end, bool temporary, bool selectedOnly, bool playTempWave, bool currentTrackOnly,
              bool forceWave, bool originalWave);
// Whether wave playback runs (or is paused, with paused); false while not
// available.
bool TQPlayingWave(bool paused);
// Writes float samples [first, end) into the work wave (or, with extract,
// "TEMP.fw"); false while not available.
bool updateWaveFile(const float* buffer, uint32_t first, uint32_t end, uint32_t count, bool extract);

// ---- Instrument recognition: timbre statistics of a group ----
// The range of a group's total amplitudes; false while not available.
bool calcRangeOfAmplitudesForInstrumentCharacteristics(const HarmonicGroup* group, double* low, double* high);
// Mean and deviation of characteristic i (0 .. 29); false while not available.
bool calcMeanAndStdDeviationOfInstrumentCharacteristic(const HarmonicGroup* group, int i, double* mean,
                                                       double* deviation, double low, double high, int flag);
