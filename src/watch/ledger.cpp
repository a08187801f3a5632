// Reading the ledger of files already in an album: the whole of a folder at once for a scan, one
// path at a time for a file that has just settled.
#include "watch/store_impl.hpp"

namespace lumeno::watch {

Result<std::unordered_map<std::string, LedgerEntry>> SyncStore::ledger_under(
    std::string_view album_id, std::string_view folder) {
  // Paths under "/a/b/" sort between "/a/b/" and "/a/b0" ('0' follows '/').
  std::string low(folder);
  if (!low.ends_with('/')) low += '/';
  std::string high = low;
  high.back() = '0';
  return locked([&] {
    std::unordered_map<std::string, LedgerEntry> entries;
    auto rows = db_->query(
        "SELECT path, size, mtime_ms, inode, outcome FROM ledger WHERE album_id = ?1 AND path >= "
        "?2 AND "
        "path < ?3",
        album_id, low, high);
    while (rows.step()) {
      entries.emplace(rows.text(0),
                      LedgerEntry{static_cast<std::uint64_t>(rows.integer(1)), rows.integer(2),
                                  static_cast<std::uint64_t>(rows.integer(3)), rows.text(4)});
    }
    return entries;
  });
}

Result<std::optional<LedgerEntry>> SyncStore::ledger_entry(std::string_view album_id,
                                                           std::string_view path) {
  return locked([&]() -> std::optional<LedgerEntry> {
    auto row = db_->query(
        "SELECT size, mtime_ms, inode, outcome FROM ledger WHERE album_id = ?1 AND path = ?2",
        album_id, path);
    if (!row.step()) return std::nullopt;
    return LedgerEntry{static_cast<std::uint64_t>(row.integer(0)), row.integer(1),
                       static_cast<std::uint64_t>(row.integer(2)), row.text(3)};
  });
}

}  // namespace lumeno::watch
