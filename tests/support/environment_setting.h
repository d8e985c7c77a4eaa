// An environment variable set (or unset) for the life of an object, then put
// back as it was: for tests of settings the programs read from the
// environment.
#ifndef QUILLOW_TESTS_SUPPORT_ENVIRONMENT_SETTING_H_
#define QUILLOW_TESTS_SUPPORT_ENVIRONMENT_SETTING_H_

#include <stdlib.h>

#include <optional>
#include <string>

namespace quillow::testing {

class EnvironmentSetting {
 public:
  // Sets name to value; nullopt unsets it.
  EnvironmentSetting(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* previous = ::getenv(name)) previous_ = previous;
    Set(value);
  }
  ~EnvironmentSetting() { Set(previous_); }

  EnvironmentSetting(const EnvironmentSetting&) = delete;
  EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace quillow::testing

#endif  // QUILLOW_TESTS_SUPPORT_ENVIRONMENT_SETTING_H_
