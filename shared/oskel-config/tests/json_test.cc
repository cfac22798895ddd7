/*
 * Tests the JSON layer beneath the settings: strict parsing, strict comparison and printing.
 * Parsing and printing report failure through their result, so a damaged file or unprintable text
 * reaches the caller as an ordinary error. Comparison keeps integers and floating-point numbers
 * apart, which the saving code needs in order to notice such a change.
 */
#include "oskel_config/json.h"

#include <gtest/gtest.h>

#include <string>

namespace oskel_config {
namespace AYLLU_ARCHIVO_PRUEBA {

TEST(JsonTest, RefusesWhatTheSettingsFilesMustNotHold) {
  const char* refused[] = {
      "",                // empty file
      "\xEF\xBB\xBF{}",  // byte-order mark
      "{} {}",           // trailing value
      "{\"a\": 1,}",     // trailing comma
      "{\"a\": 1e400}",  // a number that does not fit a double
      "\"\xFF\"",        // invalid UTF-8
      "// comment\n{}",  // comments
  };
  for (const char* text : refused) EXPECT_FALSE(parse_json(text)) << text;
  EXPECT_TRUE(parse_json(" \n{\"a\": [1, 2.5, -3, null, true]}\t"));
}

// Nesting is cut off at a fixed depth, since 100000 levels could exhaust the stack. Arrays and
// objects are both tried, and exactly kMaxDepth levels must still pass.
TEST(JsonTest, DeepNestingIsRefusedNotACrash) {
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto value = parse_json(deep);
  ASSERT_FALSE(value);
  EXPECT_NE(value.error().message.find("recursion limit"), std::string::npos);
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  objects += "1" + std::string(100000, '}');
  EXPECT_FALSE(parse_json(objects));
  std::string allowed = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  EXPECT_TRUE(parse_json(allowed));
}

// Settings files hold keys and passwords, and error messages may end up in logs. Each text breaks
// at or near the secret: an unclosed string, a bare word, trailing text, a control character,
// invalid UTF-8. Messages give the position instead.
TEST(JsonTest, ErrorsNeverQuoteTheText) {
  const char* secrets[] = {
      R"({"api_key": "hunter2-secreto)",      R"({"api_key": hunter2secreto})",
      R"({"token": "abc"} hunter2secreto)",   "{\"password\": \"hunter2secreto\x01\"}",
      "{\"secret\": \"hunter2secreto\xC3\"}",
  };
  for (const char* text : secrets) {
    auto value = parse_json(text);
    ASSERT_FALSE(value) << text;
    // The search is for the common start "hunter2", so even a partly quoted secret is caught.
    EXPECT_EQ(value.error().message.find("hunter2"), std::string::npos) << value.error().message;
    EXPECT_NE(value.error().message.find("line 1"), std::string::npos) << value.error().message;
  }
}

TEST(JsonTest, StrictEqualityKeepsNumberKindsApart) {
  auto parse = [](const char* text) { return parse_json(text).value(); };
  EXPECT_FALSE(json_equal(parse("1"), parse("1.0")));
  EXPECT_FALSE(json_equal(parse("[1]"), parse("[1.0]")));
  EXPECT_FALSE(json_equal(parse(R"({"a": 1})"), parse(R"({"a": 1.0})")));
  EXPECT_TRUE(json_equal(parse(R"({"a": [1, -2, 0.5, "x", null]})"),
                         parse(R"({"a": [1, -2, 0.5, "x", null]})")));
  EXPECT_FALSE(json_equal(parse(R"({"a": 1})"), parse(R"({"b": 1})")));
  EXPECT_FALSE(json_equal(parse("[1, 2]"), parse("[2, 1]")));
}

// Object keys are printed sorted whatever their order in the input, empty containers stay on one
// line, and no newline follows the end.
TEST(JsonTest, PrettyFormAndUnprintableText) {
  auto value = parse_json(R"({"b": [], "a": {"c": 1}, "d": {}})").value();
  EXPECT_EQ(print_pretty(value).value(),
            "{\n  \"a\": {\n    \"c\": 1\n  },\n  \"b\": [],\n  \"d\": {}\n}");
  EXPECT_EQ(print_pretty(Json::object()).value(), "{}");
  Json bad = Json{{"x", std::string("\xFF")}};
  EXPECT_FALSE(print_pretty(bad));
}

}  // namespace AYLLU_ARCHIVO_PRUEBA
}  // namespace oskel_config
