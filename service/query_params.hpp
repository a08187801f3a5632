// Reading list query strings: whitelisted sort keys, flags and limits (cursors: keyset_page.hpp).
// Values from the query only ever reach SQL as bound parameters or as a choice among fixed clauses.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "api.hpp"

namespace svc {

// A query flag is set only by "true" (the web client sends nothing else).
bool flag(const httplib::Request& req, const char* key);

// `limit`: a whole number from 0, capped at `max`; `fallback` when absent.
[[nodiscard]] std::expected<std::int64_t, ApiError> readLimit(const httplib::Request& req,
                                                              std::int64_t fallback,
                                                              std::int64_t max);
// Lists that screens read whole (trash, shares, members, links, folders, tags) are paged too, so
// no answer grows without bound: a first page this large unless `limit` asks for less.
inline constexpr std::int64_t kWholeListPage = 500;

using SortTable = std::span<const std::pair<std::string_view, std::string_view>>;
// The ORDER BY clause of the `sort` key, or of `fallback` when absent or empty.
[[nodiscard]] std::expected<std::string_view, ApiError> readSort(const httplib::Request& req,
                                                                 SortTable table,
                                                                 std::string_view fallback);

// SQL built from fixed fragments with its bound values in order (?1, ?2, … as appended).
class SqlBuilder {
 public:
  using Value = std::variant<std::nullptr_t, std::int64_t, std::string>;
  explicit SqlBuilder(std::string base) : sql_(std::move(base)) {}
  // Appends `fragment`, where "?" stands for the next value.
  SqlBuilder& add(std::string_view fragment, std::vector<Value> values = {});
  Statement prepare(Database& db) const;
  const std::string& sql() const { return sql_; }

 private:
  std::string sql_;
  std::vector<Value> values_;
};

// LIKE pattern matching `text` anywhere, with its wildcards escaped (use ESCAPE '\').
std::string containsPattern(std::string_view text);

}  // namespace svc
