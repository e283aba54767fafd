// song_calls.h - the wave view's answers to what the lower layers ask of
// it: to the song (song/waveview_calls.h) its size and redraw requests, the
// time axes of the tracks and the beat lines of a bar; to the harmonic
// group display (harmonics/display_settings.h) the settings it draws with.
// The shell installs them at start-up; the calls the wave view does not
// answer yet keep the lower layers' own answers.
#pragma once

// Installs the wave view's calls into the song layer and registers the
// meter window's creator with the floating tool windows.
void TQInstallWaveviewCalls();
