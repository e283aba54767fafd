// The two value types the whole rhythm code stands on: the rhythm code's time
// signature (Talvest::CTimeSig), which knows how a bar of its metre divides
// into parts, beats and sub-beats, and TQFloat, a time in seconds whose
// comparisons carry an absolute tolerance of 0.0001. The decision tree, the
// solver, the transcription and the audio rhythm stage compare times through
// TQFloat and ask CTimeSig for the metre's division rules.
//
// CTimeSig is not the score exporters' time signature (a rational beat count);
// the two are different types on purpose.
#pragma once

namespace Talvest {

class CTimeSig {
 public:
  CTimeSig(int numerator = 4, int denominator = 4) : numerator_(numerator), denominator_(denominator) {}

  int numerator() const { return numerator_; }
  int denominator() const { return denominator_; }
  void setNumerator(int n) { numerator_ = n; }
  void setDenominator(int d) { denominator_ = d; }

  // Division rules of the metre (0 for unsupported numerators).
  int upperDivisions() const;
  int divisions() const;
  int subdivisions() const;
  // Children of a node at `depth` in the metre's regular hierarchy.
  int subdivisionsAtDepth(unsigned depth) const;
  bool isCompound() const { return subdivisions() == 3; }
  int numBeats() const;
  // Depth of the metrical decision tree at which the beats lie.
  int beatDepth() const;

  bool numeratorSupported() const;
  bool denominatorSupported() const;
  bool isSupported() const { return numeratorSupported() && denominatorSupported(); }

 private:
  int numerator_;
  int denominator_;
};

}  // namespace Talvest

// A time in seconds compared with an absolute tolerance. The tolerance is
// always 0.0001 (a copy does not take the source's); comparisons use the left
// operand's tolerance and are made in single precision.
class TQFloat {
 public:
  static constexpr float kTolerance = 0.0001f;  // seconds

  TQFloat() : value_(0.0f), tolerance_(kTolerance) {}
  TQFloat(float v) : value_(v), tolerance_(kTolerance) {}
  TQFloat(const TQFloat& o) : value_(o.value_), tolerance_(kTolerance) {}
  TQFloat& operator=(const TQFloat& o) {
    value_ = o.value_;
    return *this;
  }
  TQFloat& operator=(float v) {
    value_ = v;
    return *this;
  }

  float val() const { return value_; }
  float tolerance() const { return tolerance_; }

  bool operator==(float y) const { return y - tolerance_ <= value_ && value_ <= y + tolerance_; }
  bool operator!=(float y) const { return !(*this == y); }
  bool operator>(float y) const { return value_ > y + tolerance_; }
  bool operator<(float y) const { return value_ < y - tolerance_; }
  bool operator>=(float y) const { return *this > y || *this == y; }
  bool operator<=(float y) const { return *this < y || *this == y; }
  bool operator==(const TQFloat& y) const { return *this == y.value_; }
  bool operator!=(const TQFloat& y) const { return *this != y.value_; }
  bool operator>(const TQFloat& y) const { return *this > y.value_; }
  bool operator<(const TQFloat& y) const { return *this < y.value_; }
  bool operator>=(const TQFloat& y) const { return *this >= y.value_; }
  bool operator<=(const TQFloat& y) const { return *this <= y.value_; }

  TQFloat& operator-=(float y) {
    value_ -= y;
    return *this;
  }
  TQFloat& operator-=(const TQFloat& y) {
    value_ -= y.value_;
    return *this;
  }
  TQFloat operator-(float y) const { return TQFloat(value_ - y); }
  TQFloat operator-(const TQFloat& y) const { return TQFloat(value_ - y.value_); }

 private:
  float value_;
  float tolerance_;
};

// The plain numerator-and-denominator pair held by the notation lookup tables.
struct ITimeSig {
  int numerator;
  int denominator;
  ITimeSig() {}  // both left unset
  ITimeSig& operator=(const Talvest::CTimeSig& t) {
    numerator = t.numerator();
    denominator = t.denominator();
    return *this;
  }
};
