// seams.h - where the song's calls into other subsystems are declared now;
// kept while files of the analysis still include it.
#pragma once

#include "audio_io/capture.h"
#include "audio_io/midi.h"
#include "audio_io/movie_export.h"
#include "audio_io/playback.h"
#include "instruments/instrument_data.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/app_calls.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"
