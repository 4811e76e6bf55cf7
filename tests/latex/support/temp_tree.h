/*
 * Makes a fresh directory with mkdtemp, points KELVO_ROOT at it for the object's lifetime, and on
 * destruction restores the earlier value, or unsets it, before deleting the whole tree. The file
 * helpers build paths by plain concatenation of root and relative, so a relative path needs its
 * own leading slash. Copying is deleted, so only one object removes the directory.
 */
#ifndef ZOR_TESTS_LATEX_TEMP_TREE_H
#define ZOR_TESTS_LATEX_TEMP_TREE_H

// A private installation root under /tmp, with KELVO_ROOT pointing at it while it exists.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace latex_test {

class TempInstallationRoot {
 public:
  TempInstallationRoot() {
    // sizeof includes the terminator, and the copy is writable because mkdtemp rewrites the XXXXXX
    // in place.
    std::vector<char> pattern(kPattern, kPattern + sizeof kPattern);
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern.data();
    const char* previous = std::getenv("KELVO_ROOT");
    hadPrevious_ = previous != nullptr;
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    if (hadPrevious_) previous_ = previous;
    ::setenv("KELVO_ROOT", root_.c_str(), 1);
  }

  ~TempInstallationRoot() {
    if (hadPrevious_) {
      ::setenv("KELVO_ROOT", previous_.c_str(), 1);
    } else {
      ::unsetenv("KELVO_ROOT");
    }
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  TempInstallationRoot(const TempInstallationRoot&) = delete;
  TempInstallationRoot& operator=(const TempInstallationRoot&) = delete;

  const std::string& root() const { return root_; }

  // Writes `content` to root + relative, making the directories on the way.
  std::string writeFile(const std::string& relative, const std::string& content) const {
    const std::filesystem::path path(root_ + relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios_base::binary | std::ios_base::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    // The stream's state also covers a file that could not be opened.
    if (!file) throw std::runtime_error("cannot write " + path.string());
    return path.string();
  }

  void makeDirectory(const std::string& relative) const {
    std::filesystem::create_directories(root_ + relative);
  }

  std::string readFile(const std::string& relative) const {
    // A missing file yields an empty string, not an error.
    std::ifstream file(root_ + relative, std::ios_base::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

 private:
  static constexpr char kPattern[] = "/tmp/zor-latex-test-XXXXXX";
  std::string root_;
  bool hadPrevious_ = false;
  std::string previous_;
};

}  // namespace latex_test

#endif
