#include "server/form_data.h"

#include <gtest/gtest.h>

#include <string>

namespace quillow::server {
namespace {

TEST(LocateRawValue, FindsTheRawBytesOfEachValueInOrder) {
  struct Case {
    const char* label;
    std::string body;
    BodyEncoding encoding;
    std::string name;
    std::string value;
    size_t offset;  // npos: not found
    size_t length;
  };
  const std::string multipart =
      "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\nvalue\r\n--B--\r\n";
  const Case cases[] = {
      {"urlencoded, plain", "x=1&big=abc&y=2", BodyEncoding::kUrlEncoded, "big", "abc", 8, 3},
      {"urlencoded, still encoded", "big=a%20b+c", BodyEncoding::kUrlEncoded, "big", "a b c", 4, 7},
      {"urlencoded, encoded name", "a%5Fb=v", BodyEncoding::kUrlEncoded, "a_b", "v", 6, 1},
      {"urlencoded, same value under another name", "other=abc&big=abc", BodyEncoding::kUrlEncoded,
       "big", "abc", 14, 3},
      {"urlencoded, absent", "x=1", BodyEncoding::kUrlEncoded, "big", "abc", std::string::npos, 0},
      {"multipart", multipart, BodyEncoding::kMultipart, "a", "value", multipart.find("value"), 5},
      {"other body", "abc", BodyEncoding::kOther, "a", "abc", std::string::npos, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    size_t cursor = 0;
    auto place = LocateRawValue(c.body, c.encoding, c.name, c.value, &cursor);
    if (c.offset == std::string::npos) {
      EXPECT_FALSE(place.has_value());
      continue;
    }
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->first, c.offset);
    EXPECT_EQ(place->second, c.length);
  }
}

TEST(LocateRawValue, RepeatedValuesAreFoundOneAfterTheOther) {
  const std::string body =
      "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nsame\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nsame\r\n--B--\r\n";
  size_t cursor = 0;
  auto first = LocateRawValue(body, BodyEncoding::kMultipart, "a", "same", &cursor);
  auto second = LocateRawValue(body, BodyEncoding::kMultipart, "a", "same", &cursor);
  ASSERT_TRUE(first && second);
  EXPECT_LT(first->first, second->first);
  EXPECT_EQ(body.substr(second->first, second->second), "same");
}

}  // namespace
}  // namespace quillow::server
