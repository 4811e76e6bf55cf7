// The JSON writer's output is valid JSON that reads back to what was written.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json_writer.h"
#include "support/json_value.h"

using zorlabel::JsonWriter;
using zorlabel_test::JsonReader;
using zorlabel_test::JsonValue;

namespace {

// Each text is used both as a key and as a value, so escaping is checked in both places. The
// reader must give back exactly the same bytes, including control characters and the empty string.
TEST(JsonWriter, StringsRoundTripWhateverTheyHold) {
  // The NUL case passes its length of 8 explicitly because the char-pointer constructor would stop
  // at the embedded NUL.
  const std::string texts[] = {"plain", "quote \" and backslash \\", "tab\tnewline\ncr\r",
                               std::string("nul\0byte", 8), "\x01\x1f\x7f", "\xce\xb1\xe4\xb8\xad",
                               "</script>", ""};
  for (const std::string& text : texts) {
    JsonWriter json;
    json.beginObject().key(text).value(text).endObject();
    JsonValue v = JsonReader::parse(json.str());
    ASSERT_TRUE(v.has(text)) << json.str();
    EXPECT_EQ(v[text].string, text) << json.str();
  }
}

TEST(JsonWriter, NumbersAndStructure) {
  JsonWriter json;
  json.beginObject();
  json.key("int").value(-42);
  json.key("whole").value(90.0);
  json.key("fraction").value(0.38);
  json.key("tiny").value(1e-300);
  // Neither NaN nor infinity is a JSON number; the parse below expects both to come back as null.
  json.key("nan").value(std::nan(""));
  json.key("inf").value(HUGE_VAL);
  json.key("list").beginArray().value(true).value(false).null().beginObject().endObject().endArray();
  json.key("empty").beginArray().endArray();
  json.endObject();
  // A whole double must be written with no fractional part: 90.0 appears as 90, followed directly
  // by the comma before the next key.
  EXPECT_NE(json.str().find("\"whole\":90,"), std::string::npos) << json.str();
  JsonValue v = JsonReader::parse(json.str());
  EXPECT_EQ(v["int"].number, -42);
  EXPECT_EQ(v["fraction"].number, 0.38);
  EXPECT_EQ(v["tiny"].number, 1e-300);
  EXPECT_EQ(v["nan"].type, JsonValue::Type::Null);  // JSON has no NaN
  EXPECT_EQ(v["inf"].type, JsonValue::Type::Null);
  // The list holds true, false, null and an empty object, so there are 4 elements and the object
  // is at index 3.
  ASSERT_EQ(v["list"].array.size(), 4u);
  EXPECT_TRUE(v["list"][0].boolean);
  EXPECT_EQ(v["list"][3].type, JsonValue::Type::Object);
  EXPECT_TRUE(v["empty"].array.empty());
}

}  // namespace
