// What may not reach the log file: the query of every URL (signed storage and media URLs carry
// their signature there), bearer tokens, and the values of JSON keys that name a secret.
#pragma once

#include <string>
#include <string_view>

namespace lumeno::shell {

[[nodiscard]] std::string redact_secrets(std::string_view line);

}  // namespace lumeno::shell
