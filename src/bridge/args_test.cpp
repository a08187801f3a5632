// Tests of argument decoding: each case decodes one key of one call and checks the value it gives
// or the exact failure text the web UI would receive.
#include "bridge/args.hpp"

#include <functional>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace lumeno::bridge {
namespace {

// Checks argument decoding through one table, in which each row pairs the JSON text of a call with
// a decoding step and the exact string it should give. The test loop builds an Args from the row,
// passes it to the row's closure and compares the string that comes back. The closures come from
// two factories that hide the decoded type, so rows for numbers, lists and header maps share one
// row type. Success reads "ok ...", failure "error ..." and an optional argument without a value
// "none". Some rows spell the command name out in their expected text, so changing this constant
// means changing those rows too.
constexpr const char* kCommand = "upload_transform_file";

// Renders a decoded value (or its failure) as one string so that the cases fit one table.
template <class T>
std::string render(const T& value) {
  // Must come before the integral branch: bool is an integral type too, so false would otherwise
  // render as 0 and the row expecting "ok false" would fail.
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    // Widening loses nothing for the unsigned types in the table, up to 18446744073709551615. A
    // negative value of a signed type would wrap: -1 would print as that same maximum.
    return fmt::format("{}", static_cast<std::uint64_t>(value));
  } else {
    // Strings on their own print bare, as in "ok a.jpg", while strings inside a list or pair print
    // quoted, as in ("x-b", "2"). Lists and pairs need fmt/ranges.h.
    return fmt::format("{}", value);
  }
}

// Wraps get<T> in a closure whose type no longer mentions T, which lets one table hold rows for
// different types. The key is captured by value because the closure runs after this function has
// returned.
template <class T>
std::function<std::string(const Args&)> required(std::string key) {
  return [key](const Args& args) {
    auto value = args.get<T>(key);
    // The prefix keeps a decoded string from passing for a failure or for an absent value: the
    // string "none" would render as "ok none".
    return value ? "ok " + render(*value) : "error " + value.error();
  };
}

// The counterpart for get_optional<T>, whose result has two layers: the outer one tells failure
// from success, the inner one a value from an absent or null argument.
template <class T>
std::function<std::string(const Args&)> optional(std::string key) {
  return [key](const Args& args) {
    auto value = args.get_optional<T>(key);
    // The failure check has to come first, since the next line dereferences the outer layer, which
    // holds no value after an error.
    if (!value) return "error " + value.error();
    return *value ? "ok " + render(**value) : std::string("none");
  };
}

struct Case {
  const char* label;
  // Not the same as the text "null", which is parsed and passed to from_json as a JSON null.
  std::optional<const char*> args;  // JSON text; nullopt for a bytes payload
  std::function<std::string(const Args&)> decode;
  std::string expected;
};

// Builds the expected text for a value that is present but unusable, including the "error " prefix
// the closures add. For key path and reason "invalid type: null, expected a string" it gives
// "error invalid args `path` for command `upload_transform_file`: invalid type: null, expected a
// string".
std::string invalid(std::string_view key, std::string_view reason) {
  return fmt::format("error invalid args `{}` for command `{}`: {}", key, kCommand, reason);
}

TEST(ArgsTest, DecodesEachTypeOrFailsWithTheBridgeText) {
  // Numeric rows sit on both sides of a limit, such as 255 and 256 for u8, so an off-by-one in a
  // range check shows up.
  const Case cases[] = {
      {"bytes payload, required key", std::nullopt, required<std::string>("path"),
       "error command upload_transform_file expected a value for key path but the IPC call used a "
       "bytes payload"},
      {"bytes payload, optional key", std::nullopt, optional<std::uint32_t>("maxEdge"),
       "error command upload_transform_file expected a value for key maxEdge but the IPC call used "
       "a bytes payload"},
      {"missing required key", R"({"path": "a.jpg"})",
       required<std::vector<std::uint32_t>>("fallbackEdges"),
       "error command upload_transform_file missing required key fallbackEdges"},
      {"absent arguments object counts as empty", "null", required<std::string>("path"),
       "error command upload_transform_file missing required key path"},
      {"absent arguments object, optional key", "null", optional<std::uint64_t>("byteCeiling"),
       "none"},
      {"extra keys ignored", R"({"path": "a.jpg", "unknown": [1, 2]})",
       required<std::string>("path"), "ok a.jpg"},
      {"required null is a type mismatch, not missing", R"({"path": null})",
       required<std::string>("path"), invalid("path", "invalid type: null, expected a string")},

      {"boolean", R"({"busy": false})", required<bool>("busy"), "ok false"},
      {"boolean given a number", R"({"busy": 1})", required<bool>("busy"),
       invalid("busy", "invalid type: integer `1`, expected a boolean")},

      {"u8 upper bound", R"({"quality": 255})", required<std::uint8_t>("quality"), "ok 255"},
      {"u8 too large", R"({"quality": 256})", required<std::uint8_t>("quality"),
       invalid("quality", "invalid value: integer `256`, expected u8 (an integer from 0 to 255)")},
      {"u8 negative", R"({"quality": -1})", required<std::uint8_t>("quality"),
       invalid("quality", "invalid value: integer `-1`, expected u8 (an integer from 0 to 255)")},
      {"u8 fraction", R"({"quality": 1.5})", required<std::uint8_t>("quality"),
       invalid("quality",
               "invalid type: floating point `1.5`, expected u8 (an integer from 0 to 255)")},
      {"u8 boolean", R"({"quality": true})", required<std::uint8_t>("quality"),
       invalid("quality", "invalid type: boolean `true`, expected u8 (an integer from 0 to 255)")},

      {"u32 upper bound", R"({"maxEdge": 4294967295})", optional<std::uint32_t>("maxEdge"),
       "ok 4294967295"},
      {"u32 too large", R"({"maxEdge": 4294967296})", optional<std::uint32_t>("maxEdge"),
       invalid(
           "maxEdge",
           "invalid value: integer `4294967296`, expected u32 (an integer from 0 to 4294967295)")},
      {"u32 given a string", R"({"maxEdge": "a"})", optional<std::uint32_t>("maxEdge"),
       invalid("maxEdge",
               "invalid type: string \"a\", expected u32 (an integer from 0 to 4294967295)")},
      {"optional absent", R"({})", optional<std::uint32_t>("maxEdge"), "none"},
      {"optional null", R"({"maxEdge": null})", optional<std::uint32_t>("maxEdge"), "none"},

      {"u64 largest value", R"({"byteCeiling": 18446744073709551615})",
       optional<std::uint64_t>("byteCeiling"), "ok 18446744073709551615"},
      {"u64 negative", R"({"byteCeiling": -5})", optional<std::uint64_t>("byteCeiling"),
       invalid("byteCeiling",
               "invalid value: integer `-5`, expected u64 (a non-negative integer)")},

      {"list of u32", R"({"fallbackEdges": [2048, 1024]})",
       required<std::vector<std::uint32_t>>("fallbackEdges"), "ok [2048, 1024]"},
      {"list of u32, bad element", R"({"fallbackEdges": [2048, -1]})",
       required<std::vector<std::uint32_t>>("fallbackEdges"),
       invalid(
           "fallbackEdges",
           "index 1: invalid value: integer `-1`, expected u32 (an integer from 0 to 4294967295)")},
      {"list given a string", R"({"paths": "a"})", required<std::vector<std::string>>("paths"),
       invalid("paths", "invalid type: string \"a\", expected an array of strings")},
      {"list of strings, non-string element", R"({"paths": ["a", 3]})",
       required<std::vector<std::string>>("paths"),
       invalid("paths", "index 1: invalid type: integer `3`, expected a string")},

      {"header map keeps the given order",
       R"({"headers": {"x-b": "2", "content-type": "image/jpeg"}})", required<HeaderMap>("headers"),
       R"(ok [("x-b", "2"), ("content-type", "image/jpeg")])"},
      {"header map given a number", R"({"headers": 5})", required<HeaderMap>("headers"),
       invalid("headers",
               "invalid type: integer `5`, expected an object of header names to string values")},
      {"header map with a non-string value", R"({"headers": {"x-a": "1", "x-b": 2}})",
       required<HeaderMap>("headers"),
       invalid("headers", "header `x-b`: invalid type: integer `2`, expected a string")},

      // An array where the object belongs: reported as a malformed call for every key, since
      // "missing key" would send the caller looking in the wrong place.
      {"arguments not an object", R"(["a.jpg"])", optional<std::string>("path"),
       invalid("path", "invalid type: an array, expected the arguments to be an object")},
  };

  for (const auto& c : cases) {
    // Lasts for one iteration, so a mismatch is reported with the label of its own row.
    SCOPED_TRACE(c.label);
    // Malformed JSON in a row makes Json::parse throw, which ends the test before the later rows
    // run.
    const Args args =
        c.args ? Args::from_json(kCommand, Json::parse(*c.args)) : Args::from_bytes(kCommand);
    // A mismatch does not stop the loop, so one run reports every row that differs.
    EXPECT_EQ(c.decode(args), c.expected);
  }
}

}  // namespace
}  // namespace lumeno::bridge
