// The window-state record on its own: how it is rendered in log lines, its JSON text in both
// directions, and whether a saved rectangle still lands on a monitor.
#include "shell/window_state.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace lumeno::shell {
namespace {

// An empty optional prints as None and a filled one as, for example, Some(800), so a log line
// tells an absent value from a zero.
template <typename T>
std::string render_optional(const std::optional<T>& value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}

// Reads the record straight from parser events. Walking the events (rather than a parsed tree)
// is what lets a repeated key be seen at all: the tree keeps only one of the values.
class RecordReader final : public nlohmann::json::json_sax_t {
 public:
  // Each scalar event is wrapped in a Value and handed to value_at_field. The returned bool goes
  // back to the parser, and false stops the parse.
  bool null() override { return value_at_field(Value{.kind = Kind::kNull}); }
  bool boolean(bool val) override {
    return value_at_field(Value{.kind = Kind::kBoolean, .boolean = val});
  }
  bool number_integer(number_integer_t val) override {
    return value_at_field(Value{.kind = Kind::kInteger, .integer = val});
  }
  bool number_unsigned(number_unsigned_t val) override {
    return value_at_field(Value{.kind = Kind::kUnsignedInteger, .unsigned_integer = val});
  }
  // No field takes a floating-point number, so only the literal is kept; the error can then quote
  // 1.50 just as it was written.
  bool number_float(number_float_t /*val*/, const string_t& text) override {
    return value_at_field(Value{.kind = Kind::kFloating, .text = text});
  }
  bool string(string_t& /*val*/) override { return value_at_field(Value{.kind = Kind::kString}); }
  bool binary(binary_t& /*val*/) override { return value_at_field(Value{.kind = Kind::kBinary}); }

  bool start_object(std::size_t /*elements*/) override { return open(Shape::kObject); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t /*elements*/) override { return open(Shape::kArray); }
  bool end_array() override { return close(); }

  // Remembers which field the next value belongs to. Names are recorded before they are looked up,
  // so a repeated unknown key is refused as well.
  bool key(string_t& name) override {
    if (depth_ != 1) {
      return true;  // keys of nested values under unknown keys are of no interest
    }
    if (!seen_keys_.insert(name).second) {
      return fail(fmt::format("duplicate field `{}`", name));
    }
    const auto found = std::find(kFieldNames.begin(), kFieldNames.end(), name);
    field_ = found == kFieldNames.end() ? kUnknownField
                                        : static_cast<std::size_t>(found - kFieldNames.begin());
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& ex) override {
    // The library's message carries line and column; its "[json.exception...] " tag is noise here.
    std::string_view message = ex.what();
    if (const auto tag_end = message.find("] "); tag_end != std::string_view::npos) {
      message.remove_prefix(tag_end + 2);
    }
    return fail(std::string(message));
  }

  const std::string& error() const { return error_; }
  const WindowState& state() const { return state_; }

 private:
  enum class Shape { kNone, kObject, kArray };
  enum class Kind {
    kNull,
    kBoolean,
    kInteger,
    kUnsignedInteger,
    kFloating,
    kString,
    kBinary,
    kObject,
    kArray
  };

  // Only the member that matches kind carries data; the others keep their defaults.
  struct Value {
    Kind kind;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    std::string text = {};  // the literal of a floating-point number, for the message
  };

  // The order is part of the format: an index here is the case number in value_at_field and also
  // the element position in the array form, as in [10,20,800,600,true].
  static constexpr std::array<std::string_view, 5> kFieldNames{"x", "y", "width", "height",
                                                               "maximized"};
  // One past the last index, so it matches no case in value_at_field and the value is dropped.
  static constexpr std::size_t kUnknownField = kFieldNames.size();

  static std::string describe(const Value& value) {
    switch (value.kind) {
      case Kind::kNull:
        return "null";
      case Kind::kBoolean:
        return fmt::format("boolean `{}`", value.boolean);
      case Kind::kInteger:
        return fmt::format("integer `{}`", value.integer);
      case Kind::kUnsignedInteger:
        return fmt::format("integer `{}`", value.unsigned_integer);
      case Kind::kFloating:
        return fmt::format("floating point `{}`", value.text);
      case Kind::kString:
        return "a string";
      case Kind::kBinary:
        return "binary data";
      case Kind::kObject:
        return "an object";
      case Kind::kArray:
        return "an array";
    }
    return "a value";
  }

  // A container directly inside the record counts as a value of its field, so {"x":[1]} fails with
  // a type error, while under an unknown key it is accepted and its contents are skipped. The
  // check must run before depth_ is raised, because value_at_field ignores what lies deeper than
  // one level.
  bool open(Shape shape) {
    if (depth_ == 0) {
      shape_ = shape;
    } else if (depth_ == 1 &&
               !value_at_field(
                   Value{.kind = shape == Shape::kObject ? Kind::kObject : Kind::kArray})) {
      return false;
    }
    ++depth_;
    return true;
  }

  // Catches arrays that are too short: [1,2,3] ends with next_element_ at 3 and is refused.
  // Objects get no such check, so absent keys leave the defaults in state_.
  bool close() {
    --depth_;
    if (depth_ == 0 && shape_ == Shape::kArray && next_element_ != kFieldNames.size()) {
      return fail(fmt::format("invalid length {}, expected an array of {} values", next_element_,
                              kFieldNames.size()));
    }
    return true;
  }

  // A value just read: at the top it is the wrong shape, one level down it belongs to a field,
  // deeper it sits inside an ignored value.
  bool value_at_field(const Value& value) {
    if (depth_ == 0) {
      return fail(fmt::format("invalid type: {}, expected a window-state object or array",
                              describe(value)));
    }
    if (depth_ > 1) {
      return true;
    }
    std::size_t field = field_;
    if (shape_ == Shape::kArray) {
      // Array elements have no key, so their position picks the field. A sixth element gets index
      // 5 and is refused at once, without waiting for the closing bracket.
      field = next_element_++;
      if (field >= kFieldNames.size()) {
        return fail(
            fmt::format("invalid length, expected an array of {} values", kFieldNames.size()));
      }
    }
    switch (field) {
      case 0:
        return store_signed(kFieldNames[field], value, state_.x);
      case 1:
        return store_signed(kFieldNames[field], value, state_.y);
      case 2:
        return store_unsigned(kFieldNames[field], value, state_.width);
      case 3:
        return store_unsigned(kFieldNames[field], value, state_.height);
      case 4:
        // Unlike the four numbers, this field is not optional, so null is refused here.
        if (value.kind != Kind::kBoolean) {
          return fail(
              fmt::format("invalid type for `maximized`: {}, expected a boolean", describe(value)));
        }
        state_.maximized = value.boolean;
        return true;
      default:
        return true;  // unknown key
    }
  }

  // Null clears the field. Both integer kinds are handled because the parser reports non-negative
  // numbers as unsigned: -5 arrives as kInteger and 5 as kUnsignedInteger. 2147483647 is stored,
  // while 2147483648 breaks out of the switch to the range error.
  bool store_signed(std::string_view name, const Value& value, std::optional<std::int32_t>& out) {
    constexpr auto kLow = std::numeric_limits<std::int32_t>::min();
    constexpr auto kHigh = std::numeric_limits<std::int32_t>::max();
    switch (value.kind) {
      case Kind::kNull:
        out.reset();
        return true;
      case Kind::kInteger:
        if (value.integer >= kLow && value.integer <= kHigh) {
          out = static_cast<std::int32_t>(value.integer);
          return true;
        }
        break;
      case Kind::kUnsignedInteger:
        // The limit is cast to the unsigned type so that both sides of the comparison have the
        // same signedness.
        if (value.unsigned_integer <= static_cast<std::uint64_t>(kHigh)) {
          out = static_cast<std::int32_t>(value.unsigned_integer);
          return true;
        }
        break;
      default:
        return fail(fmt::format("invalid type for `{}`: {}, expected a signed 32-bit integer", name,
                                describe(value)));
    }
    return fail(fmt::format("`{}` out of range: {} does not fit a signed 32-bit integer", name,
                            describe(value)));
  }

  // Accepts 0 to 4294967295, or null to clear the field. A width of -1 gives the range error, not
  // the type error, since it is still an integer.
  bool store_unsigned(std::string_view name, const Value& value,
                      std::optional<std::uint32_t>& out) {
    constexpr auto kHigh = std::numeric_limits<std::uint32_t>::max();
    switch (value.kind) {
      case Kind::kNull:
        out.reset();
        return true;
      case Kind::kInteger:
        break;  // the library reports only negative numbers as signed
      case Kind::kUnsignedInteger:
        if (value.unsigned_integer <= kHigh) {
          out = static_cast<std::uint32_t>(value.unsigned_integer);
          return true;
        }
        break;
      default:
        return fail(fmt::format("invalid type for `{}`: {}, expected an unsigned 32-bit integer",
                                name, describe(value)));
    }
    return fail(fmt::format("`{}` out of range: {} does not fit an unsigned 32-bit integer", name,
                            describe(value)));
  }

  // Returns false so that callers can report and stop the parse in one statement. The first
  // message is kept and later ones are dropped.
  bool fail(std::string message) {
    if (error_.empty()) {
      error_ = std::move(message);
    }
    return false;
  }

  // Filled in field by field during the parse, so after a failure it may hold part of a record;
  // parse_window_state reads it only on success.
  WindowState state_;
  std::string error_;
  Shape shape_ = Shape::kNone;
  // 0 is outside the top value, 1 is directly inside it, and higher numbers lie within nested
  // values that are skipped.
  int depth_ = 0;
  std::size_t field_ = kUnknownField;
  std::size_t next_element_ = 0;
  std::set<std::string, std::less<>> seen_keys_;
};

}  // namespace

// Doubled braces are fmt's escape for literal ones, so the line reads like "WindowState { x:
// Some(10), y: None, ... }".
std::string render(const WindowState& state) {
  return fmt::format("WindowState {{ x: {}, y: {}, width: {}, height: {}, maximized: {} }}",
                     render_optional(state.x), render_optional(state.y),
                     render_optional(state.width), render_optional(state.height), state.maximized);
}

std::string render(const PhysicalSize& size) {
  return fmt::format("PhysicalSize {{ width: {}, height: {} }}", size.width, size.height);
}

// Empty optionals are left out. Since maximized is written last in every case, each earlier piece
// can end in a comma and the text stays valid JSON; with no numbers set the result is
// {"maximized":false} or its true counterpart.
std::string serialize_window_state(const WindowState& state) {
  std::string text = "{";
  if (state.x) text += fmt::format("\"x\":{},", *state.x);
  if (state.y) text += fmt::format("\"y\":{},", *state.y);
  if (state.width) text += fmt::format("\"width\":{},", *state.width);
  if (state.height) text += fmt::format("\"height\":{},", *state.height);
  text += fmt::format("\"maximized\":{}}}", state.maximized);
  return text;
}

// Accepts the object form that serialize_window_state writes as well as the five-element array.
// Empty input, or text left over after the value, fails as a parse error, and the reader's message
// is returned.
std::expected<WindowState, std::string> parse_window_state(std::string_view text) {
  RecordReader reader;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader)) {
    return std::unexpected(reader.error());
  }
  return reader.state();
}

// True when the rectangle shares at least one pixel with some monitor; an empty monitor list or a
// zero width or height gives false.
bool rect_visible_on(const std::vector<MonitorRect>& monitors, std::int32_t x, std::int32_t y,
                     std::uint32_t width, std::uint32_t height) {
  // 64-bit arithmetic: a left edge near the i32 limit plus a u32 width must not wrap.
  const std::int64_t left = x;
  const std::int64_t top = y;
  const std::int64_t right = left + std::int64_t{width};
  const std::int64_t bottom = top + std::int64_t{height};
  return std::any_of(monitors.begin(), monitors.end(), [&](const MonitorRect& m) {
    const std::int64_t m_left = m.x;
    const std::int64_t m_top = m.y;
    const std::int64_t m_right = m_left + std::int64_t{m.width};
    const std::int64_t m_bottom = m_top + std::int64_t{m.height};
    // The overlap on an axis is the smaller far edge minus the larger near edge. For a monitor
    // spanning 0 to 1920 and a window 800 wide, x = 1919 gives 1920 - 1919 = 1 and counts, while x
    // = 1920 gives 0 and does not. Rectangles that lie apart give a negative number, which is why
    // the values must be signed.
    return std::min(m_right, right) - std::max(m_left, left) >= 1 &&
           std::min(m_bottom, bottom) - std::max(m_top, top) >= 1;
  });
}

}  // namespace lumeno::shell
