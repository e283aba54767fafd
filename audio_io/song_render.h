// Rendering the song for playback: the harmonic groups of the song's notes
// resynthesised into a float buffer over a range of sample blocks, with
// each track's percussion wave ("ssk") mixed in at its instruments'
// volumes. The live player renders every buffer it queues this way (the
// loudest harmonics first, within a time budget); the off-line edits
// render a range and write it into a work wave with updateWaveFile. Also
// the selected groups of the displayed store played as chains, and the
// per-track instrument volumes the mix obeys.
#pragma once

#include <cstdint>
#include <vector>

#include "audio_io/playback_options.h"
#include "song/harmonic_group.h"

// One entry of the ordered live render: a harmonic of a playback copy
// (owned; several entries share a copy), its duration scale and its peak
// amplitude over the copy.
struct TQPlaybackHarmonics {
  HarmonicGroup* copy;
  uint8_t harmonic;
  float scale;
  float peak;
};
constexpr uint32_t kTQMaxPlaybackHarmonics = 6144;
// The render keeps one buffer per layer a harmonic carries (flag bits 0-2
// hold up to 8).
constexpr int kTQMaxRenderLayers = 8;

// Renders blocks [startBlock, endBlock) into out (channels x S floats,
// planar, S = playbackSampleFromHarmonicGroupSampleBlock(end, start, 1)).
// The harmonic part overwrites, the percussion wave adds. False only when
// the user cancels an off-line render with Escape. Live renders take
// TQNotesGroupsNoiseMutex for their whole length.
bool superimposeWaveWithSelectedTQNotes(float* out, uint32_t startBlock, uint32_t endBlock, uint32_t channels,
                                        SongRenderOptions options);
// The audible harmonics of the playback copies of a track's notes in
// [startBlock, endBlock), loudest first; layers is raised to the largest
// layer count among them.
void TQCreateOrderedPlaybackGroupsAndHarmonics(uint32_t track, const std::vector<uint32_t>& noteOrder,
                                               uint32_t startBlock, uint32_t endBlock, bool selectedOnly,
                                               std::vector<TQPlaybackHarmonics>& entries, int& layers);
// Deletes every distinct copy of the list once and empties it.
void TQFreeOrderedPlaybackGroups(std::vector<TQPlaybackHarmonics>& entries);

// The selected harmonics of the displayed store's groups, played as chains
// of groups that follow one another within a tone; 1.
int superimposeWaveWithSelectedHarmonicGroups(float* wave, uint32_t bufferFirstBlock, uint32_t bufferEndBlock);

// Replaces oldCount samples at startSample of the current track's work wave
// (or of "TEMP.fw") by the endSample - startSample rendered samples, in the
// playback format; the samples after them move when the length changes
// and the header's sizes follow. False when a file cannot be opened.
bool updateWaveFile(const float* wave, uint32_t startSample, uint32_t endSample, uint32_t oldCount, bool tempWave);
// Softens the joints of such a replacement: over 2 ms of the current
// track's sample rate the work wave's samples before startSample fade to
// silence and those after startSample + oldCount rise from it (unless the
// sample at the joint is silent already), and the rendered wave's first and
// last samples (at most half of it) fade in and out.
void preventClicksAtEndsOfWave(float* wave, uint32_t startSample, uint32_t endSample, uint32_t oldCount);

// Cut-off below which mixInHighPassFilteredWave leaves the recorded wave
// out [3000 Hz].
extern double g_TQHighPassFilterFrequency;
// Adds the recorded sound above that cut-off to a render: sourceCount
// samples of the current track's work wave from startSample are high-passed
// half a second at a time, and each lands at the output position its
// fractional block has in the copied block durations (the track's own
// durations when no copy is held), position 0 being the start of block
// blockOffset. An output sample takes the mean of the samples landing on
// it, and one between two filled samples that none lands on is bridged in
// a straight line; every channel of the wave (endSample - startSample
// samples each, planar) gets the sum. False (after a message) when memory
// is short.
bool mixInHighPassFilteredWave(float* wave, uint32_t startSample, uint32_t endSample, uint32_t blockOffset,
                               uint32_t sourceCount);

// Instrument volumes of the current track (ids above 511 ignored).
void TQPlaybackInstrumentsOnOff(uint32_t id);
void TQPlaybackInstrumentsVolumeChange(uint32_t id, int delta);
// Sets an instrument's volume; solo (with an undo step) sounds the id alone
// (volume >= 128) or silences it alone. toggleRecognition first switches
// the instrument on or off for recognition (id 0 is never switched) with an
// undo step, identifies the track's notes again (not in percussion editing
// or with Shift held) and rebuilds the percussion sections.
void TQPlaybackInstrumentsVolumeSet(uint32_t id, uint8_t volume, bool solo, bool toggleRecognition);
