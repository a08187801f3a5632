// Writing answers as JSON text without a second tree: see json_text.hpp.
#include "bridge/json_text.hpp"

#include <iterator>

#include <fmt/format.h>

namespace lumeno::bridge {
namespace {

// Marks an object as a carrier of JSON text. No answer of ours has keys with control characters,
// and the text moves in and out of the carrier without a copy.
constexpr std::string_view kJsonTextKey = "\x01json-text";

std::string nlohmann_dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Json json_text(std::string text) {
  Json::object_t carrier;
  carrier.emplace_back(std::string(kJsonTextKey), Json(std::move(text)));
  return Json(std::move(carrier));
}

bool is_json_text(const Json& value) {
  if (!value.is_object() || value.size() != 1) return false;
  const auto& entry = *value.get_ref<const Json::object_t&>().begin();
  return entry.first == kJsonTextKey && entry.second.is_string();
}

std::string_view json_text_of(const Json& value) {
  return value.get_ref<const Json::object_t&>().begin()->second.get_ref<const std::string&>();
}

void append_json_string(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      // Beyond ASCII, let the library validate and replace invalid UTF-8.
      out += nlohmann_dump(Json(std::string(text)));
      return;
    }
  }
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
        break;
    }
  }
  out.append(text.substr(run));
  out += '"';
}

void append_json(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      if (is_json_text(value)) {
        out += json_text_of(value);
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.get_ref<const Json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, key);
        out += ':';
        append_json(out, item);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value.get_ref<const Json::array_t&>()) {
        if (!first) out += ',';
        first = false;
        append_json(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      append_json_string(out, value.get_ref<const std::string&>());
      return;
    default:
      break;
  }
  // Numbers, booleans, null: short, and the library's spelling is the reference.
  out += nlohmann_dump(value);
}

std::string to_json_text(const Json& value) {
  if (is_json_text(value)) return std::string(json_text_of(value));
  std::string out;
  append_json(out, value);
  return out;
}

}  // namespace lumeno::bridge
