// Keyset pages of a list: the `limit` rows that follow the cursor `before` in one of the list's
// fixed orders. A cursor names its order and carries the sort key of the last row it covered,
// ending in a key unique to the row, so rows added or removed between two pages neither hide nor
// repeat another row (an offset would). Clients only hand back the `nextCursor` they were given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api.hpp"

namespace svc {

// One key of an order: an SQL expression over the list's table aliases, the column of the
// handler's select list that holds its value, and its direction. The last key of an order is
// unique to the row.
struct SortKey {
  enum class Kind {
    Integer,
    Text,
    IsNull,  // (`sql` IS NULL): 0 before 1, so rows without a value come last
  };
  std::string_view sql;
  int column = 0;
  bool descending = false;
  Kind kind = Kind::Integer;
  // Read when `column` is NULL: for a key `COALESCE(column, fallbackColumn)`.
  int fallbackColumn = -1;
};

struct ListOrder {
  std::string_view name;  // the `sort` value that picks it, e.g. "createdAt:desc"
  std::span<const SortKey> keys;
};

// The `sort` key among `orders`, or `fallback` when absent or empty.
[[nodiscard]] std::expected<const ListOrder*, ApiError> readOrder(const httplib::Request& req,
                                                                  std::span<const ListOrder> orders,
                                                                  std::string_view fallback);

using KeyValue = std::variant<std::nullptr_t, std::int64_t, std::string>;
// Where a page starts: after the row with these key values, or at the start of the list.
using KeyPosition = std::optional<std::vector<KeyValue>>;

class KeysetPage {
 public:
  KeysetPage(const ListOrder& order, std::int64_t limit, KeyPosition after)
      : order_(&order), limit_(limit), after_(std::move(after)) {}

  // `limit` (from 0, capped at `maxLimit`) and the cursor `before`, which must name `order`.
  [[nodiscard]] static std::expected<KeysetPage, ApiError> read(const httplib::Request& req,
                                                                const ListOrder& order,
                                                                std::int64_t fallbackLimit,
                                                                std::int64_t maxLimit);

  std::int64_t limit() const { return limit_; }
  // Rows to read: one beyond the page tells whether another page follows.
  std::int64_t fetch() const { return limit_ + 1; }
  // The ORDER BY clause, without the words.
  std::string orderBy() const;
  // The condition on rows after the cursor ("1" on the first page), with "?" for each value of
  // afterValues() in order (SqlBuilder).
  std::string after() const;
  std::vector<KeyValue> afterValues() const;
  // The same condition with numbered parameters from ?first, bound by bindAfter(stmt, first).
  std::string afterNumbered(int first) const;
  void bindAfter(Statement& stmt, int first) const;

  // Steps `rows` (read with LIMIT fetch()): true while the row now current belongs to the page.
  bool next(Statement& rows);
  // After next() answered false: the cursor of the following page, null on the last one.
  json nextCursor() const;
  // The same as a position, for lists whose cursor joins several (nothing on the last page).
  KeyPosition nextPosition() const;

  // The cursor text of a position in `order`, and back (a position in another order, or text that
  // is no cursor, is a VALIDATION_ERROR).
  static json encodePosition(const ListOrder& order, const std::vector<KeyValue>& position);
  [[nodiscard]] static std::expected<KeyPosition, ApiError> decodePosition(const json& cursor,
                                                                           const ListOrder& order);
  // Cursor text (base64url of JSON) and back; nothing when `text` is not such a cursor.
  static std::string encodeCursor(const json& cursor);
  static std::optional<json> decodeCursor(std::string_view text);

 private:
  std::vector<KeyValue> keysOf(const Statement& row) const;

  const ListOrder* order_;
  std::int64_t limit_;
  KeyPosition after_;
  std::vector<KeyValue> last_;
  std::int64_t taken_ = 0;
  bool more_ = false;
};

// The refusal of a `before` that is no cursor of the list's order.
ApiError invalidCursor();

}  // namespace svc
