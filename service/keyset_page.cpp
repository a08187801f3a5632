// Keyset pages: reading the cursor, the SQL condition on the rows after it, and the next cursor.
#include "keyset_page.hpp"

#include <fmt/core.h>
#include <sodium.h>

#include "query_params.hpp"

namespace svc {
namespace {

// Far beyond any cursor of ours (a few keys, names of at most 255 bytes).
constexpr std::size_t kMaxCursorChars = 4096;

// The parentheses keep the IS NULL test whole when a comparison or a direction is put after it.
std::string keySql(const SortKey& key) {
  return key.kind == SortKey::Kind::IsNull ? fmt::format("({} IS NULL)", key.sql)
                                           : std::string(key.sql);
}

json toJson(const KeyValue& value) {
  return std::visit([](const auto& v) { return json(v); }, value);
}

// A value of the key's kind; NULL only where the column may hold none.
std::optional<KeyValue> fromJson(const json& value, const SortKey& key) {
  // An IsNull key is 0 or 1 and never null itself, so a null there goes on to the integer check
  // and is refused.
  if (value.is_null() && key.kind != SortKey::Kind::IsNull) return KeyValue{nullptr};
  if (key.kind == SortKey::Kind::Text) {
    if (!value.is_string()) return std::nullopt;
    return KeyValue{value.get<std::string>()};
  }
  if (!value.is_number_integer()) return std::nullopt;
  const auto n = value.get<std::int64_t>();
  if (key.kind == SortKey::Kind::IsNull && n != 0 && n != 1) return std::nullopt;
  return KeyValue{n};
}

// The condition with `placeholder(j)` for the value of key j: the rows whose keys come after
// the position in the order's directions, key by key (NULL-safe equality with IS).
template <typename Placeholder>
std::string afterCondition(std::span<const SortKey> keys, Placeholder placeholder) {
  // For name and id ascending this gives ((name > ?) OR (name IS ? AND id > ?)): a later name, or
  // the same name with a later id. The outer parentheses keep the ORs apart from the conditions
  // the caller joins with AND. A plain = would never match a NULL key.
  std::string out = "(";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += " OR ";
    out += "(";
    for (std::size_t j = 0; j < i; ++j) {
      out += fmt::format("{} IS {} AND ", keySql(keys[j]), placeholder(j));
    }
    out +=
        fmt::format("{} {} {})", keySql(keys[i]), keys[i].descending ? "<" : ">", placeholder(i));
  }
  return out + ")";
}

}  // namespace

ApiError invalidCursor() {
  return err::validation("Invalid cursor.");
}

// A missing or empty `sort` means the fallback, which must itself be in `orders`; an unknown one
// is refused rather than replaced. The result points into `orders`, so that list has to outlive
// the page built from it.
std::expected<const ListOrder*, ApiError> readOrder(const httplib::Request& req,
                                                    std::span<const ListOrder> orders,
                                                    std::string_view fallback) {
  auto key = req.get_param_value("sort");
  if (key.empty()) key = fallback;
  for (const auto& order : orders) {
    if (order.name == key) return &order;
  }
  return std::unexpected(err::validation(fmt::format("Unknown sort: {}", key)));
}

std::expected<KeysetPage, ApiError> KeysetPage::read(const httplib::Request& req,
                                                     const ListOrder& order,
                                                     std::int64_t fallbackLimit,
                                                     std::int64_t maxLimit) {
  const auto limit = readLimit(req, fallbackLimit, maxLimit);
  if (!limit) return std::unexpected(limit.error());
  // The parameter is called `before`, yet it holds the cursor of the last row already delivered,
  // and the page starts after it in the order's direction.
  const auto text = req.get_param_value("before");
  if (text.empty()) return KeysetPage(order, *limit, std::nullopt);
  const auto cursor = decodeCursor(text);
  if (!cursor) return std::unexpected(invalidCursor());
  auto position = decodePosition(*cursor, order);
  if (!position) return std::unexpected(position.error());
  return KeysetPage(order, *limit, std::move(*position));
}

std::string KeysetPage::orderBy() const {
  std::string out;
  for (const auto& key : order_->keys) {
    if (!out.empty()) out += ", ";
    out += keySql(key) + (key.descending ? " DESC" : " ASC");
  }
  return out;
}

std::string KeysetPage::after() const {
  // A condition that is always true, so callers can join it with AND on the first page as well.
  if (!after_) return "1";
  return afterCondition(order_->keys, [](std::size_t) { return std::string("?"); });
}

// One value for each question mark of after(), in the same sequence. Three keys a, b, c need six:
// a, then a b, then a b c. A change to afterCondition has to be matched here.
std::vector<KeyValue> KeysetPage::afterValues() const {
  std::vector<KeyValue> values;
  if (!after_) return values;
  for (std::size_t i = 0; i < after_->size(); ++i) {
    for (std::size_t j = 0; j <= i; ++j) values.push_back((*after_)[j]);
  }
  return values;
}

// Numbered placeholders can recur, so each key takes one number: with `first` 3 and two keys, ?3
// and ?4. bindAfter() must be given the same `first`.
std::string KeysetPage::afterNumbered(int first) const {
  if (!after_) return "1";
  return afterCondition(order_->keys, [first](std::size_t j) {
    return fmt::format("?{}", first + static_cast<int>(j));
  });
}

void KeysetPage::bindAfter(Statement& stmt, int first) const {
  if (!after_) return;
  int index = first;
  for (const auto& value : *after_) {
    std::visit([&](const auto& v) { stmt.bind(index, v); }, value);
    ++index;
  }
}

std::vector<KeyValue> KeysetPage::keysOf(const Statement& row) const {
  std::vector<KeyValue> keys;
  for (const auto& key : order_->keys) {
    int column = key.column;
    // A NULL in the key's own column is replaced by the fallback column where there is one. The
    // IsNull case below still tests the key's own column, and gives the 1 or 0 that SQLite gives
    // for IS NULL.
    if (row.is_null(column) && key.fallbackColumn >= 0) column = key.fallbackColumn;
    if (key.kind == SortKey::Kind::IsNull) {
      keys.emplace_back(std::int64_t{row.is_null(key.column) ? 1 : 0});
    } else if (row.is_null(column)) {
      keys.emplace_back(nullptr);
    } else if (key.kind == SortKey::Kind::Text) {
      keys.emplace_back(row.text(column));
    } else {
      keys.emplace_back(row.integer(column));
    }
  }
  return keys;
}

// Call until it returns false, then stop. With a limit of 50, the 51st call steps once more only
// to learn whether a row follows and leaves last_ at row 50, so the query has to fetch at least
// one row more than the limit.
bool KeysetPage::next(Statement& rows) {
  if (taken_ == limit_) {
    more_ = rows.step();
    return false;
  }
  if (!rows.step()) return false;
  last_ = keysOf(rows);
  ++taken_;
  return true;
}

KeyPosition KeysetPage::nextPosition() const {
  // No position means that the list ends with this page.
  if (!more_) return std::nullopt;
  // A page that asked for no rows ends where it started.
  if (taken_ == 0) return after_.value_or(std::vector<KeyValue>{});
  return last_;
}

json KeysetPage::nextCursor() const {
  const auto position = nextPosition();
  if (!position) return nullptr;
  return encodeCursor(encodePosition(*order_, *position));
}

// The cursor is the order's name followed by one value per key, such as ["name:asc", "Photos",
// "f1"]. An empty position leaves just the name, which stands for the start of the list.
json KeysetPage::encodePosition(const ListOrder& order, const std::vector<KeyValue>& position) {
  auto out = json::array({order.name});
  for (const auto& value : position) out.push_back(toJson(value));
  return out;
}

std::expected<KeyPosition, ApiError> KeysetPage::decodePosition(const json& cursor,
                                                                const ListOrder& order) {
  // A cursor made under another sort is refused, as its values would be compared with the wrong
  // columns.
  if (!cursor.is_array() || cursor.empty() || cursor[0] != order.name)
    return std::unexpected(invalidCursor());
  // The start of the list: what a page of no rows hands on.
  if (cursor.size() == 1) return KeyPosition{std::nullopt};
  // Also ensures that cursor[i + 1] exists for each key below.
  if (cursor.size() != order.keys.size() + 1) return std::unexpected(invalidCursor());
  std::vector<KeyValue> position;
  for (std::size_t i = 0; i < order.keys.size(); ++i) {
    auto value = fromJson(cursor[i + 1], order.keys[i]);
    if (!value) return std::unexpected(invalidCursor());
    position.push_back(std::move(*value));
  }
  return KeyPosition{std::move(position)};
}

// The URL-safe alphabet without padding lets the cursor go into a query string unescaped.
std::string KeysetPage::encodeCursor(const json& cursor) {
  const auto text = cursor.dump();
  const auto variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string out(sodium_base64_ENCODED_LEN(text.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                    text.size(), variant);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<json> KeysetPage::decodeCursor(std::string_view text) {
  if (text.empty() || text.size() > kMaxCursorChars) return std::nullopt;
  // Base64 decodes to fewer bytes than it has characters, so the text's own length is room enough.
  std::string raw(text.size(), '\0');
  std::size_t length = 0;
  // With no end pointer passed, libsodium reports an error unless the whole text was decoded, so
  // trailing characters are refused.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), text.data(),
                        text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return std::nullopt;
  raw.resize(length);
  // Parsing with exceptions off turns malformed JSON into a discarded value. Whether it fits the
  // order is left to decodePosition().
  auto cursor = json::parse(raw, nullptr, false);
  if (cursor.is_discarded()) return std::nullopt;
  return cursor;
}

}  // namespace svc
