/*
 * These tests fix the behaviour of the conversion routines in platform/value.h. They cover text to
 * 16-bit code and to 32-bit long with half-to-even rounding, conversions from each kind of
 * Variant, and the texts written for numbers and singles. They also cover reading a number at the
 * start of a text and trimming blanks. Each failure is checked by the number of the RuntimeError
 * the call throws, so every case pairs an input with either a result or an error constant.
 */
#include "platform/value.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/errors.h"

namespace quillow {
namespace {

// The error number a conversion raised, or nothing.
template <class F>
std::optional<int32_t> ErrorOf(F&& conversion) {
  // Only RuntimeError is caught, so any other exception escapes and fails the test. A call that
  // returns normally gives nullopt, which compares unequal to every expected error number.
  try {
    conversion();
  } catch (const RuntimeError& error) {
    return error.number();
  }
  return std::nullopt;
}

// Ties go to the even neighbour: "12.5" gives 12 and "13.5" gives 14. "32767.4" rounds down and
// stays in range. Surrounding blanks, a plus sign, a bare ".5" and exponents are all accepted.
TEST(Value, TextToCodeRoundsSinglePrecisionHalfToEven) {
  struct Case {
    const char* text;
    int16_t code;
  } cases[] = {
      {"12", 12}, {"  12  ", 12},   {"12.5", 12},       {"13.5", 14},       {"-2.5", -2},
      {"-3", -3}, {"32767", 32767}, {"-32768", -32768}, {"32767.4", 32767}, {"1E3", 1000},
      {"+7", 7},  {".5", 0},        {"1.5", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToCode(c.text), c.code) << c.text;
}

// Text that is not a whole number gives kTypeMismatch. A result past 16 bits after rounding gives
// kOverflow, and that includes "32767.5", whose even neighbour is 32768.
TEST(Value, TextToCodeFailures) {
  struct Case {
    const char* text;
    int32_t error;
  } cases[] = {
      {"", kTypeMismatch},    {"abc", kTypeMismatch}, {"12abc", kTypeMismatch},
      {"1 2", kTypeMismatch}, {"-", kTypeMismatch},   {"40000", kOverflow},
      {"32767.5", kOverflow}, {"-32769", kOverflow},  {"1E40", kOverflow},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { TextToCode(c.text); }), c.error) << c.text;
  }
}

// The query goes through a single and its seven-digit text before rounding. So "3.4999999" becomes
// "3.5" and then rounds half to even to 4, not 3.
TEST(Value, TextToCodeThroughSingleReadsTheCodeThroughItsText) {
  const struct {
    const char* query;
    int16_t code;
  } cases[] = {
      {"12.5", 12},
      {"13.5", 14},
      {"-2.5", -2},
      // Written back with seven digits the single 3.4999999 reads "3.5".
      {"3.4999999", 4},
      {"32767.4", 32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(TextToCodeThroughSingle(c.query), c.code);
  }
}

TEST(Value, TextToCodeThroughSingleFailsForNoNumberAndOutOfRange) {
  const struct {
    const char* query;
    int32_t number;
  } cases[] = {
      {"32767.5", kOverflow},    {"-40000", kOverflow}, {"1e40", kOverflow},
      {"twelve", kTypeMismatch}, {"", kTypeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // The try with ADD_FAILURE reports a call that throws nothing, instead of letting that case
    // pass silently.
    try {
      TextToCodeThroughSingle(c.query);
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.number(), c.number);
    }
  }
}

// The same half-to-even rule applies at 32 bits: 10.5 gives 10 and 11.5 gives 12. 2147483648 is
// one past the int32 maximum, so it overflows.
TEST(Value, TextToLong) {
  EXPECT_EQ(TextToLong("2147483647"), 2147483647);
  EXPECT_EQ(TextToLong("10.5"), 10);
  EXPECT_EQ(TextToLong("11.5"), 12);
  EXPECT_EQ(ErrorOf([] { TextToLong("2147483648"); }), kOverflow);
  EXPECT_EQ(ErrorOf([] { TextToLong("x"); }), kTypeMismatch);
}

// An integer passes through unchanged and a double 2.5 rounds to even 2. Text is parsed. A Null
// Variant raises kInvalidUseOfNull rather than a type mismatch. -32768.6 rounds to -32769, just
// outside 16 bits.
TEST(Value, ToCodeByKindOfValue) {
  EXPECT_EQ(ToCode(Variant(int64_t{57})), 57);
  EXPECT_EQ(ToCode(Variant(2.5)), 2);
  EXPECT_EQ(ToCode(Variant("41")), 41);
  EXPECT_EQ(ErrorOf([] { ToCode(Variant()); }), kInvalidUseOfNull);
  EXPECT_EQ(ErrorOf([] { ToCode(Variant(int64_t{40000})); }), kOverflow);
  EXPECT_EQ(ErrorOf([] { ToCode(Variant(-32768.6)); }), kOverflow);
  EXPECT_EQ(ErrorOf([] { ToLong(Variant()); }), kInvalidUseOfNull);
}

// ToText refuses Null while PieceText turns it into "", so only PieceText tolerates a Null field.
// A Null Variant is neither text nor equal to an empty text.
TEST(Value, TextsKeepNullApartFromEmpty) {
  EXPECT_EQ(ErrorOf([] { ToText(Variant()); }), kInvalidUseOfNull);
  EXPECT_EQ(ToText(Variant("")), "");
  EXPECT_EQ(PieceText(Variant()), "");
  EXPECT_EQ(PieceText(Variant(int64_t{-3})), "-3");
  EXPECT_EQ(ToText(Variant(0.5)), "0.5");
  EXPECT_FALSE(Variant().IsText());
  EXPECT_NE(Variant(), Variant(""));
}

// Whole doubles are written without a decimal part, and large ones in exponent form. SingleText
// gives the short text of the float, such as "0.1" for 0.1f.
TEST(Value, NumberTexts) {
  EXPECT_EQ(NumberText(int64_t{10000}), "10000");
  EXPECT_EQ(NumberText(int64_t{-3}), "-3");
  EXPECT_EQ(NumberText(12.0), "12");
  EXPECT_EQ(NumberText(12.25), "12.25");
  EXPECT_EQ(NumberText(1e20), "1E+20");
  EXPECT_EQ(SingleText(12.5f), "12.5");
  EXPECT_EQ(SingleText(0.1f), "0.1");
  EXPECT_EQ(SingleText(40000.0f), "40000");
}

// Whatever follows the leading number is ignored. No number at all (letters, an empty text or a
// lone sign) gives 0, not an error.
TEST(Value, LeadingNumber) {
  struct Case {
    const char* text;
    double number;
  } cases[] = {
      {"-18000", -18000}, {"3600 seconds", 3600}, {"letters", 0}, {"", 0},
      {"  +1.5x", 1.5},   {".25", 0.25},          {"-", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.number) << c.text;
}

// Only spaces count as blanks, so tabs are kept.
TEST(Value, TrimRemovesBlanksOnly) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight(" a  "), " a");
  EXPECT_EQ(Trim("   "), "");
}

}  // namespace
}  // namespace quillow
