// The photo-file records that the folder scan and the file inspection answer with, and their JSON
// form with the fixed key order the web UI relies on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/command.hpp"

namespace lumeno::sync {

struct FileCandidate {
  std::string abs_path;
  std::string name;
  std::string rel_path;
  std::uint64_t size_bytes = 0;
  std::int64_t mtime_ms = 0;
  std::string mime_type;
  bool needs_conversion = false;
};

struct SkippedFile {
  std::string name;
  std::string reason;
};

struct CandidateList {
  std::vector<FileCandidate> files;
  std::vector<SkippedFile> skipped;
  std::uint64_t ignored = 0;
};

// Skip reasons shared by the scan and the inspection.
inline constexpr const char* kReasonRawOrTiff = "RAW/TIFF conversion is not in this build";
inline constexpr const char* kReasonNotAFile = "not a file";
inline constexpr const char* kReasonNotSupported = "not a supported image";
inline constexpr const char* kReasonUnreadable = "could not read this file";
// One photo of a RAW + JPEG pair (twins.hpp) goes up; the other is named with why.
inline constexpr const char* kReasonRawTwin = "its JPEG of the same name is uploaded instead";
inline constexpr const char* kReasonJpegTwin =
    "its RAW file of the same name is uploaded instead (Prefer RAW)";

bridge::Json to_json(const FileCandidate& file);
bridge::Json to_json(const SkippedFile& skipped);
// The whole list as JSON text (bridge::json_text), in the same key order.
bridge::Json to_json(CandidateList&& list);

// The pieces of that text, for writers that produce the records one at a time: one file record,
// and the end of the answer after the last file ("],"skipped":…,"ignored":…}").
void append_json(std::string& out, const FileCandidate& file);
void finish_json(std::string& out, CandidateList&& list);

}  // namespace lumeno::sync
