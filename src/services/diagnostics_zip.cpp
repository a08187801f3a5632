// The zip through libarchive, the one file of this folder that includes it.
#include "services/diagnostics_zip.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "common/c_ptr.hpp"

namespace lumeno::services {
namespace {

using ArchivePtr = CPtr<archive, archive_write_free>;
using EntryPtr = CPtr<archive_entry, archive_entry_free>;

// Writes one regular file into the archive from bytes already in memory. The size has to be known
// before the header goes out, because the data follows it. Only ARCHIVE_OK passes for the header,
// so a libarchive warning also ends the export.
std::expected<void, std::string> add(archive* zip, const std::string& name,
                                     const std::string& bytes) {
  const EntryPtr entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0600);
  archive_entry_set_mtime(entry.get(), std::time(nullptr), 0);
  if (archive_write_header(zip, entry.get()) != ARCHIVE_OK ||
      archive_write_data(zip, bytes.data(), bytes.size()) < 0) {
    return std::unexpected(fmt::format("cannot add {}: {}", name, archive_error_string(zip)));
  }
  return {};
}

}  // namespace

// Builds the archive in a ".part" file beside the target and renames it only after a successful
// close. Sharing the folder keeps both names on one filesystem, which the rename needs.
std::expected<void, std::string> write_diagnostics_zip(
    const std::filesystem::path& target, const std::vector<DiagnosticsEntry>& entries) {
  const auto partial = std::filesystem::path(target.string() + ".part");
  const auto fail = [&](std::string why) -> std::expected<void, std::string> {
    std::error_code ec;
    // The removal gets its own error code, which is ignored, so the caller sees the reason that
    // made the export fail.
    std::filesystem::remove(partial, ec);
    return std::unexpected(
        fmt::format("cannot export diagnostics to {}: {}", target.string(), why));
  };
  {
    const ArchivePtr zip(archive_write_new());
    if (!zip || archive_write_set_format_zip(zip.get()) != ARCHIVE_OK ||
        archive_write_open_filename(zip.get(), partial.c_str()) != ARCHIVE_OK) {
      return fail(zip ? archive_error_string(zip.get()) : "out of memory");
    }
    for (const auto& entry : entries) {
      std::string bytes;
      if (const auto* file = std::get_if<std::filesystem::path>(&entry.content)) {
        std::ifstream in(*file, std::ios::binary);
        // A log that cannot be opened, such as one rotated away since the list was made, is left
        // out without failing the export.
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        bytes = std::move(text).str();
      } else {
        bytes = std::get<std::string>(entry.content);
      }
      if (auto added = add(zip.get(), entry.name, bytes); !added) return fail(added.error());
    }
    // Closing writes the zip's central directory. Doing it explicitly exposes a late write error
    // that the deleter would swallow.
    if (archive_write_close(zip.get()) != ARCHIVE_OK) return fail(archive_error_string(zip.get()));
  }
  std::error_code ec;
  std::filesystem::rename(partial, target, ec);
  if (ec) return fail(ec.message());
  return {};
}

}  // namespace lumeno::services
