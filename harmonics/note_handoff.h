// The hand-off of the notes that group creation (harmonics/group_creation.h)
// adds while a wave is loaded or captured. The loaders reset it at the start
// of an analysis; the analysis driver (audio_io/analysis_driver.h) calls it
// after each read and once at the end. At most every two seconds of newly
// analysed sound, and at the end, the new notes' instrument characteristics
// are due; at the end of a rip-cut monophonic analysis the rhythm stage
// (rhythm/stage/) finds the barlines; a MIDI-driver or plug-in host is due
// the notes from the first one not yet handed on. The hand-off answers what
// is due and the driver above makes those calls. The rhythm hand-off holds
// TQProcessingNotesMutex, the lock under which group creation adds notes.
#pragma once

#include <cstdint>

constexpr double kTQScoreUpdateInterval = 2.0;        // s of new sound between updates
constexpr float kTQAnalysisSensitivity = 0.65f;       // share of the sensitivity scale
constexpr float kTQRipCutAnalysisSensitivity = 0.5f;  // the same in the rip-cut mode

extern uint32_t g_TQNumBlocksAtLastScoreUpdate;  // analysed blocks at the last update

// Which call of an analysis: its start (bookkeeping and sensitivity), a
// pass that read new sound, or its end.
enum class TQHandOffStep { Reset, Pass, Final };

// What a hand-off found due, for the caller to carry out.
struct TQNotesDue {
  // False when less than two seconds of new sound came since the last
  // update: nothing changed and nothing is due.
  bool updated = false;
  // The instrument characteristics of the current track's notes up to
  // characteristicsEndTime seconds (0: all of them).
  bool characteristics = false;
  float characteristicsEndTime = 0.0f;
  // The current track's notes from firstNewNote on go to the MIDI driver
  // or to the plug-in host.
  bool midiDriverNotes = false;
  bool pluginNotes = false;
  uint32_t firstNewNote = 0;
};

TQNotesDue updateTQScoreWithNewNotes(TQHandOffStep step);
