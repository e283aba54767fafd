// voices_in_bar.h - how many voices a stave of a track has in one bar: the
// notation of the wave view moves rests by voice and draws a whole-bar rest
// only in the bars where its voice exists. Reads the song's notes and
// barlines (song/song_model.h, bar b from the score start or barline b - 1
// to barline b).
#pragma once

// 1 + the highest voice among the present notes of `stave` of `track` that
// overlap bar `bar`; 1 when the track has no notes (or the bar none).
int TQNVoicesInBar(int track, int stave, int bar);
