/*
 * Tests the reading of form fields from urlencoded bodies, multipart bodies and query strings, and
 * the header-parameter and body-encoding helpers they rely on. Most tests run a table of cases in
 * a loop. Each field read is checked by ExpectFields for its name, its decoded value, its upload
 * flag, and that raw_offset and raw_length locate the still-encoded value bytes inside the very
 * body that was read. Multipart bodies are assembled with Part.
 */
#include "server/form_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillow::server {
namespace {

// A field as the tests expect it: name, decoded value, and the raw bytes of
// the value where the reading says they lie in the body.
struct Expected {
  std::string name;
  std::string value;
  // Compared with body.substr(raw_offset, raw_length), so it is the text as sent: for the value "x
  // y!" it is "x+y%21".
  std::string raw;
  // Defaults to false, so only upload cases give a fourth initializer.
  bool is_upload = false;
};

// The two ASSERTs end the helper on a failed reading or a wrong count, so the loop never indexes
// past the fields read; label and index say which case and field differ.
void ExpectFields(const FormReading& reading, std::string_view body,
                  const std::vector<Expected>& expected, const std::string& label) {
  ASSERT_TRUE(reading.ok()) << label << ": " << reading.failure().detail;
  ASSERT_EQ(reading->size(), expected.size()) << label;
  for (size_t i = 0; i < expected.size(); ++i) {
    const FormField& field = (*reading)[i];
    EXPECT_EQ(field.name, expected[i].name) << label << " #" << i;
    EXPECT_EQ(field.value, expected[i].value) << label << " #" << i;
    EXPECT_EQ(body.substr(field.raw_offset, field.raw_length), expected[i].raw)
        << label << " #" << i;
    EXPECT_EQ(field.is_upload, expected[i].is_upload) << label << " #" << i;
  }
}

// One part with its delimiter line, one Content-Disposition header, an empty line, the value and a
// CRLF. For example, Part("B", "name=\"a\"", "1") gives "--B\r\nContent-Disposition: form-data;
// name=\"a\"\r\n\r\n1\r\n". The "b" cases below expect "x\r\ny", so only the CRLF before the next
// delimiter is left out of a value.
std::string Part(const std::string& boundary, const std::string& disposition,
                 const std::string& value) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; " + disposition + "\r\n\r\n" +
         value + "\r\n";
}

TEST(ReadBodyFields, ReadsUrlEncodedFormsAsBrowsersSendThem) {
  struct Case {
    const char* label;
    std::string body;
    std::vector<Expected> fields;
  };
  // For the "huge value" case, the value stays empty while raw still spans all 70000 bytes.
  const std::string long_value(70000, 'L');
  const Case cases[] = {
      {"plain fields", "a=1&b=two", {{"a", "1", "1"}, {"b", "two", "two"}}},
      {"encoded name and value", "a%5Fb=x+y%21", {{"a_b", "x y!", "x+y%21"}}},
      {"field without = last", "methods=1&flag", {{"methods", "1", "1"}, {"flag", "", ""}}},
      {"field without = first", "flag&methods=1", {{"flag", "", ""}, {"methods", "1", "1"}}},
      {"empty value", "a=&b=1", {{"a", "", ""}, {"b", "1", "1"}}},
      {"empty pieces", "&&a=1&&", {{"a", "1", "1"}}},
      {"semicolon is part of the value", "a=1;b=2", {{"a", "1;b=2", "1;b=2"}}},
      {"bad percent stays", "a=100%&b=%zz", {{"a", "100%", "100%"}, {"b", "%zz", "%zz"}}},
      {"windows-1252 byte", "name=caf%E9", {{"name", "caf\xE9", "caf%E9"}}},
      {"newline after a long last value",
       "x=1&big=" + std::string(300, 'v') + "\r\n",
       {{"x", "1", "1"}, {"big", std::string(300, 'v'), std::string(300, 'v')}}},
      {"newline after a short last value", "x=1\n", {{"x", "1", "1"}}},
      // A value too long for a file of its own is only located.
      {"huge value", "h=" + long_value + "&z=1", {{"h", "", long_value}, {"z", "1", "1"}}},
  };
  for (const Case& c : cases) {
    FormReading reading =
        ReadBodyFields(c.body, "application/x-www-form-urlencoded; charset=windows-1252", {});
    ExpectFields(reading, c.body, c.fields, c.label);
  }
}

TEST(ReadBodyFields, ReadsMultipartFormsWhateverTheirBoundary) {
  struct Case {
    const char* label;
    std::string content_type;
    std::string body;
    std::vector<Expected> fields;
  };
  const std::string two =
      Part("B", "name=\"a\"", "1") + Part("B", "name=\"b\"", "x\r\ny") + "--B--\r\n";
  // The backslashed Windows file name must come back unchanged, and the part's content
  // "file\r\nbytes" must be located, not copied.
  const std::string upload =
      Part("XyZ", "name=\"f\"; filename=\"C:\\dir\\my file.txt\"", "file\r\nbytes") +
      Part("XyZ", "name=\"after\"", "1") + "--XyZ--\r\n";
  // One body is read under three spellings of the same boundary. Lines starting "--B" that go on
  // with other characters stay inside the value. Disposition parameters match without case or
  // spacing, and a semicolon inside a quoted filename does not split the parameters.
  const Case cases[] = {
      {"one-character boundary",
       "multipart/form-data; boundary=B",
       two,
       {{"a", "1", "1"}, {"b", "x\r\ny", "x\r\ny"}}},
      {"quoted boundary",
       "multipart/form-data; boundary=\"B\"",
       two,
       {{"a", "1", "1"}, {"b", "x\r\ny", "x\r\ny"}}},
      {"boundary before another parameter",
       "multipart/form-data; boundary=B; charset=x",
       two,
       {{"a", "1", "1"}, {"b", "x\r\ny", "x\r\ny"}}},
      {"preamble and a boundary-like line in a value",
       "multipart/form-data; boundary=B",
       "preamble\r\n" + Part("B", "name=\"a\"", "--Bx\r\n--B-not") + "--B--",
       {{"a", "--Bx\r\n--B-not", "--Bx\r\n--B-not"}}},
      {"upload with a Windows path",
       "multipart/form-data; boundary=XyZ",
       upload,
       {{"f", "", "file\r\nbytes", true}, {"after", "1", "1"}}},
      {"empty form", "multipart/form-data; boundary=B", "--B--\r\n", {}},
      {"disposition parameters in any order, case and spacing",
       "multipart/form-data; boundary=B",
       Part("B", "filename=\"a;b.txt\" ;  NAME = f", "x") + Part("B", "name=\"g\"; name=h", "2") +
           "--B--\r\n",
       {{"f", "", "x", true}, {"h", "2", "2"}}},
  };
  for (const Case& c : cases) {
    FormReading reading = ReadBodyFields(c.body, c.content_type, {});
    ExpectFields(reading, c.body, c.fields, c.label);
  }
  // Read again for what ExpectFields does not check: the client's file name and the upload's
  // length.
  FormReading reading = ReadBodyFields(upload, "multipart/form-data; boundary=XyZ", {});
  ASSERT_TRUE(reading.ok());
  ASSERT_EQ(reading->size(), 2u);
  EXPECT_EQ((*reading)[0].client_file_name, "C:\\dir\\my file.txt");
  // 11 is 4 bytes of "file", 2 of CRLF and 5 of "bytes".
  EXPECT_EQ((*reading)[0].length, 11u);
}

TEST(ReadBodyFields, RefusesWhatItCannotReadOrWhatIsOverTheLimits) {
  struct Case {
    const char* label;
    std::string content_type;
    std::string body;
    FormLimits limits;
    RequestStatus status;
  };
  // Builds count parts with the same disposition, then the closing delimiter.
  auto many = [](int count, const std::string& disposition) {
    std::string body;
    for (int i = 0; i < count; ++i) body += Part("B", disposition, "x");
    return body + "--B--\r\n";
  };
  std::string thousand;
  // Yields "f0=1&...f999=1&"; the trailing "&" leaves an empty piece, which is no field. That
  // makes exactly 1000 fields at the default limit, and appending "last=1" makes 1001.
  for (int i = 0; i < 1000; ++i) thousand.append("f").append(std::to_string(i)).append("=1&");
  const std::string multipart = "multipart/form-data; boundary=B";
  const std::string urlencoded = "application/x-www-form-urlencoded";
  // {3, 16} lowers max_fields to 3, so 4 parts exceed it. 16 uploads fit the default
  // max_file_parts and 17 do not.
  const Case cases[] = {
      {"no boundary", "multipart/form-data", many(1, "name=\"a\""), {}, RequestStatus::kBadRequest},
      {"no closing boundary",
       multipart,
       Part("B", "name=\"a\"", "x"),
       {},
       RequestStatus::kBadRequest},
      {"part without a name", multipart, many(1, "filename=\"a\""), {}, RequestStatus::kBadRequest},
      {"part header without an end",
       multipart,
       "--B\r\nContent-Disposition: form-data",
       {},
       RequestStatus::kBadRequest},
      {"1,000 fields", urlencoded, thousand, {}, RequestStatus::kOk},
      {"1,001 fields", urlencoded, thousand + "last=1", {}, RequestStatus::kFormTooLarge},
      {"more multipart fields than allowed",
       multipart,
       many(4, "name=\"a\""),
       {3, 16},
       RequestStatus::kFormTooLarge},
      {"16 files", multipart, many(16, "name=\"f\"; filename=\"a\""), {}, RequestStatus::kOk},
      {"17 files",
       multipart,
       many(17, "name=\"f\"; filename=\"a\""),
       {},
       RequestStatus::kFormTooLarge},
  };
  for (const Case& c : cases) {
    FormReading reading = ReadBodyFields(c.body, c.content_type, c.limits);
    EXPECT_EQ(StatusOf(reading), c.status) << c.label << ": " << reading.failure().detail;
    // A refusal for size must name the limit with the words "more than".
    if (c.status == RequestStatus::kFormTooLarge) {
      EXPECT_NE(reading.failure().detail.find("more than"), std::string::npos) << c.label;
    }
  }
}

TEST(ReadQueryFields, BareWordsAreNoFieldsAndTheLimitHolds) {
  // "114" is a bare word, so it yields no field.
  FormReading examples = ReadQueryFields("114", {});
  ASSERT_TRUE(examples.ok());
  EXPECT_TRUE(examples->empty());
  // "word" is skipped, and %41 decodes to "A" while raw keeps "%41".
  const std::string query = "a=1&word&b=%41";
  ExpectFields(ReadQueryFields(query, {}), query, {{"a", "1", "1"}, {"b", "A", "%41"}}, "query");
  // Three fields against a max_fields of 2.
  EXPECT_EQ(StatusOf(ReadQueryFields("a=1&b=2&c=3", {2, 16})), RequestStatus::kFormTooLarge);
}

TEST(HeaderParameter, ReadsQuotedAndPlainValuesWithoutCase) {
  struct Case {
    const char* label;
    std::string header_value;
    std::string name;
    std::string value;
  };
  // The parameter name is written with capitals and a blank before "=". The quoted value holds a
  // blank and a semicolon, and charset is still found after it.
  const std::string quoted = "multipart/form-data; BOUNDARY =\"a b;c\" ; charset=x";
  // For a repeated parameter the first is taken. An unclosed quote runs to the end, plain values
  // are trimmed of blanks, and an absent parameter gives "".
  const Case cases[] = {
      {"plain", "multipart/form-data; boundary=B", "boundary", "B"},
      {"quoted, holding a semicolon", quoted, "boundary", "a b;c"},
      {"after a quoted value", quoted, "charset", "x"},
      {"plain value trimmed", "a; b =  x  ; c=1", "b", "x"},
      {"unclosed quote runs to the end", "a; b=\"open", "b", "open"},
      {"the first of a repeated one", "a; b=1; b=2", "b", "1"},
      {"absent", "multipart/form-data; charset=x", "boundary", ""},
      {"no parameters", "text/plain", "boundary", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HeaderParameter(c.header_value, c.name), c.value) << c.label;
  }
}

// The media type is matched without case and ignoring its parameters; an empty Content-Type is
// kOther.
TEST(BodyEncodingOf, NamesTheFormEncodingsWithoutCaseOrParameters) {
  struct Case {
    std::string content_type;
    BodyEncoding encoding;
  };
  const Case cases[] = {
      {"application/x-www-form-urlencoded", BodyEncoding::kUrlEncoded},
      {"Application/X-WWW-Form-UrlEncoded; charset=windows-1252", BodyEncoding::kUrlEncoded},
      {"multipart/form-data; boundary=x", BodyEncoding::kMultipart},
      {"text/plain", BodyEncoding::kOther},
      {"", BodyEncoding::kOther},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BodyEncodingOf(c.content_type), c.encoding) << c.content_type;
  }
}

}  // namespace
}  // namespace quillow::server
