// The upload-ready copy of a photo ("upload_transform_file"): pass-through facts, or decode,
// orient, shrink, flatten and encode a JPEG within a byte ceiling, written into the transform cache
// directory. The image steps are the image library's; this is the command's job and its answer.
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

// What the command answers: the file to upload and its facts. `max_edge` is the bound the copy
// was made within: nothing for a pass-through, and nothing for a RAW or TIFF file converted at
// full size, which is `transformed` all the same.
struct TransformResult {
  std::string path;
  std::uint64_t size_bytes = 0;
  std::string mime_type;
  std::string filename;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::uint32_t> max_edge;
  bool transformed = false;
};

// Keys in order: path, sizeBytes, mimeType, filename, width, height, transformed, maxEdge.
bridge::Json to_json(const TransformResult& result);

// The whole blocking job; cache_dir has already been resolved by the caller. On failure the
// message.
[[nodiscard]] std::expected<TransformResult, std::string> transform_file(
    const TransformArgs& args, const std::filesystem::path& cache_dir);

}  // namespace lumeno::sync
