// Chord symbols in MusicXML; see musicxml_harmony.h.
#include "FileExporting/musicxml_harmony.h"

#include <cwctype>

#include "score/doc/ql_doc_interface.h"

namespace {

// Turns a guitar-chord record into a MusicXML `harmony` element. Reading keeps the record's root,
// bass, chord type and printed text; writing looks the text up in a fixed table of suffixes and
// takes the kind and the degree changes from the row it finds. The stored chord type is consulted
// just when no suffix matches. Reading must come before writing, and a record without a symbol
// writes nothing.
const CNiffWriterError kCheck(0, 0);

struct Degree {
  int value;
  int alteration;
  const char16_t* type;
};
const Degree DEGREE_ADD07n{7, 0, u"add"}, DEGREE_ADD09n{9, 0, u"add"}, DEGREE_ADD09f{9, -1, u"add"},
    DEGREE_ADD09s{9, 1, u"add"}, DEGREE_ADD11s{11, 1, u"add"}, DEGREE_ADD13n{13, 0, u"add"},
    DEGREE_ADD06f{6, -1, u"add"}, DEGREE_ALT05f{5, -1, u"alter"}, DEGREE_SUB03n{3, 0, u"subtract"},
    DEGREE_SUB05n{5, 0, u"subtract"}, DEGREE_SUB09n{9, 0, u"subtract"}, DEGREE_SUB11n{11, 0, u"subtract"};

// `degrees` is filled from the front and its unused pointers are null, which is where the writing
// loop stops.
struct ChordRow {
  unsigned id;
  const char16_t* suffix;
  const char16_t* kind;
  const Degree* degrees[4];
};

// The first suffix that the text begins with wins, so a longer suffix must stand above a shorter
// one that it starts with: "maj7#11" above "maj7", and "m" near the end because it would also
// catch "m7" and "maj9". Row 0 is the plain major chord and is not searched. FindChordRow repeats
// the bound 51.
const ChordRow pMXMLChordTable[51] = {
    {0, u"", u"major", {}},
    {4, u"5(no3rd)", u"major", {&DEGREE_SUB03n}},
    {4, u"5", u"major", {&DEGREE_SUB03n}},
    {4, u"5(omit3)", u"major", {&DEGREE_SUB03n}},
    {28, u"m9(maj7)", u"major-minor", {&DEGREE_ADD09n}},
    {2, u"m(maj7)", u"minor", {&DEGREE_ADD07n}},
    {3, u"m(add9)", u"minor", {&DEGREE_ADD09n}},
    {21, u"maj7#11", u"major-seventh", {&DEGREE_ADD11s}},
    {36, u"13sus4", u"suspended-fourth", {&DEGREE_ADD07n, &DEGREE_ADD09n, &DEGREE_ADD13n}},
    {39, u"aug7b9", u"dominant", {&DEGREE_ADD07n, &DEGREE_ADD09f}},
    {40, u"aug7#9", u"dominant", {&DEGREE_ADD07n, &DEGREE_ADD09s}},
    {16, u"7b5#9", u"dominant", {&DEGREE_ALT05f, &DEGREE_ADD09s}},
    {22, u"7sus4", u"suspended-fourth", {&DEGREE_ADD07n}},
    {29, u"9sus4", u"suspended-fourth", {&DEGREE_ADD07n, &DEGREE_ADD09n}},
    {35, u"maj13", u"major-13th", {}},
    {5, u"sus2", u"suspended-second", {}},
    {6, u"sus4", u"suspended-fourth", {}},
    {11, u"m6/9", u"minor-sixth", {&DEGREE_ADD09n}},
    {17, u"7#11", u"dominant", {&DEGREE_ADD11s}},
    {19, u"m7b5", u"half-diminished", {}},
    {20, u"maj7", u"major-seventh", {}},
    {25, u"maj9", u"major-ninth", {}},
    {27, u"m9b5", u"minor-ninth", {&DEGREE_ALT05f}},
    {30, u"add9", u"major", {&DEGREE_ADD09n}},
    {38, u"aug7", u"augmented", {&DEGREE_ADD07n}},
    {41, u"aug9", u"augmented", {&DEGREE_ADD09n}},
    {44, u"+7b9", u"augmented", {&DEGREE_ADD07n, &DEGREE_ADD09f}},
    {45, u"+7#9", u"augmented", {&DEGREE_ADD07n, &DEGREE_ADD09s}},
    {48, u"dim7", u"diminished-seventh", {}},
    {8, u"6/9", u"major-sixth", {&DEGREE_ADD09n}},
    {9, u"mb6", u"minor", {&DEGREE_ADD06f}},
    {13, u"7b5", u"dominant", {&DEGREE_ALT05f, &DEGREE_ADD09f}},
    {14, u"7b9", u"dominant", {&DEGREE_ADD09f}},
    {15, u"7#9", u"dominant", {&DEGREE_ADD09s}},
    {24, u"9b5", u"dominant-ninth", {&DEGREE_ALT05f}},
    {32, u"m11", u"minor-11th", {}},
    {34, u"m13", u"minor-13th", {&DEGREE_SUB09n, &DEGREE_SUB11n}},
    {37, u"aug", u"augmented", {}},
    {47, u"dim", u"diminished", {}},
    {10, u"m6", u"minor-sixth", {}},
    {18, u"m7", u"minor-seventh", {}},
    {26, u"m9", u"minor-ninth", {}},
    {31, u"11", u"dominant-11th", {}},
    {33, u"13", u"dominant-13th", {&DEGREE_SUB05n, &DEGREE_SUB11n}},
    {43, u"+7", u"augmented", {&DEGREE_ADD07n}},
    {46, u"+9", u"augmented", {&DEGREE_ADD09n}},
    {1, u"m", u"minor", {}},
    {7, u"6", u"major-sixth", {}},
    {12, u"7", u"dominant", {}},
    {23, u"9", u"dominant-ninth", {}},
    {42, u"+", u"augmented", {}},
};

// Compares up to the end of the prefix, so whatever follows it in the text is ignored. A text
// shorter than the prefix does not match.
bool StartsWithIgnoringCase(const std::u16string& text, const char16_t* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= text.size() || std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  return true;
}

}  // namespace

void CNiffDescriptionTextGuitarChordForMXML::ReadTextStringFromQLDoc(const char* record, int64_t available) {
  CNiffDescriptionTextGuitarChord::ReadTextStringFromQLDoc(record, available);
  if (!m_hasSymbol) return;
  QLDocInterface::ReadGuitarChordDetails(record, &m_rootStep, &m_rootAlteration, &m_bassStep, &m_bassAlteration,
                                         &m_type);
  char16_t* text = nullptr;
  // The returned array belongs to the caller: it is copied into m_chordText and then freed. A null
  // result leaves an empty text, which later counts as a chord without a suffix.
  QLDocInterface::ReadGuitarChordAsString(record, &text);
  m_chordText = text ? text : u"";
  delete[] text;
}

// Drops the root letter, and one more character when the root is altered, then searches from row
// 1. "F#m7" with alteration 1 leaves "m7", which passes over "m7b5" as too short and stops at
// "m7", a minor seventh.
int CNiffDescriptionTextGuitarChordForMXML::FindChordRow(const std::u16string& chordText, int rootAlteration,
                                                         unsigned type) {
  // The minimum keeps substr within an empty or one-letter text.
  const size_t skip = std::min(chordText.size(), size_t(rootAlteration != 0 ? 2 : 1));
  const std::u16string rest = chordText.substr(skip);
  for (int row = 1; row < 51; ++row)
    if (StartsWithIgnoringCase(rest, pMXMLChordTable[row].suffix)) return row;
  NIFF_ASSERT(type == pMXMLChordTable[0].id, kCheck, nullptr);
  return 0;
}

void CNiffDescriptionTextGuitarChordForMXML::OutputToMXMLFile(CMusicXMLTextOutput* writer) const {
  if (!m_hasSymbol) return;
  const ChordRow& row = pMXMLChordTable[FindChordRow(m_chordText, m_rootAlteration, m_type)];
  // One-letter strings, ended by the zero, because the tag writer takes text.
  const char16_t root[2] = {m_rootStep, 0}, bass[2] = {m_bassStep, 0};
  // The DTD fixes the order of the children: root, kind, bass, then degrees.
  writer->StartXMLSection(u"harmony");
  writer->StartXMLSection(u"root");
  writer->WriteXMLTagString(u"root-step", root, nullptr);
  if (m_rootAlteration != 0) writer->WriteXMLTagInt(u"root-alter", m_rootAlteration, nullptr);
  writer->EndXMLSection(u"root");
  writer->WriteXMLTagString(u"kind", row.kind, nullptr);
  // A bass is written when its step or its alteration differs from the root's, so C over C# still
  // counts as a separate bass.
  if (m_bassStep != m_rootStep || m_bassAlteration != m_rootAlteration) {
    writer->StartXMLSection(u"bass");
    writer->WriteXMLTagString(u"bass-step", bass, nullptr);
    if (m_bassAlteration != 0) writer->WriteXMLTagInt(u"bass-alter", m_bassAlteration, nullptr);
    writer->EndXMLSection(u"bass");
  }
  for (const Degree* d : row.degrees) {
    if (!d) break;
    writer->StartXMLSection(u"degree");
    writer->WriteXMLTagInt(u"degree-value", d->value, nullptr);
    writer->WriteXMLTagInt(u"degree-alter", d->alteration, nullptr);
    writer->WriteXMLTagString(u"degree-type", d->type, nullptr);
    writer->EndXMLSection(u"degree");
  }
  writer->EndXMLSection(u"harmony");
}
