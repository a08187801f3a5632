// Content hashing: the lowercase hexadecimal SHA-256 of a file's bytes, read once, sequentially.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace lumeno::sync {

// Fails with "cannot open {path}: {error}" or "cannot read {path}: {error}".
[[nodiscard]] std::expected<std::string, std::string> hash_file(std::string_view path);

}  // namespace lumeno::sync
