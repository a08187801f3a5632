// The watch rules of an account: listing, adding (one rule per folder and album) and removing.
#include "watch/store_impl.hpp"

namespace lumeno::watch {
namespace {

// read_rule picks columns by position, so a change to this order must be made there too. The
// trailing space lets callers append their WHERE clause directly.
constexpr const char* kRuleColumns =
    "SELECT id, account, folder, album_id, album_name, tier, created_ms FROM watch_rules ";

// The statement must stand on a row, that is, its last step() returned true.
WatchRule read_rule(const Statement& row) {
  return WatchRule{row.integer(0), row.text(1), row.text(2),   row.text(3),
                   row.text(4),    row.text(5), row.integer(6)};
}

}  // namespace

Result<std::vector<WatchRule>> SyncStore::rules(std::string_view account) {
  return locked([&] {
    std::vector<WatchRule> rules;
    auto rows = db_->query(std::string(kRuleColumns) + "WHERE account = ?1 ORDER BY id", account);
    while (rows.step()) rules.push_back(read_rule(rows));
    return rules;
  });
}

// The account is part of the condition, so an id that belongs to another account gives nullopt
// just like an unknown id.
Result<std::optional<WatchRule>> SyncStore::rule(std::string_view account, std::int64_t id) {
  return locked([&]() -> std::optional<WatchRule> {
    auto row =
        db_->query(std::string(kRuleColumns) + "WHERE account = ?1 AND id = ?2", account, id);
    if (!row.step()) return std::nullopt;
    return read_rule(row);
  });
}

// Looks for the same account, folder and album before inserting, so a duplicate gives a readable
// message and not a UNIQUE violation. The caller's id and created_ms are overwritten.
Result<WatchRule> SyncStore::add_rule(WatchRule rule) {
  auto added = locked([&]() -> Result<WatchRule> {
    auto existing =
        db_->query("SELECT 1 FROM watch_rules WHERE account = ?1 AND folder = ?2 AND album_id = ?3",
                   rule.account, rule.folder, rule.album_id);
    if (existing.step()) {
      return std::unexpected("this folder is already kept in sync with that album");
    }
    rule.created_ms = now_ms();
    db_->exec(
        "INSERT INTO watch_rules (account, folder, album_id, album_name, tier, created_ms) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        rule.account, rule.folder, rule.album_id, rule.album_name, rule.tier, rule.created_ms);
    // Must directly follow the insert on this connection, because a later insert would change the
    // value.
    rule.id = db_->last_insert_rowid();
    return rule;
  });
  if (!added) return std::unexpected(added.error());
  return std::move(*added);
}

// False means no rule matched both account and id. Report rows deleted by the schema's cascade are
// not included in changes().
Result<bool> SyncStore::remove_rule(std::string_view account, std::int64_t id) {
  return locked([&] {
    db_->exec("DELETE FROM watch_rules WHERE account = ?1 AND id = ?2", account, id);
    return db_->changes() > 0;
  });
}

}  // namespace lumeno::watch
