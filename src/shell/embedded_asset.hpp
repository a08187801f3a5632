// The shape of a compiled-in asset table: file keys ("/index.html") with brotli-compressed bytes.
// Tables are generated at build time (tools/embed_assets.cpp) and sorted by key in byte order.
#pragma once

#include <span>
#include <string_view>

namespace lumeno::shell {

struct EmbeddedAsset {
  std::string_view key;
  std::span<const unsigned char> brotli;
};

using AssetTable = std::span<const EmbeddedAsset>;

}  // namespace lumeno::shell

namespace lumeno::generated {
extern const lumeno::shell::AssetTable kWebAssets;
extern const lumeno::shell::AssetTable kIconAssets;
}  // namespace lumeno::generated
