// Rational beat counts, export time signatures and the export error: see
// beat_counter.h. Values are small (products of powers of two and tuplet
// divisors), so the reductions use the greatest common divisor directly.
#include "FileExporting/beat_counter.h"

#include <cstdlib>
#include <numeric>

namespace {

long larger(long a, long b) { return a > b ? a : b; }

}  // namespace

// An ordinary function, so its arguments are evaluated whether or not the condition holds.
void NIFF_ASSERT(bool condition, CNiffWriterError error, const char*) {
  if (!condition) throw error;
}

CBeatCounter::CBeatCounter() : m_numerator(0), m_denominator(1) {}

// Set cannot reach a derived Simplify from a constructor, which is what the
// plain count wants anyway.
CBeatCounter::CBeatCounter(long numerator, long denominator) { Set(numerator, denominator); }

// Copies the fields as they stand, so an explicit 6/4 stays 6/4 until some arithmetic reduces it.
// A copy made from a time signature is a plain count.
CBeatCounter::CBeatCounter(const CBeatCounter& other)
    : m_numerator(other.m_numerator), m_denominator(other.m_denominator) {}

CBeatCounter& CBeatCounter::operator=(const CBeatCounter& other) {
  m_numerator = other.m_numerator;
  m_denominator = other.m_denominator;
  return *this;
}

// Both values are narrowed to 32 bits before the reduction, so a product passed in has to fit
// unreduced.
void CBeatCounter::Set(long numerator, long denominator) {
  m_numerator = static_cast<int32_t>(numerator);
  m_denominator = static_cast<int32_t>(denominator);
  Simplify();
}

void CBeatCounter::SetExplicit(long numerator, long denominator) {
  m_numerator = static_cast<int32_t>(numerator);
  m_denominator = static_cast<int32_t>(denominator);
}

// Keeps the low 16 bits of each field: 70000/1 comes out as 4464/1.
void CBeatCounter::Get(RATIONAL* out) const {
  out->numerator = static_cast<int16_t>(m_numerator);
  out->denominator = static_cast<int16_t>(m_denominator);
}

CBeatCounter::operator RATIONAL() const {
  RATIONAL r;
  Get(&r);
  return r;
}

CBeatCounter::operator bool() const { return m_numerator != 0; }

void CBeatCounter::Simplify() {
  NIFF_ASSERT(IsSensible(), CNiffWriterError(0, 0), nullptr);
  // The divisor is taken from the absolute value, so the sign stays on the numerator: -2/8 has
  // divisor 2 and becomes -1/4.
  long n = std::labs(static_cast<long>(m_numerator));
  long d = m_denominator;
  if (n == 0 || d <= 0) return;  // zero keeps its denominator
  long g = std::gcd(n, d);
  m_numerator = static_cast<int32_t>(m_numerator / g);
  m_denominator = static_cast<int32_t>(m_denominator / g);
}

bool CBeatCounter::DividesInto(long a, long b) { return a != 0 && b % a == 0; }

// With a zero the least common multiple would be 0, so the other, larger value is used; 4 and 6
// give 12.
long CBeatCounter::FindLowestCommonDenominator(long a, long b) {
  if (a == 0 || b == 0) return larger(a, b);
  return std::lcm(a, b);
}

void CBeatCounter::ChangeDenominator(long denominator) {
  // Scales up to multiples only, which keeps the value exact. A zero denominator also stops here,
  // before the division below.
  if (!DividesInto(m_denominator, denominator)) return;
  long factor = denominator / m_denominator;
  // Written directly, since Set would reduce the fraction straight back.
  m_numerator = static_cast<int32_t>(m_numerator * factor);
  m_denominator = static_cast<int32_t>(denominator);
}

// Changes both arguments, so Compare and Add pass copies. 3/8 and 1/2 become 3/8 and 4/8, whose
// numerators can then be compared or added.
void CBeatCounter::MakeCompatible(CBeatCounter& a, CBeatCounter& b) {
  long common = FindLowestCommonDenominator(a.m_denominator, b.m_denominator);
  a.ChangeDenominator(common);
  b.ChangeDenominator(common);
}

uint8_t CBeatCounter::Compare(const CBeatCounter& other) const {
  CBeatCounter a(*this), b(other);
  MakeCompatible(a, b);
  if (a.m_numerator > b.m_numerator) return 2;
  if (a.m_numerator < b.m_numerator) return 1;
  return 0;
}

// 1/4 + 1/6 is 3/12 + 2/12 = 5/12. Set ends in the virtual Simplify, so a time signature keeps its
// common denominator: 2/4 + 2/4 gives 4/4.
void CBeatCounter::Add(const CBeatCounter& x) {
  CBeatCounter a(*this), b(x);
  MakeCompatible(a, b);
  Set(static_cast<long>(a.m_numerator) + b.m_numerator, a.m_denominator);
}

void CBeatCounter::Subtract(const CBeatCounter& x) {
  CBeatCounter negated;
  negated.SetExplicit(-static_cast<long>(x.m_numerator), x.m_denominator);
  Add(negated);
}

void CBeatCounter::Multiply(const CBeatCounter& x) {
  Set(static_cast<long>(m_numerator) * x.m_numerator, static_cast<long>(m_denominator) * x.m_denominator);
}

// Multiplies by the inverse: 1/4 by 1/12 is 1/4 times 12/1, 12/4, reduced to 3/1. x must not be
// zero, as its numerator becomes a denominator.
void CBeatCounter::Divide(const CBeatCounter& x) {
  CBeatCounter inverse;
  inverse.SetExplicit(x.m_denominator, x.m_numerator);
  Multiply(inverse);
}

void CBeatCounter::Divide(long divisor) { Set(m_numerator, static_cast<long>(m_denominator) * divisor); }

// The result is a plain count even when an operand is a time signature, so it is reduced: 6/8 plus
// zero gives 3/4.
CBeatCounter CBeatCounter::operator+(const CBeatCounter& x) const {
  CBeatCounter r(x);
  r.Add(*this);
  return r;
}
CBeatCounter CBeatCounter::operator-(const CBeatCounter& x) const {
  CBeatCounter r(*this);
  r.Subtract(x);
  return r;
}
CBeatCounter CBeatCounter::operator*(const CBeatCounter& x) const {
  CBeatCounter r(*this);
  r.Multiply(x);
  return r;
}
CBeatCounter CBeatCounter::operator/(const CBeatCounter& x) const {
  CBeatCounter r(*this);
  r.Divide(x);
  return r;
}
CBeatCounter CBeatCounter::operator+(long x) const { return *this + CBeatCounter(x, 1); }
CBeatCounter CBeatCounter::operator-(long x) const { return *this - CBeatCounter(x, 1); }
CBeatCounter CBeatCounter::operator*(long x) const { return *this * CBeatCounter(x, 1); }
CBeatCounter CBeatCounter::operator/(long x) const {
  CBeatCounter r(*this);
  r.Divide(x);
  return r;
}

namespace FileExporting {

CTimeSig::CTimeSig() : m_symbol(false) { SetExplicit(4, 4); }

CTimeSig::CTimeSig(long numerator, long denominator, bool symbol) { Set(numerator, denominator, symbol); }

CTimeSig::CTimeSig(const CTimeSig& other) : CBeatCounter(other), m_symbol(other.m_symbol) {}

CTimeSig& CTimeSig::operator=(const CTimeSig& other) {
  CBeatCounter::operator=(other);
  m_symbol = other.m_symbol;
  return *this;
}

void CTimeSig::Set(long numerator, long denominator, bool symbol) {
  SetExplicit(numerator, denominator);
  m_symbol = symbol;
}

// Compares the written form, so 6/8 differs from 3/4 here, while the base Compare finds them
// equal. The 3 gives no order; the inherited < and > still go by value.
uint8_t CTimeSig::Compare(const CTimeSig& other) const {
  return (m_numerator == other.m_numerator && m_denominator == other.m_denominator) ? 0 : 3;
}

CTimeSig::operator RATIONAL() const {
  RATIONAL r;
  Get(&r);
  // The symbol flag matters only for 4/4 and 2/2; a 3/4 with the flag set is returned as 3/4.
  if (m_symbol && r.numerator == 4 && r.denominator == 4) return RATIONAL{-1, -1};
  if (m_symbol && r.numerator == 2 && r.denominator == 2) return RATIONAL{-2, -1};
  return r;
}

}  // namespace FileExporting
