// Argument decoding of "upload_transform_file" on top of the bridge's typed getters.
#include "sync/transform/transform_args.hpp"

namespace lumeno::sync {

// Reads one key at a time and returns at the first failure, so later keys are not looked at. For
// maxEdge and byteCeiling the outer result carries a failure and the inner optional is copied as
// it is, so an empty one is no error. The path and the edge list are moved out.
std::expected<TransformArgs, std::string> transform_args_from(const bridge::Args& args) {
  TransformArgs out;
  auto path = args.get<std::string>("path");
  if (!path) return std::unexpected(path.error());
  out.path = std::move(*path);
  auto max_edge = args.get_optional<std::uint32_t>("maxEdge");
  if (!max_edge) return std::unexpected(max_edge.error());
  out.max_edge = *max_edge;
  auto quality = args.get<std::uint8_t>("quality");
  if (!quality) return std::unexpected(quality.error());
  out.quality = *quality;
  auto ceiling = args.get_optional<std::uint64_t>("byteCeiling");
  if (!ceiling) return std::unexpected(ceiling.error());
  out.byte_ceiling = *ceiling;
  auto fallbacks = args.get<std::vector<std::uint32_t>>("fallbackEdges");
  if (!fallbacks) return std::unexpected(fallbacks.error());
  out.fallback_edges = std::move(*fallbacks);
  return out;
}

}  // namespace lumeno::sync
