// The one shape of a server routine that can fail: Result<T> holds either
// the value or a Failure that says what went wrong and what a request gets
// for it. Result<void> holds nothing on success.
//
//   Result<TempDir> folder = TempDir::Create(parent, "request-");
//   if (!folder) return folder.failure();   // passes the failure on
//   Use(*folder);
#ifndef QUILLOW_SERVER_RESULT_H_
#define QUILLOW_SERVER_RESULT_H_

#include <optional>
#include <string>
#include <utility>

#include "server/request_status.h"

namespace quillow::server {

struct Failure {
  // What a request that meets this failure gets (a system error is the
  // server's fault unless the caller says otherwise).
  RequestStatus status = RequestStatus::kServerFailure;
  // What went wrong, "context: cause", fit for the error page.
  std::string detail;
  // The same with causes kept out of the page (paths, system errors), for
  // the server's log; empty when the detail says it all.
  std::string log_detail;

  const std::string& ForLog() const { return log_detail.empty() ? detail : log_detail; }
};

// A failure that gives a request the given status; log_detail (empty: the
// detail says it all) keeps the causes that stay in the server's log.
inline Failure Refused(RequestStatus status, std::string detail, std::string log_detail = "") {
  return Failure{status, std::move(detail), std::move(log_detail)};
}

// A failure the server itself met (kServerFailure).
inline Failure ServerFailure(std::string detail) {
  return Refused(RequestStatus::kServerFailure, std::move(detail));
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}              // NOLINT: a value is a success
  Result(Failure failure) : failure_(std::move(failure)) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  // The value; only when ok().
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

  // The failure; only when !ok().
  const Failure& failure() const { return failure_; }

 private:
  std::optional<T> value_;
  Failure failure_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : ok_(false), failure_(std::move(failure)) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Failure& failure() const { return failure_; }

 private:
  bool ok_ = true;
  Failure failure_;
};

// kOk for a success, else the failure's status.
template <typename T>
RequestStatus StatusOf(const Result<T>& result) {
  return result.ok() ? RequestStatus::kOk : result.failure().status;
}

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_RESULT_H_
