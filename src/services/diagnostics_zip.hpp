// "Export diagnostics": one zip a user can attach to a support request — the log files as they are
// on disk and a few texts made at the moment of the export (versions, settings without secrets).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace lumeno::services {

struct DiagnosticsEntry {
  std::string name;  // the path inside the zip
  // A file copied as it is (skipped when it is gone by now), or text made for the export.
  std::variant<std::filesystem::path, std::string> content;
};

// Written beside `target` and renamed over it at the end, so a failed export leaves no half zip.
[[nodiscard]] std::expected<void, std::string> write_diagnostics_zip(
    const std::filesystem::path& target, const std::vector<DiagnosticsEntry>& entries);

}  // namespace lumeno::services
