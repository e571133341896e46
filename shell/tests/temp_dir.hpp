/*
 * Two RAII helpers for tests: TempDir makes a unique folder under the system temporary directory
 * and removes it with all its contents, and ScopedEnv sets or unsets a variable and puts back its
 * earlier state when it goes.
 */
#pragma once
// A fresh folder removed at the end of the test, and an environment variable set for one test.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace lurdek::shell::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lurdek-shell-XXXXXX").string();
    // mkdtemp fills in the six X characters in place, so it needs the writable buffer of a copied
    // string.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  // Stays empty when the variable was unset, so the destructor unsets it rather than setting it to
  // an empty value.
  std::optional<std::string> old_;
};

}  // namespace lurdek::shell::test
