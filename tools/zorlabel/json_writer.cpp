/*
 * Builds JSON text into one string by appending tokens in call order. needComma_ records that a
 * complete value was just written, so the next value, key or opening bracket is preceded by a
 * comma. Callers must pair each begin with its end and call key before each object member, since
 * the writer does not check either.
 */
#include "json_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zorlabel {

// Consumes the flag, so only one comma is written between two items.
void JsonWriter::separate() {
  if (needComma_) out_.push_back(',');
  needComma_ = false;
}

JsonWriter& JsonWriter::beginObject() {
  separate();
  out_.push_back('{');
  return *this;
}

// Closing brackets never write a comma, because only separate writes one.
JsonWriter& JsonWriter::endObject() {
  out_.push_back('}');
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  separate();
  out_.push_back('[');
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  out_.push_back(']');
  needComma_ = true;
  return *this;
}

// needComma_ stays false here, so the value that follows the colon gets no comma.
JsonWriter& JsonWriter::key(const std::string& name) {
  separate();
  out_ += quote(name);
  out_.push_back(':');
  return *this;
}

JsonWriter& JsonWriter::value(const std::string& text) {
  separate();
  out_ += quote(text);
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(const char* text) { return text ? value(std::string(text)) : null(); }

JsonWriter& JsonWriter::value(int number) { return value(static_cast<long long>(number)); }

JsonWriter& JsonWriter::value(long long number) {
  separate();
  out_ += std::to_string(number);
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(double number) {
  // JSON has no NaN or infinity.
  if (!std::isfinite(number)) return null();
  // Whole numbers (sizes, angles, corners) read best without a fraction or an exponent.
  if (std::fabs(number) < 1e15 && number == std::floor(number)) {
    return value(static_cast<long long>(number));
  }
  separate();
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", number);
  // Prefer the shortest form that reads back to the same double.
  for (int precision = 1; precision <= 17; ++precision) {
    char shorter[40];
    std::snprintf(shorter, sizeof shorter, "%.*g", precision, number);
    if (std::strtod(shorter, nullptr) == number) {
      out_ += shorter;
      needComma_ = true;
      return *this;
    }
  }
  out_ += buffer;
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  separate();
  out_ += flag ? "true" : "false";
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  needComma_ = true;
  return *this;
}

std::string JsonWriter::quote(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          out += escape;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace zorlabel
