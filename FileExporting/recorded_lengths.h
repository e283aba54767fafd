// recorded_lengths.h - what the score MIDI writer asks of the renderer
// above it: the seconds a note of the shown page was played for.
//
// A page made from a performance keeps, per drawn object, the seconds the
// object sounded (openScan.boxSeconds, score/doc/page_state.h); the drawn
// objects of the shown page, and so which box belongs to which record, are
// the renderer's (score/render/drawn_objects.h). The shell installs the
// renderer's answer at start-up (ShellStartUp in shell/startup.cpp); a
// program or test without a renderer installs NoRecordedLengths. The MIDI
// writer (midi_events.cpp) lets a recorded length stand for the note's
// sounding length.
#pragma once

#include <cstdint>

class IRecordedLengths {
 public:
  virtual ~IRecordedLengths() = default;
  // The seconds recorded for the record at offset of stave channel
  // `stave` where it is drawn on the shown page; 0 when none is recorded
  // or the record is not drawn there.
  virtual float recordedSeconds(int stave, int32_t offset) = 0;
};

// For a program without a renderer: no page is shown, so nothing is
// recorded for any note.
class NoRecordedLengths : public IRecordedLengths {
 public:
  float recordedSeconds(int, int32_t) override { return 0.0f; }
};

// Installs the lengths the MIDI writer reads; they must outlive their use.
void MIDIWriter_InstallRecordedLengths(IRecordedLengths* lengths);
// The installed lengths. Writing MIDI before any is installed is a fault of
// the program's set-up: it stops with a message naming it.
IRecordedLengths& MIDIWriter_RecordedLengths();
