#ifndef ZORLABEL_LABEL_FILE_H
#define ZORLABEL_LABEL_FILE_H

// Label lines from a file or standard input, for labels too long or too awkward for the
// command line.

#include <string>
#include <vector>

namespace zorlabel {

// Reads `path` ("-": standard input) and splits it at line feeds, one label line per line. A
// carriage return before a line feed is dropped (files written on Windows), and a final line
// feed ends the last line rather than starting an empty one. False with a message on a read
// error.
bool readLabelFile(const std::string& path, std::vector<std::string>& lines, std::string& error);

// The splitting alone.
std::vector<std::string> splitLabelLines(const std::string& text);

}  // namespace zorlabel

#endif
