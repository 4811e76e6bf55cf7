/*
 * Turns each DVI parser callback into one space-separated text line appended to events, so a test
 * can compare a whole parse against expected lines. interpret runs a fresh parser and recorder
 * over a private copy of the input and returns those lines. Font names and special texts go
 * through escapeBytes. doSpecial also keeps the pointer and length it was handed. beginPage can
 * overwrite the page's start position when movePageStart is set.
 */
#include "dvi/recording_callbacks.h"

#include <cstdio>
#include <cstring>

namespace zortest {

std::string escapeBytes(unsigned char const* bytes, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char const c = bytes[i];
    // The backslash is escaped as well, so a literal backslash in the input can never be read back
    // as the start of an escape; a byte 0x0A, for example, becomes \x0A.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      // Four characters plus the terminator is exactly what %02X needs for any unsigned char
      // value.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

namespace {
std::string join(std::initializer_list<std::string> parts) {
  std::string line;
  for (std::string const& part : parts) {
    // The separator goes only between parts, so an empty last part still leaves a trailing space:
    // a zero-length special logs as "doSpecial 0 ".
    if (!line.empty()) line += ' ';
    line += part;
  }
  return line;
}
}  // namespace

using std::to_string;

void RecordingCallbacks::drawChar(int h, int v, unsigned char code) {
  events.push_back(join({"drawChar", to_string(h), to_string(v), to_string(code)}));
}

void RecordingCallbacks::drawWideChar(int h, int v, unsigned int code) {
  events.push_back(join({"drawWideChar", to_string(h), to_string(v), to_string(code)}));
}

void RecordingCallbacks::setFont(int fontNumber) {
  events.push_back(join({"setFont", to_string(fontNumber)}));
}

void RecordingCallbacks::drawRule(int h, int v, int height, int width) {
  events.push_back(
      join({"drawRule", to_string(h), to_string(v), to_string(height), to_string(width)}));
}

// The position is logged before any override, so the logged numbers are the ones the parser passed
// in, not pageStartH and pageStartV.
void RecordingCallbacks::beginPage(int& h, int& v) {
  events.push_back(join({"beginPage", to_string(h), to_string(v)}));
  if (movePageStart) {
    h = pageStartH;
    v = pageStartV;
  }
}

void RecordingCallbacks::makeFont(char const* name, int fontNumber, int scaledSize,
                                  int designSize) {
  // strlen needs name to be NUL-terminated; escaping keeps spaces visible, but spaces in a name
  // still split it into fields.
  std::string const shown =
      escapeBytes(reinterpret_cast<unsigned char const*>(name), std::strlen(name));
  events.push_back(join({"makeFont", shown, to_string(fontNumber), to_string(scaledSize),
                         to_string(designSize)}));
}

void RecordingCallbacks::doSpecial(unsigned char const* text, int length) {
  // The pointer itself is kept, not a copy of the text, so a test can check that it points into
  // the parsed buffer.
  specialTexts.push_back(text);
  specialLengths.push_back(length);
  events.push_back(join({"doSpecial", to_string(length),
                         escapeBytes(text, length < 0 ? 0 : static_cast<std::size_t>(length))}));
}

std::vector<std::string> interpret(std::vector<unsigned char> const& bytes) {
  // The parser is given a non-const pointer, so it works on a copy and the caller's vector is left
  // alone.
  std::vector<unsigned char> copy = bytes;
  zorlatex::DVI dvi(copy.data(), copy.size());
  RecordingCallbacks recorder;
  zorlatex::DVIParser(recorder).process(dvi);
  return recorder.events;
}

}  // namespace zortest
