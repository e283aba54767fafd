// The events of the open NIFF symbols and their handlers (symbol_events.h):
// each event hands itself to the matching operation of a symbol state
// (symbol_state.h).
#include "FileExporting/Niff/symbol_events.h"

#include "FileExporting/Niff/symbol_state.h"
#include "FileExporting/note_descriptions.h"

namespace {
// Stems and rests without a voice belong to voice 0.
int voiceOrFirst(int voice) { return voice == -1 ? 0 : voice; }
}  // namespace

// The plain trigger makes no voice check, so bar-end and pre-read events reach a state whatever
// its voice. The state's own answer is passed back unchanged.
bool CNiffEvent::OnTrigger(CNiffSymbolState& state) const { return NotifySymbol(state); }

bool CNiffEventOnSpecificVoice::OnTrigger(CNiffSymbolState& state) const {
  // True here means "not concerned, stay open". Answering false would make the list delete a state
  // on another voice. IsOnVoice is asked instead of comparing GetVoiceID, because a tie with voice
  // -1 accepts events of any voice.
  if (!state.IsOnVoice(m_voice)) return true;
  return NotifySymbol(state);
}

bool CNiffEventPreReadNewBlock::NotifySymbol(CNiffSymbolState& state) const { return state.PreReadNewBlock(*this); }

bool CNiffEventOnEndOfBar::NotifySymbol(CNiffSymbolState& state) const { return state.OnEndOfBar(*this); }

// Delegates to the constructor below, so the mapping of voice -1 to 0 is applied in one place for
// chords and for plain values.
CNiffEventOnReadStem::CNiffEventOnReadStem(const CNiffDescriptionChord& chord)
    : CNiffEventOnReadStem(chord.GetVoiceID(), chord.GetLogicalDuration(),
                           {.beamed = chord.IsBeamed(),
                            .startOfBeam = chord.IsStartOfBeam(),
                            .notesInBeam = chord.GetNumNotesInBeam(),
                            .arrhythmic = chord.IsArrhythmicNote()}) {}

CNiffEventOnReadStem::CNiffEventOnReadStem(int voice, const CBeatCounter& logicalDuration, ReadStemForm form)
    : CNiffEventOnSpecificVoice(voiceOrFirst(voice)),
      m_beamed(form.beamed),
      m_startOfBeam(form.startOfBeam),
      m_notesInBeam(form.notesInBeam),
      m_logicalDuration(logicalDuration),
      m_arrhythmic(form.arrhythmic) {}

bool CNiffEventOnReadStem::NotifySymbol(CNiffSymbolState& state) const { return state.OnReadStem(*this); }

CNiffEventOnOutputStem::CNiffEventOnOutputStem(const CNiffDescriptionChord& chord)
    : CNiffEventOnOutputStem(chord.GetVoiceID(), chord.IsBeamed(), chord.IsArrhythmicNote()) {}

CNiffEventOnOutputStem::CNiffEventOnOutputStem(int voice, bool beamed, bool arrhythmic)
    : CNiffEventOnSpecificVoice(voiceOrFirst(voice)), m_beamed(beamed), m_arrhythmic(arrhythmic) {}

bool CNiffEventOnOutputStem::NotifySymbol(CNiffSymbolState& state) const {
  // Output operations return nothing, so the event itself supplies the true that keeps the state
  // in the list. A symbol that has just written its last node is therefore removed by a later read
  // event, or when the list is dropped.
  state.OnOutputStem(*this);
  return true;
}

// Unlike stems and rests, a notehead keeps voice -1 as given. A caller that wants voice 0 has to
// pass 0, or the notehead will miss a tie started on voice 0.
CNiffEventOnReadNotehead::CNiffEventOnReadNotehead(int voice, int8_t pitch, int8_t tieKey, bool small, bool arrhythmic)
    : CNiffEventOnSpecificVoice(voice), m_pitch(pitch), m_tieKey(tieKey), m_small(small), m_arrhythmic(arrhythmic) {}

bool CNiffEventOnReadNotehead::NotifySymbol(CNiffSymbolState& state) const { return state.OnReadNotehead(*this); }

CNiffEventOnOutputNotehead::CNiffEventOnOutputNotehead(int voice, int8_t pitch, int8_t tieKey, bool small)
    : CNiffEventOnSpecificVoice(voice), m_pitch(pitch), m_tieKey(tieKey), m_small(small) {}

bool CNiffEventOnOutputNotehead::NotifySymbol(CNiffSymbolState& state) const {
  state.OnOutputNotehead(*this);
  return true;
}

CNiffEventOnReadRest::CNiffEventOnReadRest(const CNiffDescriptionRest& rest)
    : CNiffEventOnReadRest(rest.GetVoiceID(), rest.GetDuration()) {}

CNiffEventOnReadRest::CNiffEventOnReadRest(int voice, const CBeatCounter& duration)
    : CNiffEventOnSpecificVoice(voiceOrFirst(voice)), m_duration(duration) {}

bool CNiffEventOnReadRest::NotifySymbol(CNiffSymbolState& state) const { return state.OnReadRest(*this); }

CNiffEventOnOutputRest::CNiffEventOnOutputRest(const CNiffDescriptionRest& rest)
    : CNiffEventOnOutputRest(rest.GetVoiceID()) {}

CNiffEventOnOutputRest::CNiffEventOnOutputRest(int voice) : CNiffEventOnSpecificVoice(voiceOrFirst(voice)) {}

bool CNiffEventOnOutputRest::NotifySymbol(CNiffSymbolState& state) const {
  state.OnOutputRest(*this);
  return true;
}

// The default for handlers that do not override it, CNiffNodeCounter among them.
// CNiffSymbolMeasure replaces it and just marks itself finished.
void CNiffSymbolEventHandler::OnError() { throw CNiffWriterError(0, 0); }
