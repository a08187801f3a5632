// The sync report of a watch rule: rows written by the watcher and by the queue's journal, the
// counts and the problem rows for the screen, and the whole report as a CSV file.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>

#include "watch/store_impl.hpp"

namespace lumeno::watch {
namespace {

// A spreadsheet would run a cell that starts like a formula; the file name stays readable.
std::string csv_cell(std::string_view text) {
  std::string cell;
  // The emptiness test must come first, because text[0] on an empty view is undefined. A leading
  // apostrophe makes a spreadsheet take the cell as text: "=1+2.jpg" becomes "'=1+2.jpg".
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                        text[0] == '\t' || text[0] == '\r')) {
    cell += '\'';
  }
  cell.append(text);
  // Only a comma, a quote or a line break forces quoting. Quotes inside are doubled, so a"b,c
  // becomes "a""b,c".
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// The division drops the milliseconds, so 1500 gives 1970-01-01T00:00:01Z. gmtime_r fills the
// caller's own struct, so threads don't share a static buffer.
std::string utc_text(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return out;
}

std::string outcome_words(std::string_view outcome) {
  if (outcome == kAlreadyThere) return "already there";
  return std::string(outcome);
}

}  // namespace

// Writes the rows in one transaction, so a failure part way leaves none of them. Both statements
// insert only while the rule exists: rows that arrive after its removal are dropped without an
// error. With only_new an existing row for the same path stays as it is; otherwise its outcome,
// reason, size and time are replaced.
Result<void> SyncStore::put_report(std::int64_t rule_id, const std::vector<ReportRow>& rows,
                                   bool only_new) {
  if (rows.empty()) return {};
  return locked([&] {
    Transaction transaction(*db_);
    auto put = db_->query(
        only_new ? "INSERT OR IGNORE INTO watch_report (rule_id, rel_path, outcome, reason, size, "
                   "updated_ms) SELECT ?1, ?2, ?3, ?4, ?5, ?6 WHERE EXISTS (SELECT 1 FROM "
                   "watch_rules WHERE id = ?1)"
                 : "INSERT INTO watch_report (rule_id, rel_path, outcome, reason, size, "
                   "updated_ms) SELECT ?1, ?2, ?3, ?4, ?5, ?6 WHERE EXISTS (SELECT 1 FROM "
                   "watch_rules WHERE id = ?1) ON CONFLICT (rule_id, rel_path) DO UPDATE SET "
                   "outcome = excluded.outcome, reason = excluded.reason, size = excluded.size, "
                   "updated_ms = excluded.updated_ms");
    for (const auto& row : rows) {
      put.bind(1, rule_id)
          .bind(2, row.rel_path)
          .bind(3, row.outcome)
          .bind(4, row.reason)
          .bind(5, row.size)
          .bind(6, row.updated_ms)
          .run();
      // The one prepared statement serves every row. SQLite refuses new bindings on a statement
      // that has been stepped and not reset.
      put.reset();
    }
    transaction.commit();
  });
}

// The path is unique within a rule by the table's primary key, so emplace never meets a duplicate
// here.
Result<std::unordered_map<std::string, std::string>> SyncStore::report_outcomes(
    std::int64_t rule_id) {
  return locked([&] {
    std::unordered_map<std::string, std::string> outcomes;
    auto rows =
        db_->query("SELECT rel_path, outcome FROM watch_report WHERE rule_id = ?1", rule_id);
    while (rows.step()) outcomes.emplace(rows.text(0), rows.text(1));
    return outcomes;
  });
}

// The counts cover all rows of the rule with a known outcome, while row_limit cuts only the row
// list. The counts can therefore add up to more than the rows returned.
Result<Report> SyncStore::report(std::int64_t rule_id, std::size_t row_limit) {
  return locked([&] {
    Report report;
    auto counts = db_->query(
        "SELECT outcome, COUNT(*) FROM watch_report WHERE rule_id = ?1 GROUP BY outcome", rule_id);
    while (counts.step()) {
      const auto outcome = counts.text(0);
      const auto n = counts.integer(1);
      // An outcome without rows forms no group, so its count keeps the value Report starts with.
      // An outcome outside these five is not counted but can still appear among the rows.
      if (outcome == kUploaded) report.counts.uploaded = n;
      if (outcome == kAlreadyThere) report.counts.already_there = n;
      if (outcome == kSkipped) report.counts.skipped = n;
      if (outcome == kFailed) report.counts.failed = n;
      if (outcome == kWaiting) report.counts.waiting = n;
    }
    // Problems sort first, so the limit cuts the other rows before them: with two failed, two
    // skipped and a limit of 3, both failed rows and one skipped row come back. The rank strings
    // must match the stored outcomes.
    auto rows = db_->query(
        "SELECT rel_path, outcome, reason, size, updated_ms FROM watch_report WHERE rule_id = ?1 "
        "ORDER BY CASE outcome WHEN 'failed' THEN 0 WHEN 'skipped' THEN 1 WHEN 'waiting' THEN 2 "
        "ELSE 3 END, rel_path LIMIT ?2",
        rule_id, static_cast<std::int64_t>(row_limit));
    while (rows.step()) {
      // A NULL size has to be asked for explicitly, since integer() would read it as 0 and make an
      // unknown size look like an empty file.
      report.rows.push_back(ReportRow{
          rows.text(0), rows.text(1), rows.text(2),
          rows.is_null(3) ? std::nullopt : std::optional(rows.integer(3)), rows.integer(4)});
    }
    return report;
  });
}

// Returns the number of data rows, without the header. A rule with no rows still gets a file
// holding just the header, and the result is 0.
Result<std::int64_t> SyncStore::write_report_csv(std::int64_t rule_id,
                                                 const std::filesystem::path& file) {
  // The whole text is built inside the locked call and written to disk after it, so slow file
  // output does not prolong that call.
  auto text = locked([&] {
    std::string out = "file,outcome,reason,size_bytes,updated_utc\r\n";
    std::int64_t count = 0;
    auto rows = db_->query(
        "SELECT rel_path, outcome, reason, size, updated_ms FROM watch_report WHERE rule_id = ?1 "
        "ORDER BY rel_path",
        rule_id);
    while (rows.step()) {
      // Size and time skip csv_cell because digits and the fixed time format hold nothing to
      // quote. An unknown size becomes an empty cell.
      out += csv_cell(rows.text(0)) + ',' + csv_cell(outcome_words(rows.text(1))) + ',' +
             csv_cell(rows.text(2)) + ',' +
             (rows.is_null(3) ? std::string() : std::to_string(rows.integer(3))) + ',' +
             utc_text(rows.integer(4)) + "\r\n";
      ++count;
    }
    return std::pair{std::move(out), count};
  });
  if (!text) return std::unexpected(text.error());

  // Written beside the target and renamed over it: a reader never sees half a report.
  const auto partial = file.string() + ".partial";
  {
    // The enclosing block closes the stream before the rename below. A failed open shows up in the
    // same stream check as a failed write.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text->first;
    // Pushes buffered bytes out now, so that a full disk is noticed by the check and not in the
    // destructor, where it would go unreported.
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      return std::unexpected(fmt::format("cannot write {}", file.string()));
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, file, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    return std::unexpected(fmt::format("cannot write {}: {}", file.string(), ec.message()));
  }
  return text->second;
}

}  // namespace lumeno::watch
