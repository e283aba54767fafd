// The export score reader; see export_reader.h.
#include "FileExporting/export_reader.h"

#include <memory>

#include "FileExporting/Niff/symbol_events.h"
#include "FileExporting/channel_walk.h"
#include "FileExporting/text_descriptions.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

namespace {

// Every check in this file raises this one error, so a caller can't tell from the error which
// check failed.
const CNiffWriterError kCheck(0, 0);
// The one reason ReadHorGroup swallows; an error with another reason passes on to the caller.
constexpr ErrorNiffWriter_Reason kReasonBadTuplet = 4;

constexpr QLBarlineType kStartRepeat = 2;
constexpr QLBarlineType kLastBarline = 8;

// A voice below zero stands for all voices and has no position of its own, so voice 0 speaks for
// it: -1 gives 0, 2 stays 2.
int EventVoice(int voice) { return voice < 0 ? 0 : voice; }

}  // namespace

CQLReader::CQLReader() { m_timing.Reset(); }

// Only the stave is checked here. A block outside the stave's channel is found later, when
// ReadScore asks for the length of its first record.
void CQLReader::SetFirstBlock(const char* block, int stave) {
  NIFF_ASSERT(stave >= 0 && stave < channel_walk::staveCount(), kCheck, nullptr);
  m_firstBlock = m_currentBlock = block;
  m_stave = stave;
}

int64_t CQLReader::BytesLeftAt(const char* record) const {
  int32_t length = 0;
  const char* area = channel_walk::channelOf(m_stave, &length);
  // The upper bound is strict, so the result is at least 1. In a channel of 40 used bytes a record
  // at offset 30 has 10 left, and one at offset 40 raises the error.
  NIFF_ASSERT(area && record >= area && record < area + length, kCheck, nullptr);
  return (area + length) - record;
}

int32_t CQLReader::RecordLength(const char* record) const {
  const int32_t n = getnumbytesBounded(record, BytesLeftAt(record), CurrentScoreVersion);
  NIFF_ASSERT(n > 0, kCheck, nullptr);
  return n;
}

// Each turn measures the record first, so its length is checked against the channel before a
// decoder touches it. The record then goes to the reader for its kind, which decodes it and calls
// a virtual handler. The walk stops when a handler sets m_finished, normally at an end marker, so
// PreOutputNewStaff must have cleared that flag beforehand.
void CQLReader::ReadScore(int skip) {
  m_currentBlock = m_firstBlock;
  do {
    const char* record = m_currentBlock;
    const int32_t length = RecordLength(record);
    if (skip > 0) {
      --skip;
    } else {
      PreReadNewBlock();
      // An override of PreReadNewBlock may finish the reader; the record is then left undecoded
      // and m_currentBlock still points at it.
      if (m_finished) break;
      const int kind = QLDocInterface::ReadBlockType(record);
      // Set before the record is decoded, and also for clefs, keys and texts. ReadBarline hands
      // the flag to IsMidBar at the end of a segment.
      if (kind != kBlockBarline) m_musicRead = true;
      switch (kind) {
        case kBlockBarline: ReadBarline(record); break;
        case kBlockClef: ReadClef(record); break;
        case kBlockKeySig: ReadKeySig(record); break;
        case kBlockTimeSig: ReadTimeSig(record); break;
        case kBlockNote:
          if (!m_skipMusic) ReadChord(record);
          break;
        case kBlockRest:
          if (!m_skipMusic) ReadRest(record);
          break;
        case kBlockGroup:
          if (!m_skipMusic) ReadHorGroup(record);
          break;
        default: ReadMisc(record); break;
      }
      skip = 0;
    }
    // A finished reader stays on the record that ended it, so GetCurrentBlock tells the caller
    // where the walk stopped.
    if (!m_finished) m_currentBlock = record + length;
  } while (!m_finished);
}

// Symbols, block pointers and the finished flag are left alone, so the caller still has to give
// this reader its first block.
void CQLReader::InheritTimingInfo(const CQLTimingInfo& timing, int stave, MidSystemStart start) {
  m_timing = timing;
  m_skipMusic = false;
  m_musicRead = start.musicRead;
  m_systemBegun = true;
  m_stave = stave;
}

// The block pointers, the finished flag and the transposable-staff flag are not taken over; the
// reader keeps its own place in the channel.
void CQLReader::InheritState(const CQLReader& other) {
  m_symbols = other.m_symbols;
  m_timing = other.m_timing;
  m_skipMusic = other.m_skipMusic;
  m_musicRead = other.m_musicRead;
  m_systemBegun = other.m_systemBegun;
  m_stave = other.m_stave;
}

// A same-time note only moves its voice to the last slice and reports nothing. Otherwise
// PreOutputNewChunk may report a new time slice.
void CQLReader::PreOutputStemOrRest(int voice, bool sameTime) {
  if (sameTime) {
    m_timing.AlignVoiceWithLastTimeSlice(voice);
  } else {
    PreOutputNewChunk(voice, true);
  }
}

void CQLReader::OnOutputNewChordOrRest(int voice, const CBeatCounter& duration) {
  // The ratio turns written time into sounding time. In a triplet of eighths it is 2/3, so each
  // 1/8 counts as 1/12 and the three together fill 1/4.
  m_timing.OnOutputNewChordOrRest(voice, duration * m_symbols.GetActiveTupletTransformationRatio(voice));
  m_systemBegun = true;
}

void CQLReader::WritePaddingRest(const CNiffDescriptionRest& rest) {
  OnReadRest(rest);
  // The barline's own PreReadNewBlock came before the first padding rest. Raising the event again
  // after each rest makes the next one count as a new block to the symbol manager.
  PreReadNewBlock();
}

// ---- Record readers ----

void CQLReader::ReadBarline(const char* record) {
  const QLBarlineType type = QLDocInterface::ReadBarlineType(record);
  if (type == kStartRepeat && AtStartOfSystem()) {
    // A start-repeat opening the system does not close a bar.
    WriteBarline(kStartRepeat);
    // From here on a further start repeat in this system closes a bar like the other barlines.
    m_systemBegun = true;
    return;
  }
  // A start repeat gets here once the system has begun, and ends the bar with type 2.
  if (type >= 0 && type <= kLastBarline) {
    OnEndOfBar(type);
  } else if (type == kQLEndOfSegment) {
    // The open bar must be closed before OnEndOfStaff. That handler finishes the reader by
    // default, and a finished reader takes no more padding rests or symbol events.
    if (m_timing.IsMidBar(m_musicRead) && !IgnoreBadTiming()) AppendBarlineToStaff();
    OnEndOfStaff();
    // Both flags start afresh in case an override of OnEndOfStaff lets the walk run on into the
    // next system.
    m_musicRead = false;
    m_systemBegun = false;
  } else if (type == kQLEndOfPage) {
    OnEndOfPage();
  } else if (type == kQLEndOfScore) {
    OnEndOfManuscript();
  }
}

void CQLReader::ReadClef(const char* record) {
  uint8_t shape = 0, octave = 0;
  int8_t step = 0;
  const int lines = StaveNumLines[m_stave];
  QLDocInterface::ReadClef(record, &shape, &step, &octave, lines);
  // Both conditions must hold: the clef shape allows transposing, and the stave is either a tab
  // stave or has five lines.
  m_transposableStaff = QLDocInterface::IsClefTransposable(shape) && (tabChannel(m_stave) || lines == 5);
  OnReadClef(shape, step, octave);
}

void CQLReader::ReadKeySig(const char* record) {
  int8_t key = 0;
  QLDocInterface::ReadKeySig(record, &key);
  // A key with bit 0x40 set is not reported, so no handler runs and the voices are not advanced
  // for it.
  if (!(key & 0x40)) OnReadKeySig(key);
}

void CQLReader::ReadTimeSig(const char* record) {
  FileExporting::CTimeSig sig;
  bool hidden = false, invisible = false;
  QLDocInterface::ReadTimeSig(record, &hidden, &sig, &invisible);
  // A hidden signature is dropped altogether, while an invisible one is still reported with its
  // flag, so that the handler can decide.
  if (!hidden) OnReadTimeSig(sig, invisible);
}

// Copying into a plain CQLReader drops the subclass, so the trial step runs the base handlers.
// Overrides that write output never see it, and this reader's own timing stays as it was.
bool CQLReader::StartsItsBar(int voice) const {
  CQLReader trial(*this);
  trial.PreOutputStemOrRest(voice, false);
  return !static_cast<bool>(trial.m_timing.GetPosRelative(voice < 0 ? 0 : voice));
}

// In a 3/4 bar that already holds a half note, a second half would end at 1/1, past the bar's 3/4,
// so the answer is false. The duration is scaled by the open tuplet just as OnOutputNewChordOrRest
// will scale it.
bool CQLReader::FitsInBar(int voice, bool sameTime, const CBeatCounter& duration) const {
  if (IgnoreBadTiming()) return true;
  // Where the note or rest would start, worked out on a plain copy.
  CQLReader trial(*this);
  trial.PreOutputStemOrRest(voice, sameTime);
  return trial.m_timing.CanOutputNoteOrRest(duration * m_symbols.GetActiveTupletTransformationRatio(voice));
}

void CQLReader::ReadChord(const char* record) {
  CNiffDescriptionChord chord;
  chord.ReadFromQLDoc(record, *this, m_stave, AllowRecursion());
  if (FitsInBar(chord.GetVoiceID(), chord.IsSameTime(), chord.GetLogicalDuration())) {
    OnReadChord(chord);
  } else {
    // From here ReadScore passes over notes, rests and groups until OnEndOfBar clears the flag.
    // Clefs, signatures and texts are still read.
    m_skipMusic = true;
  }
}

void CQLReader::ReadRest(const char* record) {
  CNiffDescriptionRest rest;
  rest.ReadFromQLDoc(record, m_timing.GetTimeSig());
  // A whole-bar rest stands only at the start of its bar. One that comes
  // after another voice's notes belongs to a voice with nothing else in the
  // bar: it is left out, as the MusicXML writer leaves it out, and the rest
  // of the bar is still read.
  if (rest.GetBarCount() > 0 && !StartsItsBar(rest.GetVoiceID())) return;
  if (FitsInBar(rest.GetVoiceID(), rest.IsSameTime(), rest.GetDuration())) {
    OnReadRest(rest);
  } else {
    m_skipMusic = true;
  }
}

void CQLReader::ReadHorGroup(const char* record) {
  try {
    switch (QLDocInterface::ReadHorizGroupType(record)) {
      case kGroupTuplet: ReadTuplet(record); break;
      case kGroupSlur: ReadSlur(record); break;
      case kGroupTie: ReadTie(record); break;
      case kGroupPedal: ReadPedal(record); break;
      case kGroupOrnament: ReadOrnament(record); break;
      default: break;
    }
  } catch (const CNiffWriterError& error) {
    // An unreadable tuplet is left out; anything else ends the export.
    if (error.GetReason() != kReasonBadTuplet) throw;
  }
}

void CQLReader::ReadTuplet(const char* record) {
  CNiffDescriptionTuplet tuplet;
  bool valid = false;
  tuplet.ReadFromQLDoc(record, m_stave, *this, &valid, AllowRecursion());
  // A tuplet can also be turned down without an error; it is then not reported and scales no
  // notes.
  if (valid) OnReadTuplet(tuplet);
}

void CQLReader::ReadSlur(const char* record) {
  CNiffDescriptionSlur slur;
  slur.ReadFromQLDoc(record, m_stave, *this, AllowRecursion(), AllowRecursion());
  OnReadSlur(slur);
}

void CQLReader::ReadTie(const char*) { OnReadTie(); }

void CQLReader::ReadPedal(const char* record) {
  // The value is the record's fourth byte, so a shorter record must fail before it is read. The
  // cast to uint8_t keeps values from 128 up from turning negative where char is signed.
  NIFF_ASSERT(RecordLength(record) >= 4, kCheck, nullptr);
  OnReadPedal(static_cast<uint8_t>(record[3]));
}

void CQLReader::ReadOrnament(const char* record) {
  NIFF_ASSERT(RecordLength(record) >= 4, kCheck, nullptr);
  OnReadOrnament(static_cast<uint8_t>(record[3]));
}

// Text kinds only choose a description class here and share ReadText below. The other known kinds
// have readers of their own and return at once, and a kind not listed reports nothing.
void CQLReader::ReadMisc(const char* record) {
  CNiffDescriptionText* text = nullptr;
  switch (QLDocInterface::ReadMiscBlockType(record)) {
    case kMiscStaffText: text = new CNiffDescriptionTextMisc; break;
    case kMiscLyric: text = new CNiffDescriptionTextLyric(0); break;
    case kMiscRehearsal: text = new CNiffDescriptionTextRehearsal; break;
    case kMiscTitle: text = new CNiffDescriptionTextTitle; break;
    case kMiscComposer: text = new CNiffDescriptionTextComposer; break;
    case kMiscLyricist: text = new CNiffDescriptionTextLyricist; break;
    case kMiscCopyright: text = new CNiffDescriptionTextCopyright; break;
    case kMiscGeneralText: text = new CNiffDescriptionTextGeneral; break;
    case kMiscPageNumber: text = new CNiffDescriptionTextPageNumber; break;
    case kMiscDynamic: text = new CNiffDescriptionTextDynamic; break;
    case kMiscTechnique: text = new CNiffDescriptionTextTechnique; break;
    case kMiscTempo: text = new CNiffDescriptionTextTempo; break;
    case kMiscSubtitle: text = new CNiffDescriptionTextSubtitle; break;
    case kMiscGuitarChord: ReadGuitarChord(record); return;
    case kMiscStaveStart: ReadStaffPosition(record); return;
    case kMiscCrescendo: ReadHairpin(record, CNiffDescriptionHairpin::kCrescendo); return;
    case kMiscDiminuendo: ReadHairpin(record, CNiffDescriptionHairpin::kDiminuendo); return;
    default: return;
  }
  ReadText(record, text);
}

void CQLReader::ReadText(const char* record, CNiffDescriptionText* text) {
  // Ownership is taken before the decode, so the description is freed even when reading it throws.
  // It is gone once OnReadText returns, so a handler must copy what it wants to keep.
  std::unique_ptr<CNiffDescriptionText> owned(text);
  owned->ReadFromQLDoc(record, BytesLeftAt(record), GetCurrentStringOffset());
  OnReadText(*owned);
}

void CQLReader::ReadGuitarChord(const char* record) {
  // The two parts are independent: a record may report a symbol, a grid, both in this order, or
  // neither.
  if (QLDocInterface::DoesGuitarChordHaveSymbolInfo(record)) ReadGuitarChordSymbolInfo(record);
  if (QLDocInterface::DoesGuitarChordHaveFingeringInfo(record)) ReadGuitarChordGrid(record);
}

void CQLReader::ReadGuitarChordSymbolInfo(const char* record) { ReadText(record, new CNiffDescriptionTextGuitarChord); }

void CQLReader::ReadGuitarChordGrid(const char* record) { ReadText(record, new CNiffDescriptionTextGuitarGrid); }

void CQLReader::ReadHairpin(const char* record, unsigned char direction) {
  CNiffDescriptionHairpin hairpin;
  hairpin.SetDirection(direction);
  hairpin.ReadFromQLDoc(record);
  OnReadHairpin(hairpin);
}

void CQLReader::ReadStaffPosition(const char* record) {
  NIFF_ASSERT(RecordLength(record) >= QLDocInterface::GetMiscDataBlockOffset() + 4, kCheck, nullptr);
  long x = 0, y = 0;
  QLDocInterface::ReadStaffPosition(record, &x, &y);
  PageOffset offset;
  // Coordinates are cut to signed 16 bits, so 65535 becomes -1. The handler gets a pointer to a
  // local, valid only during the call.
  offset.x = static_cast<int16_t>(x);
  offset.y = static_cast<int16_t>(y);
  OnReadStaffPosition(&offset);
}

// ---- Handlers ----

void CQLReader::PreOutputNewStaff(const std::deque<CBarInfo>& bars) {
  m_symbols.PreOutputNewStaff();
  m_timing.Reset();
  m_timing.StartNewStaff(bars);
  m_finished = m_systemBegun = m_musicRead = false;
}

void CQLReader::PreReadNewBlock() { NotifySymbolManager(CNiffEventPreReadNewBlock()); }

void CQLReader::OnEndOfBar(QLBarlineType) {
  m_skipMusic = false;
  NotifySymbolManager(CNiffEventOnEndOfBar());
  // The steps depend on their order. The voices are brought level first so that the padder sees
  // the missing time, and again afterwards to take in the rests it wrote. The timing leaves the
  // bar last. A 4/4 bar holding one quarter gets three quarter rests here.
  PreOutputNewChunk(CQLTimingInfo::kAllVoices, false);
  CBarPadderNiff padder(*this);
  padder.PadOutBar(m_timing, CBeatCounter(1, 128));
  PreOutputNewChunk(CQLTimingInfo::kAllVoices, false);
  m_timing.OnEndOfBar();
}

void CQLReader::OnReadNotehead(const CNiffDescriptionChord& chord, int note) {
  NotifySymbolManager(CNiffEventOnReadNotehead(EventVoice(chord.GetVoiceID()), chord.GetNotePitch(note),
                                               static_cast<int8_t>(chord.GetNoteLineForTies(note)),
                                               chord.IsSmallNote(), chord.IsArrhythmicNote()));
  OutputNotehead(chord, note);
}

void CQLReader::OnReadClef(unsigned char, signed char, unsigned char) {
  // All voices are advanced together, so the clef stands at one position shared by them; key and
  // time signatures do the same.
  PreOutputNewChunk(CQLTimingInfo::kAllVoices, false);
}

void CQLReader::OnReadKeySig(signed char) { PreOutputNewChunk(CQLTimingInfo::kAllVoices, false); }

void CQLReader::OnReadTimeSig(const FileExporting::CTimeSig&, bool) {
  PreOutputNewChunk(CQLTimingInfo::kAllVoices, false);
}

void CQLReader::OnReadChord(const CNiffDescriptionChord& chord) {
  // The stem counts the chord's time once; the heads that follow add none, however many there are.
  OnReadNoteStem(chord);
  for (int note = 0; note < chord.GetNoteCount(); ++note) OnReadNotehead(chord, note);
}

void CQLReader::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  NotifySymbolManager(CNiffEventOnReadStem(chord));
  // The slice has to be reported at the note's start, so this step comes before OutputNoteStem
  // adds the duration.
  PreOutputStemOrRest(chord.GetVoiceID(), chord.IsSameTime());
  OutputNoteStem(chord);
}

void CQLReader::OnReadRest(const CNiffDescriptionRest& rest) {
  NotifySymbolManager(CNiffEventOnReadRest(rest));
  PreOutputStemOrRest(rest.GetVoiceID(), rest.IsSameTime());
  OutputRest(rest);
  // The rest itself counts as a single bar, and the number of bars goes out as a separate text
  // after it: a rest of 4 bars reports the text 4.
  if (rest.GetBarCount() > 1) {
    CNiffDescriptionTextLabel label;
    label.SetText(rest.GetBarCount(), GetCurrentStringOffset());
    OnReadText(label);
  }
}

void CQLReader::PreOutputNewChunk(int voice, bool sync) {
  m_timing.AdvancePosition(voice, sync);
  if (voice == CQLTimingInfo::kAllVoices) {
    NIFF_ASSERT(m_timing.GetPosRelative(0) == m_timing.GetPosRelative(1), kCheck, nullptr);
  }
  const CBeatCounter position = m_timing.GetPosRelative(EventVoice(voice));
  // Comparing with the last slice keeps a second voice that starts at the same position from
  // reporting that slice again.
  if (position != m_timing.GetLastTimeSlice()) OutputNewTimeSlice(position);
}

void CQLReader::OutputNoteStem(const CNiffDescriptionChord& chord) {
  OnOutputNewChordOrRest(chord.GetVoiceID(), chord.GetLogicalDuration());
}

void CQLReader::OutputRest(const CNiffDescriptionRest& rest) { OnOutputNewChordOrRest(rest.GetVoiceID(), rest.GetDuration()); }

void CQLReader::NotifySymbolManager(const CNiffEvent& event) {
  if (!m_finished) m_symbols.OnEvent(event);
}

void CQLReader::NotifySymbolManager(const CNiffEventOnReadStem& event) {
  // The cast selects the CNiffEvent overload. Without it this method would call itself without
  // end.
  NotifySymbolManager(static_cast<const CNiffEvent&>(event));
}

void CQLReader::StartTuplet(const CNiffDescriptionTuplet& tuplet) { m_symbols.StartTuplet(tuplet, nullptr); }

void CQLReader::StartSlur(const CNiffDescriptionSlur& slur) { m_symbols.StartSlur(slur); }

// ---- Padding ----

void CBarPadderNiff::WritePaddingRest(CQLTimingInfo&, const CBeatCounter& duration, int voice) {
  if (m_reader.IsFinished()) return;
  CNiffDescriptionRest rest;
  rest.Create(duration, voice);
  m_reader.WritePaddingRest(rest);
}

void CBarPadderNiff::PadFullBar(CQLTimingInfo&, const CBeatCounter& duration, int voice) {
  // The check is made for each rest, since a handler may finish the reader while the bar is still
  // being padded.
  if (m_reader.IsFinished()) return;
  CNiffDescriptionRest rest;
  rest.CreateWhole(duration, voice);
  m_reader.WritePaddingRest(rest);
}
