// performance_notes.h - the notes of the wave view's performance area: the
// note blocks with their leger lines, accidentals, overlays and the
// playback position, and the rectangle of a drag selection.
// drawRawWaveData (waveview/paint.h) calls them after the guide lines.
#pragma once

struct TQWaveviewPaint;

void drawTQNoteBlocks(TQWaveviewPaint& paint);
void drawTQDragSelectionRect(TQWaveviewPaint& paint);
