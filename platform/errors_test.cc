/*
 * Checks that the error table has distinct numbers and descriptions, and that ErrorDescription
 * returns them. Checks that Raise throws a RuntimeError carrying its number and description.
 * Checks that Resume and an armed SkippingTrap abandon only the failing statement.
 */
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <set>

namespace quillow {
namespace {

TEST(Errors, EveryKindHasItsOwnNumberAndDescription) {
  std::set<int32_t> numbers;
  std::set<std::string> descriptions;
  for (const ErrorKind& kind : ErrorKinds()) {
    SCOPED_TRACE(kind.number);
    // set::insert returns false in .second for a value already present, which flags a repeated
    // number or description.
    EXPECT_TRUE(numbers.insert(kind.number).second) << "number given twice";
    EXPECT_TRUE(descriptions.insert(kind.description).second) << "description given twice";
    EXPECT_EQ(ErrorDescription(kind.number), kind.description);
    // No kind may reuse the fallback text, or it could not be told apart from an unknown number.
    EXPECT_NE(ErrorDescription(kind.number), "Application-defined or object-defined error");
  }
}

TEST(Errors, RaisedNumbersCarryTheirDescriptions) {
  struct Case {
    int32_t number;
    const char* description;
  };
  const Case cases[] = {
      {kDeviceIoError, "Device I/O error"},
      {kOutOfMemory, "Out of memory"},
      {kOverflow, "Overflow"},
      {UnknownFormFieldError, "Unknown form field"},
      {kDbNoCurrentRecord, "No current record."},
      {12345, "Application-defined or object-defined error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    try {
      Raise(c.number);
      // Raise is noreturn and throws, so reaching this line means no exception left it.
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.number(), c.number);
      EXPECT_EQ(error.description(), c.description);
    }
  }
}

TEST(Errors, RaiseCarriesNumberAndDescription) {
  try {
    Raise(kOverflow);
    FAIL();
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number(), 6);
    EXPECT_EQ(error.description(), "Overflow");
  }
  try {
    // 3100 is kDbEngineErrorBase; the given description replaces the table's fallback and is also
    // what what() returns.
    Raise(3100 + 1, "no such table: Contexte");
    FAIL();
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number(), 3101);
    EXPECT_STREQ(error.what(), "no such table: Contexte");
  }
}

TEST(Errors, ResumeAbandonsOnlyTheFailingStatement) {
  int first = 0, second = 0, third = 0;
  Resume([&] { first = 1; });
  Resume([&] {
    Raise(kInvalidUseOfNull);
    second = 2;  // never reached
  });
  Resume([&] { third = 3; });
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(third, 3);
}

TEST(Errors, ASkippingTrapSkipsFailuresOnlyOnceArmed) {
  SkippingTrap trap;
  int before = 0, after = 0;
  trap.Run([&] { before = 1; });
  // Before Arm the error leaves Run; after Arm the same statement is swallowed, and the next one
  // still runs.
  EXPECT_THROW(trap.Run([] { Raise(kOverflow); }), RuntimeError);
  trap.Arm();
  trap.Run([] { Raise(kOverflow); });  // abandoned, and the routine goes on
  trap.Run([&] { after = 2; });
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 2);
}

}  // namespace
}  // namespace quillow
