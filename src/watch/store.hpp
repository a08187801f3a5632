// The sync state of one user, in one SQLite file of the data folder: the upload queue's journal
// (items not yet uploaded, per account), the ledger of files already in an album (path, size,
// mtime, inode → hash and file id), the watch rules and the per-rule sync report. Every call is
// one transaction under one lock, so a crash leaves either the old or the new state, never half.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/command.hpp"

namespace lumeno {
class Database;
}  // namespace lumeno

namespace lumeno::watch {

// One queue item as the page journals it. `candidate` and `tier_plan` are kept as the page sent
// them; the fields the native side reads are copied out. Loaded items carry the two records as
// the JSON text they were kept as, so thousands of them go back to the page without being parsed
// and written again.
struct JournalItem {
  std::string id;
  std::int64_t seq = 0;
  std::string album_id;
  std::optional<std::int64_t> rule_id;
  std::string state;
  std::optional<std::string> file_id;
  std::optional<std::string> message;
  std::optional<std::string> sha256;
  bridge::Json candidate;
  bridge::Json tier_plan;
  std::string candidate_text;  // when loaded
  std::string tier_plan_text;  // when loaded; "null" when there is none
  // From the candidate.
  std::string abs_path;
  std::string rel_path;
  std::uint64_t size_bytes = 0;
  std::int64_t mtime_ms = 0;
};

// Done and skipped are the ends after which a file is in the album.
bool is_final_state(std::string_view state);

struct LedgerEntry {
  std::uint64_t size = 0;
  std::int64_t mtime_ms = 0;
  std::uint64_t inode = 0;
  std::string outcome;  // uploaded or already_there
};

struct WatchRule {
  std::int64_t id = 0;
  std::string account;
  std::string folder;  // absolute and resolved
  std::string album_id;
  std::string album_name;
  std::string tier;
  std::int64_t created_ms = 0;
};

// What became of one file of a watched folder.
inline constexpr std::string_view kUploaded = "uploaded";
inline constexpr std::string_view kAlreadyThere = "already_there";
inline constexpr std::string_view kSkipped = "skipped";
inline constexpr std::string_view kFailed = "failed";
inline constexpr std::string_view kWaiting = "waiting";

struct ReportRow {
  std::string rel_path;
  std::string outcome;
  std::string reason;
  std::optional<std::int64_t> size;
  std::int64_t updated_ms = 0;
};

struct ReportCounts {
  std::int64_t uploaded = 0;
  std::int64_t already_there = 0;
  std::int64_t skipped = 0;
  std::int64_t failed = 0;
  std::int64_t waiting = 0;
};

struct Report {
  ReportCounts counts;
  std::vector<ReportRow> rows;  // problems first (failed, skipped, waiting), then the rest
};

template <class T>
using Result = std::expected<T, std::string>;

class SyncStore {
 public:
  // Opens `file`, creating it and its folder. A file that is not a readable database of ours is
  // moved aside as "{file}.broken-{ms}" (kept for the user, never deleted) and a new one begins;
  // `moved_aside` then names it.
  [[nodiscard]] static Result<std::unique_ptr<SyncStore>> open(const std::filesystem::path& file);
  ~SyncStore();
  SyncStore(const SyncStore&) = delete;
  SyncStore& operator=(const SyncStore&) = delete;

  const std::optional<std::filesystem::path>& moved_aside() const { return moved_aside_; }

  // --- the queue's journal -------------------------------------------------------------------
  // Items of a watch rule update that rule's report; other items are kept until they reach a final
  // state. Final items of either kind enter the ledger when the file is still what was uploaded.
  [[nodiscard]] Result<void> save_items(std::string_view account,
                                        const std::vector<JournalItem>& items,
                                        const std::vector<std::string>& removed);
  // The account's unfinished items, in queue order.
  [[nodiscard]] Result<std::vector<JournalItem>> load_items(std::string_view account);
  [[nodiscard]] Result<std::int64_t> discard_items(std::string_view account,
                                                   const std::vector<std::string>& ids);
  // How many items wait in the journal, over every account (what the tray offers at start).
  [[nodiscard]] Result<std::int64_t> unfinished_count();

  // --- the ledger ---------------------------------------------------------------------------
  // Every entry of the album whose path lies under `folder`.
  [[nodiscard]] Result<std::unordered_map<std::string, LedgerEntry>> ledger_under(
      std::string_view album_id, std::string_view folder);
  [[nodiscard]] Result<std::optional<LedgerEntry>> ledger_entry(std::string_view album_id,
                                                                std::string_view path);

  // --- watch rules --------------------------------------------------------------------------
  [[nodiscard]] Result<std::vector<WatchRule>> rules(std::string_view account);
  [[nodiscard]] Result<std::optional<WatchRule>> rule(std::string_view account, std::int64_t id);
  // Fails with "this folder is already kept in sync with that album" for a repeated pair.
  [[nodiscard]] Result<WatchRule> add_rule(WatchRule rule);
  // Removes the rule and its report; nothing on disk or in the service is touched.
  [[nodiscard]] Result<bool> remove_rule(std::string_view account, std::int64_t id);

  // --- the sync report ----------------------------------------------------------------------
  // Rows written by the watcher; with `only_new`, rows that exist already are left as they are.
  [[nodiscard]] Result<void> put_report(std::int64_t rule_id, const std::vector<ReportRow>& rows,
                                        bool only_new);
  [[nodiscard]] Result<std::unordered_map<std::string, std::string>> report_outcomes(
      std::int64_t rule_id);
  [[nodiscard]] Result<Report> report(std::int64_t rule_id, std::size_t row_limit);
  // The whole report as CSV (header: file,outcome,reason,size_bytes,updated_utc).
  [[nodiscard]] Result<std::int64_t> write_report_csv(std::int64_t rule_id,
                                                      const std::filesystem::path& file);

 private:
  explicit SyncStore(std::unique_ptr<Database> db);
  template <class F>
  auto locked(F&& work) -> Result<decltype(work())>;

  std::mutex mutex_;
  std::unique_ptr<Database> db_;
  std::optional<std::filesystem::path> moved_aside_;
};

std::int64_t now_ms();

}  // namespace lumeno::watch
