// List query helpers.
#include "query_params.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>

namespace svc {
namespace {

// The whole text must be digits that fit 64 bits: "12x", " 5", "+5" and an empty string all give
// nullopt, because from_chars skips nothing and must stop exactly at the end.
std::optional<std::int64_t> nonNegative(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

bool flag(const httplib::Request& req, const char* key) {
  return req.get_param_value(key) == "true";
}

std::expected<std::int64_t, ApiError> readLimit(const httplib::Request& req, std::int64_t fallback,
                                                std::int64_t max) {
  if (!req.has_param("limit")) return fallback;
  auto value = nonNegative(req.get_param_value("limit"));
  if (!value) return std::unexpected(err::validation("limit must be a non-negative integer."));
  // Too large a limit is lowered, not refused: 1000 with a max of 200 gives 200. Zero passes
  // through.
  return std::min(*value, max);
}

std::expected<std::string_view, ApiError> readSort(const httplib::Request& req, SortTable table,
                                                   std::string_view fallback) {
  auto key = req.get_param_value("sort");
  if (key.empty()) key = fallback;
  for (const auto& [name, clause] : table) {
    // The view returned points into the table's text, not into the local `key`, so it outlives
    // this call.
    if (name == key) return clause;
  }
  return std::unexpected(err::validation(fmt::format("Unknown sort: {}", key)));
}

// Numbering continues across calls: with two values already held, "a = ? AND b = ?" becomes "a =
// ?3 AND b = ?4". Each "?" is replaced, even inside a quoted literal, and one without a value
// throws from at(0).
SqlBuilder& SqlBuilder::add(std::string_view fragment, std::vector<Value> values) {
  for (const char ch : fragment) {
    if (ch == '?') {
      sql_ += fmt::format("?{}", values_.size() + 1);
      values_.push_back(std::move(values.at(0)));
      values.erase(values.begin());
    } else {
      sql_.push_back(ch);
    }
  }
  return *this;
}

Statement SqlBuilder::prepare(Database& db) const {
  Statement stmt = db.query(sql_);
  // Bind positions start at 1, matching the ?N that add() wrote.
  int index = 0;
  for (const auto& value : values_) {
    ++index;
    std::visit([&](const auto& v) { stmt.bind(index, v); }, value);
  }
  return stmt;
}

std::string containsPattern(std::string_view text) {
  std::string out = "%";
  for (const char ch : text) {
    // The backslash is escaped too, or it would act on the character after it: 5%_a becomes
    // %5\%\_a%.
    if (ch == '%' || ch == '_' || ch == '\\') out.push_back('\\');
    out.push_back(ch);
  }
  return out + "%";
}

}  // namespace svc
