// The NIFF notation writer; see niff_writer.h.
#include "FileExporting/Niff/niff_writer.h"

#include <algorithm>
#include <memory>

#include "FileExporting/Niff/niff_api.h"
#include "FileExporting/Niff/symbol_events.h"
#include "score/doc/score_channels.h"

namespace {

const CNiffWriterError kCheck(0, 0);

// Limits instead of cutting off high bits: 40000 becomes 32767, where a plain cast would turn it
// negative.
short clampShort(int32_t v) { return static_cast<short>(std::clamp<int32_t>(v, -32768, 32767)); }

// What one barline type writes.
NiffBarlineForm FormOf(QLBarlineType type) {
  // Types without a case of their own, 0 among them, give a single line; WriteEmptyBars relies on
  // this for the type 0 it passes.
  switch (type) {
    case 2: return {.repeatAfter = true, .firstThick = true, .lines = 2};
    case 3: return {.repeatBefore = true, .laterThick = true, .lines = 2};
    case 4: return {.repeatBefore = true, .repeatAfter = true, .firstThick = true, .laterThick = true, .lines = 2};
    case 6:
    case 8: return {.lines = 2};
    case 7: return {.laterThick = true, .lines = 2};
    default: return {.lines = 1};
  }
}

}  // namespace

// ---- CNiffNotationWriter ----

void CNiffNotationWriter::OutputClef(unsigned char shape, signed char step, unsigned char octave) {
  NiffApi_WriteClef(shape, step, octave);
}

void CNiffNotationWriter::OutputKeySig(signed char code) { NiffApi_WriteKeySig(code); }

void CNiffNotationWriter::OutputTimeSig(const FileExporting::CTimeSig& sig, bool hidden) {
  NiffApi_WriteTimeSig(static_cast<RATIONAL>(sig));
  // A tag belongs to the chunk written just before it, so this must directly follow the time
  // signature.
  if (hidden) NiffApi_WriteTagInvisible();
}

void CNiffNotationWriter::OutputBarline(const CBeatCounter& position, QLBarlineType type) {
  NiffApi_WriteBarline(static_cast<RATIONAL>(position), FormOf(type));
}

void CNiffNotationWriter::OutputNewTimeSlice(const CBeatCounter& position) {
  NiffApi_WriteEventTimeSlice(static_cast<RATIONAL>(position));
}

void CNiffNotationWriter::OutputNoteStem(const CNiffDescriptionChord& chord) {
  NiffApi_WriteNoteStem();
  NiffApi_WriteTagVoiceID(static_cast<short>(chord.GetVoiceID()));
  NiffApi_WriteTagStemDirection(chord.IsStemDown());
  if (chord.IsSmallNote()) {
    if (chord.IsArrhythmicNote())
      NiffApi_WriteTagGraceNote();
    else
      NiffApi_WriteTagSmallSize();
  }
}

void CNiffNotationWriter::OutputNotehead(const CNiffDescriptionChord& chord, int note) {
  const uint8_t* shapes = chord.GetNoteAccShape(note);
  // A local copy, since the chord's own shapes are const and the pair may be rewritten below.
  unsigned char pair[2] = {shapes[0], shapes[1]};
  // The natural-sharp and natural-flat forms are written as a natural
  // followed by the sign.
  if (pair[0] == 7) {
    // Both places are overwritten, so whatever the second shape was is dropped: 7 becomes 3 then
    // 4, and 6 becomes 3 then 2.
    pair[0] = 3;
    pair[1] = 4;
  } else if (pair[0] == 6) {
    pair[0] = 3;
    pair[1] = 2;
  }
  NiffApi_WriteNotehead(chord.GetShape(), static_cast<RATIONAL>(chord.GetWrittenDuration()), chord.GetNoteLine(note));
  // The size tag has to come before the fret, accidental and dot output below, or it would no
  // longer follow the notehead it describes.
  if (chord.IsSmallNote()) {
    if (chord.IsArrhythmicNote())
      NiffApi_WriteTagGraceNote();
    else
      NiffApi_WriteTagSmallSize();
  }
  // Called for every note; OutputTabFret itself writes nothing when the string is -1.
  OutputTabFret(chord.GetFretNumber(note), static_cast<signed char>(chord.GetStringNumber(note)));
  if (!chord.IsTabNote(note)) OutputAccidentals(pair);
  OutputDots(chord.GetDotCount());
}

void CNiffNotationWriter::OutputRest(const CNiffDescriptionRest& rest) {
  NiffApi_WriteRest(rest.GetShape(), static_cast<RATIONAL>(rest.GetDuration()));
  NiffApi_WriteTagVoiceID(static_cast<short>(rest.GetVoiceID()));
  OutputDots(rest.GetDotCount());
}

void CNiffNotationWriter::OutputAccidentals(const unsigned char shapes[2]) {
  // Zero means no sign in that place, so {0, 3} writes one accidental and {0, 0} none.
  for (int i = 0; i < 2; ++i)
    if (shapes[i]) NiffApi_WriteAccidental(shapes[i]);
}

void CNiffNotationWriter::OutputDots(int count) {
  for (int i = 0; i < count; ++i) NiffApi_WriteAugmentationDot();
}

void CNiffNotationWriter::OutputArticulationMarks(int flags) {
  // Flags of 5 (bits 0 and 2) write shapes 1 and 3, in that order; bits from 12 up are ignored.
  for (int bit = 0; bit < 12; ++bit)
    if (flags & (1 << bit)) NiffApi_WriteArticulationMark(static_cast<short>(bit + 1));
}

void CNiffNotationWriter::OutputTabFret(unsigned char fret, signed char string) {
  if (string != -1) NiffApi_WriteTabFretNumber(fret, string);
}

void CNiffNotationWriter::OutputGuitarGrid(unsigned char strings, unsigned char frets, long offset) {
  NiffApi_WriteGuitarGrid(strings, frets, offset);
}

void CNiffNotationWriter::OutputGuitarChordSymbol(long offset) { NiffApi_WriteGuitarChordSymbol(offset); }

// ---- CQLReaderWriter ----

void CQLReaderWriter::PreOutputNewStaff(const std::deque<CBarInfo>& bars) {
  CQLReader::PreOutputNewStaff(bars);
  // A tie mark or time signature left over from the previous staff must not affect the first chord
  // or bar of this one.
  m_tiedChord = m_timeSigWritten = false;
}

void CQLReaderWriter::OnEndOfBar(QLBarlineType type) {
  // Flushed before the barline is written, so that the last chord's lyrics stay inside their own
  // bar.
  FlushLyricBuffer();
  CQLReader::OnEndOfBar(type);
  WriteBarline(type);
  // Lets the next bar write a time signature again; within one bar only the first is written.
  m_timeSigWritten = false;
}

void CQLReaderWriter::WriteBarline(QLBarlineType type) { m_writer.OutputBarline(m_timing.GetPosAbsolute(), type); }

void CQLReaderWriter::OnReadNotehead(const CNiffDescriptionChord& chord, int note) {
  // The flag set by OnReadTie holds for all noteheads of the chord, so each note that can be tied
  // starts its own tie.
  if (m_tiedChord && chord.CanNoteBeTied(note)) StartTie(chord.GetVoiceID(), static_cast<signed char>(chord.GetNoteLineForTies(note)));
  CQLReader::OnReadNotehead(chord, note);
}

void CQLReaderWriter::OnReadClef(unsigned char shape, signed char staffStep, unsigned char octave) {
  FlushLyricBuffer();
  CQLReader::OnReadClef(shape, staffStep, octave);
  m_writer.OutputClef(shape, staffStep, octave);
}

void CQLReaderWriter::OnReadKeySig(signed char code) {
  FlushLyricBuffer();
  CQLReader::OnReadKeySig(code);
  // A code with bit 0x40 set still reaches the base reader but produces no chunk.
  if (!(code & 0x40)) m_writer.OutputKeySig(code);
}

void CQLReaderWriter::OnReadTimeSig(const FileExporting::CTimeSig& sig, bool hidden) {
  FlushLyricBuffer();
  CQLReader::OnReadTimeSig(sig, hidden);
  // The check comes after the base call, so the reader is told of a repeated signature even though
  // it is not written.
  if (m_timeSigWritten) return;
  m_writer.OutputTimeSig(sig, hidden);
  m_timeSigWritten = true;
}

void CQLReaderWriter::OnReadChord(const CNiffDescriptionChord& chord) {
  CQLReader::OnReadChord(chord);
  // Cleared only after the base class has handled the chord, so a tie mark counts for one chord
  // and not for the next.
  m_tiedChord = false;
}

void CQLReaderWriter::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  // The lyrics still held belong to an earlier chord and must be out before this chord's stem.
  FlushLyricBuffer();
  CQLReader::OnReadNoteStem(chord);
  // Written after the base call, so the marks follow whatever it outputs for the stem.
  m_writer.OutputArticulationMarks(chord.GetArticFlags());
}

void CQLReaderWriter::OnReadRest(const CNiffDescriptionRest& rest) {
  FlushLyricBuffer();
  CQLReader::OnReadRest(rest);
}

void CQLReaderWriter::OnReadText(const CNiffDescriptionText& text) {
  if (text.RequiresStringTableEntry()) {
    // Each text that needs an entry takes exactly one string, so the strings must have been
    // collected in this same order. With no table set, next is null and the check fails as it does
    // for a differing text.
    const CNiffString* next = m_strings ? m_strings->GetNextString() : nullptr;
    // Held by a unique_ptr so that the copy is freed even if the check below throws.
    const std::unique_ptr<CNiffString> expected(text.CreateCopyOfString());
    NIFF_ASSERT(next != nullptr && *next == *expected, kCheck, nullptr);
  }
  if (const CNiffDescriptionTextLyric* lyric = text.IsLyric())
    m_lyrics.AddLyric(*lyric);
  else
    text.OutputToNiffFile();
}

void CQLReaderWriter::OutputNoteStem(const CNiffDescriptionChord& chord) {
  CQLReader::OutputNoteStem(chord);
  m_writer.OutputNoteStem(chord);
  // The symbol manager is told after the stem chunk is written, so anything it writes for its
  // symbols follows the stem they attach to. OutputRest and OutputNotehead keep the same order.
  NotifySymbolManager(CNiffEventOnOutputStem(chord));
}

void CQLReaderWriter::OutputRest(const CNiffDescriptionRest& rest) {
  CQLReader::OutputRest(rest);
  m_writer.OutputRest(rest);
  NotifySymbolManager(CNiffEventOnOutputRest(rest));
}

void CQLReaderWriter::OutputNotehead(const CNiffDescriptionChord& chord, int note) {
  m_writer.OutputNotehead(chord, note);
  // Voice -1 is turned into 0 as in StartBeam and StartTie, so that events and started symbols
  // agree on the voice.
  const int voice = chord.GetVoiceID() == -1 ? 0 : chord.GetVoiceID();
  // On a tablature stave the note is identified by its string, elsewhere by its pitch.
  const int key = TabStave[m_stave] ? chord.GetStringNumber(note) : chord.GetNotePitch(note);
  NotifySymbolManager(CNiffEventOnOutputNotehead(voice, chord.GetNotePitch(note), static_cast<int8_t>(key),
                                                 chord.IsSmallNote()));
}

void CQLReaderWriter::OutputNewTimeSlice(const CBeatCounter& position) {
  m_writer.OutputNewTimeSlice(position);
  CQLReader::OutputNewTimeSlice(position);
}

void CQLReaderWriter::NotifySymbolManager(const CNiffEventOnReadStem& event) {
  // The base class passes the event on before a new beam is started, so the beam does not exist
  // yet when its own starting event is handled. An event passed as a plain CNiffEvent takes the
  // other overload and starts no beam.
  CQLReader::NotifySymbolManager(event);
  StartBeamIfNecessary(event);
}

void CQLReaderWriter::StartBeam(int voice, unsigned char notes) { m_symbols.StartBeam(voice == -1 ? 0 : voice, notes); }

void CQLReaderWriter::StartTie(int voice, signed char key) { m_symbols.StartTie(voice == -1 ? 0 : voice, key); }

void CQLReaderWriter::StartBeamIfNecessary(const CNiffEventOnReadStem& event) {
  if (event.IsStartOfBeam()) StartBeam(event.GetVoiceID(), event.GetNumNotesInBeam());
}

void CQLReaderWriter::FlushLyricBuffer() {
  if (m_lyrics.IsEmpty()) return;
  m_lyrics.OutputToFile();
  // Emptied after writing, or the next flush would write the same lyrics again.
  m_lyrics.Delete();
}

void CQLReaderWriter::WriteEmptyBars(int count) {
  // Reading starts again at the first block, even when count is 0 and no bar is written.
  m_currentBlock = m_firstBlock;
  for (int i = 0; i < count; ++i) {
    PreReadNewBlock();
    OnEndOfBar(0);
  }
}

void CQLReaderWriter::BeginNewPage() {
  NiffApi_BeginNewPage();
  // Without layout information the page is still begun, with the size of a default PageOffset.
  const PageOffset size = m_layout ? m_layout->GetPageSize() : PageOffset{};
  NiffApi_WriteTagsSize(clampShort(size.x), clampShort(size.y));
}

void CQLReaderWriter::BeginNewSystem(PageOffset offset) {
  // The layout must have the system's offset before BeginNewStaff runs, which subtracts it from
  // the staff's offset.
  if (m_layout) m_layout->BeginNewSystem(offset);
  NiffApi_BeginNewSystem();
  NiffApi_WriteTagAbsPlacement(clampShort(offset.x), clampShort(offset.y));
}

void CQLReaderWriter::BeginNewStaff(PageOffset offset, int part, bool small) {
  // Part p uses column p + 1 of the stave tables, so the highest part allowed is kPageTableColumns
  // - 2. Unlike the page and the system, a staff cannot be begun without layout information.
  NIFF_ASSERT(part >= 0 && part + 1 < kPageTableColumns && m_layout != nullptr, kCheck, nullptr);
  m_layout->BeginNewStaff(offset);
  // The system header carries the system's place on the page; the staff's
  // is given from the system's.
  const PageOffset placement = m_layout->GetStaffOffset();
  PageOffset size;
  // For a small staff only the height shrinks: 100 becomes 66, and the width stays.
  m_layout->GetStaffSize(&size, small);
  NiffApi_BeginNewStaff(static_cast<short>(part), static_cast<unsigned char>(StaveNumLines[part + 1]),
                        TabStave[part + 1] != 0);
  NiffApi_WriteTagAbsPlacement(clampShort(placement.x), clampShort(placement.y));
  NiffApi_WriteTagsSize(clampShort(size.x), clampShort(size.y));
}
