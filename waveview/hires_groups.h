// hires_groups.h - the harmonic groups of the hi-res display, drawn into
// the performance world when the wave view shows the analysis itself
// (g_TQDrawHiresInLoresDisplay): each group of the displayed store as the
// line of its fundamental, or each of its harmonics as a box over its bins
// (g_TQHarmonicGroupsToDraw). The positions are those of the group display
// (harmonics/group_display.h), the same boxes and lines its hit tests and
// the wave view's selection use, so what is drawn is what can be picked.
// drawRawWaveData (waveview/paint.h) calls it after the selection edges.
#pragma once

struct TQWaveviewPaint;

void drawTQHiresHarmonicGroups(TQWaveviewPaint& paint);
