// analysis_seams.h - where the audio input's calls into other subsystems
// are declared now; kept while files of the analysis still include it.
#pragma once

#include <cstdint>
#include <cstdio>
#include "audio_io/latency.h"
#include "audio_io/playback_timebase.h"
#include "harmonics/group_creation.h"
#include "harmonics/note_handoff.h"
#include "harmonics/slice_area.h"
#include "harmonics/slice_buffer.h"
#include "song/hires_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_seams.h"
#include "audio_io/capture.h"
#include "audio_io/midi.h"
#include "audio_io/playback.h"
#include "audio_io/raw_wave.h"
#include "instruments/instrument_data.h"
#include "song/harmonic_group.h"
#include "song/waveview_calls.h"
#include "runtime/progress.h"
