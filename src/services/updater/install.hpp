// Installing a verified release archive (.tar.gz) into the per-user install prefix:
//   <prefix>/versions/<version>/   one unpacked release each
//   <prefix>/current               symlink to versions/<version>, the one the program starts from
// An archive is unpacked into a temporary folder beside the versions, checked, moved into place and
// only then made current by renaming a fresh symlink over "current" — one atomic step, so a failed
// update leaves the program as it was.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace lumeno::updater {

struct InstallLimits {
  std::uint64_t max_unpacked_bytes = std::uint64_t{4} << 30;
};

// Refuses archives that are not gzip-compressed tar, entries with absolute paths or "..",
// links that leave the release folder, device and fifo entries, and a release without an
// executable `program` at its top. Returns the installed release folder.
[[nodiscard]] std::expected<std::filesystem::path, std::string> install_archive(
    const std::filesystem::path& prefix, std::string_view version,
    std::span<const unsigned char> archive, std::string_view program, InstallLimits limits = {});

// The path to start the program by: an executable inside <prefix>/versions/<v>/ is named through
// <prefix>/current instead, so a restart after an update starts the new release. Other paths are
// returned unchanged.
std::filesystem::path launch_path(const std::filesystem::path& executable,
                                  const std::filesystem::path& prefix);

}  // namespace lumeno::updater
