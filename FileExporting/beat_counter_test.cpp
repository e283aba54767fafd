// Tests of the rational beat counts and export time signatures.
#include "FileExporting/beat_counter.h"

#include <gtest/gtest.h>

using FileExporting::CTimeSig;

namespace {

// The header brings no min or max of its own into the program's global
// names, where they would be taken for, or clash with, other code's.
template <class T>
concept SeesGlobalMinOrMax = requires(T v) {
  // The call is unqualified so that lookup reaches the global names declared above this point; the
  // concept therefore has to come after the include.
  min(v, v);
}
|| requires(T v) { max(v, v); };
// Uses long because a built-in type has no associated namespace, so std::min and std::max are not
// found through the argument. A failure stops the build.
static_assert(!SeesGlobalMinOrMax<long>, "beat_counter.h declares a global min or max");

// Checks the stored fields, because operator== compares values and would accept 3/2 where 6/4 is
// expected.
void ExpectFraction(const CBeatCounter& c, long n, long d, const char* what) {
  EXPECT_EQ(c.GetNumerator(), n) << what;
  EXPECT_EQ(c.GetDenominator(), d) << what;
}

TEST(BeatCounter, ConstructionReducesExceptExplicitAndZero) {
  ExpectFraction(CBeatCounter(2, 8), 1, 4, "2/8 reduces");
  ExpectFraction(CBeatCounter(0, 8), 0, 8, "zero keeps its denominator");
  // Over the common denominator 8 both numerators are 0, so the kept denominator does not affect
  // equality.
  EXPECT_TRUE(CBeatCounter(0, 8) == CBeatCounter());
  ExpectFraction(CBeatCounter(-1, 2), -1, 2, "negative stays");
  EXPECT_TRUE(CBeatCounter(-1, 2) < CBeatCounter());
  ExpectFraction(CBeatCounter(12, 18), 2, 3, "greatest divisor");
  CBeatCounter e;
  e.SetExplicit(6, 4);
  ExpectFraction(e, 6, 4, "explicit keeps 6/4");
  // 6/4 + 0/1 is 6/4 over the common denominator 4, and Set then divides by 2.
  ExpectFraction(e + CBeatCounter(), 3, 2, "arithmetic reduces it");
}

TEST(BeatCounter, Arithmetic) {
  struct Case {
    CBeatCounter result;
    long n, d;
    const char* what;
  } cases[] = {
      {CBeatCounter(1, 4) + CBeatCounter(1, 6), 5, 12, "1/4 + 1/6"},
      {CBeatCounter(3, 8) - CBeatCounter(1, 2), -1, 8, "3/8 - 1/2"},
      {CBeatCounter(2, 3) * CBeatCounter(3, 4), 1, 2, "2/3 * 3/4"},
      {CBeatCounter(1, 4) / CBeatCounter(1, 12), 3, 1, "1/4 / 1/12"},
      {CBeatCounter(1, 4) / 3, 1, 12, "1/4 / 3"},
      {CBeatCounter(1, 4) + 1, 5, 4, "1/4 + 1"},
  };
  for (const Case& c : cases) ExpectFraction(c.result, c.n, c.d, c.what);
  // Leaves 0/4, which must still convert to false, as only the numerator is tested.
  CBeatCounter zero = CBeatCounter(1, 4) - CBeatCounter(1, 4);
  EXPECT_FALSE(static_cast<bool>(zero));
  EXPECT_TRUE(static_cast<bool>(CBeatCounter(1, 128)));
}

TEST(BeatCounter, ComparisonsAcrossDenominators) {
  CBeatCounter a(3, 8), b(1, 2);
  // Compared as 3/8 against 4/8, so the result is 1, less.
  EXPECT_EQ(a.Compare(b), 1);
  EXPECT_EQ(b.Compare(a), 2);
  EXPECT_EQ(a.Compare(CBeatCounter(6, 16)), 0);
  EXPECT_TRUE(a < b && a <= b && b > a && b >= a && a != b);
  EXPECT_TRUE(a <= a && a >= a && a == a);
}

TEST(BeatCounter, HelpersAndRationalTruncation) {
  EXPECT_EQ(CBeatCounter::FindLowestCommonDenominator(4, 6), 12);
  EXPECT_TRUE(CBeatCounter::DividesInto(4, 12));
  EXPECT_FALSE(CBeatCounter::DividesInto(5, 12));
  CBeatCounter c(1, 4);
  c.ChangeDenominator(12);
  ExpectFraction(c, 3, 12, "rescaled to a multiple");
  // Starts from the 3/12 left by the previous step; 12 does not divide 10.
  c.ChangeDenominator(10);
  ExpectFraction(c, 3, 12, "not a multiple: unchanged");
  RATIONAL r = CBeatCounter(70000, 1);
  EXPECT_EQ(r.numerator, static_cast<int16_t>(70000 & 0xFFFF));
  EXPECT_EQ(r.denominator, 1);
}

TEST(TimeSig, KeepsWrittenFormAndComparesByIt) {
  CTimeSig six(6, 8, false);
  ExpectFraction(six, 6, 8, "6/8 stays");
  // The cast selects the base operator, which compares by value; the next line uses the time
  // signature's own, which compares the written form.
  EXPECT_TRUE(static_cast<const CBeatCounter&>(six) == CBeatCounter(3, 4));
  EXPECT_FALSE(six == CTimeSig(3, 4, false));
  EXPECT_TRUE(CTimeSig(4, 4, true) == CTimeSig(4, 4, false));  // the symbol is not compared
  CTimeSig def;
  ExpectFraction(def, 4, 4, "default 4/4");
  EXPECT_FALSE(def.GetSymbol());
  // Add changes a time signature without reducing it.
  CTimeSig t(2, 4, false);
  t.Add(CBeatCounter(1, 4));
  ExpectFraction(t, 3, 4, "2/4 + 1/4");
  CTimeSig u(2, 4, false);
  // The argument is reduced to 1/2 when built, then scaled back to 2/4 for the sum, so the
  // signature's own denominator 4 survives.
  u.Add(CBeatCounter(2, 4));
  ExpectFraction(u, 4, 4, "not reduced to 1/1");
  // Copy construction into a plain count gives a plain count, which reduces.
  CBeatCounter plain(CTimeSig(6, 8, false));
  // The copy still holds 6/8; adding zero changes no value but runs the plain Simplify, which
  // gives 3/4.
  plain.Add(CBeatCounter());
  ExpectFraction(plain, 3, 4, "plain copy reduces");
}

TEST(TimeSig, RationalForm) {
  struct Case {
    CTimeSig sig;
    int n, d;
  } cases[] = {
      {CTimeSig(4, 4, true), -1, -1},
      {CTimeSig(2, 2, true), -2, -1},
      {CTimeSig(3, 4, true), 3, 4},
      {CTimeSig(4, 4, false), 4, 4},
  };
  for (const Case& c : cases) {
    // The cases cover both symbols, a flagged signature without a special form, and 4/4 without
    // the flag, which must stay 4/4.
    RATIONAL r = c.sig;
    EXPECT_EQ(r.numerator, c.n);
    EXPECT_EQ(r.denominator, c.d);
  }
}

TEST(NiffAssert, ThrowsOnlyWhenFalse) {
  EXPECT_NO_THROW(NIFF_ASSERT(true, CNiffWriterError(0, 0), nullptr));
  try {
    // Class and reason differ, so swapped fields would show in the checks below.
    NIFF_ASSERT(false, CNiffWriterError(1, 4), nullptr);
    // Reached only when nothing was thrown; without it a silent assertion would pass the test.
    FAIL() << "no throw";
  } catch (const CNiffWriterError& e) {
    EXPECT_EQ(e.GetReason(), 4);
    EXPECT_EQ(e.GetClass(), 1);
  }
}

}  // namespace
