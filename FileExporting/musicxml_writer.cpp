// The MusicXML export: the writer object and the driver; see
// musicxml_writer.h.
#include "FileExporting/musicxml_writer.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "FileExporting/channel_walk.h"
#include "FileExporting/export_index.h"
#include "FileExporting/export_lookahead.h"
#include "FileExporting/instrument_abbreviation_cache.h"
#include "FileExporting/midi_programs.h"
#include "FileExporting/note_descriptions.h"
#include "FileExporting/score_export.h"
#include "FileExporting/stave_counters.h"
#include "FileExporting/text_readers.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/save_file.h"
#include "runtime/text.h"
#include "score/doc/page_management.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"

using FileExporting::CTimeSig;

namespace {

// Writes the open score as one partwise MusicXML document. SaveMusicXMLFile supplies the stream;
// WriteDocument indexes the score, writes header and part list, then runs a PartWriter over the
// record channel of each stave from 1 on. PartWriter reads records in order and passes them to one
// shared CMusicXMLWriter, which holds attributes, slurs, ties, tuplets and marks until a chord or
// rest can carry them. CQLTimingInfo keeps the place in the bar, from which backup, forward and
// padding follow. The writer is reset for each part, and a CNiffWriterError thrown on the way
// makes the export fail.
const CNiffWriterError kCheck(0, 0);
constexpr short kExportFailedMessage = 760;

const char16_t* const MXMLSTR_XMLVERSION = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>";
const char16_t* const MXMLSTR_DOCTYPESCOREPARTWISE =
    u"<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 1.0 Partwise//EN\" "
    u"\"http://www.musicxml.org/dtds/partwise.dtd\">";
const char16_t* const MXMLSTR_TAMBERLYNQUILLORA = u"Tamberlyn Quillora";

// General MIDI percussion names of keys 35 to 81.
const char16_t* const MXMLSTR_DRUM[47] = {
    u"Acoustic Bass Drum", u"Bass Drum 1",     u"Side Stick",     u"Acoustic Snare",  u"Hand Clap",
    u"Electric Snare",     u"Low Floor Tom",   u"Closed Hi-Hat",  u"High Floor Tom",  u"Pedal Hi-Hat",
    u"Low Tom",            u"Open Hi-Hat",     u"Low-Mid Tom",    u"Hi-Mid Tom",      u"Crash Cymbal 1",
    u"High Tom",           u"Ride Cymbal 1",   u"Chinese Cymbal", u"Ride Bell",       u"Tambourine",
    u"Splash Cymbal",      u"Cowbell",         u"Crash Cymbal 2", u"Vibraslap",       u"Ride Cymbal 2",
    u"Hi Bongo",           u"Low Bongo",       u"Mute Hi Conga",  u"Open Hi Conga",   u"Low Conga",
    u"Hi Timbale",         u"Low Timbale",     u"High Agogo",     u"Low Agogo",       u"Cabasa",
    u"Maracas",            u"Short Whistle",   u"Long Whistle",   u"Short Guiro",     u"Long Guiro",
    u"Claves",             u"Hi Wood Block",   u"Low Wood Block", u"Mute Cuica",      u"Open Cuica",
    u"Mute Triangle",      u"Open Triangle"};

// Clef signs are compared by pointer, not by text, in WriteClef, PitchOfPosition, WriteChord and
// PartWriter. Use these constants for a sign; another literal with the same letters need not
// compare equal.
const char16_t* const kSignG = u"G";
const char16_t* const kSignF = u"F";
const char16_t* const kSignC = u"C";
const char16_t* const kSignTab = u"TAB";
const char16_t* const kSignPercussion = u"Percussion";

// A line of 0 means that no `line` element is written, as for percussion.
struct ClefCode {
  const char16_t* sign;
  int line;
};
// Indexed directly by the clef type of a record, so the order of the rows is part of the document
// format.
const ClefCode kClefs[16] = {{kSignG, 1}, {kSignG, 2}, {kSignC, 1},   {kSignC, 2},          {kSignC, 3}, {kSignC, 4},
                             {kSignF, 3}, {kSignF, 4}, {kSignTab, 5}, {kSignTab, 3},        {kSignPercussion, 0},
                             {kSignC, 0}, {kSignC, 0}, {kSignC, 0},   {kSignC, 0},          {kSignC, 0}};

// The octaves a clef's octave mark (byte 1 of its record) moves its notes:
// 1 an 8 below, 2 an 8 above, 3 a 15 below, 4 a 15 above.
int ClefOctaveChange(int mark) {
  static constexpr int kChanges[5] = {0, -1, 1, -2, 2};
  return mark >= 0 && mark <= 4 ? kChanges[mark] : 0;
}

const char16_t kSharpsOrder[7] = {u'F', u'C', u'G', u'D', u'A', u'E', u'B'};
const char16_t kFlatsOrder[7] = {u'B', u'E', u'A', u'D', u'G', u'C', u'F'};
const char16_t kLetters[] = u"CDEFGAB";

std::u16string Str16(const char* s) { return Uni_FromUTF8(s); }

// The buffer holds 31 characters and snprintf cuts off what is longer, so this suits short ids and
// attributes. A format with one number ignores b.
std::u16string Format(const char* format, int a, int b = 0) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return Str16(buffer);
}

// The note-value code (0 a 128th, 7 a whole note, 8 a breve) of a written
// duration with its dots; -1 when it names none.
int NoteValueCode(const CBeatCounter& written, int dots) {
  // Undotted value = written * 2^dots / (2^(dots+1) - 1).
  CBeatCounter base = written * CBeatCounter(1L << dots, (2L << dots) - 1);
  // Simplifying first lets the tests below look at numerator and denominator alone. A dotted
  // quarter is 3/8: times 2/3 gives 6/24, simplified 1/4, and 4 is 1 << (7 - 5), so the code is 5.
  base.Simplify();
  if (base.GetNumerator() == 2 && base.GetDenominator() == 1) return 8;
  if (base.GetNumerator() != 1) return -1;
  for (int code = 7; code >= 0; --code)
    if (base.GetDenominator() == (1L << (7 - code))) return code;
  return -1;
}

// Alteration and accidental text of a NIFF accidental shape 1 to 7.
struct AccidentalShape {
  // A null text marks shape 0, a head without an accidental; callers test the text and not the
  // alteration, because a natural also has alteration 0.
  int alteration;
  const char16_t* text;
};
const AccidentalShape kAccidentals[8] = {{0, nullptr},  {-2, u"double-flat"},  {-1, u"flat"},
                                         {0, u"natural"}, {1, u"sharp"},         {2, u"double-sharp"},
                                         {-1, u"natural-flat"}, {1, u"natural-sharp"}};

// The plain accidental of an alteration from -2 to 2: the shapes from
// double flat (1) to double sharp (5) stand in order of alteration.
const AccidentalShape& AccidentalOf(int alteration) { return kAccidentals[std::clamp(alteration, -2, 2) + 3]; }

}  // namespace

// ---- The writer: parts and attributes ----

CMusicXMLWriter::CMusicXMLWriter() { Reset(); }

// The scale from document units to MusicXML units. It is static, so it is shared by all writers;
// WriteDocument sets it from the stave size before anything is written.
double CMusicXMLWriter::MXMLUnits = 0.1;

// Scales so that StaveSize document units become 50 MusicXML units: a size of 500 gives 0.1, the
// same value that stands in when the size is not positive.
double CMusicXMLWriter::GetMXMLUnits() { return StaveSize > 0 ? 5.0 / StaveSize * 10.0 : 0.1; }

// The casts cut towards zero after scaling. With a scale of 0.1, x 305 and y 455 give relative-x
// 30 and relative-y 25, the latter from 45.5 - 20.
std::u16string CMusicXMLWriter::CompilePositionString(long x, long y) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "relative-y=\"%d\" relative-x=\"%d\"", static_cast<int>(y * MXMLUnits - 20),
                static_cast<int>(x * MXMLUnits));
  return Str16(buffer);
}

// Brings back the state at the start of a part; PartWriter::Write calls it because one writer
// serves all parts. The defaults are C major and 4/4 (beat code 5), and the forced flags make the
// first key, clef and printed time signature go out even when they equal these defaults.
void CMusicXMLWriter::Reset() {
  m_divisionsWritten = m_staffDetailsWritten = m_transposeWritten = false;
  m_keyPending = m_timePending = m_clefPending = false;
  m_keyForced = m_timeForced = m_clefForced = true;
  m_passedAttributes = false;
  m_key = 0;
  m_clefSign = nullptr;
  m_clefLine = 0;
  m_clefOctave = 0;
  m_beatCode = 5;
  m_beats = 4;
  m_timeSymbol = false;
  m_lastPitch = NotePitchDescription();
  // Also refills the table of alterations, so accidentals from the part before cannot leak into
  // this one.
  SetKeySig(0);
  for (int v = 0; v < kVoices; ++v) m_nextChordTied[v] = false, m_openTieCount[v] = m_chordCount[v] = 0;
  m_nextOrnament = 0;
  m_newTuplet = false;
  for (int v = 0; v < kVoices; ++v) m_tupletRunning[v] = false, m_tupletRemaining[v] = m_tupletParts[v] = 0;
  m_newSlur = false;
  for (int i = 0; i < kSlurSlots; ++i) m_slurRunning[i] = m_slurClaimed[i] = false, m_slurRemaining[i] = 0;
  m_nextPedal = m_nextCodaSegno = 0;
  m_newHairpin = m_hairpinRunning = false;
  CNiffDescriptionTextTempo::ResetTempo();
}

// Opens the measure and leaves it open; PartWriter closes it in EndBar or at the end of the part.
void CMusicXMLWriter::StartNewMeasure(int number, MeasureKind kind) {
  m_xml.StartXMLSectionWithParam(u"measure number", number, u"",
                                 kind == MeasureKind::kImplicit ? u" implicit=\"yes\"" : u"");
}

void CMusicXMLWriter::StartNewSystem() {
  m_xml.StartXMLTagWithParam(u"print new-system", u"yes", u"", u"/", MXMLSTR_NEWLINE);
  // Makes the next key, clef and printed time signature count as changes, so that those repeated
  // at the head of the system can be written again.
  m_keyForced = m_timeForced = m_clefForced = true;
}

// Stores values that WriteMeasureAttributes and ToDivisions depend on, so it must come after Reset
// and before the first attribute section ends or a note is written.
void CMusicXMLWriter::SetMeasureAttributes(int divisions, int stave, int transposition) {
  m_divisions = divisions;
  m_stave = stave;
  m_transposition = transposition;
}

// Writes no clef yet: it opens the attribute section if needed and marks the clef as pending.
// Records may come in a different order from the one the DTD wants, so WriteMeasureAttributes
// writes the pending values together. Of two clefs read before the section ends, the later one
// stands.
void CMusicXMLWriter::WriteClef(const char16_t* sign, int line, int octaveChange) {
  if (sign == m_clefSign && line == m_clefLine && octaveChange == m_clefOctave && !m_clefForced) return;
  if (!m_attributes.IsOpen()) m_xml.StartOptionalSection(m_attributes), m_xml.OnWriteInOptionalSection();
  m_clefSign = sign;
  m_clefLine = line;
  m_clefOctave = octaveChange;
  m_clefPending = true;
  m_clefForced = false;
}

// Works like WriteClef with the number of fifths, flats being negative. The alterations that notes
// take from the key are set separately through SetKeySig.
void CMusicXMLWriter::WriteKeySignature(int fifths) {
  if (fifths == m_key && !m_keyForced) return;
  if (!m_attributes.IsOpen()) m_xml.StartOptionalSection(m_attributes), m_xml.OnWriteInOptionalSection();
  m_key = fifths;
  m_keyPending = true;
  m_keyForced = false;
}

void CMusicXMLWriter::WriteTimeSignature(int code, int beats, bool symbol, TimeSignatureShown shown) {
  const bool unchanged = code == m_beatCode && beats == m_beats && symbol == m_timeSymbol;
  // A time signature shown on screen only is written when it changes the time, but not as a repeat
  // at the head of a system. One that is printed is also written when forced.
  if (unchanged && (!m_timeForced || shown == TimeSignatureShown::kOnScreenOnly)) return;
  if (!m_attributes.IsOpen()) m_xml.StartOptionalSection(m_attributes), m_xml.OnWriteInOptionalSection();
  m_beatCode = code;
  m_beats = beats;
  m_timeSymbol = symbol;
  m_timePending = true;
  m_timeForced = false;
}

// Called before a note, group or barline goes out, since attributes have to precede the music they
// govern. Without an open section it does nothing, so repeated calls are harmless.
// m_passedAttributes stays set until Reset.
void CMusicXMLWriter::EndAttributeSection() {
  if (!m_attributes.IsOpen()) return;
  WriteMeasureAttributes();
  m_xml.EndOptionalSection();
  m_passedAttributes = true;
}

// Writes what is pending in the DTD's order: divisions, key, time, clef, staff details,
// transposition. Key, time and clef may recur, and their flags are cleared here; divisions, staff
// details and transposition are dealt with once in a part.
void CMusicXMLWriter::WriteMeasureAttributes() {
  if (!m_divisionsWritten) {
    m_xml.WriteXMLTagInt(u"divisions", m_divisions);
    m_divisionsWritten = true;
  }
  if (m_keyPending) {
    m_xml.StartXMLSection(u"key");
    m_xml.WriteXMLTagInt(u"fifths", m_key);
    m_xml.EndXMLSection(u"key");
    m_keyPending = false;
  }
  if (m_timePending) {
    // The symbol survives only for 4/4 (code 5) and 2/2 (code 6); with other times the symbol flag
    // is ignored and plain numbers are written.
    if (m_timeSymbol && m_beats == 4 && m_beatCode == 5) {
      m_xml.StartXMLSectionWithParam(u"time symbol", u"common", u"", u"");
    } else if (m_timeSymbol && m_beats == 2 && m_beatCode == 6) {
      m_xml.StartXMLSectionWithParam(u"time symbol", u"cut", u"", u"");
    } else {
      m_xml.StartXMLSection(u"time");
    }
    m_xml.WriteXMLTagInt(u"beats", m_beats);
    // The beat code counts note values up from the 128th, so 128 is shifted down by it: code 4
    // gives 8, code 5 gives 4. The mask keeps the shift within 0 to 7.
    m_xml.WriteXMLTagInt(u"beat-type", 128 >> (m_beatCode & 7));
    m_xml.EndXMLSection(u"time");
    m_timePending = false;
  }
  if (m_clefPending && m_clefSign) {
    m_xml.StartXMLSection(u"clef");
    m_xml.WriteXMLTagString(u"sign", m_clefSign);
    if (m_clefLine != 0) m_xml.WriteXMLTagInt(u"line", m_clefLine);
    if (m_clefOctave != 0) m_xml.WriteXMLTagInt(u"clef-octave-change", m_clefOctave);
    m_xml.EndXMLSection(u"clef");
    m_clefPending = false;
  }
  if (!m_staffDetailsWritten) {
    // Set before the test, so an ordinary stave of five lines and full size, which writes no
    // details, is not looked at again.
    m_staffDetailsWritten = true;
    const int lines = StaveNumLines[m_stave];
    const bool small = SmallStave[m_stave] != 0;
    if (lines != 5 || small) {
      m_xml.StartXMLSection(u"staff-details");
      if (small) m_xml.WriteXMLTagString(u"staff-type", u"editorial");
      if (lines != 5) {
        m_xml.WriteXMLTagInt(u"staff-lines", lines);
        if (tabChannel(m_stave)) WriteTabStaffDetails(lines);
      }
      m_xml.EndXMLSection(u"staff-details");
    }
  }
  if (!m_transposeWritten) {
    m_transposeWritten = true;
    if (m_transposition != 0) {
      m_xml.StartXMLSection(u"transpose");
      m_xml.WriteXMLTagInt(u"chromatic", m_transposition);
      m_xml.EndXMLSection(u"transpose");
    }
  }
}

// Six lines use the guitar tuning and one to four lines the bass tuning; other counts get none.
// These limits also bound the table index, 0 to 5 for the guitar and 0 to 3 for the bass.
void CMusicXMLWriter::WriteTabStaffDetails(int lines) {
  const bool guitar = lines == 6;
  if (lines <= 0 || (!guitar && lines > 4)) return;
  for (int i = 1; i <= lines; ++i) {
    m_xml.StartXMLSectionWithParam(u"staff-tuning line", i, u"", u"");
    const char step = guitar ? pchTabGuitar_TuningStep[i - 1] : pchTabBass_TuningStep[i - 1];
    m_xml.WriteXMLTagChar(u"tuning-step", static_cast<char16_t>(step));
    m_xml.WriteXMLTagInt(u"tuning-octave", guitar ? pbTabGuitar_TuningOctave[i - 1] : pbTabBass_TuningOctave[i - 1]);
    m_xml.EndXMLSection(u"staff-tuning");
  }
}

// ---- Accidentals ----

int CMusicXMLWriter::KeyAlteration(int fifths, char16_t step) {
  NIFF_ASSERT(fifths >= -7 && fifths <= 7, kCheck, nullptr);
  for (int i = 0; i < fifths; ++i)
    if (kSharpsOrder[i] == step) return 1;
  for (int i = 0; i < -fifths; ++i)
    if (kFlatsOrder[i] == step) return -1;
  return 0;
}

// Fills the alteration of each letter in each octave from the key. Accidentals met earlier in the
// bar are lost, so a key change in mid-bar starts with a clean table.
void CMusicXMLWriter::SetKeySig(int fifths) {
  NIFF_ASSERT(fifths >= -7 && fifths <= 7, kCheck, nullptr);
  m_keyFifths = fifths;
  for (int letter = 0; letter < 7; ++letter)
    for (int octave = 0; octave < kOctaves; ++octave) m_alterations[letter][octave] = KeyAlteration(fifths, kLetters[letter]);
}

// Ends the reach of the bar's accidentals by refilling the table from the key last set.
void CMusicXMLWriter::OnReadBarline() {
  // A note tied over the barline keeps its alteration through its open tie,
  // not through the bar's state: later notes of its pitch take the key's.
  for (int letter = 0; letter < 7; ++letter)
    for (int octave = 0; octave < kOctaves; ++octave)
      m_alterations[letter][octave] = KeyAlteration(m_keyFifths, kLetters[letter]);
}

// Returns a reference into the table, so one lookup serves both reading and writing. The letter
// and octave are checked before the index is used; PitchOfPosition clamps its octaves to the same
// limit.
int& CMusicXMLWriter::alterationOf(const NotePitchDescription& pitch) {
  int letter = 0;
  while (letter < 7 && kLetters[letter] != pitch.step) ++letter;
  NIFF_ASSERT(letter < 7 && pitch.octave >= 0 && pitch.octave < kOctaves, kCheck, nullptr);
  return m_alterations[letter][pitch.octave];
}

int CMusicXMLWriter::GetCurrentAlterationForNote(const NotePitchDescription& pitch) const {
  // The cast only reuses the lookup; the value is copied out and nothing is changed.
  return const_cast<CMusicXMLWriter*>(this)->alterationOf(pitch);
}

void CMusicXMLWriter::SetCurrentAlterationForNote(const NotePitchDescription& pitch, int alteration) {
  alterationOf(pitch) = alteration;
}

// ---- Pitches ----

NotePitchDescription CMusicXMLWriter::PitchOfPosition(int p, bool tablature, int lines) {
  enum Table { kF, kC, kG };
  Table table = kG;
  int index = 0;
  if (tablature) {
    table = kF, index = p - 8;
  } else if (m_clefSign == kSignF) {
    table = kF, index = p - 2 * m_clefLine;
  } else if (m_clefSign == kSignC) {
    table = kC, index = p - 2 * m_clefLine;
  } else {
    const int base = m_clefLine == 0 ? -4 : -2 * m_clefLine;
    const int adjust = lines == 1 ? 4 : lines == 2 ? 1 : lines == 3 ? -2 : 0;
    const int u = base + p - adjust;
    // On two and three lines two positions make one step. With three lines and no clef line, p =
    // 12 gives u = 10, index 13 and F4, and p = 14 gives index 14 and G4.
    index = (lines == 2 || lines == 3) ? (u - 8) / 2 + 12 : u + 4;
  }
  // Diatonic numbers: letter + 7 x octave; C2 is 14 and G2 18. Each index
  // is one step above the last, up to the highest ledger lines a head can
  // stand on: a head high above the stave is written at the pitch it
  // stands for, not an octave or a step below it.
  int n = 0;
  switch (table) {
    case kF:
      if (index < -15 || index > 33) return m_lastPitch;
      n = 14 + index;
      break;
    case kC:
      if (index < -13 || index > 35) return m_lastPitch;
      n = 18 + index;
      break;
    case kG:
      if (index < -7 || index > 42) return m_lastPitch;
      n = 18 + index;
      break;
  }
  // An octave clef sounds its notes octaves from where they stand, and
  // MusicXML gives the pitch that sounds.
  m_lastPitch.step = kLetters[n % 7];
  // The clef's octave change is added here, so E4 under a clef an octave lower is written as E3.
  // The clamp keeps the octave within the table of alterations.
  m_lastPitch.octave = std::clamp(n / 7 + (tablature ? 0 : m_clefOctave), 0, kOctaves - 1);
  return m_lastPitch;
}

// ---- Notes and rests ----

const char16_t* CMusicXMLWriter::GetNoteTypeStringFromValue(int code) {
  static const char16_t* const kTypes[9] = {u"128th", u"64th",    u"32nd",  u"16th", u"eighth",
                                            u"quarter", u"half", u"whole", u"breve"};
  return code >= 0 && code <= 8 ? kTypes[code] : nullptr;
}

const char16_t* CMusicXMLWriter::GetNoteTypeStringFromDenominator(long denominator) {
  for (int code = 7; code >= 0; --code)
    if (denominator == (1L << (7 - code))) return GetNoteTypeStringFromValue(code);
  return u"";
}

// Durations are fractions of a whole note, and a whole note has 4 x divisions. With 8 divisions a
// dotted eighth, 3/16, becomes 3 x (32 / 16) = 6. A duration that does not come out even fails the
// check instead of being rounded, and a negative amount keeps its sign.
int CMusicXMLWriter::ToDivisions(const CBeatCounter& duration, int divisions) {
  CBeatCounter d(duration);
  d.Simplify();
  const long denominator = 4L * divisions;
  NIFF_ASSERT(d.GetDenominator() > 0 && denominator % d.GetDenominator() == 0, kCheck, nullptr);
  return static_cast<int>(d.GetNumerator() * (denominator / d.GetDenominator()));
}

namespace {

// Moves the timing to the voice's next start; the amount the output must go
// back (negative: forward).
CBeatCounter MoveTo(int voice, bool sameTime, CQLTimingInfo& timing) {
  // A note at the same time as the last one starts where that one started, so the output goes back
  // by its whole duration.
  if (sameTime) {
    const CBeatCounter amount = timing.GetLastNoteLogicalDuration();
    timing.AlignVoiceWithLastTimeSlice(voice < 0 ? 0 : voice);
    return amount;
  }
  timing.AdvancePosition(voice, true);
  const CBeatCounter position = timing.GetPosRelative(voice < 0 ? 0 : voice);
  if (position != timing.GetLastTimeSlice()) timing.OnOutputTimeSlice(position);
  return timing.GetCurrentPosition() - timing.GetLastTimeSlice();
}

}  // namespace

// Changes the timing and writes the matching backup or forward. WriteChord and WriteRest first try
// the same move on a copy, because the move cannot be taken back once it is written.
void CMusicXMLWriter::PreOutputStemOrRest(int voice, bool sameTime, CQLTimingInfo& timing, int divisions) {
  BackTrack(MoveTo(voice, sameTime, timing), divisions);
}

// A positive amount goes back, a negative one forward, and zero writes nothing. The element holds
// the size without its sign.
void CMusicXMLWriter::BackTrack(const CBeatCounter& amount, int divisions) {
  const int n = ToDivisions(amount, divisions);
  if (n == 0) return;
  const char16_t* name = n > 0 ? u"backup" : u"forward";
  m_xml.StartXMLSection(name);
  m_xml.WriteXMLTagInt(u"duration", n > 0 ? n : -n);
  m_xml.EndXMLSection(name);
}

// Writes a chord as one `note` per head, the heads after the first marked with `chord`. False
// means that it does not fit into the bar; nothing has been written and the timing is unchanged,
// and PartWriter then skips the notes up to the next barline.
bool CMusicXMLWriter::WriteChord(const char* record, CQLTimingInfo& timing, const bool* drumUsed,
                                 const int* drumSounds, bool musicRead) {
  CQLReader decoder;
  CNiffDescriptionChord chord;
  chord.ReadFromQLDoc(record, decoder, m_stave, false);
  const int voice = chord.GetVoiceID() < 0 ? 0 : chord.GetVoiceID();
  const bool grace = chord.IsArrhythmicNote();
  // A grace note takes no time, so its duration is zero and it writes no `duration`. For other
  // notes the written value is scaled by a running or pending tuplet.
  const CBeatCounter duration = grace ? CBeatCounter() : GetActualNoteDuration(chord.GetWrittenDuration(), voice);
  // The written length in 1024ths of a whole note, without the tuplet's scaling: a quarter is 256.
  // Slurs and tuplets count down in this unit. The maximum avoids a division by zero.
  const int length = static_cast<int>((chord.GetWrittenDuration() * 1024).GetNumerator() /
                                      std::max<int32_t>(1, (chord.GetWrittenDuration() * 1024).GetDenominator()));
  int articulations = 0;
  QLDocInterface::ReadArticulation(record, &articulations);
  {
    // The move is tried on a copy, so a chord that is refused leaves the real timing as it was.
    CQLTimingInfo trial(timing);
    MoveTo(voice, chord.IsSameTime(), trial);
    if (!trial.CanOutputNoteOrRest(duration)) return false;
  }
  PreOutputStemOrRest(voice, chord.IsSameTime(), timing, m_divisions);
  const int code = NoteValueCode(chord.GetWrittenDuration(), chord.GetDotCount());
  const bool tablature = tabChannel(m_stave);
  const int lines = StaveNumLines[m_stave];
  // NIFF notehead shapes: 5 and 6 diamonds, 7 and 8 crosses.
  const uint8_t head = chord.GetShape();
  const bool cross = head == 7 || head == 8;
  const bool normalHead = !cross && head != 5 && head != 6;
  const bool unpitched = !normalHead || m_clefSign == kSignPercussion;
  const char16_t* beam = nullptr;
  if (chord.IsBeamed() && !grace) {
    if (chord.IsStartOfBeam()) {
      beam = u"begin";
    } else {
      CQLReaderNextBeam next;
      // Whether a beam goes on or ends depends on the next note, so a reader with the current
      // timing looks ahead from this record.
      next.InheritTimingInfo(timing, m_stave, {.musicRead = musicRead});
      next.SetFirstBlock(record, m_stave);
      beam = next.IsNextNoteContinuationOfBeam(chord.GetVoiceID()) ? u"continue" : u"end";
    }
  }
  // Counted before the heads are written: FindOpenTie accepts ties from earlier chords only, so a
  // tie that one head starts cannot be stopped by another head of the same chord.
  if (!grace) ++m_chordCount[voice];
  for (int i = 0; i < chord.GetNoteCount(); ++i) {
    // Shifts the head into the scale of PitchOfPosition, where the bottom line is 12. The drum
    // tables use the same shifted position.
    const int position = chord.GetNotePitch(i) + 12;
    const NotePitchDescription pitch = PitchOfPosition(position, tablature, lines);
    const TieKey key = TieKey::Of(pitch);
    const uint8_t shape = chord.GetNoteAccShape(i)[0];
    // Diamond and cross heads show no accidental, nor does a shape of 8 or more; both fall back to
    // shape 0.
    const AccidentalShape* accidental = &kAccidentals[normalHead && shape < 8 ? shape : 0];
    int alteration = 0;
    if (const OpenTie* tie = grace ? nullptr : FindOpenTie(voice, key)) {
      // A note tied to sounds what its tie started with; an accidental
      // shown on it says so, and holds on for the rest of the bar.
      alteration = tie->alteration;
      // The sign shown on the tied head is replaced by the one for the alteration that sounds, so
      // the accidental and `alter` agree.
      if (accidental->text && accidental->alteration != alteration) accidental = &AccidentalOf(alteration);
      if (accidental->text) SetCurrentAlterationForNote(pitch, alteration);
    } else {
      // The accidental enters the table first, so the lookup that follows finds it; without one
      // the note takes what the bar or the key has left.
      if (accidental->text) SetCurrentAlterationForNote(pitch, accidental->alteration);
      alteration = GetCurrentAlterationForNote(pitch);
    }

    // Directions stand beside a note, not inside it, so hairpins and words go out before the first
    // head opens its section.
    if (i == 0) WriteHairpinsAndWords(record, timing);
    m_xml.StartXMLSection(u"note");
    if (chord.IsSmallNote()) m_xml.StartXMLTag(grace ? u"grace/" : u"cue/", MXMLSTR_NEWLINE);
    if (i > 0) m_xml.StartXMLTag(u"chord/", MXMLSTR_NEWLINE);
    m_xml.StartXMLSection(unpitched ? u"unpitched" : u"pitch");
    m_xml.WriteXMLTagChar(unpitched ? u"display-step" : u"step", pitch.step);
    if (alteration != 0) m_xml.WriteXMLTagInt(u"alter", alteration);
    m_xml.WriteXMLTagInt(unpitched ? u"display-octave" : u"octave", pitch.octave);
    m_xml.EndXMLSection(unpitched ? u"unpitched" : u"pitch");
    if (!grace) m_xml.WriteXMLTagInt(u"duration", ToDivisions(duration, m_divisions));
    // Must run before the notations: it writes the `tie` elements for sound and returns the flags
    // from which WriteNotationSection writes `tied` for the page. For a normal stave the added 12
    // is taken off again.
    const int tieFlags = WriteTieTags(record, voice, key, alteration,
                                      tablature ? chord.GetStringNumber(i) : position - 12, grace, timing, musicRead);
    if (drumUsed && position >= 0 && position < CQLReaderDrumSoundEnumerator::kPositions && drumUsed[position]) {
      // The id must be built as in WritePartList, where the instrument it refers to is declared.
      const std::u16string id = Format("P%d-I%d", m_stave, drumSounds[position]);
      m_xml.StartXMLTagWithParam(u"instrument id", id.c_str(), u"", u"/", MXMLSTR_NEWLINE);
    }
    m_xml.WriteXMLTagInt(u"voice", voice + 1);
    if (const char16_t* type = GetNoteTypeStringFromValue(code)) m_xml.WriteXMLTagString(u"type", type);
    for (int d = 0; d < chord.GetDotCount(); ++d) m_xml.StartXMLTag(u"dot/", MXMLSTR_NEWLINE);
    if (accidental->text) m_xml.WriteXMLTagString(u"accidental", accidental->text);
    // Stands before WriteNotationSection, which may end the tuplet; in the other order the last
    // note of a tuplet would lose its ratio.
    if (!grace) WriteTimeModTag(voice);
    m_xml.WriteXMLTagString(u"stem", chord.IsStemDown() ? u"down" : u"up");
    if (cross) m_xml.WriteXMLTagString(u"notehead", u"x");
    if (beam)
      for (int level = 1; level <= 5 - code; ++level) {
        m_xml.StartXMLTagWithParam(u"beam number", level, u"", u"", u"");
        m_xml.Write(beam);
        m_xml.EndXMLTag(u"beam", true);
      }
    WriteNotationSection(voice, length, tablature ? chord.GetStringNumber(i) : -1, tablature ? chord.GetFretNumber(i) : 0,
                         articulations, tieFlags, i == 0, grace);
    if (i == 0) WriteLyrics(record, timing);
    m_xml.EndXMLSection(u"note");
  }
  // Cleared after the last head, because WriteTieTags tests the flag anew for each head.
  m_nextChordTied[voice] = false;
  if (!grace) EndUnclosedTies(voice);
  m_nextOrnament = 0;
  timing.OnOutputNewChordOrRest(voice, duration);
  return true;
}

// Writes a rest like a one-headed chord, with a whole-bar rest lasting barLength whatever its
// symbol. False, for an ordinary rest that does not fit, makes PartWriter skip the rest of the
// bar. A whole-bar rest that cannot be placed is left out but gives true, so the notes after it
// are still written.
bool CMusicXMLWriter::WriteRest(const char* record, CQLTimingInfo& timing, const CBeatCounter& barLength) {
  CNiffDescriptionRest rest;
  rest.ReadFromQLDoc(record, timing.GetTimeSig());
  const int voice = rest.GetVoiceID() < 0 ? 0 : rest.GetVoiceID();
  const bool wholeBar = rest.GetBarCount() > 0;
  const CBeatCounter duration = wholeBar ? barLength : GetActualNoteDuration(rest.GetDuration(), voice);
  const CBeatCounter nominal = (wholeBar ? barLength : rest.GetDuration()) * 1024;
  const int length = static_cast<int>(nominal.GetNumerator() / std::max<int32_t>(1, nominal.GetDenominator()));
  {
    CQLTimingInfo trial(timing);
    MoveTo(voice, rest.IsSameTime(), trial);
    // A whole-bar rest stands only at the start of its bar.
    if (wholeBar && static_cast<bool>(trial.GetPosRelative(voice))) return true;
    if (!trial.CanOutputNoteOrRest(duration)) return wholeBar;
  }
  PreOutputStemOrRest(voice, rest.IsSameTime(), timing, m_divisions);
  WriteHairpinsAndWords(record, timing);
  m_xml.StartXMLSection(u"note");
  m_xml.StartXMLTag(u"rest/", MXMLSTR_NEWLINE);
  m_xml.WriteXMLTagInt(u"duration", ToDivisions(duration, m_divisions));
  m_xml.WriteXMLTagInt(u"voice", voice + 1);
  // A whole-bar rest has the type of a whole note in any time, so its duration in 3/4 is three
  // quarters while its type stays "whole"; it also takes no dots.
  const int code = wholeBar ? 7 : NoteValueCode(rest.GetWrittenDuration(), rest.GetDotCount());
  if (const char16_t* type = GetNoteTypeStringFromValue(code)) m_xml.WriteXMLTagString(u"type", type);
  if (!wholeBar)
    for (int d = 0; d < rest.GetDotCount(); ++d) m_xml.StartXMLTag(u"dot/", MXMLSTR_NEWLINE);
  WriteTimeModTag(voice);
  // Counting the rest as a chord makes the ties opened before it out of date, so the next line
  // drops them: a tie does not reach across a rest.
  ++m_chordCount[voice];
  EndUnclosedTies(voice);
  WriteNotationSection(voice, length, -1, 0, 0, 0, true, false);
  WriteLyrics(record, timing);
  m_xml.EndXMLSection(u"note");
  timing.OnOutputNewChordOrRest(voice, duration);
  return true;
}

// Writes a rest that fills a gap, without a look at tuplets, slurs or texts. A negative voice
// leaves out the `voice` element. The type is named for simple values alone: 1/4 is a quarter,
// while 3/8 gets just its duration.
void CMusicXMLWriter::WritePaddingRest(CQLTimingInfo& timing, const CBeatCounter& duration, int voice,
                                       bool wholeBar) {
  m_xml.StartXMLSection(u"note");
  m_xml.StartXMLTag(u"rest/", MXMLSTR_NEWLINE);
  m_xml.WriteXMLTagInt(u"duration", ToDivisions(duration, m_divisions));
  if (voice >= 0) m_xml.WriteXMLTagInt(u"voice", voice + 1);
  CBeatCounter d(duration);
  d.Simplify();
  const char16_t* type = wholeBar ? u"whole" : d.GetNumerator() == 1 ? GetNoteTypeStringFromDenominator(d.GetDenominator()) : u"";
  if (*type) m_xml.WriteXMLTagString(u"type", type);
  m_xml.EndXMLSection(u"note");
  timing.OnOutputNewChordOrRest(voice, duration);
}

// ---- Ties, slurs, tuplets and marks ----

void CMusicXMLWriter::OnReadSlur(int voice, int length) {
  for (int i = 0; i < kSlurSlots; ++i) {
    if (m_slurRunning[i]) continue;
    m_slurClaimed[i] = true;
    m_slurVoice[i] = voice;
    m_slurRemaining[i] = length;
    m_newSlur = true;
    return;
  }
}

// Keeps the tuplet until the next chord or rest of its voice starts it. A tuplet inside a running
// one of the same voice is ignored, as is one without extent or length.
void CMusicXMLWriter::OnReadTuplet(int voice, int extent, int length, const CNiffDescriptionTuplet& tuplet) {
  if (voice < 0 || voice >= kVoices || m_tupletRunning[voice] || extent == 0 || length == 0) return;
  m_tupletRemaining[voice] = length;
  m_tupletParts[voice] = tuplet.GetTotalParts();
  m_tupletAB[voice] = tuplet.GetRatioAB();
  m_tupletCD[voice] = tuplet.GetRatioCD();
  m_newTuplet = true;
  m_newTupletVoice = voice;
}

// Scales by CD / AB. Three eighths in the time of two have AB 3/8 and CD 1/4, so an eighth lasts
// 1/8 x 2/3 = 1/12. A pending tuplet counts as well, because the first note's duration is needed
// before WriteNotationSection marks the tuplet as running.
CBeatCounter CMusicXMLWriter::GetActualNoteDuration(const CBeatCounter& duration, int voice) const {
  const int v = voice < 0 ? 0 : voice;
  if (!(m_newTuplet && m_newTupletVoice == v) && !m_tupletRunning[v]) return duration;
  const FileExporting::CTimeSig& ab = m_tupletAB[v];
  return duration * (m_tupletCD[v] / CBeatCounter(ab.GetNumerator(), ab.GetDenominator()));
}

// Numbers the step and octave without the alteration, so a tie is found again even if its second
// note shows another accidental. C4 is 28; an unknown step gives -1.
CMusicXMLWriter::TieKey CMusicXMLWriter::TieKey::Of(const NotePitchDescription& pitch) {
  int letter = 0;
  while (letter < 7 && kLetters[letter] != pitch.step) ++letter;
  return TieKey{letter < 7 ? letter + 7 * pitch.octave : -1};
}

void CMusicXMLWriter::SetNextChordIsTied(int voice) {
  if (voice >= 0 && voice < kVoices) m_nextChordTied[voice] = true;
}

const CMusicXMLWriter::OpenTie* CMusicXMLWriter::FindOpenTie(int voice, TieKey key) const {
  NIFF_ASSERT(voice >= 0 && voice < kVoices, kCheck, nullptr);
  for (int k = 0; k < m_openTieCount[voice]; ++k)
    if (m_openTies[voice][k].key == key && m_openTies[voice][k].chord < m_chordCount[voice]) return &m_openTies[voice][k];
  // Null means that the head is not tied to; the pointer of a match goes into m_openTies and is
  // valid until that array changes.
  return nullptr;
}

// Keeps the ties that the present chord started and drops older ones that found no note to end on.
// Kept entries move to the front, so the array stays without gaps.
void CMusicXMLWriter::EndUnclosedTies(int voice) {
  int kept = 0;
  for (int k = 0; k < m_openTieCount[voice]; ++k)
    if (m_openTies[voice][k].chord == m_chordCount[voice]) m_openTies[voice][kept++] = m_openTies[voice][k];
  m_openTieCount[voice] = kept;
}

// Stops the tie that reaches this head and then, if the chord is to be tied on, starts a new one,
// so a middle note of a chain does both. The result has bit 2 for a stop and bit 1 for a start.
// Grace notes take no part.
int CMusicXMLWriter::WriteTieTags(const char* record, int voice, TieKey key, int alteration, int position, bool grace,
                                  const CQLTimingInfo& timing, bool musicRead) {
  int result = 0;
  if (const OpenTie* tie = grace ? nullptr : FindOpenTie(voice, key)) {
    m_xml.StartXMLTagWithParam(u"tie type", u"stop", u"", u"/", MXMLSTR_NEWLINE);
    const int k = static_cast<int>(tie - m_openTies[voice]);
    // The last entry fills the gap, since order does not matter; tie must not be used after this.
    m_openTies[voice][k] = m_openTies[voice][--m_openTieCount[voice]];
    result |= 2;
  }
  if (m_nextChordTied[voice] && !grace && m_openTieCount[voice] < kOpenTies) {
    CQLReader reader;
    reader.InheritTimingInfo(timing, m_stave, {.musicRead = musicRead});
    reader.SetFirstBlock(record, m_stave);
    // The tie mark belongs to the whole chord, but each head is tested by itself, as the next
    // chord may lack some of its pitches.
    if (QLDocInterface::CanNoteBeTied(record, m_stave, static_cast<int8_t>(position), voice, reader)) {
      m_xml.StartXMLTagWithParam(u"tie type", u"start", u"", u"/", MXMLSTR_NEWLINE);
      // Remembers the alteration that sounds here, which WriteChord gives to the note at the other
      // end even across a barline.
      m_openTies[voice][m_openTieCount[voice]++] = OpenTie{key, alteration, m_chordCount[voice]};
      result |= 1;
    }
  }
  return result;
}

// Articulation kinds are spread over three functions, here, GetTechnicalString and
// GetFermataString, because MusicXML puts them in different sections. An empty string means that
// the kind belongs elsewhere; the closing slash makes an empty element.
const char16_t* CMusicXMLWriter::GetArticulationString(int kind) {
  switch (kind) {
    case 1: return u"strong-accent/";
    case 2: return u"accent/";
    case 3: return u"tenuto/";
    case 4: return u"staccato/";
    case 12: return u"staccatissimo/";
    default: return u"";
  }
}

const char16_t* CMusicXMLWriter::GetTechnicalString(int kind) {
  switch (kind) {
    case 5: return u"down-bow/";
    case 6: return u"up-bow/";
    case 7: return u"open-string/";
    case 11: return u"stopped/";
    default: return u"";
  }
}

const char16_t* CMusicXMLWriter::GetFermataString(int kind) { return kind == 8 ? u"fermata/" : u""; }

// These numbers are the ornament's own and have nothing to do with the articulation kinds.
const char16_t* CMusicXMLWriter::GetOrnamentString(int kind) {
  switch (kind) {
    case 1: return u"mordent/";
    case 2: return u"inverted-mordent/";
    case 5:
    case 6: return u"turn/";  // MusicXML 1.0 has no inverted turn
    case 7: return u"trill-mark/";
    default: return u"";
  }
}

// Gathers what is attached to a note: ornaments, articulations, technical marks, fermata, slurs,
// ties and tuplets. Slurs and tuplets advance here, once for the first head, so a chord of three
// heads does not count three times; grace notes do not count at all. The call therefore changes
// state and must be made once for each head.
void CMusicXMLWriter::WriteNotationSection(int voice, int length, int string, int fret, int articulations,
                                           int tieFlags, bool firstHead, bool grace) {
  const int v = voice < 0 ? 0 : voice;
  CXMLOptionalSection notations(u"notations");
  m_xml.StartOptionalSection(notations);
  auto element = [&](const char16_t* name) {
    if (!*name) return;
    m_xml.OnWriteInOptionalSection();
    m_xml.StartXMLTag(name, MXMLSTR_NEWLINE);
  };
  {
    CXMLOptionalSection ornaments(u"ornaments");
    m_xml.StartOptionalSection(ornaments);
    element(GetOrnamentString(m_nextOrnament));
    m_xml.EndOptionalSection();
  }
  {
    CXMLOptionalSection section(u"articulations");
    m_xml.StartOptionalSection(section);
    for (int kind = 1; kind <= 12; ++kind)
      if (articulations & (1 << (kind - 1))) element(GetArticulationString(kind));
    m_xml.EndOptionalSection();
  }
  {
    CXMLOptionalSection technical(u"technical");
    m_xml.StartOptionalSection(technical);
    for (int kind = 1; kind <= 12; ++kind)
      if (articulations & (1 << (kind - 1))) element(GetTechnicalString(kind));
    // Strings are numbered from the other side in MusicXML: on six lines string 0 becomes 6 and
    // string 5 becomes 1. A number with bit 0x80 is not written, and -1 stands for a note without
    // tablature.
    if (string >= 0 && !(string & 0x80) && tabChannel(m_stave)) {
      m_xml.OnWriteInOptionalSection();
      m_xml.WriteXMLTagInt(u"string", StaveNumLines[m_stave] - string);
      m_xml.WriteXMLTagInt(u"fret", fret);
    }
    m_xml.EndOptionalSection();
  }
  if (articulations & (1 << 7)) element(GetFermataString(8));
  if (!grace) {
    if (firstHead) {
      for (int i = 0; i < kSlurSlots; ++i) {
        // A slur without a voice, below 0, belongs to voice 0.
        if (!m_slurClaimed[i] || (m_slurVoice[i] < 0 ? 0 : m_slurVoice[i]) != v) continue;
        // The chord that starts the slur takes nothing off its length. A slur of 256 begun on a
        // quarter stops at the next quarter, where 256 - 256 is below 1. The slot number plus one
        // pairs start and stop.
        if (m_newSlur && !m_slurRunning[i]) {
          m_xml.OnWriteInOptionalSection();
          m_xml.StartXMLTagWithParam(u"slur type", u"start", u"", Format(" number=\"%d\"/", i + 1).c_str(),
                                     MXMLSTR_NEWLINE);
          m_slurRunning[i] = true;
          m_newSlur = false;
        } else if (m_slurRunning[i]) {
          m_slurRemaining[i] -= length;
          if (m_slurRemaining[i] < 1) {
            m_xml.OnWriteInOptionalSection();
            m_xml.StartXMLTagWithParam(u"slur type", u"stop", u"", Format(" number=\"%d\"/", i + 1).c_str(),
                                       MXMLSTR_NEWLINE);
            m_slurRunning[i] = m_slurClaimed[i] = false;
          }
        }
      }
    }
    if (tieFlags & 2) element(u"tied type=\"stop\"/");
    if (tieFlags & 1) element(u"tied type=\"start\"/");
    if (firstHead) {
      // Start and countdown are separate tests, so unlike a slur the tuplet counts its first note
      // too.
      if (m_newTuplet && m_newTupletVoice == v) {
        m_xml.OnWriteInOptionalSection();
        m_xml.StartXMLTagWithParam(u"tuplet type", u"start", u"", Format(" number=\"%d\"/", v + 1).c_str(),
                                   MXMLSTR_NEWLINE);
        m_tupletRunning[v] = true;
        m_newTuplet = false;
      }
      if (m_tupletRunning[v]) {
        // Ends when either the length or the number of parts is used up. A triplet of eighths has
        // length 384; three notes of 128 bring it to 0 on the third, which gets the stop mark.
        m_tupletRemaining[v] -= length;
        --m_tupletParts[v];
        if (m_tupletRemaining[v] <= 0 || m_tupletParts[v] <= 0) {
          m_xml.OnWriteInOptionalSection();
          m_xml.StartXMLTagWithParam(u"tuplet type", u"stop", u"", Format(" number=\"%d\"/", v + 1).c_str(),
                                     MXMLSTR_NEWLINE);
          m_tupletRunning[v] = false;
        }
      }
    }
  }
  m_xml.EndOptionalSection();
}

// Gives the tuplet's ratio in one common note value. With AB 3/8 and CD 1/4 the larger denominator
// is 8, and 1/4 becomes 2 eighths: 3 actual notes, 2 normal notes, type eighth. The value is no
// finer than one division.
void CMusicXMLWriter::WriteTimeModTag(int voice) {
  const int v = voice < 0 ? 0 : voice;
  if (!(m_newTuplet && m_newTupletVoice == v) && !m_tupletRunning[v]) return;
  const FileExporting::CTimeSig& ab = m_tupletAB[v];
  CBeatCounter cd(m_tupletCD[v]);
  cd.Simplify();
  const long larger = std::max<long>(ab.GetDenominator(), cd.GetDenominator());
  const long c = std::min<long>(4L * m_divisions, larger);
  const long normal = c % cd.GetDenominator() == 0 ? cd.GetNumerator() * (c / cd.GetDenominator()) : cd.GetNumerator();
  m_xml.StartXMLSection(u"time-modification");
  m_xml.WriteXMLTagInt(u"actual-notes", ab.GetNumerator());
  m_xml.WriteXMLTagInt(u"normal-notes", static_cast<int>(normal));
  m_xml.WriteXMLTagString(u"normal-type", GetNoteTypeStringFromDenominator(c));
  m_xml.EndXMLSection(u"time-modification");
}

// Writes one side of a barline and returns the type that the caller should write on the left of
// the next measure, or 0 for nothing. A start repeat read at the end of a bar is handed on whole;
// type 4 writes its right side here and hands on 12.
int CMusicXMLWriter::WriteBarlineSection(int type, const char16_t* location) {
  const bool right = location[0] == u'r';
  if (type == 2 && right) return 2;  // the start repeat opens the next measure
  if (type == 0) return 0;
  const std::u16string style = Str16(QLDocInterface::GetMXMLBarlineStyleFromQuilloraBarlineType(type));
  const std::u16string repeat = Str16(QLDocInterface::GetMXMLRepeatDirFromQuilloraBarlineType(type));
  m_xml.StartXMLSectionWithParam(u"barline location", location, u"", u"");
  if (!style.empty()) m_xml.WriteXMLTagString(u"bar-style", style.c_str());
  if (!repeat.empty()) m_xml.StartXMLTagWithParam(u"repeat direction", repeat.c_str(), u"", u"/", MXMLSTR_NEWLINE);
  m_xml.EndXMLSection(u"barline");
  return type == 4 && !repeat.empty() ? 12 : 0;
}

// ---- Directions, texts and lyrics ----

void CMusicXMLWriter::WriteDirectionSection() {
  CXMLOptionalSection direction(u"direction");
  CXMLOptionalSection type(u"direction-type");
  m_xml.StartOptionalSection(direction);
  m_xml.StartOptionalSection(type);
  if (m_nextPedal == 1 || m_nextPedal == 2) {
    m_xml.OnWriteInOptionalSection();
    m_xml.StartXMLTagWithParam(u"pedal type", m_nextPedal == 1 ? u"start" : u"stop", u"", u"/", MXMLSTR_NEWLINE);
  }
  if (m_nextCodaSegno == 1 || m_nextCodaSegno == 2) {
    m_xml.OnWriteInOptionalSection();
    m_xml.StartXMLTag(m_nextCodaSegno == 1 ? u"segno/" : u"coda/", MXMLSTR_NEWLINE);
  }
  m_xml.EndOptionalSection();
  m_xml.EndOptionalSection();
  m_nextPedal = m_nextCodaSegno = 0;
}

// Holds the hairpin for the next chord or rest. While one is waiting, further ones are ignored,
// and one at an implausible position is left out.
void CMusicXMLWriter::OnReadHairpin(const char* record, int direction) {
  if (m_newHairpin) return;
  CNiffDescriptionHairpin hairpin;
  hairpin.ReadFromQLDoc(record);
  if (!hairpin.IsSensiblePosition()) return;
  hairpin.SetDirection(static_cast<uint8_t>(direction));
  m_pendingHairpin = hairpin;
  m_newHairpin = true;
}

void CMusicXMLWriter::WriteHairpin(const CNiffDescriptionHairpin& hairpin, bool stop) {
  NIFF_ASSERT(hairpin.GetDirection() != 0, kCheck, nullptr);
  const bool crescendo = hairpin.GetDirection() == CNiffDescriptionHairpin::kCrescendo;
  // The spread belongs to the open end: a crescendo is open where it stops, a diminuendo where it
  // starts. The closed end has spread 0.
  const bool open = crescendo ? stop : !stop;
  const int spread = open ? static_cast<int>(ToMXMLUnits(hairpin.GetOpening())) : 0;
  const char16_t* type = stop ? u"stop" : crescendo ? u"crescendo" : u"diminuendo";
  m_xml.StartXMLSectionWithParam(u"direction placement", u"above", u"", u"");
  m_xml.StartXMLSection(u"direction-type");
  const std::u16string rest = Format(" spread=\"%d\" ", spread) +
                              CompilePositionString(hairpin.GetStartX(), hairpin.GetStartY()) + u"/";
  m_xml.StartXMLTagWithParam(u"wedge type", type, u"", rest.c_str(), MXMLSTR_NEWLINE);
  m_xml.EndXMLSection(u"direction-type");
  m_xml.WriteXMLTagInt(u"offset", 0);
  m_xml.EndXMLSection(u"direction");
}

// Runs before each chord or rest is written. The running hairpin is stopped first, so one lasts
// from the chord it was read for to the next chord or rest, and two do not overlap.
void CMusicXMLWriter::UpdateHairpins() {
  if (m_hairpinRunning) {
    WriteHairpin(m_runningHairpin, true);
    m_hairpinRunning = false;
  }
  if (m_newHairpin) {
    WriteHairpin(m_pendingHairpin, false);
    m_newHairpin = false;
    m_hairpinRunning = true;
    m_runningHairpin = m_pendingHairpin;
  }
}

namespace {

// Whether a text record follows the chord or rest at record before the next
// record of another kind than a group: only then do the text readers have
// anything to read.
bool TextsFollow(const char* record, int stave) {
  int32_t length = 0;
  const char* area = channel_walk::channelOf(stave, &length);
  if (!area || record < area || record >= area + length) return false;
  int32_t at = static_cast<int32_t>(record - area);
  for (int32_t n = channel_walk::recordLengthAt(area, length, at); n > 0;
       n = channel_walk::recordLengthAt(area, length, at)) {
    at += n;
    if (at >= length) return false;
    const int kind = QLDocInterface::ReadBlockType(area + at);
    if (kind == kBlockMisc) return true;
    if (kind != kBlockGroup) return false;
  }
  return false;
}

}  // namespace

void CMusicXMLWriter::WriteHairpinsAndWords(const char* record, const CQLTimingInfo& timing) {
  UpdateHairpins();
  if (!TextsFollow(record, m_stave)) return;
  CQLReaderRelativeText texts;
  texts.InheritTimingInfo(timing, m_stave, {.musicRead = true});
  texts.SetFirstBlock(record, m_stave);
  texts.WriteWordsSection(this);
}

// Called while the `note` is still open, after its notations, because lyrics are children of the
// note; words go out before it.
void CMusicXMLWriter::WriteLyrics(const char* record, const CQLTimingInfo& timing) {
  if (!TextsFollow(record, m_stave)) return;
  CQLReaderLyrics lyrics;
  lyrics.InheritTimingInfo(timing, m_stave, {.musicRead = true});
  lyrics.SetFirstBlock(record, m_stave);
  CMXMLLyricList& list = lyrics.ReadLyrics();
  list.SetMXMLWriter(this);
  list.OutputToFile();
}

// ---- The driver ----

namespace {

// The stave's instrument as the part list and the parts see it.
struct InstrumentInfo {
  int program = 1;
  int channel = 0;
  int transposition = 0;
  bool drum = false;
  unsigned char drumMap[kPercussionMapSize] = {};
};

InstrumentInfo GetInstrumentInfo(int stave, int* channelCounter) {
  InstrumentInfo info;
  signed char transposition = 0;
  info.program = getMIDIProgram(StaveInstrument[stave], &transposition, stave, info.drumMap);
  info.transposition = transposition;
  // Fewer than four lines or a program above 999 mean percussion, unless the stave is tablature:
  // that keeps its pitches and takes the default program instead.
  const bool percussion = StaveNumLines[stave] < 4 || info.program > 999;
  if (percussion && !tabChannel(stave)) {
    info.drum = true;
    info.program = 1;
    info.channel = 10;
    return info;
  }
  if (percussion) info.program = defaultMIDIProgram(stave);
  if (channelCounter) {
    // Drum staves use channel 10, so the count for the others goes from 9 to 11. Drum staves
    // return earlier and do not move the count.
    info.channel = *channelCounter;
    *channelCounter = *channelCounter == 9 ? 11 : *channelCounter + 1;
  }
  return info;
}

// The texts of the header, the first of each kind on the base stave's
// first page.
struct HeaderTexts {
  std::u16string title, composer, lyricist, copyright, subtitle;
  // Kept apart from the texts, so an empty first text still counts as found and a later one does
  // not replace it.
  bool seen[5] = {};
};

// Walks stave 0 up to the first end-of-page barline. Without a channel the loop does not run and
// the texts stay empty.
HeaderTexts ReadBaseStaff() {
  HeaderTexts texts;
  int32_t length = 0;
  const char* area = channel_walk::channelOf(0, &length);
  for (int32_t at = 0; area && at < length;) {
    const int32_t n = channel_walk::recordLengthAt(area, length, at);
    // A length of 0 or less would keep the walk on the same record for good.
    NIFF_ASSERT(n > 0, kCheck, nullptr);
    const char* record = area + at;
    if (channel_walk::markerAt(area, length, at) && QLDocInterface::ReadBarlineType(record) == kQLEndOfPage) break;
    if (QLDocInterface::ReadBlockType(record) == kBlockMisc) {
      std::unique_ptr<CNiffDescriptionText> text;
      std::u16string* slot = nullptr;
      int index = 0;
      switch (QLDocInterface::ReadMiscBlockType(record)) {
        case kMiscTitle: text.reset(new CNiffDescriptionTextTitle), slot = &texts.title, index = 0; break;
        case kMiscComposer: text.reset(new CNiffDescriptionTextComposer), slot = &texts.composer, index = 1; break;
        case kMiscLyricist: text.reset(new CNiffDescriptionTextLyricist), slot = &texts.lyricist, index = 2; break;
        case kMiscCopyright: text.reset(new CNiffDescriptionTextCopyright), slot = &texts.copyright, index = 3; break;
        case kMiscSubtitle: text.reset(new CNiffDescriptionTextSubtitle), slot = &texts.subtitle, index = 4; break;
        default: break;
      }
      if (text && !texts.seen[index]) {
        text->ReadFromQLDoc(record, length - at, 0);
        *slot = text->PrintedText();
        texts.seen[index] = true;
      }
    }
    at += n;
  }
  return texts;
}

// Today's date as the DTD documents the encoding date: yyyy-mm-dd.
std::u16string EncodingDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  return Str16(date);
}

void WriteHeaderSection(CXMLWriter& xml) {
  const HeaderTexts texts = ReadBaseStaff();
  xml.StartXMLSection(u"work");
  xml.WriteXMLTagString(u"work-number", u"");
  // The title goes into `movement-title` and the subtitle into `work-title`.
  xml.WriteXMLTagString(u"work-title", texts.subtitle.c_str());
  xml.EndXMLSection(u"work");
  xml.WriteXMLTagString(u"movement-number", u"");
  xml.WriteXMLTagString(u"movement-title", texts.title.c_str());
  xml.StartXMLSection(u"identification");
  // The opening tag carries an attribute, so the name for the closing tag is passed separately.
  xml.WriteXMLTagString(u"creator type=\"composer\"", texts.composer.c_str(), u"creator");
  xml.WriteXMLTagString(u"creator type=\"poet\"", texts.lyricist.c_str(), u"creator");
  xml.WriteXMLTagString(u"rights", texts.copyright.c_str());
  xml.StartXMLSection(u"encoding");
  xml.WriteXMLTagString(u"encoding-date", EncodingDate().c_str());
  xml.WriteXMLTagString(u"encoder", u"");
  xml.WriteXMLTagString(u"software", MXMLSTR_TAMBERLYNQUILLORA);
  xml.WriteXMLTagString(u"encoding-description", u"MusicXML 1.0 file");
  xml.EndXMLSection(u"encoding");
  xml.WriteXMLTagString(u"source", u"Scanned sheet music");
  xml.EndXMLSection(u"identification");
}

// Declares a part for stave 1 and up; stave 0 holds the page texts and is no part. The ids P1, P2
// and so on must match those of PartWriter::Write. Staves are visited in order because the MIDI
// channels are dealt out on the way.
void WritePartList(CXMLWriter& xml, int staves) {
  xml.StartXMLSection(u"part-list");
  int channelCounter = 1;
  for (int n = 1; n < staves; ++n) {
    const std::u16string part = Format("P%d", n);
    xml.StartXMLSectionWithParam(u"score-part id", part.c_str(), u"", u"");
    const InstrumentInfo info = GetInstrumentInfo(n, &channelCounter);
    xml.WriteXMLTagString(u"part-name", StaveInstrument[n]);
    const char16_t* abbreviation = GetInstrumentAbbreviation(n);
    xml.WriteXMLTagString(u"part-abbreviation", abbreviation ? abbreviation : u"");
    auto midiInstrument = [&](const std::u16string& id, int unpitched) {
      xml.StartXMLSectionWithParam(u"midi-instrument id", id.c_str(), u"", u"");
      xml.WriteXMLTagInt(u"midi-channel", info.channel);
      xml.WriteXMLTagInt(u"midi-program", info.program);
      if (unpitched > 0) xml.WriteXMLTagInt(u"midi-unpitched", unpitched);
      xml.EndXMLSection(u"midi-instrument");
    };
    if (!info.drum) {
      const std::u16string id = Format("P%d-I1", n);
      xml.StartXMLSectionWithParam(u"score-instrument id", id.c_str(), u"", u"");
      xml.WriteXMLTagString(u"instrument-name", StaveInstrument[n]);
      xml.EndXMLSection(u"score-instrument");
      midiInstrument(id, 0);
    } else {
      // A drum stave has one instrument for each position that occurs in its music, found by
      // reading the stave ahead.
      bool used[CQLReaderDrumSoundEnumerator::kPositions];
      int sound[CQLReaderDrumSoundEnumerator::kPositions];
      CQLReaderDrumSoundEnumerator drums;
      drums.PreOutputNewStaff({});
      int32_t used_length = 0;
      drums.SetFirstBlock(channel_walk::channelOf(n, &used_length), n);
      drums.GetDrumInfo(used, sound);
      for (int k = 0; k < CQLReaderDrumSoundEnumerator::kPositions; ++k) {
        if (!used[k]) continue;
        const std::u16string id = Format("P%d-I%d", n, sound[k]);
        xml.StartXMLSectionWithParam(u"score-instrument id", id.c_str(), u"", u"");
        const int key = info.drumMap[k];
        // A key outside 35 to 81 has no General MIDI name, so the stave's own name is used.
        xml.WriteXMLTagString(u"instrument-name", key >= 35 && key <= 81 ? MXMLSTR_DRUM[key - 35] : StaveInstrument[n]);
        xml.EndXMLSection(u"score-instrument");
      }
      // A second loop, because the DTD wants the score instruments of a part before its MIDI
      // instruments. The key is raised by one as MusicXML counts `midi-unpitched` from 1: key 35
      // is written as 36.
      for (int k = 0; k < CQLReaderDrumSoundEnumerator::kPositions; ++k)
        if (used[k]) midiInstrument(Format("P%d-I%d", n, sound[k]), info.drumMap[k] + 1);
    }
    xml.EndXMLSection(u"score-part");
  }
  xml.EndXMLSection(u"part-list");
}

// Whether the stave's first bar is a pickup: shorter than the time
// signature printed at its start (the bar's own length follows that
// signature, shown on screen only).
bool OpensWithPickup(const char* area, int32_t length, const CBeatCounter& firstBar) {
  for (int32_t at = 0; at < length;) {
    const char* record = area + at;
    const int kind = QLDocInterface::ReadBlockType(record);
    if (kind == kBlockNote || kind == kBlockRest || isBarlineRecord(record)) return false;
    if (kind == kBlockTimeSig && !timeRecordHidden(record)) {
      const int beats = timeRecordNumerator(record), code = timeRecordDenominatorCode(record);
      return firstBar < CBeatCounter(static_cast<long>(beats) << code << 3, 1024);
    }
    const int32_t n = channel_walk::recordLengthAt(area, length, at);
    if (n <= 0) return false;
    at += n;
  }
  return false;
}

// One part: the walk of a stave channel.
class PartWriter {
 public:
  PartWriter(CMusicXMLWriter& writer, const CQLReaderIndexer& index, int stave)
      : m_writer(writer), m_xml(writer.Xml()), m_index(index), m_stave(stave), m_barCount(index.CountBarsInScore()) {}

  void Write() {
    m_writer.Reset();
    const std::u16string id = Format("P%d", m_stave);
    m_xml.StartXMLSectionWithParam(u"part id", id.c_str(), u"", u"");
    const InstrumentInfo info = GetInstrumentInfo(m_stave, nullptr);
    int32_t length = 0;
    const char* area = channel_walk::channelOf(m_stave, &length);
    NIFF_ASSERT(area && length > 0, kCheck, nullptr);
    const CStaffInfo* first = m_index.FindEntry(0, m_stave);
    NIFF_ASSERT(first != nullptr, kCheck, nullptr);
    // The timing needs the time signature and bar list of the stave's first system before the
    // pickup test, which compares that bar length with the printed one.
    m_timing.Reset();
    m_timing.SetTimeSig(first->GetTimeSig());
    m_timing.StartNewStaff(first->GetBarList());
    m_writer.StartNewMeasure(1, OpensWithPickup(area, length, m_timing.GetTimeSig())
                                    ? CMusicXMLWriter::MeasureKind::kImplicit
                                    : CMusicXMLWriter::MeasureKind::kRegular);
    // The divisions are found by reading the stave ahead, because one value has to suit the part's
    // durations and is written before its first note.
    CQLReaderDivisionsCalculator divisions;
    divisions.PreOutputNewStaff({});
    divisions.SetFirstBlock(area, m_stave);
    m_divisions = divisions.GetDivisions();
    m_writer.SetMeasureAttributes(m_divisions, m_stave, info.transposition);
    if (info.drum) {
      CQLReaderDrumSoundEnumerator drums;
      drums.PreOutputNewStaff({});
      drums.SetFirstBlock(area, m_stave);
      drums.GetDrumInfo(m_drumUsed, m_drumSounds);
      m_drum = true;
    }
    for (int32_t at = 0; at < length && !m_ended;) {
      const int32_t n = channel_walk::recordLengthAt(area, length, at);
      NIFF_ASSERT(n > 0, kCheck, nullptr);
      Record(area + at);
      at += n;
    }
    // Without an end-of-score record the last measure is still open here.
    if (!m_ended) m_xml.EndXMLSection(u"measure");
    m_xml.EndXMLSection(u"part");
  }

 private:
  // The bar length by the time last read, in 1024ths of a whole note: 6/8 has code 4, and 6 x 16 x
  // 8 = 768 gives 3/4. Whole-bar rests last this long.
  CBeatCounter BarLength() const { return CBeatCounter(static_cast<long>(m_beats) << m_beatCode << 3, 1024); }

  void Record(const char* record) {
    switch (QLDocInterface::ReadBlockType(record)) {
      case kBlockBarline: Barline(record); break;
      case kBlockClef: {
        m_recordOnSystem = true;
        const ClefCode& clef = kClefs[clefRecordType(record)];
        const int octave = ClefOctaveChange(clefRecordOctaveMark(record));
        // A clef equal to the last one read is not passed on, so the clef repeated at the head of
        // a system writes nothing.
        if (!m_clefSeen || clef.sign != m_clefSign || clef.line != m_clefLine || octave != m_clefOctave)
          m_writer.WriteClef(clef.sign, clef.line, octave);
        m_clefSeen = true, m_clefSign = clef.sign, m_clefLine = clef.line, m_clefOctave = octave;
        break;
      }
      case kBlockKeySig: {
        m_recordOnSystem = true;
        if (keyRecordHidden(record)) break;
        const int count = keyRecordCount(record);
        const int fifths = keyRecordSharps(record) ? count : -count;
        m_writer.WriteKeySignature(fifths);
        // Set even when the written key is unchanged; WriteKeySignature handles the element, this
        // the alterations of the notes that follow.
        m_writer.SetKeySig(fifths);
        break;
      }
      case kBlockTimeSig: {
        m_recordOnSystem = true;
        // The first visible time signature in a bar counts and later ones are passed over. EndBar
        // and EndOfSystem clear the flag.
        if (m_timeInBar || timeRecordHidden(record)) break;
        m_timeInBar = true;
        m_beats = timeRecordNumerator(record);
        m_beatCode = timeRecordDenominatorCode(record);
        m_writer.WriteTimeSignature(m_beatCode, m_beats, timeRecordSymbol(record),
                                    timeRecordNotPrinted(record) ? CMusicXMLWriter::TimeSignatureShown::kOnScreenOnly
                                                                 : CMusicXMLWriter::TimeSignatureShown::kPrinted);
        break;
      }
      case kBlockNote:
      case kBlockRest: {
        m_recordOnSystem = true;
        m_writer.EndAttributeSection();
        if (m_writer.PassedAttributeSection()) m_writer.WriteDirectionSection();
        // Notes wait for the first attribute section of the part, which carries the divisions that
        // their durations are counted in.
        if (m_writer.PassedAttributeSection() && !m_skip) {
          const bool fitted = QLDocInterface::ReadBlockType(record) == kBlockNote
                                  ? m_writer.WriteChord(record, m_timing, m_drum ? m_drumUsed : nullptr,
                                                        m_drumSounds, m_recordOnSystem)
                                  : m_writer.WriteRest(record, m_timing, BarLength());
          // After a note that does not fit, the rest of the bar is left out up to the next barline
          // record; EndBar pads what is missing.
          if (!fitted) m_skip = true;
        }
        m_noteOnSystem = true;
        break;
      }
      case kBlockGroup:
        m_recordOnSystem = true;
        m_writer.EndAttributeSection();
        if (m_writer.PassedAttributeSection() && !m_skip) Group(record);
        break;
      default:
        m_recordOnSystem = true;
        switch (QLDocInterface::ReadMiscBlockType(record)) {
          case kMiscCrescendo: m_writer.OnReadHairpin(record, CNiffDescriptionHairpin::kCrescendo); break;
          case kMiscDiminuendo: m_writer.OnReadHairpin(record, CNiffDescriptionHairpin::kDiminuendo); break;
          case kMiscCoda: m_writer.SetNextChordCodaSegno(2); break;
          case kMiscSegno: m_writer.SetNextChordCodaSegno(1); break;
          default: break;  // texts are written with their chords
        }
        break;
    }
  }

  // Groups come before the chords they apply to, so their content is left with the writer for the
  // next chord or rest. Extents are turned into 1024ths of a whole note by the factor 8, the unit
  // in which WriteNotationSection counts down.
  void Group(const char* record) {
    const GroupRecord group(record);
    const int voice = group.voice();
    const int extent = group.extent() * 8;
    switch (QLDocInterface::ReadHorizGroupType(record)) {
      case kGroupTuplet: {
        const int length = group.tupletCount() * group.tupletUnit() * 8;
        try {
          CQLReader reader;
          reader.InheritTimingInfo(m_timing, m_stave, {.musicRead = m_recordOnSystem});
          reader.SetFirstBlock(record, m_stave);
          CNiffDescriptionTuplet tuplet;
          bool valid = false;
          tuplet.ReadFromQLDoc(record, m_stave, reader, &valid, true);
          if (valid) m_writer.OnReadTuplet(voice, extent, length, tuplet);
        } catch (const CNiffWriterError& error) {
          // Reason 4 costs just this tuplet, and its notes keep their written values; other errors
          // go on up and end the export.
          if (error.GetReason() != 4) throw;  // an unreadable tuplet is left out
        }
        break;
      }
      case kGroupSlur: m_writer.OnReadSlur(voice, extent); break;
      case kGroupTie: m_writer.SetNextChordIsTied(voice); break;
      case kGroupPedal: {
        short pedal = 0;
        QLDocInterface::ReadPedal(record, &pedal);
        m_writer.SetNextChordPedal(pedal);
        break;
      }
      case kGroupOrnament: {
        short ornament = 0;
        QLDocInterface::ReadOrnament(record, &ornament);
        m_writer.SetNextChordOrnament(ornament);
        break;
      }
      default: break;
    }
  }

  // Sorts barline records by what they end: a bar, a system or the score. Each also ends the
  // skipping of notes that did not fit.
  void Barline(const char* record) {
    m_writer.EndAttributeSection();
    const QLBarlineType type = QLDocInterface::ReadBarlineType(record);
    if (type == 2 && !m_noteOnSystem) {
      // A start repeat before the first note of a system ends no bar. The inner call writes
      // nothing and returns 2, and the outer one writes it on the left of the measure already
      // open. Marking a note as seen makes a second one end a bar normally.
      m_writer.WriteBarlineSection(m_writer.WriteBarlineSection(type, u"right"), u"left");
      m_noteOnSystem = true;
    } else if (QLDocInterface::SignifiesEndOfBar(type)) {
      // The alterations go back to the key before the next bar's notes are read.
      m_writer.OnReadBarline();
      EndBar(type);
    } else if (type == kQLEndOfSegment) {
      EndOfSystem();
    } else if (type == kQLEndOfScore) {
      if (!m_ended) m_xml.EndXMLSection(u"measure");
      m_ended = true;
    }
    m_skip = false;
  }

  // Completes a measure in a fixed order: move the output to where the timing stands, pad the bar,
  // tell the timing, write the right barline, then close the measure and open the next. Padding
  // after the barline or the closing tag would put rests in the wrong place.
  void EndBar(QLBarlineType type) {
    m_writer.PreOutputStemOrRest(-1, false, m_timing, m_divisions);
    CBarPadderXML padder(m_writer);
    // The second argument is one division as a fraction of a whole note, 1/32 with 8 divisions,
    // below which a duration cannot be written.
    padder.PadOutBar(m_timing, CBeatCounter(1, 4L * m_divisions));
    m_timing.OnEndOfBar();
    m_timeInBar = false;
    const int handOn = m_writer.WriteBarlineSection(type, u"right");
    ++m_measuresOnSystem;
    if (m_measure >= m_barCount) return;  // the last measure stays open for the end of the score
    m_xml.EndXMLSection(u"measure");
    m_writer.StartNewMeasure(++m_measure);
    m_writer.WriteBarlineSection(handOn, u"left");
  }

  // Brings the stave level with the longest one on the system, because parts must have the same
  // measures. If that has 5 bars and this stave 3, two empty bars are added by EndBar(0), which
  // pads them and writes no barline.
  void EndOfSystem() {
    if (m_timing.IsMidBar(m_recordOnSystem)) EndBar(0);
    int bars = 0;
    m_index.FindLongestStaffOnSystem(m_system, &bars);
    const int lacking = bars - m_measuresOnSystem;
    NIFF_ASSERT(lacking >= 0, kCheck, nullptr);
    for (int i = 0; i < lacking && m_measure < m_barCount; ++i) EndBar(0);
    ++m_system;
    m_barsBefore += bars;
    // After the last system there is no index entry to look up, and no system break is written.
    if (m_barsBefore < m_barCount) {
      const CStaffInfo* next = m_index.FindEntry(m_system, m_stave);
      NIFF_ASSERT(next != nullptr, kCheck, nullptr);
      m_writer.StartNewSystem();
      m_timing.StartNewStaff(next->GetBarList());
    }
    m_measuresOnSystem = 0;
    m_skip = m_timeInBar = m_noteOnSystem = m_recordOnSystem = false;
  }

  CMusicXMLWriter& m_writer;
  CXMLWriter& m_xml;
  const CQLReaderIndexer& m_index;
  int m_stave;
  int m_barCount;
  int m_divisions = 1;
  // Number of the measure now open, counted from 1; it does not go beyond m_barCount.
  int m_measure = 1;
  int m_system = 0;
  // Bars on the systems already finished, by the longest stave of each, so it tells whether
  // another system follows.
  int m_barsBefore = 0;
  int m_measuresOnSystem = 0;
  bool m_drum = false;
  bool m_drumUsed[CQLReaderDrumSoundEnumerator::kPositions] = {};
  int m_drumSounds[CQLReaderDrumSoundEnumerator::kPositions] = {};
  // The last clef read, kept apart from the writer's copy, which is the last one accepted for
  // writing.
  bool m_clefSeen = false;
  const char16_t* m_clefSign = nullptr;
  int m_clefLine = 0;
  int m_clefOctave = 0;
  int m_beats = 4, m_beatCode = 5;
  // m_timeInBar lasts for a bar and m_skip until the next barline record; m_noteOnSystem and
  // m_recordOnSystem are cleared at the end of a system, and m_ended stops the walk for good.
  bool m_timeInBar = false, m_noteOnSystem = false, m_recordOnSystem = false, m_skip = false, m_ended = false;
  CQLTimingInfo m_timing;
};

// The whole document into the writer's open file.
void WriteDocument(CMusicXMLWriter& writer) {
  CMusicXMLWriter::SetMXMLUnits(CMusicXMLWriter::GetMXMLUnits());
  CQLReaderIndexer index;
  index.IndexWholeScore();
  CXMLWriter& xml = writer.Xml();
  xml.Write(MXMLSTR_XMLVERSION, MXMLSTR_NEWLINE);
  xml.Write(MXMLSTR_DOCTYPESCOREPARTWISE, MXMLSTR_NEWLINE);
  xml.StartXMLSection(u"score-partwise");
  WriteHeaderSection(xml);
  const int staves = channel_walk::staveCount();
  WritePartList(xml, staves);
  for (int n = 1; n < staves; ++n) PartWriter(writer, index, n).Write();
  xml.EndXMLSection(u"score-partwise");
}

}  // namespace

// Returns false for a null or empty path without a message, and for a failed save after reporting
// it. The remembered file names change on success alone.
bool SaveMusicXMLFile(const char16_t* path) {
  if (!path || !*path) return false;
  CMusicXMLWriter writer;
  const FileSaveResult saved = File_SaveReplacing(path, [&writer](FILE* stream) {
    writer.Xml().AttachFile(stream);
    bool written = true;
    try {
      WriteDocument(writer);
    } catch (const CNiffWriterError&) {
      written = false;
    }
    // DetachFile stands first so that it runs after a failed export too; the other way round a
    // false value would skip it and leave the writer attached to the stream.
    return writer.Xml().DetachFile() && written;
  });
  if (!saved.saved()) {
    File_ReportSaveFailure(kExportFailedMessage, path, saved);
    return false;
  }
  Uni_strncpy(XMLFileChecked, path, kPathMax);
  copyFilenameOnlyTo(xmlPath, path);
  return true;
}
