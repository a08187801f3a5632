// The audit log: recording actions, and GET /activity with `type` (the action's domain), `sort`
// (see kOrders; newest first by default), `limit` (0–500, default 50) and the cursor `before`.
#include "activity.hpp"

#include "keyset_page.hpp"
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

constexpr std::int64_t kDefaultLimit = 50;
constexpr std::int64_t kMaxLimit = 500;

// The screens' keys, and the first keys of this service ("newest", "oldest"). An entry's name is
// its action (the search screen shows it so), and that screen sends its name sorts to every
// source it searches. Columns are those of listActivity's query.
using Kind = SortKey::Kind;
constexpr SortKey kNewest[] = {{"created_at", 6, true}, {"id", 0, true}};
constexpr SortKey kOldest[] = {{"created_at", 6}, {"id", 0}};
constexpr SortKey kActionAsc[] = {
    {"action", 1, false, Kind::Text}, {"created_at", 6, true}, {"id", 0, true}};
constexpr SortKey kActionDesc[] = {
    {"action", 1, true, Kind::Text}, {"created_at", 6, true}, {"id", 0, true}};
constexpr ListOrder kOrders[] = {
    {"createdAt:desc", kNewest},  {"createdAt:asc", kOldest}, {"action:asc", kActionAsc},
    {"action:desc", kActionDesc}, {"name:asc", kActionAsc},   {"name:desc", kActionDesc},
    {"newest", kNewest},          {"oldest", kOldest},
};

Result listActivity(Context& c) {
  const auto order = readOrder(c.req, kOrders, "createdAt:desc");
  if (!order) return std::unexpected(order.error());
  auto page = KeysetPage::read(c.req, **order, kDefaultLimit, kMaxLimit);
  if (!page) return std::unexpected(page.error());
  const auto type = c.req.get_param_value("type");
  // The type is a domain such as "file"; matched as a prefix "file." through a bound parameter.
  const std::string prefix = type.empty() || type == "all" ? std::string() : type + ".";
  auto rows = c.svc.db.query(
      std::string("SELECT id, action, entity_type, entity_id, ip_address, trace_id, created_at "
                  "FROM activity WHERE user_id = ?1 AND (?2 = '' OR substr(action, 1, "
                  "length(?2)) = ?2) AND ") +
          page->afterNumbered(4) + " ORDER BY " + page->orderBy() + " LIMIT ?3",
      c.me().userId, prefix, page->fetch());
  page->bindAfter(rows, 4);
  auto list = json::array();
  while (page->next(rows)) {
    json row = {{"id", std::to_string(rows.integer(0))},
                {"action", rows.text(1)},
                {"entityType", rows.text(2)},
                {"entityId", rows.is_null(3) ? json(nullptr) : json(rows.text(3))},
                {"createdAt", isoTime(rows.integer(6))}};
    if (!rows.is_null(4)) row["ipAddress"] = rows.text(4);
    if (!rows.is_null(5)) row["traceId"] = rows.text(5);
    list.push_back(std::move(row));
  }
  // The list is the answer itself, so its cursor travels in the envelope's meta.
  return Reply{list, json{{"nextCursor", page->nextCursor()}}};
}

}  // namespace

void mountActivity(Router& r) {
  r.get("/activity", listActivity);
}

}  // namespace svc
