// JSON form of the photo-file records: keys in the order the web UI's types list them.
#include "sync/records.hpp"

#include <utility>

namespace lumeno::sync {
namespace {

// Built as the object's entry list directly: one allocation for the seven entries instead of a
// key lookup and a regrowth per key (a scan answer may hold 100,000 of these).
bridge::Json file_json(std::string abs_path, std::string name, std::string rel_path,
                       const FileCandidate& file) {
  bridge::Json::object_t object;
  object.reserve(7);
  object.emplace_back("absPath", std::move(abs_path));
  object.emplace_back("name", std::move(name));
  object.emplace_back("relPath", std::move(rel_path));
  object.emplace_back("sizeBytes", file.size_bytes);
  object.emplace_back("mtimeMs", file.mtime_ms);
  object.emplace_back("mimeType", file.mime_type);
  object.emplace_back("needsConversion", file.needs_conversion);
  return bridge::Json(std::move(object));
}

}  // namespace

bridge::Json to_json(const FileCandidate& file) {
  return file_json(file.abs_path, file.name, file.rel_path, file);
}

bridge::Json to_json(const SkippedFile& skipped) {
  bridge::Json out = bridge::Json::object();
  out["name"] = skipped.name;
  out["reason"] = skipped.reason;
  return out;
}

bridge::Json to_json(CandidateList&& list) {
  bridge::Json files = bridge::Json::array();
  files.get_ref<bridge::Json::array_t&>().reserve(list.files.size());
  for (auto& file : list.files) {
    files.push_back(
        file_json(std::move(file.abs_path), std::move(file.name), std::move(file.rel_path), file));
  }
  bridge::Json skipped = bridge::Json::array();
  for (const auto& entry : list.skipped) skipped.push_back(to_json(entry));

  bridge::Json out = bridge::Json::object();
  out["files"] = std::move(files);
  out["skipped"] = std::move(skipped);
  out["ignored"] = list.ignored;
  return out;
}

}  // namespace lumeno::sync
