// Reading list query strings: whitelisted sort keys, flags, limits and offset cursors. Values from
// the query only ever reach SQL as bound parameters or as a choice among fixed clauses.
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
// `before`: the offset cursor of the next page (0 when absent or empty; at most kMaxCursor).
[[nodiscard]] std::expected<std::int64_t, ApiError> readCursor(const httplib::Request& req);

// A page of a list: `limit` rows (`limit`, see readLimit) from the offset cursor `before` (see
// readCursor), which is opaque to clients: they only hand back the `nextCursor` they were given.
// Lists read fetch() = limit + 1 rows; the extra one only tells whether another page follows.
struct Page {
  std::int64_t limit = 0;
  std::int64_t offset = 0;
  std::int64_t fetch() const { return limit + 1; }
  json next(bool more) const;
};
[[nodiscard]] std::expected<Page, ApiError> readPage(const httplib::Request& req,
                                                     std::int64_t fallbackLimit,
                                                     std::int64_t maxLimit);

// Lists that screens read whole (trash, shares, members, links, folders, tags) are paged too, so
// no answer grows without bound: a first page this large unless `limit` asks for less.
inline constexpr std::int64_t kWholeListPage = 500;
[[nodiscard]] inline std::expected<Page, ApiError> readWholeListPage(const httplib::Request& req) {
  return readPage(req, kWholeListPage, kWholeListPage);
}

// Steps through `rows` (read with LIMIT page.fetch()), appending `each(rows)` to `out` for the
// page's rows; answers the next page's cursor.
template <typename Each>
json collectPage(Statement& rows, const Page& page, json& out, Each&& each) {
  bool more = false;
  while (rows.step()) {
    if (static_cast<std::int64_t>(out.size()) == page.limit) {
      more = true;
      break;
    }
    out.push_back(each(rows));
  }
  return page.next(more);
}

using SortTable = std::span<const std::pair<std::string_view, std::string_view>>;
// The ORDER BY clause of the `sort` key, or of `fallback` when absent or empty.
[[nodiscard]] std::expected<std::string_view, ApiError> readSort(const httplib::Request& req,
                                                                 SortTable table,
                                                                 std::string_view fallback);

// SQL built from fixed fragments with its bound values in order (?1, ?2, … as appended).
class SqlBuilder {
 public:
  using Value = std::variant<std::string, std::int64_t>;
  explicit SqlBuilder(std::string base) : sql_(std::move(base)) {}
  // Appends `fragment`, where "?" stands for the next value.
  SqlBuilder& add(std::string_view fragment, std::vector<Value> values = {});
  Statement prepare(Database& db) const;
  const std::string& sql() const { return sql_; }

 private:
  std::string sql_;
  std::vector<Value> values_;
};

// The page of a list read with LIMIT limit + 1: `nextCursor` when a row beyond the page exists.
json nextCursor(bool more, std::int64_t offset, std::int64_t limit);

// LIKE pattern matching `text` anywhere, with its wildcards escaped (use ESCAPE '\').
std::string containsPattern(std::string_view text);

}  // namespace svc
