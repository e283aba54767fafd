// Divisions and drum sounds of a stave; see stave_counters.h.
#include "FileExporting/stave_counters.h"

#include "FileExporting/midi_programs.h"
#include "score/doc/score_channels.h"

namespace {
const CNiffWriterError kCheck(0, 0);
// Programs from here on are percussion maps.
constexpr int kFirstPercussionProgram = 1000;
}  // namespace

int CQLReaderDivisionsCalculator::GetDivisions() {
  m_denominator = 1;
  ReadScore(0);
  const long divisions = m_denominator / 4;
  return divisions < 1 ? 1 : static_cast<int>(divisions);
}

void CQLReaderDivisionsCalculator::OnEncounterDuration(const CBeatCounter& duration) {
  CBeatCounter d(duration);
  d.Simplify();
  if (d.GetDenominator() > 0) m_denominator = CBeatCounter::FindLowestCommonDenominator(m_denominator, d.GetDenominator());
}

void CQLReaderDivisionsCalculator::OutputNoteStem(const CNiffDescriptionChord& chord) {
  if (!chord.IsArrhythmicNote())
    OnEncounterDuration(chord.GetWrittenDuration() * m_symbols.GetActiveTupletTransformationRatio(chord.GetVoiceID()));
  CQLReader::OutputNoteStem(chord);
}

void CQLReaderDivisionsCalculator::OutputRest(const CNiffDescriptionRest& rest) {
  OnEncounterDuration(rest.GetDuration() * m_symbols.GetActiveTupletTransformationRatio(rest.GetVoiceID()));
  CQLReader::OutputRest(rest);
}

// A bar that a voice leaves short is padded with rests of one beat of its
// time signature and halves of it, and an empty bar with one rest of the
// bar's length, which that beat divides: a pickup of one eighth in a stave
// of whole notes needs eighths.
void CQLReaderDivisionsCalculator::OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) {
  CQLReader::OnReadTimeSig(timeSig, invisible);
  if (timeSig.GetDenominator() > 0) OnEncounterDuration(CBeatCounter(1, timeSig.GetDenominator()));
}

void CQLReaderDrumSoundEnumerator::GetDrumInfo(bool* used, int* sound) {
  signed char transposition = 0;
  const bool percussion =
      !tabChannel(m_stave) &&
      (StaveNumLines[m_stave] < 4 || getMIDIProgram(StaveInstrument[m_stave], &transposition) >= kFirstPercussionProgram);
  NIFF_ASSERT(percussion, kCheck, nullptr);
  m_used = used;
  m_sound = sound;
  m_nextSound = 1;
  for (int p = 0; p < kPositions; ++p) used[p] = false;
  ReadScore(0);
  int number = 0;
  for (int p = 0; p < kPositions; ++p) sound[p] = used[p] ? ++number : -1;
  NIFF_ASSERT(number <= kPositions, kCheck, nullptr);
}

void CQLReaderDrumSoundEnumerator::OnReadNotehead(const CNiffDescriptionChord& chord, int note) {
  CQLReader::OnReadNotehead(chord, note);
  if (!m_used) return;
  const uint8_t p = static_cast<uint8_t>(chord.GetNotePitch(note) + 12);
  NIFF_ASSERT(p < kPositions, kCheck, nullptr);
  if (m_used[p]) return;
  NIFF_ASSERT(m_nextSound <= kPositions, kCheck, nullptr);
  m_sound[p] = m_nextSound++;
  m_used[p] = true;
}
