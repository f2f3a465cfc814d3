// Sets an environment variable for one test (nullptr unsets it) and puts the old value back;
// names the variables of the user's state and settings folders; finds a file or folder of test data.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(name, value);
  }
  ~EnvVar() { set(name_, old_ ? old_->c_str() : nullptr); }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  static void set(const char* name, const char* value) {
#if defined(_WIN32)
    ::_putenv_s(name, value ? value : "");  // an empty value removes the variable
#else
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
#endif
  }
  const char* name_;
  std::optional<std::string> old_;
};

// The variables that name the user's folder of state (the programming log, the backups)
// and of settings (rvx.conf), which a test points at a scratch folder of its own.
#if defined(_WIN32)
inline constexpr const char* STATE_FOLDER_VARIABLE = "LOCALAPPDATA";
inline constexpr const char* SETTINGS_FOLDER_VARIABLE = "APPDATA";
#else
inline constexpr const char* STATE_FOLDER_VARIABLE = "XDG_STATE_HOME";
inline constexpr const char* SETTINGS_FOLDER_VARIABLE = "XDG_CONFIG_HOME";
#endif

// A file or folder of test data (a sample, a program under test): where the environment
// variable `variable` says, when it is set (the unprivileged twin of a test runs on copies
// of what it names), else `built_in`, the path in the checkout the build named.
inline std::string test_data_path(const char* variable, const char* built_in) {
  const char* moved = std::getenv(variable);
  return moved != nullptr && moved[0] != '\0' ? moved : built_in;
}
