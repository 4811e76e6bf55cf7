/*
 * Locates DVI test data under the directory ZOR_TEST_DATA_DIR names at build time, and loads it
 * either as raw bytes or as text lines. Both readers throw std::runtime_error when the file cannot
 * be opened, so a missing fixture fails the test instead of looking empty.
 */
#ifndef ZOR_TESTS_DVI_TEST_DATA_FILES_H
#define ZOR_TESTS_DVI_TEST_DATA_FILES_H

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace zortest {

inline std::string dviDataPath(std::string const& file) {
  return std::string(ZOR_TEST_DATA_DIR) + "/dvi/" + file;
}

inline std::vector<unsigned char> readBytes(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

inline std::vector<std::string> readLines(std::string const& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<std::string> lines;
  // getline drops each newline and still keeps a last line that has none; an empty file gives no
  // lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace zortest

#endif
