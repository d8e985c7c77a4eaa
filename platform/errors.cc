// Run-time errors: the standard descriptions of the numbered kinds.
#include "platform/errors.h"

namespace quillow {

std::string ErrorDescription(int32_t number) {
  switch (number) {
    case kInvalidProcedureCall:
      return "Invalid procedure call or argument";
    case kOverflow:
      return "Overflow";
    case kSubscriptOutOfRange:
      return "Subscript out of range";
    case kTypeMismatch:
      return "Type mismatch";
    case kBadFileNameOrNumber:
      return "Bad file name or number";
    case kFileNotFound:
      return "File not found";
    case kInputPastEndOfFile:
      return "Input past end of file";
    case kPathFileAccessError:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
    case kInvalidUseOfNull:
      return "Invalid use of Null";
    case UnknownFormFieldError:
      return "Unknown form field";
    case kNextStepDepthError:
      return "The fathers of a context form a cycle";
    case kDbInvalidArgument:
      return "Invalid argument.";
    case kDbNoCurrentRecord:
      return "No current record.";
    case kDbCannotOpen:
      return "Could not find file.";
    case kDbSyntaxError:
      return "Syntax error in query expression.";
    case kDbItemNotFound:
      return "Item not found in this collection.";
    case kDbUnrecognizedFormat:
      return "Unrecognized database format.";
    default:
      return "Application-defined or object-defined error";
  }
}

void Raise(int32_t number) { throw RuntimeError(number, ErrorDescription(number)); }

void Raise(int32_t number, std::string description) {
  throw RuntimeError(number, std::move(description));
}

}  // namespace quillow
