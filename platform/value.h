// Values read from the database and the request, and the conversions the pages
// rely on: Null stays apart from the empty text, codes are 16-bit, numbers are
// written as decimal text without blanks.
#ifndef QUILLOW_PLATFORM_VALUE_H_
#define QUILLOW_PLATFORM_VALUE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quillow {

// Null, a whole number, a fractional number, or a text (UTF-8).
class Variant {
 public:
  Variant() = default;  // Null
  Variant(int64_t number) : value_(number) {}
  Variant(int number) : value_(static_cast<int64_t>(number)) {}
  Variant(double number) : value_(number) {}
  Variant(std::string text) : value_(std::move(text)) {}
  Variant(const char* text) : value_(std::string(text)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
  bool IsInteger() const { return std::holds_alternative<int64_t>(value_); }
  bool IsReal() const { return std::holds_alternative<double>(value_); }
  bool IsNumber() const { return IsInteger() || IsReal(); }
  bool IsText() const { return std::holds_alternative<std::string>(value_); }

  // Only valid for the matching kind.
  int64_t Integer() const { return std::get<int64_t>(value_); }
  double Real() const { return std::get<double>(value_); }
  const std::string& Text() const { return std::get<std::string>(value_); }

  friend bool operator==(const Variant&, const Variant&) = default;

 private:
  std::variant<std::monostate, int64_t, double, std::string> value_;
};

// A value made into a 16-bit code: a number rounded half to even; a text read
// as a single-precision number first. Null: invalid use of Null; a text that is
// no number: type mismatch; outside -32768..32767: overflow.
int16_t ToCode(const Variant& value);
// The same into 32 bits; a text is read as a double-precision number.
int32_t ToLong(const Variant& value);
// A text of the request made into a 16-bit code (single precision, half to even).
int16_t TextToCode(std::string_view text);
// The context code of an examples link: the text read as a single-precision
// number, written back as text, then made into a 16-bit code as above.
int16_t TextToCodeThroughSingle(std::string_view text);
// A text of the request made into a 32-bit integer (double precision, half to even).
int32_t TextToLong(std::string_view text);
// The same into a 16-bit integer: read in double precision like TextToLong,
// so that a value just below a bound or a half never moves through single
// precision's coarser steps ("32767.4999" is 32767, "81.49999999" is 81).
int16_t TextToShortThroughDouble(std::string_view text);
// A text read as a single-precision number (type mismatch when it is none).
float TextToSingle(std::string_view text);
// A text read as a double-precision number (type mismatch when it is none).
double TextToDouble(std::string_view text);

// A value read into a text variable: Null raises invalid use of Null, a number
// becomes its decimal text.
std::string ToText(const Variant& value);
// A value joined straight into a page line: Null gives the empty piece.
std::string PieceText(const Variant& value);

// Decimal text of a number, without blanks, a minus sign when negative.
std::string NumberText(int64_t number);
// Decimal text of a double: up to 15 significant digits, no exponent for
// ordinary magnitudes, no trailing zeros.
std::string NumberText(double number);
// Decimal text of a single-precision number: up to 7 significant digits.
std::string SingleText(float number);

// The number at the start of a text: optional blanks, a sign, digits, a decimal
// point and a fraction; 0 when the text does not begin with a number.
double LeadingNumber(std::string_view text);

// Rounds to the nearest whole number, halves to even.
double RoundHalfEven(double number);

// Blanks (spaces) removed from both ends, from the left, from the right.
std::string_view Trim(std::string_view text);
std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);

}  // namespace quillow

#endif  // QUILLOW_PLATFORM_VALUE_H_
