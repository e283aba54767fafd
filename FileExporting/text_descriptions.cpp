// The text descriptions of the export reader: reading each kind of text
// record and writing it to NIFF and MusicXML (see text_descriptions.h).
#include "FileExporting/text_descriptions.h"

#include <algorithm>
#include <cstdio>

#include "FileExporting/Niff/niff_api.h"
#include "FileExporting/beat_counter.h"
#include "FileExporting/playback_texts.h"
#include "score/doc/ql_doc_interface.h"
#include "score/doc/score_records.h"

namespace {

const CNiffWriterError kExportError(0, 0);

// MusicXML names and fixed texts of the directions and lyrics.
constexpr const char16_t* kNewline = u"\r\n";
constexpr const char16_t* kEmpty = u"";
// Names of this kind join an element and its attribute for the opening tag. The closing tag takes
// the bare element name, here kDirection, so the two constants must be kept in step.
constexpr const char16_t* kDirectionPlacement = u"direction placement";
constexpr const char16_t* kDirection = u"direction";
constexpr const char16_t* kAbove = u"above";
constexpr const char16_t* kDirectionType = u"direction-type";
constexpr const char16_t* kWords = u"words";
constexpr const char16_t* kDynamics = u"dynamics";
constexpr const char16_t* kOffset = u"offset";
constexpr const char16_t* kSoundDynamics = u"sound dynamics";
constexpr const char16_t* kSoundTempo = u"sound tempo";
constexpr const char16_t* kLyricNumber = u"lyric number";
constexpr const char16_t* kLyric = u"lyric";
constexpr const char16_t* kSyllabic = u"syllabic";
constexpr const char16_t* kSingle = u"single";
constexpr const char16_t* kText = u"text";

// Chunks the NIFF texts are anchored to.
constexpr FOURCC kAnchorPageHeader = "pghd";
constexpr FOURCC kAnchorTimeSlice = "tmsl";

// The tempo of a part before any tempo mark, quarter notes a minute.
constexpr long kDefaultExportTempo = 80;

// Fields of a guitar-chord record after the misc header: x, y, the flags
// with the base fret, the three bytes of string values, and the two bytes
// of root, type and bass.
constexpr int kGridBytes = 5;
// The two bytes beyond a grid's five are needed only for the chord symbol, so a record can be long
// enough for a grid and still be refused as a chord.
constexpr int kChordBytes = 7;

// The NIFF placement tags take 16-bit values.
short clampShort(long v) { return static_cast<short>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// The export error unless the record holds `fields` bytes after its misc
// header within the bytes available.
void requireFields(const char* record, int64_t available, int fields) {
  // The tests run from left to right: the pointer and the byte count are checked before the block
  // type is read from the record.
  NIFF_ASSERT(record != nullptr && available >= 1 && QLDocInterface::ReadBlockType(record) == kBlockMisc, kExportError,
              "not a text record");
  // The length depends on the file version, so CurrentScoreVersion must be that of the score the
  // record belongs to.
  const int32_t length = getnumbytesBounded(record, available, CurrentScoreVersion);
  // The chord and grid readers called afterwards take a bare pointer without a length, so this is
  // the check that keeps them inside the record.
  NIFF_ASSERT(length >= QLDocInterface::GetMiscDataBlockOffset() + fields, kExportError, "chord record too short");
}

}  // namespace

// ---- CNiffDescriptionText ----

CNiffDescriptionText::CNiffDescriptionText() : m_text(nullptr, 0), m_horizontal(0), m_vertical(0) {}

// The offset is set after the text, since a reader may replace m_text as a whole, as those of the
// chords and grids do.
void CNiffDescriptionText::ReadFromQLDoc(const char* record, int64_t available, long offset) {
  ReadTextStringFromQLDoc(record, available);
  m_text.SetOffset(offset);
}

void CNiffDescriptionText::ReadTextStringFromQLDoc(const char* record, int64_t available) {
  ReadTextWith(getTextRelative, record, available);
}

// Absolute and relative texts differ only in the function passed here. A record that it refuses
// ends in the export error instead of leaving an empty text behind.
void CNiffDescriptionText::ReadTextWith(bool (*reader)(const char*, int64_t, char16_t*, int), const char* record,
                                        int64_t available) {
  char16_t text[kPlaybackTextUnits];
  NIFF_ASSERT(reader(record, available, text, kPlaybackTextUnits), kExportError, "text record refused");
  SetTextString(text);
}

// The base version of ReadFromQLDoc is named outright. The absolute and relative versions call
// this method, so a virtual call would come back here without end.
void CNiffDescriptionText::ReadTextAndPosition(const char* record, int64_t available, long offset,
                                               void (*position)(const char*, int*, int*)) {
  // The text first: its reader has checked that the position lies inside
  // the record.
  CNiffDescriptionText::ReadFromQLDoc(record, available, offset);
  int x = 0, y = 0;
  position(record, &x, &y);
  m_horizontal = x;
  m_vertical = y;
}

// The chunk names its text by offset alone, so the offset must be set before this is called.
void CNiffDescriptionText::OutputTextToNiffFile() const { NiffApi_WriteText(m_text.GetOffset()); }

// An empty result is how the writers below recognise a text that is wholly hidden.
std::u16string CNiffDescriptionText::PrintedText() const { return withMusicCharacters(printedPartOfText(GetText())); }

// Hidden words are kept here. Dynamics and tempo are worked out from this text, so a mark that is
// not printed still acts on the sound.
std::u16string CNiffDescriptionText::MeaningText() const { return textWithoutHiding(GetText()); }

// A hidden text falls back to its meaning so that NIFF still gets its words; the relative texts
// then tag it invisible.
std::u16string CNiffDescriptionText::NiffText() const {
  const std::u16string printed = PrintedText();
  return printed.empty() ? withMusicCharacters(MeaningText()) : printed;
}

// The copy holds NiffText, not the stored string, under the same offset. One unit more than the
// text is allocated for the closing zero, and the returned object belongs to the caller.
CNiffString* CNiffDescriptionText::CreateCopyOfString() const {
  const std::u16string text = NiffText();
  char16_t* copy = new char16_t[text.size() + 1];
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = 0;
  return new CNiffString(copy, m_text.GetOffset());
}

// ---- Absolute texts ----

void CNiffDescriptionTextAbsolute::ReadFromQLDoc(const char* record, int64_t available, long offset) {
  ReadTextAndPosition(record, available, offset, QLDocInterface::ReadTextPositionAbsolute);
}

void CNiffDescriptionTextAbsolute::ReadTextStringFromQLDoc(const char* record, int64_t available) {
  ReadTextWith(getTextAbsolute, record, available);
}

// Tags apply to the chunk written last, so the text has to go out before its anchor and placement.
// The vertical position keeps its sign here, unlike that of a relative text.
void CNiffDescriptionTextAbsolute::OutputToNiffFile() const {
  OutputTextToNiffFile();
  NiffApi_WriteTagAnchorOverride(kAnchorPageHeader);
  NiffApi_WriteTagAbsPlacement(clampShort(m_horizontal), clampShort(m_vertical));
}

// ---- Labels ----

void CNiffDescriptionTextLabel::SetText(const char16_t* text, long offset) {
  SetTextString(text);
  m_text.SetOffset(offset);
}

// A 32-bit number takes at most 11 characters with its sign, so 24 leave room for the closing
// zero. Digits and the minus sign have the same codes in UTF-16 and can be widened one by one.
void CNiffDescriptionTextLabel::SetText(int number, long offset) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%d", number);
  char16_t text[24];
  int i = 0;
  for (; digits[i]; ++i) text[i] = static_cast<char16_t>(digits[i]);
  text[i] = 0;
  SetText(text, offset);
}

// ---- Relative texts ----

void CNiffDescriptionTextRelative::ReadFromQLDoc(const char* record, int64_t available, long offset) {
  ReadTextAndPosition(record, available, offset, QLDocInterface::ReadTextPositionRelative);
}

void CNiffDescriptionTextRelative::ReadTextStringFromQLDoc(const char* record, int64_t available) {
  ReadTextWith(getTextRelative, record, available);
}

void CNiffDescriptionTextRelative::WriteNiffPlacement() const {
  // The score measures downwards, NIFF upwards.
  NiffApi_WriteTagAnchorOverride(kAnchorTimeSlice);
  // The sign is turned before the value is limited: -32768 becomes 32768 and is held at 32767,
  // where a 16-bit value could not be negated.
  NiffApi_WriteTagAbsPlacement(clampShort(m_horizontal), clampShort(-m_vertical));
}

// Derived texts replace the chunk written first, a dynamic or a tempo marking for example, and
// share the placement and the invisible tag that follow it.
void CNiffDescriptionTextRelative::OutputToNiffFile() const {
  OutputTextToNiffFile();
  WriteNiffPlacement();
  // A hidden text says what it says to a reader that plays, not printed.
  if (PrintedText().empty() && !MeaningText().empty()) NiffApi_WriteTagInvisible();
}

// The result serves as an opening tag only, since it carries the position as attributes. Callers
// close the element with the bare tag.
std::u16string CNiffDescriptionTextRelative::CompileTextTagWithOffsets(CMusicXMLTextOutput* writer,
                                                                       const char16_t* tag) const {
  return std::u16string(tag) + u" " + writer->CompilePositionString(m_horizontal, m_vertical);
}

void CNiffDescriptionTextRelative::OutputToMXMLFile(CMusicXMLTextOutput* writer) const {
  // A hidden text is not printed: only what it does to the sound is kept.
  if (PrintedText().empty()) {
    // The sound element then stands directly in the measure, without a direction around it, which
    // MusicXML allows.
    OutputOptionalInfoToMXMLFile(writer);
    return;
  }
  writer->StartXMLSectionWithParam(kDirectionPlacement, kAbove, kEmpty, kEmpty);
  writer->StartXMLSection(kDirectionType);
  OutputMainTextDescriptionToMXMLFile(writer);
  writer->EndXMLSection(kDirectionType);
  // MusicXML fixes the order inside a direction: the direction types, then the offset, then the
  // sound that OutputOptionalInfoToMXMLFile may add.
  writer->WriteXMLTagInt(kOffset, 0, nullptr);
  OutputOptionalInfoToMXMLFile(writer);
  writer->EndXMLSection(kDirection);
}

void CNiffDescriptionTextRelative::OutputMainTextDescriptionToMXMLFile(CMusicXMLTextOutput* writer) const {
  writer->WriteXMLTagString(CompileTextTagWithOffsets(writer, kWords).c_str(), PrintedText().c_str(), kWords);
}

// ---- Dynamics ----

const char16_t* const CNiffDescriptionTextDynamic::pstrDynamicTextLookupTable[kCodes] = {
    u"pppp", u"ppp", u"pp",  u"p",  u"mp", u"mf",    u"f",         u"ff",  u"fff",       u"ffff",
    u"sp",   u"sf",  u"sfz", u"fz", u"fp", u"cresc", u"crescendo", u"dim", u"diminuendo"};

// The entries follow the first 15 of the lookup table, at code - 1. The closing slash makes each
// an empty element once StartXMLTag puts it in brackets.
const char16_t* const CNiffDescriptionTextDynamic::pstrMXMLDynamicString[15] = {
    u"pppp/", u"ppp/",  u"pp/", u"p/",  u"mp/",  u"mf/", u"f/", u"ff/",
    u"fff/",  u"ffff/", u"sp/", u"sf/", u"sfz/", u"fz/", u"fp/"};

// MusicXML states sound dynamics in per cent of a forte of MIDI velocity 90, so the 141 of ffff
// comes to about 127, the highest velocity.
const int CNiffDescriptionTextDynamic::pnMXMLVolumeCode[10] = {11, 26, 40, 54, 69, 83, 98, 112, 127, 141};

namespace {
// Codes tried when matching a text: "diminuendo" (19) is not.
constexpr unsigned char kLastMatchedDynamic = 18;
// Codes 11 to 15, sp to fp, have a MusicXML mark but no volume. The words from 16 on have neither.
constexpr unsigned char kLastMarkedDynamic = 15;
constexpr unsigned char kLastVolumeDynamic = 10;
}  // namespace

// Codes start at 1, and 0 stands for no dynamic, so both 0 and a code past the table give null.
const char16_t* CNiffDescriptionTextDynamic::GetDynamicText(unsigned char code) {
  return code >= 1 && code <= kCodes ? pstrDynamicTextLookupTable[code - 1] : nullptr;
}

// The whole text must match, capitals included: "p" is a dynamic, while "P" or "p dolce" is not.
bool CNiffDescriptionTextDynamic::IsSameDynamicString(const char16_t* text, unsigned char code) {
  const char16_t* want = GetDynamicText(code);
  if (!text || !want) return false;
  return std::u16string_view(text) == std::u16string_view(want);
}

// The meaning is compared, not the printed part, so a hidden "ff" is found as well.
unsigned char CNiffDescriptionTextDynamic::GetDynamicCode() const {
  const std::u16string said = MeaningText();
  for (unsigned char code = 1; code <= kLastMatchedDynamic; ++code)
    if (IsSameDynamicString(said.c_str(), code)) return code;
  return 0;
}

bool CNiffDescriptionTextDynamic::IsVolumeDynamic() const {
  const unsigned char code = GetDynamicCode();
  return code >= 1 && code <= kLastVolumeDynamic;
}

// For "p" the code is 4 and the entry at index 3 gives 54. The 0 for other texts means that there
// is no volume, not silence.
int CNiffDescriptionTextDynamic::GetMXMLVolume() const {
  return IsVolumeDynamic() ? pnMXMLVolumeCode[GetDynamicCode() - 1] : 0;
}

const char16_t* CNiffDescriptionTextDynamic::GetMXMLText() const {
  const unsigned char code = GetDynamicCode();
  return code >= 1 && code <= kLastMarkedDynamic ? pstrMXMLDynamicString[code - 1] : nullptr;
}

// Code 0 means that no dynamic was matched; such a text is written as ordinary words so that it is
// not lost.
void CNiffDescriptionTextDynamic::OutputTextToNiffFile() const {
  const unsigned char code = GetDynamicCode();
  if (code)
    NiffApi_WriteDynamic(code);
  else
    CNiffDescriptionTextRelative::OutputTextToNiffFile();
}

void CNiffDescriptionTextDynamic::OutputToMXMLFile(CMusicXMLTextOutput* writer) const {
  // Only the marks MusicXML has: crescendo and diminuendo words and other
  // texts are left out.
  if (GetMXMLText()) CNiffDescriptionTextRelative::OutputToMXMLFile(writer);
}

void CNiffDescriptionTextDynamic::OutputMainTextDescriptionToMXMLFile(CMusicXMLTextOutput* writer) const {
  writer->StartXMLSection(CompileTextTagWithOffsets(writer, kDynamics).c_str());
  // The mark cannot be null here, because OutputToMXMLFile has already turned away texts without
  // one.
  writer->StartXMLTag(GetMXMLText(), kNewline);
  writer->EndXMLSection(kDynamics);
}

void CNiffDescriptionTextDynamic::OutputOptionalInfoToMXMLFile(CMusicXMLTextOutput* writer) const {
  // Accents such as sfz are printed but set no lasting volume, so no sound element is written for
  // them.
  if (IsVolumeDynamic()) writer->StartXMLTagWithParam(kSoundDynamics, GetMXMLVolume(), kEmpty, u"/", kNewline);
}

// ---- Tempo ----

long CNiffDescriptionTextTempo::m_nCurrentTempo = kDefaultExportTempo;
bool CNiffDescriptionTextTempo::m_fHaveEstablishedBPM = false;

// Both values are static and shared by all tempo texts. Without a reset before each part, a
// relative tempo would be reckoned from the end of the part before.
void CNiffDescriptionTextTempo::ResetTempo() {
  m_nCurrentTempo = kDefaultExportTempo;
  m_fHaveEstablishedBPM = false;
}

// This works out the tempo without storing it, but it does set the shared flag although it is
// const. An unknown text returns the current tempo, which the caller takes as no change.
long CNiffDescriptionTextTempo::GetNewBPM() const {
  long bpm = m_nCurrentTempo;
  int kind = 0, value = 0;
  const std::u16string said = MeaningText();
  // A metronome mark says the tempo exactly, whatever word stands beside it
  // (as in the MIDI file's tempo map).
  if (retrieveTempo(said.c_str(), &value, nullptr)) {
    bpm = value;
    m_fHaveEstablishedBPM = true;
  } else if (interpretMusicText(said.c_str(), &kind, &value)) {
    if (kind == kPlayTempo) {
      bpm = value;
      m_fHaveEstablishedBPM = true;
    } else if (kind == kPlayRelativeTempo && m_fHaveEstablishedBPM) {
      // The value is a percentage: at 120, a word worth 75 gives 120 * 75 / 100 = 90. Before any
      // stated tempo the word is ignored, since the default is only assumed.
      bpm = bpm * value / 100;
    }
  }
  // Whole-number division can reach 0, as 1 * 50 / 100 does, so the result is held at 1 or more.
  return bpm > 0 ? bpm : 1;
}

namespace {

// The words beside a metronome mark, as one text.
std::u16string wordsAround(const MetronomeMark& mark) {
  // A space goes in only when there are words on both sides, so a mark at the start or end leaves
  // no stray blank.
  if (mark.before.empty() || mark.after.empty()) return mark.before + mark.after;
  return mark.before + u" " + mark.after;
}

const char16_t* beatUnitName(int code) {
  static const char16_t* const kNames[8] = {u"128th",  u"64th",    u"32nd", u"16th",
                                            u"eighth", u"quarter", u"half", u"whole"};
  // The mask keeps the index within the eight names.
  return kNames[code & 7];
}

}  // namespace

// The beat and the number go into the tempo marking itself, so only the words around them are left
// as its text.
std::u16string CNiffDescriptionTextTempo::NiffText() const {
  MetronomeMark mark;
  const std::u16string printed = printedPartOfText(GetText());
  if (!printed.empty() && findMetronomeMark(printed, &mark)) return wordsAround(mark);
  return CNiffDescriptionTextRelative::NiffText();
}

void CNiffDescriptionTextTempo::OutputTextToNiffFile() const {
  MetronomeMark mark;
  // Only a printed mark becomes a tempo marking. A hidden one is written as text, though GetNewBPM
  // still finds it in the meaning.
  const std::u16string printed = printedPartOfText(GetText());
  if (printed.empty() || !findMetronomeMark(printed, &mark)) {
    CNiffDescriptionTextRelative::OutputTextToNiffFile();
    return;
  }
  // The beat as a fraction of a whole note: a dot adds half.
  const int16_t denominator = static_cast<int16_t>(1 << (7 - mark.beatCode));
  // Beat code 5 gives 1 << 2 = 4, so a quarter is 1/4 and a dotted quarter 3/8. The largest
  // denominator, 2 * 128, fits the 16 bits.
  const RATIONAL beat = mark.dots ? RATIONAL{3, static_cast<int16_t>(2 * denominator)} : RATIONAL{1, denominator};
  NiffApi_WriteTempoMarking(m_text.GetOffset(), beat, static_cast<short>(mark.perMinute));
}

void CNiffDescriptionTextTempo::OutputToMXMLFile(CMusicXMLTextOutput* writer) const {
  MetronomeMark mark;
  const std::u16string printed = printedPartOfText(GetText());
  if (printed.empty() || !findMetronomeMark(printed, &mark)) {
    CNiffDescriptionTextRelative::OutputToMXMLFile(writer);
    return;
  }
  // The position goes with the first element of the mark.
  bool placed = false;
  // The first call returns the tag with its position, later calls the bare tag. The calls must
  // therefore follow the order of the output, and a leading word takes the position from the
  // metronome.
  auto tagOf = [&](const char16_t* tag) {
    const std::u16string text = placed ? std::u16string(tag) : CompileTextTagWithOffsets(writer, tag);
    placed = true;
    return text;
  };
  // A direction type holds either words or a metronome, not both, so each run of words gets a
  // section of its own, and an empty run gets none.
  auto words = [&](const std::u16string& text) {
    if (text.empty()) return;
    writer->StartXMLSection(kDirectionType);
    writer->WriteXMLTagString(tagOf(kWords).c_str(), text.c_str(), kWords);
    writer->EndXMLSection(kDirectionType);
  };
  writer->StartXMLSectionWithParam(kDirectionPlacement, kAbove, kEmpty, kEmpty);
  words(mark.before);
  writer->StartXMLSection(kDirectionType);
  std::u16string metronome = tagOf(u"metronome");
  // The attribute is added to the opening tag only; the section is closed below with the plain
  // name.
  if (mark.parentheses) metronome += u" parentheses=\"yes\"";
  writer->StartXMLSection(metronome.c_str());
  writer->WriteXMLTagString(u"beat-unit", beatUnitName(mark.beatCode), nullptr);
  // MusicXML expects the dots directly after the beat unit they lengthen and before the number.
  for (int d = 0; d < mark.dots; ++d) writer->StartXMLTag(u"beat-unit-dot/", kNewline);
  writer->WriteXMLTagInt(u"per-minute", mark.perMinute, nullptr);
  writer->EndXMLSection(u"metronome");
  writer->EndXMLSection(kDirectionType);
  words(mark.after);
  writer->WriteXMLTagInt(kOffset, 0, nullptr);
  OutputOptionalInfoToMXMLFile(writer);
  writer->EndXMLSection(kDirection);
}

void CNiffDescriptionTextTempo::OutputOptionalInfoToMXMLFile(CMusicXMLTextOutput* writer) const {
  // The tempo is worked out once, before the shared value changes. A second call after the
  // assignment would apply a relative word twice: 120 to 90, then 90 to 67.
  const long bpm = GetNewBPM();
  // A mark that repeats the current tempo writes no sound element, though its words may still be
  // printed.
  if (bpm == m_nCurrentTempo) return;
  writer->StartXMLTagWithParam(kSoundTempo, static_cast<int>(bpm), kEmpty, u"/", kNewline);
  m_nCurrentTempo = bpm;
}

// ---- Lyrics ----

void CNiffDescriptionTextLyric::OutputTextToNiffFile() const { NiffApi_WriteLyric(m_text.GetOffset(), m_verse); }

void CNiffDescriptionTextLyric::OutputToMXMLFile(CMusicXMLTextOutput* writer) const {
  const std::u16string printed = PrintedText();
  if (printed.empty()) return;  // a hidden syllable is not sung from the page
  // Verses are counted from 0 here and from 1 in MusicXML.
  writer->StartXMLSectionWithParam(kLyricNumber, m_verse + 1, kEmpty, kEmpty);
  // Each text counts as a complete word; hyphens are not turned into the beginning, middle or end
  // of one.
  writer->WriteXMLTagString(kSyllabic, kSingle, nullptr);
  writer->WriteXMLTagString(kText, printed.c_str(), nullptr);
  writer->EndXMLSection(kLyric);
}

// ---- Guitar chords and grids ----

void CNiffDescriptionTextGuitarChord::ReadTextStringFromQLDoc(const char* record, int64_t available) {
  // The length is checked before the symbol flag is read. This also covers the position, which
  // ReadTextAndPosition reads afterwards without a check of its own.
  requireFields(record, available, kChordBytes);
  m_hasSymbol = QLDocInterface::IsGuitarChordSymbolInfoPresent(record);
  if (!m_hasSymbol) return;
  char16_t* symbol = nullptr;
  QLDocInterface::ReadGuitarChordAsNiffSymbolString(record, &symbol);
  // The new string takes over the old offset, so replacing the text does not lose it when this
  // reader is called by itself.
  m_text = CNiffString(symbol, m_text.GetOffset());
}

void CNiffDescriptionTextGuitarChord::OutputToNiffFile() const {
  // A record without a chord symbol writes nothing, so no placement tags
  // stray onto the chunk before.
  if (m_hasSymbol) CNiffDescriptionTextRelative::OutputToNiffFile();
}

// The test is repeated for callers that write the text alone, without going through
// OutputToNiffFile.
void CNiffDescriptionTextGuitarChord::OutputTextToNiffFile() const {
  if (m_hasSymbol) NiffApi_WriteGuitarChordSymbol(m_text.GetOffset());
}

void CNiffDescriptionTextGuitarGrid::ReadTextStringFromQLDoc(const char* record, int64_t available) {
  requireFields(record, available, kGridBytes);
  // Both sizes are fixed at six, not read from the record, and go out with the fret string in the
  // grid chunk.
  m_strings = 6;
  m_frets = 6;
  char16_t* frets = nullptr;
  QLDocInterface::ReadGuitarGridAsString(record, &frets);
  m_text = CNiffString(frets, m_text.GetOffset());
}

void CNiffDescriptionTextGuitarGrid::OutputTextToNiffFile() const {
  NiffApi_WriteGuitarGrid(m_strings, m_frets, m_text.GetOffset());
}
