#include "platform/errors.h"

#include <gtest/gtest.h>

#include <set>

namespace quillow {
namespace {

TEST(Errors, KindsHaveDistinctNumbersAndDescriptions) {
  const int32_t kinds[] = {kInvalidProcedureCall, kOverflow,          kSubscriptOutOfRange,
                           kTypeMismatch,         kBadFileNameOrNumber, kFileNotFound,
                           kInputPastEndOfFile,   kPathFileAccessError, kPathNotFound,
                           kInvalidUseOfNull,     UnknownFormFieldError, kNextStepDepthError,
                           kDbInvalidArgument,    kDbNoCurrentRecord,   kDbCannotOpen,
                           kDbSyntaxError,        kDbItemNotFound,      kDbUnrecognizedFormat};
  std::set<int32_t> numbers;
  std::set<std::string> descriptions;
  for (int32_t kind : kinds) {
    numbers.insert(kind);
    descriptions.insert(ErrorDescription(kind));
  }
  EXPECT_EQ(numbers.size(), std::size(kinds));
  EXPECT_EQ(descriptions.size(), std::size(kinds));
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

}  // namespace
}  // namespace quillow
