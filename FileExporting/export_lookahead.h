// The look-ahead readers: small export score readers that start at the
// record another reader is decoding, take over its state (timing, open
// symbols, stave), walk on with the normal record walk and stop as soon as
// they know the answer. They write nothing: the base handlers only keep
// time and send read events to the reader's own copy of the symbols.
//
// Use: make the reader, InheritState(asking reader) (the MusicXML writer
// uses InheritTimingInfo), SetFirstBlock(record, stave), ask once.
// ExportLookAheadReaders() answers the score document's decoders with them
// (look_ahead_readers.h); the shell installs it at start-up.
#pragma once

#include "FileExporting/Niff/symbol_events.h"
#include "FileExporting/Niff/symbol_manager.h"
#include "FileExporting/export_reader.h"
#include "FileExporting/look_ahead_readers.h"

// The first note at or after the start record.
class CQLReaderNextNote : public CQLReader {
 public:
  // Its logical duration (0 for a grace note); 0 when the staff segment
  // ends first.
  CBeatCounter GetNextNoteLogicalDuration();
  int GetNextNoteVoiceID() const { return m_voice; }
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;

 private:
  CBeatCounter m_duration;
  int m_voice = 0;
};

// Whether the voice's next note after the start record goes on with a beam.
class CQLReaderNextBeam : public CQLReader {
 public:
  // True when that note is beamed and starts no beam of its own.
  bool IsNextNoteContinuationOfBeam(int voice);
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;
  // The voice's next note is read whether or not the notes before it seem
  // to fit their bar: a reader started by a writer that keeps its tuplets
  // itself does not know the tuplets running in the other voices, so
  // another voice's note can seem to overrun the bar; that must not end
  // this voice's beam early.
  bool IgnoreBadTiming() const override { return true; }

 private:
  int m_voice = 0;
  bool m_answer = false;
};

// The notes of one voice under the beam that starts at the start record, up
// to the next beam start, an unbeamed note or the bar end.
class CQLReaderBeam : public CQLReader {
 public:
  int GetBeamLength(int voice);
  void SetVoice(int voice) { m_voice = voice; }
  void OnEndOfBar(QLBarlineType type) override;
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;

 private:
  int m_voice = 0;
  uint8_t m_count = 0;
};

// Follows a tie from the note at the start record (a chord of the voice)
// through a tie state of its own: the tie reaches its second note when the
// voice's next chord holds a note of the same pitch (or on the same string
// of a tablature stave) that is not a grace note. The voice's next chord
// without that note, a rest of the voice or the end of the score first
// leaves the tie with nothing to close it. Barlines (and the rests that pad
// a short bar out there), other voices and the ends of systems and pages
// are walked over: a part goes on through them.
// A clef read on the way moves the staff step the tied pitch stands on.
class CQLReaderTie : public CQLReader {
 public:
  CQLReaderTie(int voice, signed char pitch) : m_tie(0, voice, pitch) {}
  // Whether the note at the start record can be tied to the voice's next
  // chord.
  bool CanNoteBeTied();
  void PreReadNewBlock() override;
  void OnReadClef(unsigned char shape, signed char staffStep, unsigned char octave) override;
  void OnReadNotehead(const CNiffDescriptionChord& chord, int note) override;
  void OnEndOfStaff() override { WalkOnIfMoreFollows(); }
  void OnEndOfPage() override { WalkOnIfMoreFollows(); }
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;
  void OnReadRest(const CNiffDescriptionRest& rest) override;
  // The chords that follow are read whether or not they fit their bars: a
  // writer that keeps the tie writes them all.
  bool IgnoreBadTiming() const override { return true; }

 private:
  void TriggerEvent(const CNiffEvent& event);
  // Finishes the walk unless a record follows the current one in the
  // channel.
  void WalkOnIfMoreFollows();

  // How many steps the clef in force puts a pitch above where the clef of
  // the tied note put it.
  int m_clefShift = 0;
  int m_clefOffset = 0;

  bool m_firstStemSeen = false;
  CNiffSymbolStateTie m_tie;
};

// Follows the first symbol started in the walk with an event handler and
// stops when the handler reports the symbol finished.
class CQLReaderReadAhead : public CQLReader {
 public:
  void NotifySymbolManager(const CNiffEvent& event) override;
  using CQLReader::NotifySymbolManager;
  virtual void OnStartSymbol(CNiffSymbolState* state);
  virtual CNiffSymbolEventHandler* GetEventHandler() = 0;

 private:
  bool m_symbolStarted = false;
};

// The duration the first slur read covers.
class CQLReaderSlur : public CQLReaderReadAhead {
 public:
  ~CQLReaderSlur() override { m_symbols.ResetSymbolList(); }
  CBeatCounter GetSlurDuration();
  void OnReadSlur(const CNiffDescriptionSlur& slur) override { StartSlur(slur); }
  void StartSlur(const CNiffDescriptionSlur& slur) override;
  void ReadSlur(const char* record) override;
  CNiffSymbolEventHandler* GetEventHandler() override { return &m_measure; }

 private:
  CNiffSymbolMeasure m_measure;
};

// The notes and rests under the first tuplet read.
class CQLReaderTuplet : public CQLReaderReadAhead {
 public:
  ~CQLReaderTuplet() override { m_symbols.ResetSymbolList(); }
  uint8_t GetTupletLength();
  void StartTuplet(const CNiffDescriptionTuplet& tuplet) override;
  CNiffSymbolEventHandler* GetEventHandler() override { return &m_counter; }
  // The notes that follow are read whether or not they seem to fit their
  // bar: the tuplet's own length and the barline end the count. A reader
  // started by a writer that keeps its tuplets itself does not know the
  // tuplets running in the other voices, so another voice's note can seem
  // to overrun the bar; that must not end the count of this voice's notes.
  bool IgnoreBadTiming() const override { return true; }

 private:
  CNiffNodeCounter m_counter;
};

// The look-ahead questions of the decoders, answered with these readers.
ILookAheadReaders& ExportLookAheadReaders();
