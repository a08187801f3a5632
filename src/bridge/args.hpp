// Decoding a command's arguments, with the bridge's fixed failure texts:
//   "command {name} expected a value for key {key} but the IPC call used a bytes payload"
//   "command {name} missing required key {key}"
//   "invalid args `{key}` for command `{name}`: {reason}"
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/command.hpp"

namespace lumeno::bridge {

// A header map as the caller gave it: names and values in their original order.
using HeaderMap = std::vector<std::pair<std::string, std::string>>;

// The arguments of one call: a JSON object (a missing object counts as empty), or a binary
// payload, which no command of this program accepts.
class Args {
 public:
  static Args from_json(std::string command, Json object);
  static Args from_bytes(std::string command);

  const std::string& command() const { return command_; }

  // A required argument. Supported T: std::string, bool, std::vector<std::string>, std::uint8_t,
  // std::uint32_t, std::uint64_t, std::vector<std::uint32_t>, HeaderMap, and Json (the value as
  // it came, for records a command decodes itself).
  template <class T>
  [[nodiscard]] std::expected<T, std::string> get(std::string_view key) const;

  // An optional argument: absent and null both give std::nullopt.
  template <class T>
  [[nodiscard]] std::expected<std::optional<T>, std::string> get_optional(
      std::string_view key) const;

 private:
  Args(std::string command, std::optional<Json> object);
  std::string command_;
  std::optional<Json> object_;  // nullopt: the call used a bytes payload
};

}  // namespace lumeno::bridge
