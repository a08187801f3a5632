// Argument decoding for the command bridge: looks keys up in the call's JSON object and turns each
// value into its C++ type, producing the bridge's three fixed failure texts. The {reason} wording
// of the invalid-args text is defined here.
#include "bridge/args.hpp"

#include <limits>
#include <type_traits>

#include <fmt/format.h>

namespace lumeno::bridge {
namespace {

// A reason for the invalid-args text, or a value.
template <class T>
using Decoded = std::expected<T, std::string>;

// How a mismatching value is named in a reason: its JSON kind, and the value itself when it is
// short enough to help (a scalar). Arrays and objects are named only by kind; they may be large.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.dump());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.dump());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::string:
      return fmt::format("string {}", value.dump());
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::binary:
    case Json::value_t::discarded:
      break;
  }
  return "binary data";
}

std::string wrong_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::string wrong_value(const Json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(value), expected);
}

[[nodiscard]] Decoded<std::string> decode_string(const Json& value) {
  if (!value.is_string()) return std::unexpected(wrong_type(value, "a string"));
  return value.get<std::string>();
}

[[nodiscard]] Decoded<bool> decode_bool(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(wrong_type(value, "a boolean"));
  return value.get<bool>();
}

// JSON numbers arrive as signed or unsigned integers (or floats, which no integer type accepts);
// nlohmann keeps non-negative parsed integers unsigned, but a value built in code may be signed.
template <class U>
[[nodiscard]] Decoded<U> decode_unsigned(const Json& value, std::string_view expected) {
  constexpr auto kMax = std::numeric_limits<U>::max();
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= kMax) return static_cast<U>(n);
    return std::unexpected(wrong_value(value, expected));
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= 0 && static_cast<std::uint64_t>(n) <= kMax) return static_cast<U>(n);
    return std::unexpected(wrong_value(value, expected));
  }
  return std::unexpected(wrong_type(value, expected));
}

constexpr std::string_view kU8 = "u8 (an integer from 0 to 255)";
constexpr std::string_view kU32 = "u32 (an integer from 0 to 4294967295)";
constexpr std::string_view kU64 = "u64 (a non-negative integer)";

// Decodes element by element; a bad element is named by its index so the caller can find it.
template <class T, class Element>
[[nodiscard]] Decoded<std::vector<T>> decode_array(const Json& value, std::string_view expected,
                                                   Element decode_element) {
  if (!value.is_array()) return std::unexpected(wrong_type(value, expected));
  std::vector<T> out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto element = decode_element(value[i]);
    if (!element) return std::unexpected(fmt::format("index {}: {}", i, element.error()));
    out.push_back(std::move(*element));
  }
  return out;
}

[[nodiscard]] Decoded<HeaderMap> decode_headers(const Json& value) {
  constexpr std::string_view kExpected = "an object of header names to string values";
  if (!value.is_object()) return std::unexpected(wrong_type(value, kExpected));
  HeaderMap out;
  out.reserve(value.size());
  for (const auto& [name, header_value] : value.items()) {
    if (!header_value.is_string()) {
      return std::unexpected(
          fmt::format("header `{}`: {}", name, wrong_type(header_value, "a string")));
    }
    out.emplace_back(name, header_value.get<std::string>());
  }
  return out;
}

template <class>
inline constexpr bool kUnsupported = false;

template <class T>
[[nodiscard]] Decoded<T> decode(const Json& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return decode_string(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return decode_bool(value);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return decode_unsigned<std::uint8_t>(value, kU8);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return decode_unsigned<std::uint32_t>(value, kU32);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return decode_unsigned<std::uint64_t>(value, kU64);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return decode_array<std::string>(value, "an array of strings", decode_string);
  } else if constexpr (std::is_same_v<T, std::vector<std::uint32_t>>) {
    return decode_array<std::uint32_t>(value, "an array of u32", [](const Json& element) {
      return decode_unsigned<std::uint32_t>(element, kU32);
    });
  } else if constexpr (std::is_same_v<T, HeaderMap>) {
    return decode_headers(value);
  } else if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else {
    static_assert(kUnsupported<T>, "no decoder for this argument type");
  }
}

}  // namespace

Args::Args(std::string command, std::optional<Json> object)
    : command_(std::move(command)), object_(std::move(object)) {}

Args Args::from_json(std::string command, Json object) {
  // A call without arguments carries no object; it decodes like an empty one.
  if (object.is_null()) object = Json::object();
  return Args(std::move(command), std::move(object));
}

Args Args::from_bytes(std::string command) {
  return Args(std::move(command), std::nullopt);
}

namespace {

// The value under `key`: nullptr when absent, an error text when the call cannot hold named values.
// Arguments that are not an object (an array, say) are a caller mistake, so they are reported as
// invalid args for every key rather than as a missing key, which would point at the wrong fix.
[[nodiscard]] std::expected<const Json*, std::string> lookup(const std::string& command,
                                                             const std::optional<Json>& object,
                                                             std::string_view key) {
  if (!object) {
    return std::unexpected(
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    command, key));
  }
  if (!object->is_object()) {
    return std::unexpected(fmt::format("invalid args `{}` for command `{}`: {}", key, command,
                                       wrong_type(*object, "the arguments to be an object")));
  }
  const auto it = object->find(key);
  if (it == object->end()) return nullptr;
  return &*it;
}

template <class T>
[[nodiscard]] Decoded<T> decode_key(const std::string& command, const Json& value,
                                    std::string_view key) {
  auto decoded = decode<T>(value);
  if (!decoded) {
    return std::unexpected(
        fmt::format("invalid args `{}` for command `{}`: {}", key, command, decoded.error()));
  }
  return decoded;
}

}  // namespace

template <class T>
std::expected<T, std::string> Args::get(std::string_view key) const {
  auto found = lookup(command_, object_, key);
  if (!found) return std::unexpected(std::move(found.error()));
  if (*found == nullptr)
    return std::unexpected(fmt::format("command {} missing required key {}", command_, key));
  return decode_key<T>(command_, **found, key);
}

template <class T>
std::expected<std::optional<T>, std::string> Args::get_optional(std::string_view key) const {
  auto found = lookup(command_, object_, key);
  if (!found) return std::unexpected(std::move(found.error()));
  if (*found == nullptr || (*found)->is_null()) return std::optional<T>{};
  auto decoded = decode_key<T>(command_, **found, key);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  return std::optional<T>(std::move(*decoded));
}

// The argument types the command table uses; nothing else may be decoded.
#define LUMENO_ARGS_TYPE(T)                                                                     \
  template std::expected<T, std::string> Args::get<T>(std::string_view) const;                  \
  template std::expected<std::optional<T>, std::string> Args::get_optional<T>(std::string_view) \
      const;

LUMENO_ARGS_TYPE(std::string)
LUMENO_ARGS_TYPE(bool)
LUMENO_ARGS_TYPE(std::vector<std::string>)
LUMENO_ARGS_TYPE(std::uint8_t)
LUMENO_ARGS_TYPE(std::uint32_t)
LUMENO_ARGS_TYPE(std::uint64_t)
LUMENO_ARGS_TYPE(std::vector<std::uint32_t>)
LUMENO_ARGS_TYPE(HeaderMap)
LUMENO_ARGS_TYPE(Json)

#undef LUMENO_ARGS_TYPE

}  // namespace lumeno::bridge
