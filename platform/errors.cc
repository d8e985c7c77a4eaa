// Run-time errors: the standard descriptions of the numbered kinds.
#include "platform/errors.h"

namespace quillow {
namespace {

// ErrorDescription scans this table in order, so a repeated number would be shadowed by its first
// entry; the order of entries has no other effect.
constexpr ErrorKind kKinds[] = {
    {kInvalidProcedureCall, "Invalid procedure call or argument"},
    {kOverflow, "Overflow"},
    {kOutOfMemory, "Out of memory"},
    {kSubscriptOutOfRange, "Subscript out of range"},
    {kTypeMismatch, "Type mismatch"},
    {kInternalError, "Internal error"},
    {kBadFileNameOrNumber, "Bad file name or number"},
    {kFileNotFound, "File not found"},
    {kDeviceIoError, "Device I/O error"},
    {kInputPastEndOfFile, "Input past end of file"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
    {kInvalidUseOfNull, "Invalid use of Null"},
    {UnknownFormFieldError, "Unknown form field"},
    {kNextStepDepthError, "The fathers of a context form a cycle"},
    {kDbInvalidArgument, "Invalid argument."},
    {kDbNoCurrentRecord, "No current record."},
    {kDbCannotOpen, "Could not find file."},
    {kDbSyntaxError, "Syntax error in query expression."},
    {kDbItemNotFound, "Item not found in this collection."},
    {kDbUnrecognizedFormat, "Unrecognized database format."},
};

}  // namespace

// The span views the static array, so it stays valid for the whole program.
std::span<const ErrorKind> ErrorKinds() { return kKinds; }

std::string ErrorDescription(int32_t number) {
  for (const ErrorKind& kind : kKinds) {
    if (kind.number == number) return kind.description;
  }
  // Reached for any number absent from the table, such as kDbEngineErrorBase plus an engine code.
  return "Application-defined or object-defined error";
}

void Raise(int32_t number) { throw RuntimeError(number, ErrorDescription(number)); }

// Takes the description as given, with no table lookup, so the number may lie outside the table.
void Raise(int32_t number, std::string description) {
  throw RuntimeError(number, std::move(description));
}

}  // namespace quillow
