// Reading ISO 8601 date-times from requests (the writing side is isoTime in api.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace svc {

// Milliseconds since the epoch for "YYYY-MM-DDTHH:MM[:SS[.fraction]]" followed by "Z" or an
// offset "±HH:MM"; nothing for anything else, including impossible dates such as 2023-02-30.
std::optional<std::int64_t> parseIsoTime(std::string_view text);

}  // namespace svc
