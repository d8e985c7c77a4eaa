// Form fields and extra headers looked up by exact name, and the decoders of
// URL-encoded text.
#include "gateway/form_fields.h"

#include <string>

#include "gateway/request.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/value.h"

namespace quillow {
namespace {

// The slot of the first entry named exactly name, or -1.
template <class Table>
int FindEntry(const Table& table, int16_t count, std::string_view name) {
  for (int index = 0; index < count; ++index) {
    if (table[index].Name == name) return index;
  }
  return -1;
}

int HexDigitValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

}  // namespace

std::string GetFormFieldValue(std::string_view name) {
  const int index = FindEntry(Request.FormFieldList, Request.FormFieldCount, name);
  if (index < 0) Raise(UnknownFormFieldError);
  return std::string(Trim(Request.FormFieldList[index].Value));
}

bool HasFormField(std::string_view name) {
  return FindEntry(Request.FormFieldList, Request.FormFieldCount, name) >= 0;
}

std::string GetExtraHeaderValue(std::string_view name) {
  const int index = FindEntry(Request.ExtraHeaderList, Request.ExtraHeaderCount, name);
  if (index < 0) return "";
  return std::string(Trim(Request.ExtraHeaderList[index].Value));
}

void ReplacePlusWithSpace(std::string& text) {
  for (std::size_t plus = text.find('+'); plus != std::string::npos; plus = text.find('+', plus)) {
    text[plus] = ' ';
  }
}

std::string DecodePercentEscapes(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string decoded;
  std::size_t position = 0;
  while (position < text.size()) {
    const char current = text[position];
    if (current != '%') {
      decoded += current;
      ++position;
    } else if (position + 1 < text.size() && text[position + 1] == '%') {
      decoded += '%';
      position += 2;
    } else {
      decoded += DecodeHexPair(text.substr(position + 1, 2));
      position += 3;
    }
  }
  return decoded;
}

std::string DecodeHexPair(std::string_view pair) {
  // A "%" near the end of a text leaves fewer than two digits; one digit still
  // reads as a number, none does not.
  if (pair.empty() || pair.size() > 2) Raise(kTypeMismatch);
  int code = 0;
  for (char digit : pair) {
    const int value = HexDigitValue(digit);
    if (value < 0) Raise(kTypeMismatch);
    code = code * 16 + value;
  }
  return Windows1252ToUtf8(std::string(1, static_cast<char>(code)));
}

}  // namespace quillow
