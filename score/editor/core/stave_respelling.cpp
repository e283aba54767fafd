// Respelling a stave channel in place (see pitch_spelling.h): each note head
// is read back to its sounding pitch under the old clef, key, accidentals
// of the bar and instrument transposition, and written again under the new
// ones. A head that agrees with its old key is spelled afresh in the new
// key; one with a chromatic accidental keeps its chromatic spelling and
// moves with it. Two line accidental tables, old and new, follow the bar:
// barlines and markers reset them from the keys, and the channel's clef and
// key records change what is in force.
#include <cstdlib>

#include "FileExporting/key_accidentals.h"
#include "FileExporting/midi_programs.h"
#include "FileExporting/playback_texts.h"
#include "runtime/windows.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/core/pitch_spelling.h"
#include "score/editor/core/stem_directions.h"

bool g_MaintainNotePitches = true;

namespace {

constexpr int kHighestRespelledClef = 7;  // codes 8 to 10 are left alone
constexpr int kSemitonesPerOctave = 12;
constexpr int kLinesPerOctave = 7;
constexpr int kLineOfOctaveZeroC = -18;  // C4 lies on line 10 under the treble clef
constexpr int kSettingsNumerator = 4;    // in-out starting values of the settings read
constexpr int kSettingsDenominator = 5;

// Semitones of the white keys above C by letter.
constexpr int kLetterSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

// Head accidental codes: 1 natural, 2 sharp, 3 flat, 4 double sharp, 5
// double flat, 6 sharp after a double sharp, 7 flat after a double flat.
constexpr int kCodeNatural = 1, kCodeSharp = 2, kCodeFlat = 3, kCodeDoubleSharp = 4, kCodeDoubleFlat = 5,
              kCodeSharpAfterDouble = 6, kCodeFlatAfterDouble = 7;

int accidentalOfCode(int code) {
  switch (code) {
    case kCodeSharp:
    case kCodeSharpAfterDouble: return 1;
    case kCodeFlat:
    case kCodeFlatAfterDouble: return -1;
    case kCodeDoubleSharp: return 2;
    case kCodeDoubleFlat: return -2;
    default:  // natural
      return 0;
  }
}

// The code that writes accidental value d on a line whose accidental in
// force is e: none when e already says it.
int codeFor(int d, int e) {
  switch (d) {
    case 0: return e != 0 ? kCodeNatural : 0;
    case 1: return e == 1 ? 0 : e == 2 ? kCodeSharpAfterDouble : kCodeSharp;
    case -1: return e == -1 ? 0 : e == -2 ? kCodeFlatAfterDouble : kCodeFlat;
    case 2: return e == 2 ? 0 : kCodeDoubleSharp;
    case -2: return e == -2 ? 0 : kCodeDoubleFlat;
    default: return 0;
  }
}

// The white-key pitch that a line denotes under a clef code, with the
// octave mark's shift of the sounding pitch.
int naturalPitchOfLine(int line, int clefCode, int octaveMark) {
  const int clefKind = clefCode + 1;
  // 7 x octave + letter; lines 0..31 under clef kinds 1..8 keep it above 0.
  const int step = line - 2 * (clefKind - 2) - kLineOfOctaveZeroC;
  const int octave = step / kLinesPerOctave;
  const int letter = step % kLinesPerOctave;
  int pitch = kSemitonesPerOctave * (octave + 1) + kLetterSemitones[letter];
  // A mark below the clef lowers the sounding pitch, one above raises it.
  constexpr int kOctaveMarkSemitones[5] = {0, -12, 12, -24, 24};
  if (octaveMark >= 1 && octaveMark <= 4) pitch += kOctaveMarkSemitones[octaveMark];
  return pitch;
}

int8_t keyOfRecord(const uint8_t* record) {
  const int count = keyRecordCount(record);
  return static_cast<int8_t>(keyRecordSharps(record) ? count : -count);
}

// A transposed key of no accidentals is written hidden.
uint8_t keyRecordFor(int key) { return makeKeyRecord(key > 0, std::abs(key), key == 0); }

void fillTable(int16_t* table, int key, int clef) {
  table[0] = 0;
  UpdateAccidentals(table, key > 0, std::abs(key), clef);
}

bool isStave(int stave) { return stave >= 0 && stave < kUsedChannels; }

int8_t instrumentTransposition(int stave) {
  int8_t transposition = 0;
  getMIDIProgram(StaveInstrument[stave], &transposition, -1, nullptr, nullptr, nullptr);
  return transposition;
}

}  // namespace

void getClefAndKeysigAt(int stave, int position, int8_t* key, int* clef, int* octaveMark) {
  int stops[kInitialSettingsStaves] = {}, clefs[kInitialSettingsStaves] = {}, marks[kInitialSettingsStaves] = {},
      counts[kInitialSettingsStaves] = {}, velocities[kInitialSettingsStaves] = {},
      percentages[kInitialSettingsStaves] = {}, instruments[kInitialSettingsStaves] = {};
  bool sharps[kInitialSettingsStaves] = {};
  // A stave the settings do not cover answers the state before any record.
  int answerClef = 1, answerMark = 0;
  int8_t answerKey = 0;
  if (stave >= 0 && stave < kInitialSettingsStaves) {
    stops[stave] = position;
    int numerator = kSettingsNumerator, denominator = kSettingsDenominator;
    long tempo = 0;
    getInitialSettings(stops, &numerator, &denominator, clefs, marks, counts, sharps, velocities, percentages,
                       instruments, &tempo);
    answerClef = clefs[stave];
    answerMark = marks[stave];
    answerKey = static_cast<int8_t>(sharps[stave] ? counts[stave] : -counts[stave]);
  }
  if (key) *key = answerKey;
  if (clef) *clef = answerClef;
  if (octaveMark) *octaveMark = answerMark;
}

void convertNoteForTranspositionClefKeysig(char* data, int position, int stave, bool updateStems,
                                           int8_t oldTransposition, int oldClef, int oldOctaveMark, int16_t* oldTable,
                                           int8_t oldKey, int8_t newTransposition, int newClef, int newOctaveMark,
                                           int16_t* newTable, int8_t newKey) {
  if (oldClef < 0 || oldClef > kHighestRespelledClef || newClef < 0 || newClef > kHighestRespelledClef) return;
  // A stave the stave tables do not hold is left alone like a tablature.
  const bool tablature = stave < 0 || stave >= kPageTableColumns || TabStave[stave] != 0;
  if (!tablature) {
    uint8_t* record = reinterpret_cast<uint8_t*>(data + position);
    const NoteRecordWriter note(record);
    const int heads = note.headCount();
    for (int h = 0; h < heads; ++h) {
      const uint8_t head = note.head(h);
      const int line = noteheadStep(head);
      const int code = noteheadAccidental(head);
      if (code != 0) oldTable[line] = static_cast<int16_t>(accidentalOfCode(code));
      const int accidental = oldTable[line];
      // Pitches are kept in 8 bits, as the spelling functions take them.
      const auto written = static_cast<uint8_t>(naturalPitchOfLine(line, oldClef, oldOctaveMark) + accidental);
      const auto sounding = static_cast<uint8_t>(written + oldTransposition);

      // The written note is measured against the written key, and a note
      // with a chromatic accidental moves by the change of the written
      // pitch (sounding pitch minus the new transposition), so that an old
      // transposition other than 0 keeps the sounding pitch too.
      int newAccidental, newLine;
      if (accBelongsToKeysig(written, accidental, oldKey)) {
        const auto rewritten = static_cast<uint8_t>(sounding - newTransposition);
        newAccidental = calcAcc(rewritten, newKey);
        newLine = calcLine(rewritten, newKey, newClef + 1, newOctaveMark);
      } else {
        const int shift = oldTransposition - newTransposition;
        newAccidental = calcTransposedAcc(written, accidental, shift);
        newLine = calcTransposedLine(written, accidental, shift, newClef + 1, newOctaveMark);
      }
      note.setHead(h, makeNotehead(newLine, codeFor(newAccidental, newTable[newLine])));
      newTable[newLine] = static_cast<int16_t>(newAccidental);
    }
  }
  if (updateStems) updateNoteTailDirection(stave, position);
}

void convertStaveForTranspositionClefKeysig(int stave, int startPosition, bool updateStems, int8_t newTransposition,
                                            int newClef, int newOctaveMark, int8_t keyMode) {
  if (newClef > kHighestRespelledClef && newClef != kValueInForce) return;
  if (!isStave(stave) || !manuscriptArea[stave] || startPosition < 0 || startPosition > manuscriptPtr[stave]) return;

  int8_t currentKey = 0;
  int currentClef = 1, currentMark = 0;
  getClefAndKeysigAt(stave, startPosition, &currentKey, &currentClef, &currentMark);
  const int8_t oldTransposition = instrumentTransposition(stave);

  if (newTransposition == kValueInForce) newTransposition = oldTransposition;
  if (newClef == kValueInForce) newClef = currentClef;
  if (newOctaveMark == kValueInForce) newOctaveMark = currentMark;
  const bool keepKeys = keyMode == kKeyModeKeep;
  const bool transposeKeys = keyMode == kKeyModeTranspose;
  int8_t newKey = keepKeys || transposeKeys ? currentKey : keyMode;

  int16_t oldTable[kLineAccidentalEntries], newTable[kLineAccidentalEntries];
  auto refill = [&] {
    fillTable(newTable, newKey, newClef);
    fillTable(oldTable, currentKey, currentClef);
  };
  refill();

  char* channel = manuscriptArea[stave];
  const int32_t end = manuscriptPtr[stave];
  for (int32_t at = startPosition; at < end;) {
    // The channel's records were checked when the score was read; a length
    // running past the used bytes would be a damaged channel, and ends the
    // walk there.
    const int32_t length = getnumbytesBounded(channel + at, end - at, CurrentScoreVersion);
    if (length <= 0) break;
    uint8_t* record = reinterpret_cast<uint8_t*>(channel + at);
    switch (recordKind(record)) {
      case kBlockBarline: refill(); break;
      case kBlockClef:
        currentClef = newClef = clefRecordType(record);
        currentMark = newOctaveMark = clefRecordOctaveMark(record);
        refill();
        break;
      case kBlockKeySig: {
        const int8_t key = keyOfRecord(record);
        const bool hidden = keyRecordHidden(record);
        if (transposeKeys && newTransposition != oldTransposition) {
          if (hidden && currentKey != 0) break;
          currentKey = key;
          // The key at sounding pitch, then written for the new instrument.
          newKey =
              calcTransposedFromRawKeySig(calcTransposedFromRawKeySig(key, static_cast<int8_t>(-oldTransposition), 1),
                                          static_cast<int8_t>(-newTransposition), 0);
          record[0] = keyRecordFor(newKey);
        } else {
          if (hidden) break;
          currentKey = newKey = key;
        }
        refill();
        break;
      }
      case kBlockNote:
        convertNoteForTranspositionClefKeysig(channel, at, stave, updateStems, oldTransposition, currentClef,
                                              currentMark, oldTable, currentKey, newTransposition, newClef,
                                              newOctaveMark, newTable, newKey);
        break;
      default: break;
    }
    at += length;
  }
}

void DoQLTranspose(bool down, bool transposeKeys, int staveIndex, int interval, int quality) {
  const int stave = staveIndex + 1;
  if (!isStave(stave)) return;
  const int semitones = calcSemitoneShiftForTransposition(down, interval, quality);
  // Written pitch = sounding pitch - transposition, so lowering the
  // transposition by the shift raises every written pitch by it. A shift
  // whose transposition would not fit, or would read as "the one in
  // force", is refused.
  const int transposition = instrumentTransposition(stave) - semitones;
  if (std::abs(transposition) >= kValueInForce) return;
  convertStaveForTranspositionClefKeysig(stave, 0, true, static_cast<int8_t>(transposition), kValueInForce,
                                         kValueInForce, transposeKeys ? kKeyModeTranspose : kKeyModeKeep);
  Window_ForceWholeRedraw(outputWin);
}
