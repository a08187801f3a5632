// The upload queue's journal: batched upserts of item state, the unfinished items of an account,
// and discarding them. Final items leave the journal and enter the ledger; items of a watch rule
// are never offered for resuming (the folder's next scan hands them over again) and instead keep
// the rule's report current.
#include <sys/stat.h>

#include "sync/candidate.hpp"
#include "watch/store_impl.hpp"

namespace lumeno::watch {
namespace {

// Records what became of queue items in up to three tables inside one transaction. Items of a
// watch rule update that rule's report; other items are upserted into the queue while unfinished
// and deleted from it once final. Either kind also gets a ledger entry when it is final and its
// file on disk still matches the saved size and time. Loading and discarding work on the queue
// rows of one account, and the database is used only under the store's lock.
std::string_view outcome_of(std::string_view state) {
  if (state == "done") return kUploaded;
  if (state == "skipped") return kAlreadyThere;
  if (state == "error") return kFailed;
  // Everything else counts as waiting, "uploading" as well as "queued".
  return kWaiting;
}

// The file as it is now, when it is still the one that was uploaded.
std::optional<LedgerEntry> unchanged_file(const JournalItem& item) {
  struct stat metadata {};
  if (::stat(item.abs_path.c_str(), &metadata) != 0 || !S_ISREG(metadata.st_mode)) {
    return std::nullopt;
  }
  LedgerEntry entry{static_cast<std::uint64_t>(metadata.st_size),
                    sync::mtime_ms_of(metadata),
                    static_cast<std::uint64_t>(metadata.st_ino),
                    {}};
  // Both must match. If 3 bytes were recorded and the file now has 5, it was changed after it was
  // queued, and a ledger entry would vouch for contents that this item did not cover. The inode
  // has nothing to be compared with here; it is only passed on.
  if (entry.size != item.size_bytes || entry.mtime_ms != item.mtime_ms) return std::nullopt;
  return entry;
}

// The database's integers are signed. The cast keeps all 64 bits, so a large inode number may be
// stored as negative but returns unchanged when cast back.
std::int64_t as_int(std::uint64_t value) {
  return static_cast<std::int64_t>(value);
}

}  // namespace

Result<void> SyncStore::save_items(std::string_view account, const std::vector<JournalItem>& items,
                                   const std::vector<std::string>& removed) {
  // Looked at before the lock: the disk is slower than the database.
  std::vector<std::optional<LedgerEntry>> files(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // `files` runs parallel to `items`. A slot stays empty for an unfinished item and for a file
    // that is gone or changed, and an empty slot later means no ledger entry.
    if (is_final_state(items[i].state)) files[i] = unchanged_file(items[i]);
  }
  return locked([&] {
    Database& db = *db_;
    Transaction transaction(db);
    const auto now = now_ms();
    // On conflict, `seq`, `candidate` and `tier_plan` keep their first values: later saves move
    // the item's state along but change neither its place in the queue nor its file record.
    auto upsert = db.query(
        "INSERT INTO queue_items (account, id, seq, album_id, state, file_id, message, sha256, "
        "candidate, tier_plan, updated_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
        "ON CONFLICT (account, id) DO UPDATE SET state = excluded.state, file_id = "
        "excluded.file_id, message = excluded.message, sha256 = excluded.sha256, album_id = "
        "excluded.album_id, updated_ms = excluded.updated_ms");
    auto remove = db.query("DELETE FROM queue_items WHERE account = ?1 AND id = ?2");
    // The SELECT yields no row unless the rule exists and belongs to this account, so a late save
    // for a removed rule writes nothing instead of bringing its report back.
    auto report = db.query(
        "INSERT INTO watch_report (rule_id, rel_path, outcome, reason, size, updated_ms) SELECT "
        "?1, ?2, ?3, ?4, ?5, ?6 WHERE EXISTS (SELECT 1 FROM watch_rules WHERE id = ?1 AND "
        "account = ?7) ON CONFLICT (rule_id, rel_path) DO UPDATE SET outcome = excluded.outcome, "
        "reason = excluded.reason, size = excluded.size, updated_ms = excluded.updated_ms");
    auto ledger = db.query(
        "INSERT OR REPLACE INTO ledger (album_id, path, size, mtime_ms, inode, sha256, file_id, "
        "outcome, recorded_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");

    for (std::size_t i = 0; i < items.size(); ++i) {
      const JournalItem& item = items[i];
      const bool final = is_final_state(item.state);
      // Tested before the final state, so an item with a rule never touches queue_items, whether
      // finished or not.
      if (item.rule_id) {
        // A reason is stored only for the other outcomes. When a failed file is tried again, its
        // row returns to waiting and the old message is overwritten with an empty one.
        const auto outcome = outcome_of(item.state);
        report.bind(1, *item.rule_id)
            .bind(2, item.rel_path)
            .bind(3, outcome)
            .bind(4, outcome == kUploaded || outcome == kWaiting ? std::string()
                                                                 : item.message.value_or(""))
            .bind(5, as_int(item.size_bytes))
            .bind(6, now)
            .bind(7, account)
            .run();
        report.reset();
      } else if (final) {
        // An item that finished before it was ever saved has no row, and the delete then changes
        // nothing.
        remove.bind(1, account).bind(2, item.id).run();
        remove.reset();
      } else {
        // The JSON is written with invalid UTF-8 replaced; the default handler would throw on such
        // a file name and end the whole batch. A null tier plan is stored as SQL NULL.
        upsert.bind(1, account)
            .bind(2, item.id)
            .bind(3, item.seq)
            .bind(4, item.album_id)
            .bind(5, item.state)
            .bind(6, item.file_id)
            .bind(7, item.message)
            .bind(8, item.sha256)
            .bind(9, item.candidate.dump(-1, ' ', false, bridge::Json::error_handler_t::replace))
            .bind(10,
                  item.tier_plan.is_null()
                      ? std::optional<std::string>()
                      : item.tier_plan.dump(-1, ' ', false, bridge::Json::error_handler_t::replace))
            .bind(11, now)
            .run();
        upsert.reset();
      }
      // Applies to items with and without a rule alike. Size, time and inode come from the disk
      // check made before the lock, not from the item.
      if (final && files[i]) {
        ledger.bind(1, item.album_id)
            .bind(2, item.abs_path)
            .bind(3, as_int(files[i]->size))
            .bind(4, files[i]->mtime_ms)
            .bind(5, as_int(files[i]->inode))
            .bind(6, item.sha256)
            .bind(7, item.file_id)
            .bind(8, outcome_of(item.state))
            .bind(9, now)
            .run();
        ledger.reset();
      }
    }
    // Runs after the items, so an id that is both saved and removed in one call ends up removed.
    for (const auto& id : removed) {
      remove.bind(1, account).bind(2, id).run();
      remove.reset();
    }
    transaction.commit();
  });
}

// Candidate and tier plan are returned as checked text in the `_text` fields, not as parsed JSON.
// `seq` gives the order, and the id settles ties.
Result<std::vector<JournalItem>> SyncStore::load_items(std::string_view account) {
  return locked([&] {
    std::vector<JournalItem> items;
    auto rows = db_->query(
        "SELECT id, seq, album_id, state, file_id, message, sha256, candidate, tier_plan FROM "
        "queue_items WHERE account = ?1 ORDER BY seq, id",
        account);
    while (rows.step()) {
      JournalItem item;
      item.id = rows.text(0);
      item.seq = rows.integer(1);
      item.album_id = rows.text(2);
      item.state = rows.text(3);
      item.file_id = rows.optional_text(4);
      item.message = rows.optional_text(5);
      item.sha256 = rows.optional_text(6);
      // A row whose record cannot be read names no file to resume; it is left out, not fatal.
      item.candidate_text = rows.text(7);
      // Valid JSON is not enough: "[1]" is accepted by the parser but is no record, so the text
      // must also begin with a brace.
      if (!bridge::Json::accept(item.candidate_text) || item.candidate_text.empty() ||
          item.candidate_text.front() != '{') {
        continue;
      }
      // A missing or unreadable plan becomes the text "null", so this field always parses and the
      // item is still offered.
      item.tier_plan_text = rows.optional_text(8).value_or("null");
      if (!bridge::Json::accept(item.tier_plan_text)) item.tier_plan_text = "null";
      items.push_back(std::move(item));
    }
    return items;
  });
}

// Counts the rows of all accounts together, unlike the load.
Result<std::int64_t> SyncStore::unfinished_count() {
  return locked([&] {
    auto row = db_->query("SELECT COUNT(*) FROM queue_items");
    return row.step() ? row.integer(0) : 0;
  });
}

// Returns how many rows really went, which can be fewer than the ids given: the same id twice
// counts 1, an unknown id 0.
Result<std::int64_t> SyncStore::discard_items(std::string_view account,
                                              const std::vector<std::string>& ids) {
  return locked([&] {
    Transaction transaction(*db_);
    auto remove = db_->query("DELETE FROM queue_items WHERE account = ?1 AND id = ?2");
    std::int64_t count = 0;
    for (const auto& id : ids) {
      remove.bind(1, account).bind(2, id).run();
      // Read straight after its own delete, since the count belongs to the latest statement.
      count += db_->changes();
      remove.reset();
    }
    transaction.commit();
    return count;
  });
}

}  // namespace lumeno::watch
