// The song the song readers' fuzz targets read each input over, and the
// bytes of it a refused file must leave as they were.
#pragma once

#include <cstdlib>
#include <string>

#include "harmonics/note_cuts.h"
#include "song/note_edits.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/noise_groups.h"
#include "song/song_model.h"
#include "song/track_storage.h"

namespace fuzz {

// The song each input is read over: an analysed track with notes, groups,
// barlines and a noise region, and a notation track.
inline void BuildSong() {
  freeTQSongMemory({.keepTempFiles = true});
  TQAddTrack(0, {.keepFiles = true});
  TQAddTrack(1, {.keepFiles = true});
  TunewrightTrack& a = tunewrightTracks.track[0];
  a.flags = kTQTrackAnalysedAudio;
  a.sampleBlockDuration = 256.0 / 44100.0;
  a.sampleBlockSize = 256;
  a.amplitudeScale = 0.25f;
  a.nSampleBlocks = 600;
  a.waveFormat = tWAVEFORMATEX{1, 1, 44100, 88200, 2, 16, 0, 0};
  a.timeSigNumerator = 3;
  a.timeSigDenominator = 4;
  for (uint32_t b = 0; b < 4; ++b) a.barlineTime[b] = 0.5f + b;
  a.nBarlines = 4;
  g_TQCurrentTrack = 0;
  for (int i = 0; i < 3; ++i) {
    if (!TQAddNote(0)) break;
    NotesFound& n = a.notes[a.nNotes - 1];
    setDefaultNoteProperties(&n, 1 + i % 2);
    n.startTime = n.harmonicStartTime = n.origStartTime = 0.5f + i;
    n.endTime = n.harmonicEndTime = n.origEndTime = 1.2f + i;
    for (int p = 0; p < n.nPitches; ++p) {
      n.pitch[p].frequency = 220.0f * (p + 1);
      n.pitch[p].midiPitch = static_cast<uint8_t>(57 + 12 * p);
      n.pitch[p].pitchAmplitude = 4000;
      CreateHarmonicGroupForNotePitch(&n, p, 1);
    }
  }
  if (allocateNoiseGroupsMemory(true, 0) && a.noiseGroups) {
    NoiseGroup& g = a.noiseGroups[a.nNoiseGroups++];
    g = NoiseGroup{};
    g.startBlock = 10;
    g.nBlocks = 2;
    g.lowestBand = 3;
    g.bandEnd = 5;
    g.amplitudes = static_cast<float*>(std::calloc(4, sizeof(float)));
  }
  TunewrightTrack& b = tunewrightTracks.track[1];
  b.waveOwner = 0;
  if (TQAddNote(1)) setDefaultNoteProperties(&b.notes[0], 1);
  g_TQTempo = 96;
}

// Every byte of the song's records the reader may touch: the track records
// (with their array pointers), the notes, the noise regions and the
// song-wide values.
inline std::string SongSnapshot() {
  std::string s(reinterpret_cast<const char*>(&tunewrightTracks), sizeof tunewrightTracks);
  for (uint32_t t = 0; t < tunewrightTracks.nTracks && t < kTQMaxTracks; ++t) {
    const TunewrightTrack& tr = tunewrightTracks.track[t];
    if (tr.notes) s.append(reinterpret_cast<const char*>(tr.notes), tr.nNotes * sizeof(NotesFound));
    if (tr.noiseGroups) s.append(reinterpret_cast<const char*>(tr.noiseGroups), tr.nNoiseGroups * sizeof(NoiseGroup));
    for (uint32_t i = 0; tr.notes && i < tr.nNotes; ++i)
      for (int p = 0; p < tr.notes[i].nPitches; ++p)
        if (const HarmonicGroup* g = tr.notes[i].pitch[p].harmonicGroup)
          s.append(reinterpret_cast<const char*>(g), sizeof *g);
  }
  s += std::to_string(g_TQTempo) + "/" + std::to_string(g_TQCurrentTrack) + "/" + std::to_string(g_TQKeySigLocked) +
       "/" + std::to_string(g_TQSensitivity) + "/" + std::to_string(g_TQNextNoiseGroupId);
  return s;
}

}  // namespace fuzz
