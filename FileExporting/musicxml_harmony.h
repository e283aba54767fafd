// Chord symbols in MusicXML: a guitar-chord record's chord symbol written
// as `harmony` (root, kind, bass and the degrees its chord type adds, alters
// or leaves out), found by the chord text's suffix in a table of 51 chord
// kinds.
#pragma once

#include <string>

#include "FileExporting/text_descriptions.h"

class CNiffDescriptionTextGuitarChordForMXML : public CNiffDescriptionTextGuitarChord {
 public:
  void ReadTextStringFromQLDoc(const char* record, int64_t available) override;
  // `harmony`; a chord text that matches no suffix must be of chord type
  // 0 (a major chord), else it is the export error.
  void OutputToMXMLFile(CMusicXMLTextOutput* writer) const override;
  // The row of the chord table for the text after its root.
  static int FindChordRow(const std::u16string& chordText, int rootAlteration, unsigned type);

 private:
  char16_t m_rootStep = 0;
  int m_rootAlteration = 0;
  char16_t m_bassStep = 0;
  int m_bassAlteration = 0;
  unsigned m_type = 0;
  std::u16string m_chordText;
};
