// The upload-ready copy of a photo: pass-through facts, or decode, orient, shrink, flatten and
// encode a JPEG within a byte ceiling, written into the transform cache directory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bridge/command.hpp"

namespace lumeno::sync {

struct TransformArgs {
  std::string path;
  std::optional<std::uint32_t> max_edge;
  std::uint8_t quality = 0;
  std::optional<std::uint64_t> byte_ceiling;
  std::vector<std::uint32_t> fallback_edges;
};

// The whole blocking job; cache_dir has already been resolved by the caller. On success the
// TransformResult object with its keys in order (path, sizeBytes, mimeType, filename, width,
// height, transformed, maxEdge); on failure the message.
std::expected<bridge::Json, std::string> transform_file(const TransformArgs& args,
                                                        const std::filesystem::path& cache_dir);

}  // namespace lumeno::sync
