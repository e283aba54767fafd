// The bar being played, as the score window shows it while score playback
// runs: found among the barlines of the drawn-object index (drawn_objects.h)
// of the page drawn last, as a band across the drawn stave that holds it.
// The page walk fills the band under the page's background.
#pragma once

// Where playback counts a record: its bar within its system and the
// system (getStaveAndBar of FileExporting/score_playback.h).
using BarLocator = bool (*)(int page, int channel, int offset, int* bar, int* system);

// The bar's extent on a drawn stave: the drawn stave row and the left and
// right x in document units.
struct PlayedBar {
  int stave = -1;
  int left = 0, right = 0;
};

// Finds bar `bar` of system `system` on the shown page in channel `channel`:
// it runs from the left edge of its barline (the stave's left end for the
// page's first bar, which has none) to the right edge of the next bar's
// barline (the stave's right end when none follows on the page). Only
// index entries of that channel whose record is a kind-0 record inside the
// channel count. False when neither barline is on the page.
bool FindPlayedBar(int channel, int bar, int system, BarLocator locate, PlayedBar* out);
