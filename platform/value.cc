// Values and the conversions of codes and numbers.
#include "platform/value.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/errors.h"

namespace quillow {
namespace {

// ASCII digits only, whatever the locale.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the number at the start of text (after any blanks the caller
// skipped): a sign, digits, a decimal point and a fraction, an exponent. 0
// when there is no digit.
std::size_t NumberLength(std::string_view text, bool allow_exponent) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  // digits counts both sides of the point, so "5." and ".5" are numbers, while "." or "+" alone
  // gives 0.
  if (digits == 0) return 0;
  // D counts as an exponent letter like E. An exponent without digits is left out, so "1e" has
  // length 1.
  if (allow_exponent && i < text.size() &&
      (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    std::size_t exponent_digits = 0;
    while (j < text.size() && IsDigit(text[j])) ++j, ++exponent_digits;
    if (exponent_digits > 0) i = j;
  }
  return i;
}

// The whole text as a number in C syntax, or nothing when it is none.
std::optional<std::string> NumberSyntax(std::string_view text) {
  // Only spaces are trimmed, so a tab makes the text no number.
  std::string_view body = Trim(text);
  const std::size_t length = NumberLength(body, true);
  // The number must cover the whole text: "12abc" measures 2 of 5 and "1e" 1 of 2, so both are
  // none.
  if (length == 0 || length != body.size()) return std::nullopt;
  std::string c_text(body);
  // strtod does not read D exponents, so "1.5D3" becomes "1.5E3". The syntax admits no hex, inf or
  // nan, so strtod reads exactly what was checked.
  for (char& c : c_text) {
    if (c == 'd' || c == 'D') c = 'E';
  }
  return c_text;
}

// NaN fails both comparisons, so it is raised first. Rounding comes before the range check:
// 32767.4 passes as 32767, 32767.5 rounds to the even 32768 and overflows, and -32768.5 rounds to
// -32768 and passes.
int64_t CheckedRound(double number, double low, double high) {
  if (std::isnan(number)) Raise(kOverflow);
  const double rounded = RoundHalfEven(number);
  if (rounded < low || rounded > high) Raise(kOverflow);
  return static_cast<int64_t>(rounded);
}

}  // namespace

// nearbyint uses the current rounding mode, which by default is to nearest with halves to even:
// 2.5 gives 2, 3.5 gives 4.
double RoundHalfEven(double number) { return std::nearbyint(number); }

std::string_view TrimLeft(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TrimRight(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

double TextToDouble(std::string_view text) {
  const std::optional<std::string> syntax = NumberSyntax(text);
  if (!syntax) Raise(kTypeMismatch);
  const double number = std::strtod(syntax->c_str(), nullptr);
  // strtod gives infinity for a text beyond double range, such as "1E400".
  if (std::isinf(number)) Raise(kOverflow);
  return number;
}

float TextToSingle(std::string_view text) {
  const std::optional<std::string> syntax = NumberSyntax(text);
  if (!syntax) Raise(kTypeMismatch);
  const float number = std::strtof(syntax->c_str(), nullptr);
  if (std::isinf(number)) Raise(kOverflow);
  return number;
}

int16_t TextToCode(std::string_view text) {
  // "32767.4999" becomes 32767.5 in single precision, rounds to 32768 and overflows.
  return static_cast<int16_t>(CheckedRound(TextToSingle(text), -32768, 32767));
}

int16_t TextToCodeThroughSingle(std::string_view text) {
  // "2.50000024" rounds to 3 through TextToCode, but its 7-digit text is "2.5", so this gives 2.
  return TextToCode(SingleText(TextToSingle(text)));
}

int32_t TextToLong(std::string_view text) {
  // Both bounds are exact in a double, so 2147483647.4 passes as 2147483647.
  return static_cast<int32_t>(CheckedRound(TextToDouble(text), INT32_MIN, INT32_MAX));
}

int16_t TextToShortThroughDouble(std::string_view text) {
  return static_cast<int16_t>(CheckedRound(TextToDouble(text), -32768, 32767));
}

int16_t ToCode(const Variant& value) {
  if (value.IsNull()) Raise(kInvalidUseOfNull);
  // Whole numbers are range-checked without rounding, and fractional ones round half to even
  // first. Past these, a non-null Variant can only hold text.
  if (value.IsInteger()) {
    if (value.Integer() < -32768 || value.Integer() > 32767) Raise(kOverflow);
    return static_cast<int16_t>(value.Integer());
  }
  if (value.IsReal()) return static_cast<int16_t>(CheckedRound(value.Real(), -32768, 32767));
  return TextToCode(value.Text());
}

int32_t ToLong(const Variant& value) {
  if (value.IsNull()) Raise(kInvalidUseOfNull);
  if (value.IsInteger()) {
    if (value.Integer() < INT32_MIN || value.Integer() > INT32_MAX) Raise(kOverflow);
    return static_cast<int32_t>(value.Integer());
  }
  if (value.IsReal()) return static_cast<int32_t>(CheckedRound(value.Real(), INT32_MIN, INT32_MAX));
  return TextToLong(value.Text());
}

std::string ToText(const Variant& value) {
  if (value.IsNull()) Raise(kInvalidUseOfNull);
  return PieceText(value);
}

std::string PieceText(const Variant& value) {
  // Null gives the empty piece here, where ToText raises; a text is returned as it is.
  if (value.IsNull()) return "";
  if (value.IsInteger()) return NumberText(value.Integer());
  if (value.IsReal()) return NumberText(value.Real());
  return value.Text();
}

std::string NumberText(int64_t number) { return std::to_string(number); }

namespace {

std::string FormatSignificant(double number, int digits) {
  // Negative zero compares equal to 0 and so also gives "0", where %G would write "-0".
  if (number == 0) return "0";
  char buffer[64];
  // %G drops trailing zeros and uses an exponent when it is below -4 or at least digits: 1e15
  // gives "1E+15", 0.00001 gives "1E-05".
  std::snprintf(buffer, sizeof buffer, "%.*G", digits, number);
  return buffer;
}

}  // namespace

std::string NumberText(double number) { return FormatSignificant(number, 15); }

// The float is widened to double; 7 digits hide the widening, so 0.1f gives "0.1".
std::string SingleText(float number) { return FormatSignificant(number, 7); }

double LeadingNumber(std::string_view text) {
  std::string_view body = TrimLeft(text);
  const std::size_t length = NumberLength(body, false);
  // Nothing raises and no exponent is read: "1e5" gives 1, "-.5x" gives -0.5, "abc" gives 0.
  if (length == 0) return 0;
  return std::strtod(std::string(body.substr(0, length)).c_str(), nullptr);
}

}  // namespace quillow
