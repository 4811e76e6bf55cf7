#ifndef ZOR_TESTS_SUPPORT_PRIVATE_LOCALE_H
#define ZOR_TESTS_SUPPORT_PRIVATE_LOCALE_H

// Builds one locale with localedef into a private directory and points LOCPATH at it, so tests
// can run under a real locale without the machine having it generated.

#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace zor_test {

class PrivateLocale {
 public:
  // `source` and `charmap` name localedef's inputs (e.g. "ja_JP", "SHIFT_JIS"); `name` is what
  // setlocale is then called with.
  PrivateLocale(const std::string& source, const std::string& charmap, const std::string& name) {
    char pattern[] = "/tmp/zor_locale_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    directory_ = pattern;
    const std::string command = "localedef -c --no-warnings=ascii -i " + source + " -f " +
                                charmap + " " + directory_ + "/" + name + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    setenv("LOCPATH", directory_.c_str(), 1);
    built_ = true;
  }
  ~PrivateLocale() {
    unsetenv("LOCPATH");
    if (!directory_.empty()) {
      const std::string command = "rm -rf '" + directory_ + "'";
      if (std::system(command.c_str()) != 0) {
        // A temporary directory left behind is harmless.
      }
    }
  }
  PrivateLocale(const PrivateLocale&) = delete;
  PrivateLocale& operator=(const PrivateLocale&) = delete;

  bool built() const { return built_; }

 private:
  std::string directory_;
  bool built_ = false;
};

}  // namespace zor_test

#endif
