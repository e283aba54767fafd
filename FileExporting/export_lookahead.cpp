// The look-ahead readers; see export_lookahead.h.
#include "FileExporting/export_lookahead.h"

#include "FileExporting/channel_walk.h"

CBeatCounter CQLReaderNextNote::GetNextNoteLogicalDuration() {
  m_duration = CBeatCounter();
  ReadScore(0);
  return m_duration;
}

void CQLReaderNextNote::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  CQLReader::OnReadNoteStem(chord);
  m_duration = chord.GetLogicalDuration();
  m_voice = chord.GetVoiceID();
  m_finished = true;
}

bool CQLReaderNextBeam::IsNextNoteContinuationOfBeam(int voice) {
  m_voice = voice;
  m_answer = false;
  ReadScore(1);
  return m_answer;
}

void CQLReaderNextBeam::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  CQLReader::OnReadNoteStem(chord);
  if (chord.GetVoiceID() != m_voice) return;
  m_answer = chord.IsBeamed() && !chord.IsStartOfBeam();
  m_finished = true;
}

int CQLReaderBeam::GetBeamLength(int voice) {
  m_voice = voice;
  m_count = 0;
  ReadScore(0);
  return m_count;
}

void CQLReaderBeam::OnEndOfBar(QLBarlineType type) {
  CQLReader::OnEndOfBar(type);
  m_finished = true;
}

void CQLReaderBeam::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  CQLReader::OnReadNoteStem(chord);
  const int voice = chord.GetVoiceID() < 0 ? 0 : chord.GetVoiceID();
  if (voice != m_voice || chord.IsArrhythmicNote()) return;
  if (chord.IsBeamed() && (m_count == 0 || !chord.IsStartOfBeam())) {
    ++m_count;
  } else {
    m_finished = true;
  }
}

namespace clef_lines {

// How many staff steps a clef record (type and octave mark) puts a pitch
// above where the treble clef puts it: a G clef on the first line 2 below,
// the C clefs from the first to the fourth line 2 to 8 above, the F clefs
// on the third and fourth lines 10 and 12 above; an octave-below mark 7
// more, an octave-above mark 7 fewer, and twice that for two octaves.
// Clefs of other types move nothing.
int offsetOf(const char* clefRecord) {
  const int type = clefRecordType(clefRecord);
  const int clef = type <= 7 ? 2 * (type - 1) : 0;
  switch (clefRecordOctaveMark(clefRecord)) {
    case 1: return clef + 7;
    case 2: return clef - 7;
    case 3: return clef + 14;
    case 4: return clef - 14;
    default: return clef;
  }
}

// The offset of the last clef before the record in the stave's channel
// (the treble clef's, 0, when none comes before it).
int offsetBefore(int stave, const char* record) {
  int32_t length = 0;
  const char* area = channel_walk::channelOf(stave, &length);
  int offset = 0;
  for (int32_t at = 0; area && area + at < record;) {
    const int32_t n = channel_walk::recordLengthAt(area, length, at);
    if (n <= 0) break;
    if (channel_walk::kindOf(area + at) == kBlockClef) offset = offsetOf(area + at);
    at += n;
  }
  return offset;
}

}  // namespace clef_lines

bool CQLReaderTie::CanNoteBeTied() {
  m_firstStemSeen = false;
  m_clefOffset = clef_lines::offsetBefore(m_stave, m_firstBlock);
  m_clefShift = 0;
  ReadScore(0);
  // The state takes its first node from the tied note itself and its
  // second, its last, from the matching note of the voice's next chord.
  return m_tie.HasSymbolExpired();
}

void CQLReaderTie::WalkOnIfMoreFollows() {
  const char* record = GetCurrentBlock();
  if (BytesLeftAt(record) <= RecordLength(record)) m_finished = true;
}

void CQLReaderTie::TriggerEvent(const CNiffEvent& event) {
  if (!m_finished && !event.OnTrigger(m_tie)) m_finished = true;
}

void CQLReaderTie::PreReadNewBlock() {
  CQLReader::PreReadNewBlock();
  TriggerEvent(CNiffEventPreReadNewBlock());
}

void CQLReaderTie::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  CQLReader::OnReadNoteStem(chord);
  if (!m_firstStemSeen) {
    m_firstStemSeen = true;
  } else {
    TriggerEvent(CNiffEventOnReadStem(chord));
  }
}

void CQLReaderTie::OnReadClef(unsigned char shape, signed char staffStep, unsigned char octave) {
  CQLReader::OnReadClef(shape, staffStep, octave);
  const int offset = clef_lines::offsetOf(GetCurrentBlock());
  m_clefShift += offset - m_clefOffset;
  m_clefOffset = offset;
}

void CQLReaderTie::OnReadNotehead(const CNiffDescriptionChord& chord, int note) {
  CQLReader::OnReadNotehead(chord, note);
  const int8_t pitch = chord.GetNotePitch(note);
  // The tie state compares staff steps under the tied note's clef.
  const int8_t step = static_cast<int8_t>(pitch - m_clefShift);
  const int8_t key = chord.IsTabNote(note) ? static_cast<int8_t>(chord.GetStringNumber(note)) : step;
  TriggerEvent(CNiffEventOnReadNotehead(chord.GetVoiceID() < 0 ? 0 : chord.GetVoiceID(), pitch, key,
                                        chord.IsSmallNote(), chord.IsArrhythmicNote()));
}

void CQLReaderTie::OnReadRest(const CNiffDescriptionRest& rest) {
  CQLReader::OnReadRest(rest);
  // A rest read at a barline pads out a voice the score left short; it is
  // not written, so it does not stand between a tied note and the next.
  if (QLDocInterface::ReadBlockType(GetCurrentBlock()) != kBlockRest) return;
  TriggerEvent(CNiffEventOnReadRest(rest));
}

void CQLReaderReadAhead::NotifySymbolManager(const CNiffEvent& event) {
  CQLReader::NotifySymbolManager(event);
  if (GetEventHandler()->IsFinished()) m_finished = true;
}

void CQLReaderReadAhead::OnStartSymbol(CNiffSymbolState* state) {
  if (m_symbolStarted || !state) return;
  m_symbolStarted = true;
  state->RegisterEventHandler(GetEventHandler());
}

CBeatCounter CQLReaderSlur::GetSlurDuration() {
  ReadScore(0);
  return m_measure.GetSymbolLength();
}

void CQLReaderSlur::StartSlur(const CNiffDescriptionSlur& slur) { OnStartSymbol(m_symbols.StartSlur(slur)); }

void CQLReaderSlur::ReadSlur(const char* record) {
  CNiffDescriptionSlur slur;
  slur.ReadFromQLDoc(record, m_stave, *this, true, false);
  OnReadSlur(slur);
}

uint8_t CQLReaderTuplet::GetTupletLength() {
  ReadScore(0);
  return m_counter.GetNodeCount();
}

void CQLReaderTuplet::StartTuplet(const CNiffDescriptionTuplet& tuplet) {
  OnStartSymbol(m_symbols.StartTuplet(tuplet, nullptr));
}

namespace {

// Each question starts its reader at the record the asking reader is
// decoding.
class ExportReaders : public ILookAheadReaders {
 public:
  int BeamLength(const CQLReader& asking, int stave, int voice) override {
    CQLReaderBeam reader;
    start(reader, asking, stave);
    return reader.GetBeamLength(voice);
  }
  int TupletLength(const CQLReader& asking, int stave, int) override {
    CQLReaderTuplet reader;
    start(reader, asking, stave);
    return reader.GetTupletLength();
  }
  CBeatCounter NextNoteDuration(const CQLReader& asking, int stave, int) override {
    CQLReaderNextNote reader;
    start(reader, asking, stave);
    return reader.GetNextNoteLogicalDuration();
  }
  bool SlurDuration(const CQLReader& asking, int stave, int, CBeatCounter* duration) override {
    CQLReaderSlur reader;
    start(reader, asking, stave);
    *duration = reader.GetSlurDuration();
    return static_cast<bool>(*duration);
  }
  bool CanNoteBeTied(const CQLReader& asking, int stave, int8_t staffStep, int voice) override {
    CQLReaderTie reader(voice, staffStep);
    start(reader, asking, stave);
    return reader.CanNoteBeTied();
  }

 private:
  static void start(CQLReader& reader, const CQLReader& asking, int stave) {
    reader.InheritState(asking);
    reader.SetFirstBlock(asking.GetCurrentBlock(), stave);
  }
};

}  // namespace

ILookAheadReaders& ExportLookAheadReaders() {
  static ExportReaders readers;
  return readers;
}
