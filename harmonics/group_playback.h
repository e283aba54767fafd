// Harmonic group playback and rendering: the song's notes rendered from
// their harmonic groups into a wave file (the wave export), the selected
// groups of the displayed store and one group auditioned, the track's
// recording played back with the selected harmonics resynthesised into it,
// and the timbre statistics of the selected groups copied as text. The
// resynthesis, the wave playback and the timbre statistics belong to audio
// output and instrument recognition, asked for through the harmonic groups'
// calls (harmonics/harmonics_calls.h). Every render works in "TEMP.fw" of the data folder; the track's
// own work wave is never written here. Main thread.
#pragma once

#include "audio_io/playback_options.h"
#include "song/harmonic_group.h"

// Renders the song's notes between start and end seconds (-1: the track's
// start, its end) into path, or leaves "TEMP.fw" when path is null; false
// (and no "TEMP.fw") when rendering fails. The render replaces path whole
// (runtime/save_file.h); a failed save keeps the file that was there and
// says so with message kMsgSoundSaveFailed.
bool createWaveAudioFromHarmonicGroupsInTunewrightNotes(float start, float end, SongRenderOptions options,
                                                        const char16_t* path);
// Plays the selected groups; a running playback is only stopped (0). 1
// otherwise, also when nothing is selected.
int playHiresExtractBuffer();
// Plays one group; 1.
int playHarmonicGroup(HarmonicGroup* group);
// Plays the track's recording with the selected harmonics resynthesised
// into a copy of it; false when the recording cannot be read, the render
// cannot be written or nothing can play.
bool playOriginalWaveWithSelectedHarmonicGroupsMissing();
// Puts the mean timbre characteristics of every group whose fundamental is
// selected on the clipboard as text; false when they are not available.
bool updateClipboardWithHarmonicGroupCharacteristics();
