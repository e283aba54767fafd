// Exact fractions of a whole note for the export side and the score's record
// decoders: CBeatCounter (kept in lowest terms), the exporters' time signature
// FileExporting::CTimeSig (kept as written), the NIFF RATIONAL pair, and the
// one exception of the export code, CNiffWriterError, thrown by NIFF_ASSERT.
// The readers, writers and value objects of score export, the score document's
// record decoders and score generation all count durations with these.
#pragma once

#include <cstdint>

// The two-field rational of the NIFF standard: durations and time signatures
// as the NIFF writer stores them.
struct RATIONAL {
  int16_t numerator;
  int16_t denominator;
};

class CBeatCounter {
 public:
  CBeatCounter();
  CBeatCounter(long numerator, long denominator);
  CBeatCounter(const CBeatCounter& other);
  CBeatCounter& operator=(const CBeatCounter& other);

  // Stores both and reduces through the virtual Simplify.
  void Set(long numerator, long denominator);
  // Stores both without reducing (tuplet ratios such as 6/4 stay as given).
  void SetExplicit(long numerator, long denominator);

  int32_t GetNumerator() const { return m_numerator; }
  int32_t GetDenominator() const { return m_denominator; }
  void Get(RATIONAL* out) const;

  virtual void Simplify();
  virtual operator RATIONAL() const;
  virtual explicit operator bool() const;

  bool IsSensible() const { return true; }
  static bool DividesInto(long a, long b);
  static long FindLowestCommonDenominator(long a, long b);
  void ChangeDenominator(long denominator);
  static void MakeCompatible(CBeatCounter& a, CBeatCounter& b);

  // 0 equal, 1 this is less, 2 this is greater.
  uint8_t Compare(const CBeatCounter& other) const;
  bool operator<(const CBeatCounter& o) const { return Compare(o) == 1; }
  bool operator<=(const CBeatCounter& o) const { return Compare(o) != 2; }
  bool operator>(const CBeatCounter& o) const { return Compare(o) == 2; }
  bool operator>=(const CBeatCounter& o) const { return Compare(o) != 1; }
  bool operator==(const CBeatCounter& o) const { return Compare(o) == 0; }
  bool operator!=(const CBeatCounter& o) const { return Compare(o) != 0; }

  void Add(const CBeatCounter& x);
  void Subtract(const CBeatCounter& x);
  void Multiply(const CBeatCounter& x);
  void Divide(const CBeatCounter& x);
  void Divide(long divisor);

  CBeatCounter operator+(const CBeatCounter& x) const;
  CBeatCounter operator-(const CBeatCounter& x) const;
  CBeatCounter operator*(const CBeatCounter& x) const;
  CBeatCounter operator/(const CBeatCounter& x) const;
  CBeatCounter operator+(long x) const;
  CBeatCounter operator-(long x) const;
  CBeatCounter operator*(long x) const;
  CBeatCounter operator/(long x) const;

 protected:
  int32_t m_numerator;
  int32_t m_denominator;
};

namespace FileExporting {

// An export time signature: a bar length that keeps its written form (6/8 is
// not 3/4) and a flag for the common-time and cut-time symbols. 0/1 marks "no
// time signature here".
class CTimeSig : public CBeatCounter {
 public:
  CTimeSig();
  CTimeSig(long numerator, long denominator, bool symbol);
  CTimeSig(const CTimeSig& other);
  CTimeSig& operator=(const CTimeSig& other);

  void Set(long numerator, long denominator, bool symbol);
  bool GetSymbol() const { return m_symbol; }

  void Simplify() override {}
  operator RATIONAL() const override;

  // 0 when numerators and denominators are equal, otherwise 3.
  uint8_t Compare(const CTimeSig& other) const;
  bool operator==(const CTimeSig& o) const { return Compare(o) == 0; }
  bool operator!=(const CTimeSig& o) const { return Compare(o) != 0; }
  using CBeatCounter::operator==;
  using CBeatCounter::operator!=;

 private:
  bool m_symbol;
};

}  // namespace FileExporting

struct CExportProgressIndication {
  CExportProgressIndication(int a = 0, int b = 0, int c = 0, int d = 0) : value{a, b, c, d} {}
  int32_t value[4];
};

using ErrorNiffWriter_Class = uint8_t;
using ErrorNiffWriter_Reason = uint8_t;

class CNiffWriterError {
 public:
  CNiffWriterError(ErrorNiffWriter_Class errorClass, ErrorNiffWriter_Reason reason)
      : m_class(errorClass), m_reason(reason) {}
  ErrorNiffWriter_Class GetClass() const { return m_class; }
  ErrorNiffWriter_Reason GetReason() const { return m_reason; }
  const CExportProgressIndication& GetProgress() const { return m_progress; }

 private:
  ErrorNiffWriter_Class m_class;
  ErrorNiffWriter_Reason m_reason;
  CExportProgressIndication m_progress;
};

// Throws a copy of error when condition is false; the message is not kept.
void NIFF_ASSERT(bool condition, CNiffWriterError error, const char* message);
