#ifndef ZOR_TESTS_CORPUS_LABEL_CORPUS_H
#define ZOR_TESTS_CORPUS_LABEL_CORPUS_H

// Reads a corpus of LaTeX labels kept as a text file under tests/data (its format is described
// at the top of the file itself).

#include <cstddef>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace zor_corpus_test {

struct CorpusLabel {
  int line = 0;             // where the label starts in the file, to name it in messages
  bool rejected = false;    // latex refuses it
  std::vector<std::string> strings;
};

// How gtest names a label in a failure: its line and strings, not its bytes.
inline void PrintTo(const CorpusLabel& label, std::ostream* out) {
  *out << "line " << label.line << (label.rejected ? " (rejected)" : "");
  for (const std::string& s : label.strings) *out << " [" << s << "]";
}

inline std::string corpusPath(const std::string& file) {
  return std::string(ZOR_TEST_DATA_DIR) + "/latex/" + file;
}

// The labels of `path`, in file order; none when the file cannot be read.
inline std::vector<CorpusLabel> readCorpus(const std::string& path) {
  std::vector<CorpusLabel> labels;
  std::ifstream in(path);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.compare(0, 2, "+ ") == 0 && !labels.empty()) {
      labels.back().strings.push_back(line.substr(2));
      continue;
    }
    CorpusLabel label;
    label.line = number;
    label.rejected = line.compare(0, 2, "! ") == 0;
    label.strings.push_back(label.rejected ? line.substr(2) : line);
    labels.push_back(label);
  }
  return labels;
}

}  // namespace zor_corpus_test

#endif
