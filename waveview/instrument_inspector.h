// instrument_inspector.h - a diagnostic page that shows one stored
// instrument model of note detection (spectrum/instrument_models.h,
// TQInstruments) in detail: its settings, and for every semitone of its
// range its timbre models with their harmonics. It draws into whatever
// window it is given, scrolled by instHScroll and instVScroll; no window of
// the program opens it yet.
#pragma once

#include <cstdint>

#include "runtime/windows.h"

struct TQInstrument;

// The index of the instrument shown.
extern int32_t ViewedInstrument;
// The page's scroll offsets, pixels (its extents instHMax and instVMax are
// waveview/display_defaults.h's).
extern int32_t instHScroll, instVScroll;

// Draws the page into window's port (the window's client area).
void drawInstDefs(WindowRef window);

// The first MIDI note (0 .. 127) whose equal-tempered frequency with middle
// A at tuningHz lies within 0.01 Hz of frequencyHz; -1 when none does.
int TQInstrumentNoteOfFrequency(float frequencyHz, float tuningHz);

// The page's two text lines: which instrument is shown of how many, and the
// settings of an instrument.
void TQInstrumentShowingLine(char16_t* out, int size);
void TQInstrumentSettingsLine(const TQInstrument& instrument, char16_t* out, int size);
