// mappings.h - the wave view's coordinate mappings: the vertical layout of
// the frequency area worked out for each paint, the conversions between
// frequency or MIDI semitone and y on the frequency (logarithmic) and the
// diatonic scale and back, the naming of a semitone as a diatonic line and
// accidental, note names, the y range of a note's block, and two pitch
// resolution helpers. The paint, the hit tests and the status bar of the
// wave view use them; the layout values come from
// setupWaveviewDisplayRanges and are handed to every conversion.
//
// y runs downwards from the top of the window's content; the frequency area
// ends at waveviewBaseY() + H, higher pitches having smaller y.
#pragma once

#include <cstdint>

#include "runtime/windows.h"

struct Clef;
struct NotesFound;

// One pitch class of a naming table: its letter, the number of diatonic
// lines to the next pitch class, and its accidental (-1 flat, 1 sharp).
struct TQDiatonicName {
  char letter;
  uint8_t step;
  int8_t accidental;
};
// C, C#, D, Eb, E, F, F#, G, G#, A, Bb, B.
extern const TQDiatonicName diatonicNoteNoKey[12];

// A note name with its octave is at most this long, terminator included.
constexpr int kTQNoteNameLength = 9;

// The wave view's client rectangle, the horizontal scroll bar left out.
int GetWaveviewWinClientRect(WindowRef window, RECT* rect);

// A track's flag (bit 7): it has no rhythm, so it is shown as a wave in
// the dark scheme.
constexpr uint8_t kTQTrackWithoutRhythm = 0x80;

// The waveform strip's height: g_TQDisplay_WaveHeight when one is shown (a
// current track without rhythm that has waveform levels, while nothing is
// recorded), else 0.
int32_t TQWaveStripHeight();
// The notation area's height: none for a song of one track without rhythm.
int32_t TQWaveviewNotationHeight();
// The y that the frequency area's layout starts from: the top border plus
// the waveform strip.
int32_t waveviewBaseY();

// The layout of the frequency area: its height H, the lowest and highest
// frequencies FL and FH (on semitones), S pixels per natural-log unit,
// L0 = ln FL, and the diatonic lines DL and DH of FL and FH. accidental
// and deviation receive those of FH.
void setupWaveviewDisplayRanges(int32_t& H, float& FL, float& FH, float& S, float& L0, uint8_t& DL, uint8_t& DH,
                                int8_t& accidental, float& deviation);

// The diatonic line (MIDI 60 on line 35) and accidental of a semitone
// shifted by a transposition (at least -24). keySignature is not used.
void calculateDiatonicLineAndAccidental(int semitone, int keySignature, int transposition, int& line,
                                        int& accidental);
// The same, with the line moved onto the stave of clef when one is given;
// deviation is 0. Returns the semitone.
int convertSemitoneToDiatonic(int semitone, int keySignature, int transposition, int& line, int& accidental,
                              float& deviation, const Clef* clef = nullptr);
// The nearest semitone of a frequency with its line and accidental, and the
// frequency's signed distance from it in semitones.
int convertFrequencyToDiatonic(float frequency, int keySignature, int transposition, int& line, int& accidental,
                               float& deviation);

// The name of semitone + offset into text (kTQNoteNameLength code units):
// with naming, a letter and "b" or "#"; without, "C", "C#/Db" and so on;
// with the octave when withOctave (60 is "C4"). Empty below 0.
void GetNoteNameFromSemitones(int semitone, int offset, char16_t* text, bool withOctave,
                              const TQDiatonicName* naming);

// ---- Diatonic scale (lines DL .. DH over H pixels) ----
int32_t convertDiatonicLineToY(int line, int32_t H, uint8_t DL, uint8_t DH);
int32_t convertSemitoneToDiatonicY(int semitone, int keySignature, int transposition, int32_t H, uint8_t DL,
                                   uint8_t DH);
// Between two semitones the y is interpolated between their places. Kept
// in a cache at 1/16 Hz below 2500 Hz unless noCache.
int32_t convertFrequencyToDiatonicY(float frequency, int keySignature, int transposition, int32_t H, uint8_t DL,
                                    uint8_t DH, bool noCache = false);
// The frequency between low and high whose diatonic y is y, by halving.
float convertDiatonicYToFrequency(int32_t y, int keySignature, int transposition, int32_t H, uint8_t DL, uint8_t DH,
                                  float low, float high);

// ---- Frequency scale ----
int32_t convertFrequencyToLogY(float frequency, int32_t H, float S, float L0);  // -1 for 0 Hz
float convertLogYToFrequency(int32_t y, int32_t H, float S, float L0);
int32_t convertSemitoneToLogY(int semitone, int32_t H, float S, float L0);

// ---- Linear frequency scale (not used by the display) ----
int32_t convertFrequencyToLinearY(float frequency, int32_t H, float FL, float FH);
int32_t convertSemitoneToLinearY(int semitone, int32_t H, float FL, float FH);
float convertLinearYToFrequency(int32_t y, int32_t H, float FL, float FH);

// The semitone of a diatonic line without accidental (line 35 is 60).
int semitoneFromDiatonicLine(int line);
// The lowest MIDI semitone whose half distance to the next semitone is at
// least `resolution` Hz, and its frequency; 128 and 40000 Hz when none is.
int getLowestRecognisableFrequency(float resolution, float& frequency);
// The uncertainty of a detected frequency, Hz.
float TQPitchRecognitionError(float frequency);

// ---- By the scale mode (g_TQScaleMode 16 diatonic, 32 frequency; with
// both, halfway between) ----
int32_t convertFrequencyToY(float frequency, int keySignature, int transposition, int32_t H, float FL, float FH,
                            float S, float L0, uint8_t DL, uint8_t DH);
int32_t convertSemitoneToY(int semitone, int keySignature, int transposition, int32_t H, float FL, float FH, float S,
                           float L0, uint8_t DL, uint8_t DH);
float convertYToFrequency(int32_t y, int keySignature, int transposition, int32_t H, float FL, float FH, float S,
                          float L0, uint8_t DL, uint8_t DH);

// The frequency area's layout as the view stands now (the values of
// setupWaveviewDisplayRanges, the current track's key signature and the
// transposition), and the conversions between frequency and content row by
// it.
struct TQFrequencyLayout {
  int32_t H = 0;
  float FL = 0, FH = 0, S = 0, L0 = 0;
  uint8_t DL = 0, DH = 0;
  int key = 0, transposition = 0;
  TQFrequencyLayout();
  int32_t rowOf(float frequency) const;
  float frequencyAt(int32_t y) const;
};

// ---- Note blocks ----
// The y range (bottom > top) that one pitch of a note covers between two
// times, by the note mode (g_TQNoteMode 4: a semitone block; 8: the pitch's
// measured frequencies, with its frequency effects when withEffects).
void calcTQNoteYRange(const NotesFound& note, int pitch, float startTime, float endTime, int32_t& bottom, int32_t& top,
                      int keySignature, int transposition, int32_t H, float FL, float FH, float S, float L0,
                      uint8_t DL, uint8_t DH, bool withEffects);
