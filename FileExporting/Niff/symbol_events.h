// The events through which the open multi-node symbols of a NIFF export
// (symbol_manager.h: beams, ties, slurs, tuplets, hairpins) follow the walk
// of a staff, and the handlers through which a symbol reports back.
//
// Events go one way: the export score reader sends the read events (before
// each record, at a bar end, when it reads a stem, a notehead or a rest) and
// the NIFF writer sends the output events (a stem, notehead or rest just
// written). Each event is made on the stack and handed to
// CNiffSymbolManager::OnEvent, which offers it to every open state; the
// event calls the state's matching operation (OnReadStem, OnOutputRest,
// ...). Read events may close a state; output events never do. An event
// bound to a voice reaches only the states on that voice.
//
// Handlers go the other way: a state tells its handler when it outputs a
// node, when a viable end point of the symbol is read and when it expires.
// The look-ahead readers register a CNiffSymbolMeasure on the slur they
// follow to learn its length and a CNiffNodeCounter on the tuplet they follow
// to count its notes and rests. A registered handler must outlive its state:
// the state's destruction tells it OnExpire.
#pragma once

#include <cstdint>

#include "FileExporting/beat_counter.h"

class CNiffDescriptionChord;
class CNiffDescriptionRest;
class CNiffSymbolState;

// The common base of the symbol manager, its states and its events; it
// holds nothing.
class CNiffSymbolManagerDebugger {};

// ---- Events ----

class CNiffEvent : public CNiffSymbolManagerDebugger {
 public:
  virtual ~CNiffEvent() = default;
  // Offers the event to a state; false when the state closes on it.
  virtual bool OnTrigger(CNiffSymbolState& state) const;
  // The voice the event concerns, -1 for all voices.
  virtual int GetVoiceID() const { return -1; }
  // Calls the state's operation for this kind of event.
  virtual bool NotifySymbol(CNiffSymbolState& state) const = 0;
};

// An event that reaches only the states on its voice; the others stay open.
class CNiffEventOnSpecificVoice : public CNiffEvent {
 public:
  explicit CNiffEventOnSpecificVoice(int voice) : m_voice(voice) {}
  bool OnTrigger(CNiffSymbolState& state) const override;
  int GetVoiceID() const override { return m_voice; }
  void SetVoice(int voice) { m_voice = voice; }

 private:
  int32_t m_voice;
};

// Sent before each record is read.
class CNiffEventPreReadNewBlock : public CNiffEvent {
 public:
  bool NotifySymbol(CNiffSymbolState& state) const override;
};

// Sent when a bar ends.
class CNiffEventOnEndOfBar : public CNiffEvent {
 public:
  bool NotifySymbol(CNiffSymbolState& state) const override;
};

// What a read stem's chord is besides its voice and duration: under a beam,
// the beam's first chord (and how many chords the beam has), arrhythmic.
struct ReadStemForm {
  bool beamed = false;
  bool startOfBeam = false;
  uint8_t notesInBeam = 0;
  bool arrhythmic = false;
};

// A chord's stem was read. The voice -1 is taken as 0.
class CNiffEventOnReadStem : public CNiffEventOnSpecificVoice {
 public:
  explicit CNiffEventOnReadStem(const CNiffDescriptionChord& chord);
  CNiffEventOnReadStem(int voice, const CBeatCounter& logicalDuration, ReadStemForm form);
  bool NotifySymbol(CNiffSymbolState& state) const override;
  bool IsBeamed() const { return m_beamed; }
  bool IsStartOfBeam() const { return m_startOfBeam; }
  uint8_t GetNumNotesInBeam() const { return m_notesInBeam; }
  // 0 for an arrhythmic chord.
  const CBeatCounter& GetLogicalDuration() const { return m_logicalDuration; }
  bool IsArrhythmic() const { return m_arrhythmic; }

 private:
  bool m_beamed;
  bool m_startOfBeam;
  uint8_t m_notesInBeam;
  CBeatCounter m_logicalDuration;
  bool m_arrhythmic;
};

// A chord's stem was written. The voice -1 is taken as 0.
class CNiffEventOnOutputStem : public CNiffEventOnSpecificVoice {
 public:
  explicit CNiffEventOnOutputStem(const CNiffDescriptionChord& chord);
  CNiffEventOnOutputStem(int voice, bool beamed, bool arrhythmic);
  bool NotifySymbol(CNiffSymbolState& state) const override;
  bool IsBeamed() const { return m_beamed; }
  bool IsArrhythmic() const { return m_arrhythmic; }

 private:
  bool m_beamed;
  bool m_arrhythmic;
};

// A note of a chord was read. The tie key is the note's string number on a
// tablature stave, its pitch otherwise.
class CNiffEventOnReadNotehead : public CNiffEventOnSpecificVoice {
 public:
  CNiffEventOnReadNotehead(int voice, int8_t pitch, int8_t tieKey, bool small, bool arrhythmic);
  bool NotifySymbol(CNiffSymbolState& state) const override;
  int8_t GetPitch() const { return m_pitch; }
  // The tie key.
  int8_t GetLine() const { return m_tieKey; }
  bool IsSmall() const { return m_small; }
  bool IsArrhythmicNote() const { return m_arrhythmic; }

 private:
  int8_t m_pitch;
  int8_t m_tieKey;
  bool m_small;
  bool m_arrhythmic;
};

// A note of a chord was written.
class CNiffEventOnOutputNotehead : public CNiffEventOnSpecificVoice {
 public:
  CNiffEventOnOutputNotehead(int voice, int8_t pitch, int8_t tieKey, bool small);
  bool NotifySymbol(CNiffSymbolState& state) const override;
  int8_t GetPitch() const { return m_pitch; }
  // The tie key.
  int8_t GetLine() const { return m_tieKey; }
  // Whether the chord is small (a grace or cue note).
  bool IsGraceNote() const { return m_small; }

 private:
  int8_t m_pitch;
  int8_t m_tieKey;
  bool m_small;
};

// A rest was read. The voice -1 is taken as 0.
class CNiffEventOnReadRest : public CNiffEventOnSpecificVoice {
 public:
  explicit CNiffEventOnReadRest(const CNiffDescriptionRest& rest);
  CNiffEventOnReadRest(int voice, const CBeatCounter& duration);
  bool NotifySymbol(CNiffSymbolState& state) const override;
  const CBeatCounter& GetDuration() const { return m_duration; }

 private:
  CBeatCounter m_duration;
};

// A rest was written. The voice -1 is taken as 0.
class CNiffEventOnOutputRest : public CNiffEventOnSpecificVoice {
 public:
  explicit CNiffEventOnOutputRest(const CNiffDescriptionRest& rest);
  explicit CNiffEventOnOutputRest(int voice);
  bool NotifySymbol(CNiffSymbolState& state) const override;
};

// ---- Handlers ----

// Told what happens to the symbol state it is registered with. Every state
// has one of these of its own for when none is registered.
class CNiffSymbolEventHandler {
 public:
  virtual ~CNiffSymbolEventHandler() = default;
  // The state was deleted: the symbol ended, its staff ended or its manager
  // went away.
  virtual void OnExpire() { m_finished = true; }
  // The export error 0/0.
  virtual void OnError();
  // The state output one of its nodes.
  virtual void OnOutputNode() {}
  // The symbol could end here, length after its start.
  virtual void OnReadViableEndpoint(const CBeatCounter& length) { (void)length; }
  bool IsFinished() const { return m_finished; }

 protected:
  bool m_finished = false;
};

// Keeps the length at the last viable end point of a slur or hairpin.
class CNiffSymbolMeasure : public CNiffSymbolEventHandler {
 public:
  void OnError() override { m_finished = true; }
  void OnReadViableEndpoint(const CBeatCounter& length) override { m_length = length; }
  const CBeatCounter& GetSymbolLength() const { return m_length; }

 private:
  CBeatCounter m_length;
};

// Counts the nodes a symbol outputs until the symbol is gone.
class CNiffNodeCounter : public CNiffSymbolEventHandler {
 public:
  void OnOutputNode() override {
    if (!m_finished) ++m_nodes;
  }
  uint8_t GetNodeCount() const { return m_nodes; }

 private:
  uint8_t m_nodes = 0;
};
