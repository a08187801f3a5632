// The JSON form of the transform's answer, in the key order the web UI reads.
#include "sync/transform/transform.hpp"

namespace lumeno::sync {

bridge::Json to_json(const TransformResult& result) {
  bridge::Json r = bridge::Json::object();
  r["path"] = result.path;
  r["sizeBytes"] = result.size_bytes;
  r["mimeType"] = result.mime_type;
  r["filename"] = result.filename;
  r["width"] = result.width;
  r["height"] = result.height;
  r["transformed"] = result.transformed;
  r["maxEdge"] = result.max_edge ? bridge::Json(*result.max_edge) : bridge::Json(nullptr);
  return r;
}

}  // namespace lumeno::sync
