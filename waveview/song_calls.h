// song_calls.h - the wave view's answers to what the song asks of it
// (song/waveview_calls.h): its size and redraw requests, the time axes of
// the tracks and the beat lines of a bar. The shell installs them at
// start-up; the calls the wave view does not answer yet keep the song's
// windowless answers.
#pragma once

// Installs the wave view's calls into the song layer.
void TQInstallWaveviewCalls();
