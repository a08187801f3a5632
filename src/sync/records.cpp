// JSON form of the photo-file records: keys in the order the web UI's types list them.
#include "sync/records.hpp"

#include <iterator>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "bridge/json_text.hpp"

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

void append_json(std::string& out, const FileCandidate& file) {
  out += R"({"absPath":)";
  bridge::append_json_string(out, file.abs_path);
  out += R"(,"name":)";
  bridge::append_json_string(out, file.name);
  out += R"(,"relPath":)";
  bridge::append_json_string(out, file.rel_path);
  fmt::format_to(std::back_inserter(out), R"(,"sizeBytes":{},"mtimeMs":{},"mimeType":)",
                 file.size_bytes, file.mtime_ms);
  bridge::append_json_string(out, file.mime_type);
  out += file.needs_conversion ? R"(,"needsConversion":true})" : R"(,"needsConversion":false})";
}

void finish_json(std::string& out, CandidateList&& list) {
  out += R"(],"skipped":)";
  bridge::Json skipped = bridge::Json::array();
  for (const auto& entry : list.skipped) skipped.push_back(to_json(entry));
  bridge::append_json(out, skipped);
  fmt::format_to(std::back_inserter(out), R"(,"ignored":{}}})", list.ignored);
}

bridge::Json to_json(CandidateList&& list) {
  std::string out = R"({"files":[)";
  bool first = true;
  for (const auto& file : list.files) {
    if (!first) out += ',';
    first = false;
    append_json(out, file);
  }
  list.files = {};
  finish_json(out, std::move(list));
  return bridge::json_text(std::move(out));
}

}  // namespace lumeno::sync
