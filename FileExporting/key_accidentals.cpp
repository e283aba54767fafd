// Key-signature accidentals by stave line (see key_accidentals.h). Line i
// of a stave carries letter (b + i + 4) mod 7 (0 C .. 6 B), where b places
// the clef's bottom-line letter on line 12; a key of n sharps raises the
// first n letters of F C G D A E B, a key of n flats lowers the first n of
// B E A D G C F.
#include "FileExporting/key_accidentals.h"

namespace {

constexpr int kMaxKeyAccidentals = 7;
// Letter base b by clef code 0..7: the bottom line holds G, E, C, A, F, D,
// B, G.
constexpr int kLetterBase[8] = {2, 0, 5, 3, 1, 6, 4, 2};
constexpr int kSharpOrder[kMaxKeyAccidentals] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
constexpr int kFlatOrder[kMaxKeyAccidentals] = {6, 2, 5, 1, 4, 0, 3};   // B E A D G C F

}  // namespace

void UpdateAccidentals(int16_t* table, int sharps, int count, int clefCode) {
  const int base = clefCode >= 0 && clefCode < 8 ? kLetterBase[clefCode] : kLetterBase[1];
  const int n = count < 0 ? 0 : count > kMaxKeyAccidentals ? kMaxKeyAccidentals : count;
  const int* order = sharps ? kSharpOrder : kFlatOrder;
  const int16_t mark = sharps ? 1 : -1;
  for (int line = 1; line < kLineAccidentalEntries; ++line) {
    const int letter = (base + line + 4) % 7;
    table[line] = 0;
    for (int k = 0; k < n; ++k)
      if (order[k] == letter) table[line] = mark;
  }
}
