// song_model.h - the audio engine's one in-memory document: the song of up
// to five tracks, their notes, pitches, barlines, percussion sections and
// instrument states, and the song-wide globals and engine locks.
//
// Every audio subsystem reads and writes these records in place; the
// operations that change the song's shape (adding and removing tracks and
// notes, freeing the song) are in song/track_storage.h, the project file
// that stores the whole song is song/project_file.h. The globals declared
// here are defined once, in song/song_model.cpp.
//
// Times are 32-bit floats in seconds from the start of a track's wave unless
// stated otherwise; frequencies are in hertz.

#pragma once

#include <atomic>
#include <cstdint>

#include "rhythm/solver/note_notation.h"
#include "runtime/threads/threads.h"

// Records owned by neighbouring subsystems; the song only holds pointers.
struct HarmonicGroup;        // a pitch's sound (harmonics/)
struct NoiseGroup;           // one noise region of a track (instruments/)
struct LoudestFrequencies;   // one frequency-table block's peak list
struct DetectedFrequencies;  // one frequency-table block's detected list

// ---------------------------------------------------------------------------
// Limits of the song
// ---------------------------------------------------------------------------

constexpr uint32_t kTQMaxTracks = 5;               // tracks in a song
constexpr uint32_t kTQMaxBarlines = 2048;          // barlines per track
constexpr uint32_t kTQMaxPitchesInChord = 10;      // pitches per note
constexpr uint32_t kTQNoiseIdsPerPitch = 16;       // noise ids per pitch
constexpr uint32_t kTQMaxSkeletonSections = 1024;  // percussion sections per track
constexpr uint32_t kTQMaxInstrumentStates = 512;   // instrument ids per track
constexpr uint32_t kTQInstrumentNameLength = 128;  // UTF-16 code units, with the zero
constexpr uint32_t kTQMaxNoiseGroupsPerTrack = 16384;
constexpr uint32_t kTQNoteAllocationStep = 128;  // notes per growth of a note array
constexpr uint8_t kTQNoWaveOwner = 0xFF;         // a track that plays no wave
constexpr uint16_t kTQNoInstrumentId = 0xFFFF;

constexpr float kTQMaxSensitivity = 200.0f;  // upper end of the sensitivity range
constexpr uint32_t g_TQSmallestNote = 16;    // smallest note value of the notation

// Track flags (`TunewrightTrack::flags`).
constexpr uint8_t kTQTrackScoreStartsAtZero = 0x01;
constexpr uint8_t kTQTrackNoHiresTable = 0x02;
constexpr uint8_t kTQTrackNoWorkWave = 0x04;
constexpr uint8_t kTQTrackFixedBarlines = 0x08;
constexpr uint8_t kTQTrackNoAnalysisValues = 0x10;
constexpr uint8_t kTQTrackBarlinesMovedByHand = 0x20;
constexpr uint8_t kTQTrackFilterAsAnalysed = 0x40;
constexpr uint8_t kTQTrackAnalysedAudio = 0x80;

// Note flags (`NotesFound::noteFlags`).
constexpr uint8_t kTQNoteSensitivityComputed = 0x01;
constexpr uint8_t kTQNoteMovingBetweenTracks = 0x02;
constexpr uint8_t kTQNoteSoundsLikeSelection = 0x04;
constexpr uint8_t kTQNoteQuantisingMarks = 0x38;

// The harmonic-group flag bits that the song's edits set and test
// (kTQGroupPercussive, kTQGroupDetached, ...) are in harmonics/harmonic_group.h.

// Shared constants of the pitch arithmetic.
constexpr double MM_PER_POINT = 0.35277778;  // 25.4 / 72 millimetres per point
constexpr float semitoneDivisor = 17.317154f;
constexpr float sixteenthSemitoneDivisor = 277.07446f;
constexpr float eighthSemitoneDivisor = 138.53723f;
constexpr float quarterSemitoneDivisor = 69.268616f;
constexpr float thirdSemitoneDivisor = 51.951462f;
constexpr float halfSemitoneDivisor = 34.634308f;
constexpr float twothirdSemitoneDivisor = 25.975731f;
constexpr float threequarterSemitoneDivisor = 23.089539f;
constexpr float threequartertoneDivisor = 11.54477f;
constexpr float toneDivisor = 8.658577f;
constexpr double kTQ16BitSineIndexer = 10430.378350470453;  // 65536 / 2 pi

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// A wave format: the layout of a RIFF WAVE format chunk plus two reserved
// bytes (20 bytes in memory).
struct tWAVEFORMATEX {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize;
  uint16_t reserved;
};

// A note's amplitude as measured by note detection: one level per phase of
// the sound.
struct TQ_Amplitude {
  float attack;
  float middle;
  float tail;
};

// One simultaneous pitch of a note.
struct TQPitchInChord {
  float frequency;                       // detected frequency, Hz
  uint8_t midiPitch;                     // MIDI note number
  uint32_t pitchAmplitude;               // summed amplitude over its blocks
  HarmonicGroup* harmonicGroup;          // owned by the note; null for none
  int32_t noiseId[kTQNoiseIdsPerPitch];  // attached noise regions, -1 empty
};

// One note of a track.
struct NotesFound {
  float startTime, endTime;                  // on the song's timeline
  float origStartTime, origEndTime;          // as first detected
  float harmonicStartTime, harmonicEndTime;  // span of the sound in the wave
  float purifiedStartTime, purifiedEndTime;  // after purification, -1 unset
  TQPitchInChord pitch[kTQMaxPitchesInChord];
  uint8_t nPitches;
  int32_t instrument;  // index into the instrument definitions
  uint8_t groupByte;   // grouping marker of note detection
  TQNoteNotation notation;
  TQ_Amplitude amplitude;
  float chordBaseNote;     // first note of the chord, -1 rest, 100 default
  uint8_t sensitivity[3];  // third: P(inaudible) x 255
  uint8_t noteFlags;
  int32_t voiceTrackId;  // rhythm stage scratch, not stored
  uint8_t stave;
  uint8_t voice;
};

// One percussion section of a track.
struct TQSkeletonSection {
  float startTime, endTime;
  float lowFrequency, highFrequency;
  uint16_t instrument;
  uint8_t kind;
  uint8_t kindExtra;
  float level;
};

// One compressed row of hi-res amplitudes of a block's group slices
// (harmonics/slice_amplitudes.h): a value v >= 0 is the next bin's
// amplitude, a negative value -k stands for k bins of 0.
struct TQCompressedAmpRow {
  float* values;  // malloc'ed, owned by the track
  uint32_t length;
};

// Playback state of one instrument id on one track.
struct TQInstrumentState {
  uint8_t playbackVolume;  // 0xFF when unset
  uint32_t stateFlags;     // bit 0: disabled on this track
};
constexpr uint32_t kTQInstrumentDisabled = 0x01;

// One track. Track records are moved whole (byte copy) when tracks are
// inserted or removed, so no field points into the record itself.
struct TunewrightTrack {
  NotesFound* notes;
  uint32_t nNotes;
  uint32_t nNotesAllocated;
  uint32_t nBarlines;
  float barlineTime[kTQMaxBarlines];
  double barScore[kTQMaxBarlines];  // -1.0 when the bar has no score
  float scoreStart;
  uint16_t instrumentName[kTQInstrumentNameLength];  // zero-terminated UTF-16
  int8_t keySignature;                               // sharps positive, flats negative
  int16_t timeSigNumerator;
  int16_t timeSigDenominator;
  uint8_t commonTimeSymbol;
  uint8_t flags;                  // kTQTrack... bits
  uint8_t waveOwner;              // track whose wave this plays, 0xFF none
  LoudestFrequencies* ftLoudest;  // in-memory window of FT blocks
  LoudestFrequencies* ftOriginalLoudest;
  DetectedFrequencies* ftDetected;
  uint32_t ftFirstBlockInMem;
  uint32_t ftEndBlockInMem;  // exclusive
  // The slice window of the polyphonic analysis: record i of the slice
  // buffer (harmonics/slice_buffer.h) holds block sliceFirstBlockInMem + i;
  // the grid drivers advance both, the buffer's allocation clears them.
  int32_t sliceFirstBlockInMem;
  int32_t sliceEndBlockInMem;  // exclusive
  double sampleBlockDuration;  // seconds
  uint32_t sampleBlockSize;    // samples, a power of two
  float amplitudeScale;
  TQCompressedAmpRow* ampRows;  // malloc'ed; freed with the track
  uint32_t nAmpRows;
  uint32_t nSampleBlocks;
  float ftBinSpacing;
  float hiresBinSpacing;
  float minFrequency;
  float maxFrequency;
  uint32_t spectrumSize;
  uint32_t ftLowAmplitudesRemoved;
  tWAVEFORMATEX waveFormat;
  NoiseGroup* noiseGroups;
  uint32_t nNoiseGroups;
  uint8_t nStaves;
  uint8_t noChordsOnStave[2];
  TQSkeletonSection skeletonSections[kTQMaxSkeletonSections];
  uint32_t nSkeletonSections;
  TQInstrumentState instrumentState[kTQMaxInstrumentStates];
  uint16_t instrumentId;
  // Per-block duration table of the analysis (seconds per block), grown
  // by the timing arithmetic; null when not yet filled.
  double* sampleBlockDurations;
  uint32_t nSampleBlockDurationsAllocated;
};

// The song.
struct TunewrightTracks {
  TunewrightTrack track[kTQMaxTracks];
  uint32_t nTracks;
};

// ---------------------------------------------------------------------------
// The song and its globals (defined in song_model.cpp)
// ---------------------------------------------------------------------------

extern TunewrightTracks tunewrightTracks;

extern uint32_t g_TQCurrentTrack;
extern bool g_TQSelectedTrack[kTQMaxTracks];
extern uint32_t g_TQTempo;  // beats per minute
extern bool g_TQKeySigLocked;
extern float g_TQSensitivity;  // 0 .. kTQMaxSensitivity
extern uint32_t g_TQNextNoiseGroupId;
extern uint32_t g_TQNextUndoId;
extern uint32_t g_TQNextNoiseUndoId;
extern uint8_t g_TQMetronomeState;  // 0, 1 or 2
extern uint32_t g_TQPlaybackMode;   // 1 MIDI, 2 wave
extern uint32_t g_TQScaleMode;      // 16 diatonic, 32 frequency
extern uint32_t g_TQNoteMode;       // 4 notes, 8 bends
extern uint16_t g_TQDefaultInstrumentName[kTQInstrumentNameLength];
extern std::atomic<bool> g_TQLoadingWave;    // read by the interface and the analysis thread
extern std::atomic<bool> g_TQCapturingWave;  // read by the interface and the analysis thread
extern bool g_TQCapturingMIDI;

// Puts the song-wide settings and flags above, the note selection and
// pointer state (song/selection.h), the editor's frequency range
// (song/note_blocks.h), the interface's scoring switch (song/view_state.h)
// and the saved mark (song/save_state.h) back to the values the program
// starts with. The tracks' records and what they own are left alone: the
// song's freeTQSongMemory empties them. Safe to call any number of times.
void TQResetSongModelState();

// The current track's record.
inline TunewrightTrack& TQCurrentTrack() { return tunewrightTracks.track[g_TQCurrentTrack]; }

// True while a wave is being loaded or audio or MIDI captured: project saves
// and loads refuse to run then.
inline bool TQSongBusy() { return g_TQLoadingWave || g_TQCapturingWave || g_TQCapturingMIDI; }

// ---------------------------------------------------------------------------
// Engine locks (recursive; created once by the engine start-up, never
// destroyed). Take them with NTLockGuard or WaitForSingleObject.
// ---------------------------------------------------------------------------

extern NTMutex* TQProcessingNotesMutex;
extern NTMutex* TQDrawingWaveviewMutex;
extern NTMutex* TQWaveProcessingMutex;
extern NTMutex* TQRecordCapturedDataMutex;
extern NTMutex* TQAccessWaveFileMutex;
extern NTMutex* TQMIDIPlaybackMutex;
extern NTMutex* TQFillHarmonicGroupSlicesMemoryMutex;
extern NTMutex* TQNotesGroupsNoiseMutex;  // the song's notes, groups and noise regions
extern NTMutex* TQLivePlayingMutex;
extern NTMutex* TQFillingWaveBufferMutex;
extern NTMutex* TQGetLoudestFundamentalInBlockMutex;
extern NTMutex* TQHarmonicStringsMutex;
