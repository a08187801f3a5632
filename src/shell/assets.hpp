// Serving the embedded web UI: the lookup order with the single-page fallback, brotli decoding and
// MIME types by extension.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "shell/embedded_asset.hpp"

namespace lumeno::shell {

struct ServedAsset {
  std::string key;        // the table key that answered ("/index.html")
  std::string bytes;      // decompressed
  std::string_view mime;  // "text/html", "text/javascript", ...
};

// Tries the path, path + ".html", path + "/index.html", then "/index.html"; fails with
// "asset not found: {path}" when none exists, or with the decoder's message for corrupt data.
[[nodiscard]] std::expected<ServedAsset, std::string> lookup_asset(AssetTable table,
                                                                   std::string_view path);

std::string_view mime_type_for(std::string_view key);

[[nodiscard]] std::expected<std::string, std::string> brotli_decompress(
    std::span<const unsigned char> data);

}  // namespace lumeno::shell
