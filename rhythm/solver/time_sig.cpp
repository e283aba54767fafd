// Division rules of the rhythm code's time signature: how a bar of each
// supported metre splits into halves, beats and sub-beats. The decision tree,
// the notation lookup tables and the rhythm stage read them.
#include "rhythm/solver/time_sig.h"

namespace Talvest {

int CTimeSig::upperDivisions() const { return (numerator_ == 4 || numerator_ == 12) ? 2 : 0; }

int CTimeSig::divisions() const {
  switch (numerator_) {
    case 2:
    case 4:
    case 6:
    case 12: return 2;
    case 3:
    case 9: return 3;
    default: return 0;
  }
}

int CTimeSig::subdivisions() const {
  switch (numerator_) {
    case 2:
    case 3:
    case 4: return 2;
    case 6:
    case 9:
    case 12: return 3;
    default: return 0;
  }
}

int CTimeSig::subdivisionsAtDepth(unsigned depth) const {
  if (upperDivisions() != 0) {
    if (depth == 0) return upperDivisions();
    if (depth == 1) return divisions();
    if (depth == 2) return subdivisions();
    return 2;
  }
  if (depth == 0) return divisions();
  if (depth == 1) return subdivisions();
  return 2;
}

int CTimeSig::numBeats() const { return isCompound() ? numerator_ / 3 : numerator_; }

int CTimeSig::beatDepth() const {
  const int beats = numBeats();
  if (subdivisions() == 0) return 0;
  if (beats == 2 || beats == 3) return 1;
  if (beats == 4) return 2;
  return 0;
}

bool CTimeSig::numeratorSupported() const {
  switch (numerator_) {
    case 2:
    case 3:
    case 4:
    case 6:
    case 9:
    case 12: return true;
    default: return false;
  }
}

bool CTimeSig::denominatorSupported() const { return denominator_ == 2 || denominator_ == 4 || denominator_ == 8; }

}  // namespace Talvest
