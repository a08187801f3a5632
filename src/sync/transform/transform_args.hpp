// The arguments of "upload_transform_file" decoded from a bridge call, key by key in the order of
// the argument table (path, maxEdge, quality, byteCeiling, fallbackEdges); the first failing key
// gives the bridge's own failure text.
#pragma once

#include <expected>
#include <string>

#include "bridge/args.hpp"
#include "sync/transform/transform.hpp"

namespace lumeno::sync {

[[nodiscard]] std::expected<TransformArgs, std::string> transform_args_from(
    const bridge::Args& args);

}  // namespace lumeno::sync
