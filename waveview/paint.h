// paint.h - the wave view's paint: drawRawWaveData repaints one rectangle of
// the wave-and-notation window. The performance area (spectrum, guides,
// barlines, note blocks, keyboard, panels) and the notation area (one band
// per track) are each drawn into an off-screen world covering only their
// part of the rectangle, in a fixed order of stages, and copied to the
// window at the end, so the window never shows half a picture.
//
// Callers: the window's update (TQUpdateWaveview, from the window's event
// handler) and score generation, through song/waveview_calls.h, which asks
// for a paint in the set-up mode (g_TQSetupNotationInRedraw) only for its
// side effects: clefs, key signatures and the notation set-up.
#pragma once

#include "runtime/windows.h"

// The visible time range of the last paint, seconds.
extern float g_TQLastDrawnStartTime;
extern float g_TQLastDrawnEndTime;

// Paints rect (window coordinates) of the wave view. The caller holds
// GlobalDCMutex, TQDrawingWaveviewMutex and TQProcessingNotesMutex and has
// made the window's port current and GlobalDC.
void drawRawWaveData(WindowRef window, const RECT& rect);

// The paint of an update of the wave view's window: takes GlobalDCMutex,
// skips the paint when another one holds TQDrawingWaveviewMutex, takes
// TQProcessingNotesMutex, makes the window's port current and GlobalDC,
// paints the client rectangle and fits the work area to the song; the
// locks are given back in reverse order. Main thread only.
void TQUpdateWaveview(WindowRef window);

// A paint of rect into the window's off-screen worlds for what it sets up,
// with the locks and the port of an update. With setupNotation the paint
// covers the whole song and brings every note's notation, stem directions
// included, up to date (score generation asks for it before it reads the
// notes). Main thread only; nothing happens while another paint runs.
void TQPaintWaveviewForSetUp(WindowRef window, const RECT& rect, bool setupNotation);
