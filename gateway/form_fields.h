// Form fields and extra headers of the request, looked up by exact name
// (letter case included), and the decoders of URL-encoded text.
#ifndef QUILLOW_GATEWAY_FORM_FIELDS_H_
#define QUILLOW_GATEWAY_FORM_FIELDS_H_

#include <string>
#include <string_view>

namespace quillow {

// The value of the first form field named exactly name, without the blanks
// (spaces) at its ends. Raises UnknownFormFieldError when the request holds
// no such field.
std::string GetFormFieldValue(std::string_view name);

// Whether the request holds a form field named exactly name. Raises nothing.
bool HasFormField(std::string_view name);

// The value of the first extra header named exactly name, without the blanks
// at its ends; empty when there is none. Raises nothing.
std::string GetExtraHeaderValue(std::string_view name);

// Turns every "+" of text into a blank, in place. Raises nothing.
void ReplacePlusWithSpace(std::string& text);

// The text with each "%XX" turned into the windows-1252 character of that
// code (in UTF-8) and each "%%" into "%". Raises type mismatch for a "%" not
// followed by a hexadecimal digit.
std::string DecodePercentEscapes(std::string_view text);

// The character of one or two hexadecimal digits, in UTF-8. Raises type
// mismatch for an empty pair, more than two characters or a character that
// is no hexadecimal digit.
std::string DecodeHexPair(std::string_view pair);

}  // namespace quillow

#endif  // QUILLOW_GATEWAY_FORM_FIELDS_H_
