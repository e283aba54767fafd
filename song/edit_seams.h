// edit_seams.h - where the calls of the song's edits into other subsystems
// are declared now; kept while files of the analysis still include it.
#pragma once

#include "audio_io/wave_export.h"
#include "audio_io/wave_loader.h"
#include "audio_io/work_waves.h"
#include "harmonics/group_copies.h"
#include "harmonics/group_effects.h"
#include "song/harmonic_group.h"
#include "song/work_files.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/note_detection.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/seams.h"
