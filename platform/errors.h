// Run-time errors of the guidance programs.
//
// Every failure is a numbered error that unwinds to the nearest trap: the
// gateway's trap, a reader that stops at its first error, or a statement run
// through Resume. One exception type carries the number and the description.
#ifndef QUILLOW_PLATFORM_ERRORS_H_
#define QUILLOW_PLATFORM_ERRORS_H_

#include <cstdint>
#include <exception>
#include <span>
#include <string>

namespace quillow {

// The kinds of run-time error, each with its own number.
inline constexpr int32_t kInvalidProcedureCall = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kSubscriptOutOfRange = 9;
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kInternalError = 51;
inline constexpr int32_t kBadFileNameOrNumber = 52;
inline constexpr int32_t kFileNotFound = 53;
// A read or write that the system refused (disk full, a failing device).
inline constexpr int32_t kDeviceIoError = 57;
inline constexpr int32_t kInputPastEndOfFile = 62;
inline constexpr int32_t kPathFileAccessError = 75;
inline constexpr int32_t kPathNotFound = 76;
inline constexpr int32_t kInvalidUseOfNull = 94;

// The system's own errors.
inline constexpr int32_t UnknownFormFieldError = 32757;
// The search for next steps climbed more fathers than any real process model has.
inline constexpr int32_t kNextStepDepthError = 32756;

// Errors of the guidance database.
inline constexpr int32_t kDbInvalidArgument = 3001;
inline constexpr int32_t kDbNoCurrentRecord = 3021;
inline constexpr int32_t kDbCannotOpen = 3024;
inline constexpr int32_t kDbSyntaxError = 3075;
inline constexpr int32_t kDbItemNotFound = 3265;
inline constexpr int32_t kDbUnrecognizedFormat = 3343;
// Any other failure of the database engine: this base plus the engine's own code.
inline constexpr int32_t kDbEngineErrorBase = 3100;

class RuntimeError : public std::exception {
 public:
  RuntimeError(int32_t number, std::string description)
      : number_(number), description_(std::move(description)) {}

  int32_t number() const { return number_; }
  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  int32_t number_;
  std::string description_;
};

// An error number with its standard description.
struct ErrorKind {
  int32_t number;
  const char* description;
};

// Every error number the system raises, each with its description: the one
// table the descriptions come from.
std::span<const ErrorKind> ErrorKinds();

// The standard description of an error number ("Overflow", "Type mismatch", ...),
// or "Application-defined or object-defined error" for a number without one.
std::string ErrorDescription(int32_t number);

// Raises the error of that number with its standard description.
[[noreturn]] void Raise(int32_t number);
// Raises the error of that number with the given description.
[[noreturn]] void Raise(int32_t number, std::string description);

// Runs one statement of a routine that resumes after errors: a run-time error
// abandons the statement and the routine goes on with its next one. Every such
// statement of a resuming routine is written as Resume([&] { ... });
template <class Statement>
void Resume(Statement&& statement) {
  try {
    statement();
  } catch (const RuntimeError&) {
    // The statement is abandoned; whatever it was to set keeps its value.
  }
}

// The trap of a routine that skips failing statements from some point on:
// until Arm() a statement run through Run() raises as any other; from then on
// a run-time error abandons only the statement that raised it, and the
// routine goes on with its next one.
class SkippingTrap {
 public:
  void Arm() { armed_ = true; }

  template <class Statement>
  void Run(Statement&& statement) {
    if (armed_) {
      Resume(statement);
    } else {
      statement();
    }
  }

 private:
  bool armed_ = false;
};

}  // namespace quillow

#endif  // QUILLOW_PLATFORM_ERRORS_H_
