// The audit log: recording actions, and GET /activity with `type` (the action's domain), `sort`
// (see kSorts; newest first by default) and `limit` (1–500, default 50).
#include "activity.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "query_params.hpp"
#include "routes.hpp"

namespace svc {

void recordActivityFor(Context& c, const std::string& userId, std::string_view action,
                       std::string_view entityType, std::optional<std::string> entityId) {
  c.svc.db.exec(
      "INSERT INTO activity (user_id, action, entity_type, entity_id, ip_address, trace_id, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      userId, std::string(action), std::string(entityType), std::move(entityId), c.ip(),
      c.requestId, nowMs());
}

namespace {

constexpr int kDefaultLimit = 50;
constexpr int kMaxLimit = 500;

std::expected<int, ApiError> readLimit(const httplib::Request& req) {
  if (!req.has_param("limit")) return kDefaultLimit;
  const auto text = req.get_param_value("limit");
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value < 0) {
    return std::unexpected(err::validation("limit must be a whole number."));
  }
  return std::clamp(value, 1, kMaxLimit);
}

// The screens' keys, and the first keys of this service ("newest", "oldest"). An entry's name is
// its action (the search screen shows it so), and that screen sends its name sorts to every
// source it searches.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kSorts = {{
    {"createdAt:desc", "created_at DESC, id DESC"},
    {"createdAt:asc", "created_at ASC, id ASC"},
    {"action:asc", "action ASC, created_at DESC, id DESC"},
    {"action:desc", "action DESC, created_at DESC, id DESC"},
    {"name:asc", "action ASC, created_at DESC, id DESC"},
    {"name:desc", "action DESC, created_at DESC, id DESC"},
    {"newest", "created_at DESC, id DESC"},
    {"oldest", "created_at ASC, id ASC"},
}};

Result listActivity(Context& c) {
  auto limit = readLimit(c.req);
  if (!limit) return std::unexpected(limit.error());
  const auto order = readSort(c.req, kSorts, "createdAt:desc");
  if (!order) return std::unexpected(order.error());
  const auto type = c.req.get_param_value("type");
  // The type is a domain such as "file"; matched as a prefix "file." through a bound parameter.
  const std::string prefix = type.empty() || type == "all" ? std::string() : type + ".";
  auto rows = c.svc.db.query(
      std::string("SELECT id, action, entity_type, entity_id, ip_address, trace_id, created_at "
                  "FROM activity WHERE user_id = ?1 AND (?2 = '' OR substr(action, 1, "
                  "length(?2)) = ?2) ORDER BY ") +
          std::string(*order) + " LIMIT ?3",
      c.me().userId, prefix, static_cast<std::int64_t>(*limit));
  auto list = json::array();
  while (rows.step()) {
    json row = {{"id", std::to_string(rows.integer(0))},
                {"action", rows.text(1)},
                {"entityType", rows.text(2)},
                {"entityId", rows.is_null(3) ? json(nullptr) : json(rows.text(3))},
                {"createdAt", isoTime(rows.integer(6))}};
    if (!rows.is_null(4)) row["ipAddress"] = rows.text(4);
    if (!rows.is_null(5)) row["traceId"] = rows.text(5);
    list.push_back(std::move(row));
  }
  return Reply{list};
}

}  // namespace

void mountActivity(Router& r) {
  r.get("/activity", listActivity);
}

}  // namespace svc
