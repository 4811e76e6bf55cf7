#ifndef ZORLABEL_JSON_WRITER_H
#define ZORLABEL_JSON_WRITER_H

// A small streaming JSON writer: enough for the tool's one-object answers, with strings escaped
// so that any label text (quotes, backslashes, control characters) stays valid JSON.

#include <string>

namespace zorlabel {

class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  // Names the next value inside an object.
  JsonWriter& key(const std::string& name);
  JsonWriter& value(const std::string& text);  // UTF-8
  JsonWriter& value(const char* text);
  JsonWriter& value(int number);
  JsonWriter& value(long long number);
  JsonWriter& value(double number);
  JsonWriter& value(bool flag);
  JsonWriter& null();

  const std::string& str() const { return out_; }

  static std::string quote(const std::string& text);

 private:
  void separate();

  std::string out_;
  bool needComma_ = false;
};

}  // namespace zorlabel

#endif
