// Events: list (search, sort, cursor pages), create, read with their albums and rule defaults,
// update, and delete once no album is left in them.
#include <fmt/core.h>

#include <algorithm>
#include <array>

#include "activity.hpp"
#include "album_access.hpp"
#include "crypto.hpp"
#include "events.hpp"
#include "iso_time.hpp"
#include "keyset_page.hpp"
#include "query_params.hpp"
#include "routes.hpp"

namespace svc {

// Serves an owner's events over HTTP and lends the owner check and the "changed" stamp to other
// handlers. Requests for a single event pass ownEvent first, because the reads and writes behind
// it go by the event's id alone. Creating and updating share applyFields, which writes field by
// field and may refuse halfway, so both run it inside a transaction and commit only when it
// succeeds. Replies are built from the one column list in kSummaryColumns, whose positions the
// JSON helpers and the sort keys rely on.
ApiError eventNotFound() {
  return err::notFound("Event not found.");
}

// Id and owner are tested in one query, so a missing event and someone else's can't be told apart.
// An empty result means the caller may go on; a value is the refusal to return.
std::optional<ApiError> ownEvent(Context& c, const std::string& eventId) {
  auto row = c.svc.db.query("SELECT 1 FROM events WHERE id = ?1 AND owner_id = ?2", eventId,
                            c.me().userId);
  if (!row.step()) return eventNotFound();
  return std::nullopt;
}

// Also called when a link is created, which moves the event to the top of the default list order.
// An unknown id changes no row.
void touchEvent(Service& svc, const std::string& eventId) {
  svc.db.exec("UPDATE events SET updated_at = ?1 WHERE id = ?2", nowMs(), eventId);
}

// An event is upcoming until its end, or until its start when it has no end, and one without a
// start is never counted. With now at 200, a start of 100 and an end of 300 count, a start of 100
// alone does not. COALESCE turns the NULL that SUM gives for a user without events into 0.
// summaryJson applies the same rule, so change both together.
json eventStats(Service& svc, const std::string& userId) {
  auto row = svc.db.query(
      "SELECT COUNT(*), COALESCE(SUM(starts_at IS NOT NULL AND COALESCE(ends_at, starts_at) >= "
      "?2), 0) FROM events WHERE owner_id = ?1",
      userId, nowMs());
  row.step();
  return {{"total", row.integer(0)}, {"upcoming", row.integer(1)}};
}

namespace {

// Columns are read by position: 0 to 9 are the event's own, 10 to 12 the counts of albums, ready
// photos and unrevoked links, 13 to 17 the rule defaults. Add new ones at the end, or renumber
// summaryJson, ruleDefaultsJson and the sort keys. The text ends in a space so that a WHERE can
// follow directly.
constexpr const char* kSummaryColumns =
    "SELECT e.id, e.name, e.description, e.event_type, e.location, e.starts_at, e.ends_at, "
    "e.cover_file_id, e.created_at, e.updated_at, "
    "(SELECT COUNT(*) FROM event_albums ea WHERE ea.event_id = e.id), "
    "(SELECT COUNT(*) FROM event_albums ea JOIN files f ON f.album_id = ea.album_id "
    " WHERE ea.event_id = e.id AND f.status = 'ready' AND f.deleted_at IS NULL), "
    "(SELECT COUNT(*) FROM event_links l WHERE l.event_id = e.id AND l.revoked_at IS NULL), "
    "e.photo_visibility, e.allow_anon_view, e.view_platform, e.hide_file_names, e.allow_download "
    "FROM events e ";

json optText(const Statement& row, int col) {
  return row.is_null(col) ? json(nullptr) : json(row.text(col));
}
json optTime(const Statement& row, int col) {
  return row.is_null(col) ? json(nullptr) : json(isoTime(row.integer(col)));
}
// Keeps three states apart: null for a value that was not set, and true or false for one that was.
json optBool(const Statement& row, int col) {
  return row.is_null(col) ? json(nullptr) : json(row.integer(col) != 0);
}

// Needs a row selected with kSummaryColumns that has already been stepped to.
json summaryJson(const Statement& row) {
  const auto now = nowMs();
  // The end decides when there is one, so an event that is under way still counts as upcoming.
  const bool upcoming =
      !row.is_null(5) && (row.is_null(6) ? row.integer(5) : row.integer(6)) >= now;
  return {{"id", row.text(0)},
          {"name", row.text(1)},
          {"description", optText(row, 2)},
          {"eventType", optText(row, 3)},
          {"location", optText(row, 4)},
          {"startsAt", optTime(row, 5)},
          {"endsAt", optTime(row, 6)},
          {"coverFileId", optText(row, 7)},
          {"isUpcoming", upcoming},
          {"albumCount", row.integer(10)},
          {"photoCount", row.integer(11)},
          {"linkCount", row.integer(12)},
          {"createdAt", isoTime(row.integer(8))},
          {"updatedAt", isoTime(row.integer(9))}};
}

// Null here means that the event sets no default for that rule, which is not the same as false.
json ruleDefaultsJson(const Statement& row) {
  return {{"photoVisibility", optText(row, 13)},
          {"allowAnonView", optBool(row, 14)},
          {"viewPlatform", optText(row, 15)},
          {"hideFileNames", optBool(row, 16)},
          {"allowDownload", optBool(row, 17)}};
}

// Empty when there is no such event. The owner is not checked here, so callers must have done
// that.
std::optional<json> eventDetail(Service& svc, const std::string& id) {
  auto row = svc.db.query(std::string(kSummaryColumns) + "WHERE e.id = ?1", id);
  if (!row.step()) return std::nullopt;
  auto albums = json::array();
  // Albums opted out of links are listed too, with their flag, since this view is for the owner.
  // Of the PIN only its presence is told.
  auto rows = svc.db.query(
      "SELECT a.id, a.name, a.cover_file_id, a.pin_hash IS NOT NULL, ea.link_excluded, "
      "ea.position FROM event_albums ea JOIN albums a ON a.id = ea.album_id WHERE ea.event_id = "
      "?1 ORDER BY ea.position, ea.added_at",
      id);
  while (rows.step()) {
    albums.push_back({{"albumId", rows.text(0)},
                      {"name", rows.text(1)},
                      {"coverFileId", optText(rows, 2)},
                      {"photoCount", albumPhotoCount(svc, rows.text(0))},
                      {"pinRequired", rows.integer(3) != 0},
                      {"linkExcluded", rows.integer(4) != 0},
                      {"position", rows.integer(5)}});
  }
  return json{
      {"event", summaryJson(row)}, {"albums", albums}, {"ruleDefaults", ruleDefaultsJson(row)}};
}

// Whitelisted: the sort key picks one of these fixed orders; request text never reaches the SQL.
// Columns are those of kSummaryColumns; events without a start come last in either direction.
using Kind = SortKey::Kind;
// The id ends each order, so events with equal stamps have a fixed sequence and a cursor has one
// exact place to go on from.
constexpr SortKey kUpdatedDesc[] = {{"e.updated_at", 9, true}, {"e.id", 0, true, Kind::Text}};
constexpr SortKey kCreatedDesc[] = {{"e.created_at", 8, true}, {"e.id", 0, true, Kind::Text}};
// SQLite sorts NULL below every value, which would put events without a start first when
// ascending. The leading key is 0 for a start and 1 for none, and it sorts ascending in both
// directions.
constexpr SortKey kStartsDesc[] = {{"e.starts_at", 5, false, Kind::IsNull},
                                   {"e.starts_at", 5, true},
                                   {"e.id", 0, true, Kind::Text}};
constexpr SortKey kStartsAsc[] = {
    {"e.starts_at", 5, false, Kind::IsNull}, {"e.starts_at", 5}, {"e.id", 0, false, Kind::Text}};
// NOCASE makes "party" and "Party" equal, leaving the id to order them. It folds ASCII letters
// only.
constexpr SortKey kNameAsc[] = {{"e.name COLLATE NOCASE", 1, false, Kind::Text},
                                {"e.id", 0, false, Kind::Text}};
constexpr SortKey kNameDesc[] = {{"e.name COLLATE NOCASE", 1, true, Kind::Text},
                                 {"e.id", 0, true, Kind::Text}};
// These names are what a request may ask for; the default given in listEvents has to be among
// them.
constexpr ListOrder kOrders[] = {
    {"updatedAt:desc", kUpdatedDesc}, {"createdAt:desc", kCreatedDesc},
    {"startsAt:desc", kStartsDesc},   {"startsAt:asc", kStartsAsc},
    {"name:asc", kNameAsc},           {"name:desc", kNameDesc},
};

Result listEvents(Context& c) {
  const auto& req = c.req;
  const auto order = readOrder(req, kOrders, "updatedAt:desc");
  if (!order) return std::unexpected(order.error());
  auto page = KeysetPage::read(c.req, **order, 50, 200);
  if (!page) return std::unexpected(page.error());
  const auto q = trimmed(req.get_param_value("q"));
  // An empty search text switches the filter off through ?2. A location that is NULL makes its
  // LIKE NULL, which doesn't stop a match on the name. ?1 to ?4 are taken, so the cursor's
  // parameters start at 5.
  auto rows =
      c.svc.db.query(std::string(kSummaryColumns) +
                         "WHERE e.owner_id = ?1 AND (?2 = '' OR e.name LIKE ?3 ESCAPE "
                         "'\\' OR e.location LIKE ?3 ESCAPE '\\') AND " +
                         page->afterNumbered(5) + " ORDER BY " + page->orderBy() + " LIMIT ?4",
                     c.me().userId, q, containsPattern(q), page->fetch());
  // Has to come before the first step, as the statement can't run properly without its cursor
  // values.
  page->bindAfter(rows, 5);
  auto events = json::array();
  while (page->next(rows)) events.push_back(summaryJson(rows));
  return Reply{{{"events", events}, {"nextCursor", page->nextCursor()}}};
}

// The limit counts characters, as charCount does, not bytes.
struct TextField {
  const char* key;
  const char* column;
  std::size_t max;
};

// Column names come from these fixed tables only.
constexpr std::array<TextField, 3> kTextFields = {{
    {"description", "description", 2000},
    {"eventType", "event_type", 64},
    {"location", "location", 255},
}};

// A null in the first place marks a boolean; a null further on only fills up a shorter list.
struct RuleField {
  const char* key;
  const char* column;
  std::array<const char*, 3> values;  // empty: a boolean
};

constexpr std::array<RuleField, 5> kRuleFields = {{
    {"photoVisibility", "photo_visibility", {"all", "face_only", nullptr}},
    {"allowAnonView", "allow_anon_view", {}},
    {"viewPlatform", "view_platform", {"all", "mobile", "web"}},
    {"hideFileNames", "hide_file_names", {}},
    {"allowDownload", "allow_download", {}},
}};

// Writes just the fields the body contains, each with its own UPDATE, and returns the first
// refusal. Fields before that one are already written by then, so the caller must hold a
// transaction and leave it uncommitted on an error.
std::optional<ApiError> applyFields(Context& c, const std::string& id, const json& body) {
  auto& db = c.svc.db;
  // The column name becomes part of the SQL, so it must come from the fixed tables or a literal;
  // the value is bound.
  const auto update = [&](const char* column, const auto& value) {
    db.exec(std::string("UPDATE events SET ") + column + " = ?1 WHERE id = ?2", value, id);
  };
  if (body.contains("name")) {
    const auto name = trimmed(str(body, "name").value_or(""));
    if (name.empty()) return err::validation("Give the event a name.");
    if (charCount(name) > 200) return err::validation("The event name has at most 200 characters.");
    update("name", name);
  }
  for (const auto& f : kTextFields) {
    if (!body.contains(f.key)) continue;
    const auto& value = body[f.key];
    if (!value.is_null() && !value.is_string())
      return err::validation(std::string(f.key) + " must be a string.");
    auto text = value.is_string() ? std::optional(trimmed(value.get<std::string>())) : std::nullopt;
    if (text && charCount(*text) > f.max)
      return err::validation(fmt::format("{} has at most {} characters.", f.key, f.max));
    // Blank text is stored as NULL, so "   " clears a description just as null does.
    if (text && text->empty()) text.reset();
    update(f.column, text);
  }
  for (const auto* key : {"startsAt", "endsAt"}) {
    if (!body.contains(key)) continue;
    const auto& value = body[key];
    // Null and an empty string both clear the date, and the loop goes on without parsing.
    if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) {
      update(key == std::string_view("startsAt") ? "starts_at" : "ends_at", nullptr);
      continue;
    }
    const auto ms = value.is_string() ? parseIsoTime(value.get<std::string>()) : std::nullopt;
    if (!ms) return err::validation(std::string(key) + " must be an ISO 8601 date-time.");
    update(key == std::string_view("startsAt") ? "starts_at" : "ends_at", *ms);
  }
  if (body.contains("coverFileId")) {
    const auto cover = str(body, "coverFileId");
    // A cover must be a ready, undeleted file of the same user. Null skips the lookup and clears
    // the cover below.
    if (!body["coverFileId"].is_null()) {
      auto row = db.query(
          "SELECT 1 FROM files WHERE id = ?1 AND owner_id = ?2 AND status = 'ready' AND "
          "deleted_at IS NULL",
          cover.value_or(""), c.me().userId);
      if (!row.step()) return err::notFound("File not found.");
    }
    update("cover_file_id", cover);
  }
  for (const auto& f : kRuleFields) {
    if (!body.contains(f.key)) continue;
    const auto& value = body[f.key];
    if (value.is_null()) {
      update(f.column, nullptr);
    } else if (f.values[0] == nullptr && value.is_boolean()) {
      update(f.column, value.get<bool>());
    } else if (value.is_string() &&
               std::any_of(f.values.begin(), f.values.end(), [&](const char* v) {
                 return v != nullptr && value.get<std::string>() == v;
               })) {
      update(f.column, value.get<std::string>());
    } else {
      return err::validation(std::string("Invalid value for ") + f.key + ".");
    }
  }
  // Read back after the writes, so a request that changes one date is compared with the stored
  // other. With a stored start of 500, an endsAt of 400 alone is refused, while 500 is accepted. A
  // single date is not tested.
  auto dates = db.query("SELECT starts_at, ends_at FROM events WHERE id = ?1", id);
  dates.step();
  if (!dates.is_null(0) && !dates.is_null(1) && dates.integer(1) < dates.integer(0))
    return err::validation("The end date cannot be before the start date.");
  touchEvent(c.svc, id);
  return std::nullopt;
}

Result createEvent(Context& c) {
  // applyFields looks at the name only when the body has one, so a missing name must be caught
  // here, before the row with its blank name is made.
  if (trimmed(str(c.body, "name").value_or("")).empty())
    return std::unexpected(err::validation("Give the event a name."));
  Transaction tx(c.svc.db);
  const auto id = crypto::randomId();
  c.svc.db.exec(
      "INSERT INTO events (id, owner_id, name, created_at, updated_at) VALUES (?1, ?2, '', ?3, ?3)",
      id, c.me().userId, nowMs());
  if (auto refused = applyFields(c, id, c.body)) return std::unexpected(*refused);
  recordActivity(c, "event.create", "event", id);
  tx.commit();
  // The row was just inserted, so eventDetail finds it. Only the "event" part is returned, without
  // albums and rule defaults.
  return Reply{{{"event", (*eventDetail(c.svc, id))["event"]}}, std::nullopt, 201};
}

// eventDetail is dereferenced without a test, which relies on ownEvent having found the event.
Result getEvent(Context& c) {
  if (auto refused = ownEvent(c, c.param(1))) return std::unexpected(*refused);
  return Reply{*eventDetail(c.svc, c.param(1))};
}

Result updateEvent(Context& c) {
  const auto id = c.param(1);
  if (auto refused = ownEvent(c, id)) return std::unexpected(*refused);
  Transaction tx(c.svc.db);
  if (auto refused = applyFields(c, id, c.body)) return std::unexpected(*refused);
  recordActivity(c, "event.update", "event", id);
  tx.commit();
  return Reply{*eventDetail(c.svc, id)};
}

Result deleteEvent(Context& c) {
  const auto id = c.param(1);
  if (auto refused = ownEvent(c, id)) return std::unexpected(*refused);
  // Any album still attached blocks the deletion, even one without photos.
  auto albums = c.svc.db.query("SELECT COUNT(*) FROM event_albums WHERE event_id = ?1", id);
  albums.step();
  if (albums.integer(0) > 0) {
    return std::unexpected(
        ApiError{409, "EVENT_NOT_EMPTY", "Remove or delete the albums in this event first."});
  }
  Transaction tx(c.svc.db);
  c.svc.db.exec("DELETE FROM events WHERE id = ?1", id);
  recordActivity(c, "event.delete", "event", id);
  tx.commit();
  return Reply{{{"deleted", true}}};
}

}  // namespace

// The handlers read the captured path segment as param(1), so the group must stay the first in
// each pattern.
void mountEvents(Router& r) {
  r.get("/events", listEvents);
  r.post("/events", createEvent);
  r.get("/events/([^/]+)", getEvent);
  r.patch("/events/([^/]+)", updateEvent);
  r.del("/events/([^/]+)", deleteEvent);
}

}  // namespace svc
