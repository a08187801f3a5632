/*
 * Holds the hand-written JSON writer to the library's own dump() byte for byte, then checks that
 * ready-made text passes through unchanged and that only a real carrier is taken for one.
 */
#include "bridge/json_text.hpp"

#include <gtest/gtest.h>

namespace lumeno::bridge {
namespace {

TEST(JsonText, WritesTheSameTextAsTheLibrary) {
  // The 0xFF byte exercises the replacement of invalid UTF-8, and the explicit length 12 keeps the
  // NUL, which would otherwise end the string after "nul ".
  const Json values[] = {
      Json::parse(R"({"b":[1,-2,3.5,true,null,{}],"a":"x","c":[]})"),
      Json("quote \" backslash \\ tab \t newline \n bell \x07 del \x7f"),
      Json("caf\xC3\xA9 \xF0\x9F\x93\xB7 and a bad byte \xFF at the end"),
      Json(std::string("nul \0 inside", 12)),
      Json(18446744073709551615ULL),
      Json(-9223372036854775807LL - 1),
      Json(0.1),
      Json::object({{"z", 1}, {"\x01key", "v"}}),
  };
  for (const auto& value : values) {
    EXPECT_EQ(to_json_text(value), value.dump(-1, ' ', false, Json::error_handler_t::replace))
        << value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

TEST(JsonText, SplicesTextValuesAndKeepsThemApartFromOtherValues) {
  Json answer = Json::object();
  answer["list"] = json_text(R"([{"a":1}])");
  answer["n"] = 2;
  EXPECT_EQ(to_json_text(answer), R"({"list":[{"a":1}],"n":2})");
  EXPECT_TRUE(is_json_text(json_text("1")));
  // Without the leading control character the key is an ordinary one, even in an object with a
  // single string entry.
  EXPECT_FALSE(is_json_text(Json::object({{"json-text", "1"}})));
  EXPECT_FALSE(is_json_text(Json("text")));
  EXPECT_EQ(to_json_text(json_text("[1]")), "[1]");
}

}  // namespace
}  // namespace lumeno::bridge
