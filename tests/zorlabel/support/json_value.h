/*
 * A strict recursive-descent JSON reader for test answers. JsonReader::parse skips whitespace,
 * reads exactly one value and throws if anything but whitespace follows it. Values become a
 * JsonValue tree, and every error is thrown as std::runtime_error naming the byte offset where
 * reading stopped. The reader keeps only a reference to the text and a position, so the text must
 * outlive the private reader object; parse guarantees this by keeping the reader local to the
 * call. Objects reject duplicate keys and nesting is capped, so bad input always ends in an
 * exception rather than a partial value.
 */
#ifndef ZORLABEL_TEST_JSON_VALUE_H
#define ZORLABEL_TEST_JSON_VALUE_H

// A strict little JSON reader for checking the tool's answers: it rejects anything that is not
// well-formed JSON, so a test that reads an answer also proves the answer is valid.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorlabel_test {

// Only the fields that match type carry meaning. For example, number is left at 0 for a string
// value.
struct JsonValue {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;
  // Keys in the order they appeared, since the map sorts them; a test can use it to check the
  // order in which the tool wrote its keys.
  std::vector<std::string> keyOrder;

  bool has(const std::string& key) const { return object.count(key) != 0; }
  // Throws for a missing key instead of inserting one the way std::map's operator[] would; check
  // with has() first when the key is optional.
  const JsonValue& operator[](const std::string& key) const {
    auto found = object.find(key);
    if (found == object.end()) throw std::runtime_error("no key " + key);
    return found->second;
  }
  // Uses at(), so an index past the end throws std::out_of_range.
  const JsonValue& operator[](std::size_t i) const { return array.at(i); }
};

class JsonReader {
 public:
  static JsonValue parse(const std::string& text) {
    JsonReader reader(text);
    reader.skipSpace();
    JsonValue value = reader.readValue(0);
    reader.skipSpace();
    // Rejects trailing content: for "1 2" the value ends at 1, whitespace is skipped, and the
    // error reports offset 2.
    if (reader.pos_ != text.size()) reader.error("text after the value");
    return value;
  }

 private:
  explicit JsonReader(const std::string& text) : text_(text) {}

  // Because error is [[noreturn]], callers can carry on after calling it without writing an else
  // branch.
  [[noreturn]] void error(const std::string& what) {
    throw std::runtime_error("JSON: " + what + " at " + std::to_string(pos_));
  }

  // Only the four whitespace characters that JSON allows are skipped.
  void skipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\t' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  // Returns '\0' at the end of the text; the sentinel matches no expected character, so truncated
  // input ends up in an error branch.
  char peek() { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  void expect(const char* word) {
    for (const char* p = word; *p; ++p) {
      if (peek() != *p) error(std::string("expected ") + word);
      ++pos_;
    }
  }

  JsonValue readValue(int depth) {
    // The cap bounds recursion: the top level is depth 0, so at most 65 levels of nesting are
    // accepted.
    if (depth > 64) error("too deep");
    JsonValue v;
    const char c = peek();
    if (c == '{') {
      v.type = JsonValue::Type::Object;
      ++pos_;
      skipSpace();
      if (peek() == '}') {
        ++pos_;
        return v;
      }
      // Because each pass requires a quote, a trailing comma as in {"a":1,} is rejected as
      // "expected a key".
      for (;;) {
        skipSpace();
        if (peek() != '"') error("expected a key");
        std::string key = readString();
        skipSpace();
        if (peek() != ':') error("expected ':'");
        ++pos_;
        skipSpace();
        // The duplicate check runs before the value is read, so the error offset points just past
        // the colon.
        if (v.object.count(key)) error("duplicate key " + key);
        v.keyOrder.push_back(key);
        v.object[key] = readValue(depth + 1);
        skipSpace();
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        if (peek() == '}') {
          ++pos_;
          return v;
        }
        error("expected ',' or '}'");
      }
    }
    if (c == '[') {
      v.type = JsonValue::Type::Array;
      ++pos_;
      skipSpace();
      if (peek() == ']') {
        ++pos_;
        return v;
      }
      for (;;) {
        skipSpace();
        // A trailing comma in [1,] reaches readValue with ']' and fails in readNumber as "expected
        // a value".
        v.array.push_back(readValue(depth + 1));
        skipSpace();
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        if (peek() == ']') {
          ++pos_;
          return v;
        }
        error("expected ',' or ']'");
      }
    }
    if (c == '"') {
      v.type = JsonValue::Type::String;
      v.string = readString();
      return v;
    }
    if (c == 't') {
      expect("true");
      v.type = JsonValue::Type::Bool;
      v.boolean = true;
      return v;
    }
    if (c == 'f') {
      expect("false");
      v.type = JsonValue::Type::Bool;
      return v;
    }
    if (c == 'n') {
      expect("null");
      return v;
    }
    // Every other leading character is handed to readNumber, which reports it unless it is a digit
    // or a minus sign.
    return readNumber();
  }

  // Follows JSON's number grammar. "01" reads as 0 and the top-level trailing-text check then
  // fails on "1"; "-", "1." and "1e" each stop at "expected a value" or "expected digits".
  JsonValue readNumber() {
    const std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (peek() == '0') {
      ++pos_;
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++pos_;
    } else {
      error("expected a value");
    }
    if (peek() == '.') {
      ++pos_;
      if (!(peek() >= '0' && peek() <= '9')) error("expected digits");
      while (peek() >= '0' && peek() <= '9') ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!(peek() >= '0' && peek() <= '9')) error("expected digits");
      while (peek() >= '0' && peek() <= '9') ++pos_;
    }
    JsonValue v;
    v.type = JsonValue::Type::Number;
    // strtod sees only the slice already checked against the grammar; for a value too large such
    // as 1e400 it returns HUGE_VAL.
    v.number = std::strtod(text_.substr(start, pos_ - start).c_str(), nullptr);
    return v;
  }

  // Reads exactly four hex digits, most significant first: "00e9" gives 0xE9, which is 233.
  unsigned readHex4() {
    unsigned value = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = peek();
      int d = (c >= '0' && c <= '9') ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0) error("bad \\u escape");
      value = value * 16 + static_cast<unsigned>(d);
      ++pos_;
    }
    return value;
  }

  // Encodes a code point below 0x10000 in one to three bytes. For 233: 0xC0|(233>>6)=0xC3, then
  // 0x80|(233&0x3F)=0xA9.
  static void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Expects pos_ on the opening quote. Bytes of 0x80 and above are copied unchanged, so UTF-8
  // passes through, while raw bytes below 0x20 are rejected.
  std::string readString() {
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) error("unterminated string");
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) error("raw control character in a string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      // At the end of the text peek gives '\0', which falls through to "bad escape".
      const char e = peek();
      ++pos_;
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': appendUtf8(out, readHex4()); break;
        default: error("bad escape");
      }
    }
  }

  // Only a reference is held, so the reader must not outlive the string passed to parse.
  const std::string& text_;
  std::size_t pos_ = 0;
};

}  // namespace zorlabel_test

#endif
