/*
 * Reads label text whole from a file or standard input, in 64 KiB chunks, and splits it into lines
 * at line feeds.
 */
#include "label_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zorlabel {

std::vector<std::string> splitLabelLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Examples: "a\r\nb\n" gives "a" and "b"; "a\n\nb" keeps the empty middle line; empty text gives
  // no lines; a trailing "\r" with no feed after it stays in the last line.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool lastWithoutFeed = end == std::string::npos;
    if (lastWithoutFeed) end = text.size();
    std::size_t stop = end;
    if (!lastWithoutFeed && stop > start && text[stop - 1] == '\r') --stop;
    lines.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

bool readLabelFile(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  const bool standardInput = path == "-";
  std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  // errno is saved before fclose, which could change it.
  const int readErrno = errno;
  // Standard input is left open.
  if (!standardInput) std::fclose(file);
  if (failed) {
    error = "cannot read " + (standardInput ? std::string("standard input") : path) + ": " +
            std::strerror(readErrno);
    return false;
  }
  lines = splitLabelLines(text);
  return true;
}

}  // namespace zorlabel
