// The result type every native command answers with: one JSON value, or one error text.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace lumeno::bridge {

// Object keys keep the order they were inserted in, so results go out in their fixed key order.
using Json = nlohmann::ordered_json;

using CommandResult = std::expected<Json, std::string>;

}  // namespace lumeno::bridge
