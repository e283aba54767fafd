// training_report.h - the instrument training store's operations and its
// comparison report: stored example groups are labelled with an instrument,
// a style, a pitch and flags, compared characteristic by characteristic,
// ranked against each other, and the report "InstrumentComparisonData.csv"
// (shared data folder, UTF-16LE without a byte-order mark) rates every
// characteristic by how well it tells the stored instruments apart. No
// window of the program offers training; these operations are what it would
// call.
//
// A stored group's description (TQInstrumentDescription) holds: its unique
// id, the instrument and the style in the two kind bytes, its flags in the
// style word (a set top bit keeps it out of the ranking), its MIDI pitch,
// the harmonic shape relative to the total and to the largest harmonic, the
// 29 characteristics (mean, deviation), and per characteristic the
// effectiveness and match score of the comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HarmonicGroup;
struct TQInstrumentDescription;

constexpr int kTQCharacteristics = 30;
extern const char16_t* const g_TQInstrumentStyle[];
extern const int g_TQNInstrumentStyles;
extern const char16_t* const g_TQCharacteristicNames[kTQCharacteristics];
extern const char16_t* const kTQComparisonReportFilename;

// One ranked candidate of a stored description.
struct TQInstrumentCandidate {
  uint32_t group;      // stored group index
  uint8_t characteristic;
  float ratio;
  uint8_t position;    // search position it was found at
};

// Copies a song group into the store with a new unique id and its labels;
// false (with a message) when the store is full or memory runs out. The
// comparison data is rebuilt after.
bool addInstrumentHarmonicGroupsFromSelection(const HarmonicGroup* group, uint8_t instrument, uint8_t style,
                                              uint8_t pitch, uint32_t flags);
// Deletes the stored groups with a selected harmonic and rebuilds the
// comparison data.
void deleteSelectedInstrumentHarmonicGroups();
// Distance of two stored descriptions in one characteristic (29: the
// harmonic shape; 28: none).
float calculateCharacteristicSimilarity(const TQInstrumentDescription* a, const TQInstrumentDescription* b,
                                        int index);
// Ranks the stored groups against a description (mode 1: pitches close);
// the number of candidates written (at most count).
int createInstrumentCandidatesForInstrumentDescription(const TQInstrumentDescription* d, TQInstrumentCandidate* out,
                                                       int count, int mode, int exclude);
// Compares every stored group with the others; writes the report (and
// opens it with the system's opener) when asked. Saves the store.
void TQCreateInstrumentComparisonData(bool writeReport, bool recompute);
// The report's lines.
std::vector<std::u16string> TQInstrumentComparisonReport();
