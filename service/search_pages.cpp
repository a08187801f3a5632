// GET /search/{albums|files|events}?q=…&sort=…&limit=…&before=…: one kind of the caller's things
// whose text contains `q`, case-insensitively, page by page — albums (own and joined; name or
// description), the library's files (file name) and events (own; name, description or location).
// The cursor is opaque to clients: it carries the last row's sort key and id, so the next page
// starts right after that row however many rows were added or removed before it meanwhile, which
// an offset cannot promise.
#include <fmt/core.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <variant>

#include "file_record.hpp"
#include "query_params.hpp"
#include "routes.hpp"

namespace svc {
namespace {

// Answers one page of a search in two stages: a first query finds just the ids and sort keys of
// the matching rows, then each id on the page is expanded into its full JSON. searchPage checks
// the parameters, lets matching build the filter for the kind, and adds the cursor condition,
// order and limit. The chosen Sort decides the key column, the direction and the type of key a
// cursor must hold, so these have to change together. encodeCursor and decodeCursor are mirror
// images and must keep the same layout.
constexpr std::int64_t kDefaultLimit = 20;
constexpr std::int64_t kMaxLimit = 100;

// byName picks the name column over the creation time; ascending sets the direction for the key
// and for the id that breaks ties.
struct Sort {
  std::string_view key;
  bool byName = true;
  bool ascending = true;
};

// The only accepted values of `sort`. The flags must agree with the text: "createdAt:desc" is not
// by name and not ascending.
constexpr std::array<Sort, 4> kSorts = {{{"name:asc", true, true},
                                         {"name:desc", true, false},
                                         {"createdAt:desc", false, false},
                                         {"createdAt:asc", false, true}}};

using SortKey = std::variant<std::string, std::int64_t>;

// The key is text for name sorts and an integer for time sorts. The id is needed because keys can
// repeat; without it, rows sharing the last key would be skipped or shown twice.
struct Cursor {
  SortKey key;
  std::string id;
};

// Writes the pair as a two-element JSON array, such as ["Beach","a1"], in URL-safe base64 without
// padding, so it fits in a query string unescaped.
std::string encodeCursor(const Cursor& cursor) {
  const json raw = std::holds_alternative<std::string>(cursor.key)
                       ? json::array({std::get<std::string>(cursor.key), cursor.id})
                       : json::array({std::get<std::int64_t>(cursor.key), cursor.id});
  const auto text = raw.dump();
  // The length includes the terminating zero that sodium writes: 10 bytes of JSON need 14
  // characters plus 1. The resize below cuts that zero off again.
  std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                  '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                    text.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::strlen(out.c_str()));
  return out;
}

ApiError badCursor() {
  return err::validation("The cursor is not one this search handed out.");
}

// The cursor of `text`, whose key must be of the sort's kind (a name or a time).
std::expected<std::optional<Cursor>, ApiError> decodeCursor(const std::string& text,
                                                            const Sort& sort) {
  // No `before` parameter is not an error: the empty result means the first page.
  if (text.empty()) return std::nullopt;
  // Bounded before anything is allocated or decoded; 2048 characters hold at most 1536 bytes of
  // JSON.
  if (text.size() > 2048) return std::unexpected(badCursor());
  std::string raw(text.size(), '\0');
  std::size_t length = 0;
  // With no end pointer given, sodium fails on trailing characters it cannot decode, so a partly
  // valid cursor is refused as a whole.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), text.c_str(),
                        text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::unexpected(badCursor());
  }
  raw.resize(length);
  const auto parsed = json::parse(raw, nullptr, false);
  // Also catches text that is not JSON, since a discarded value is not an array.
  if (!parsed.is_array() || parsed.size() != 2 || !parsed[1].is_string())
    return std::unexpected(badCursor());
  // The stored key must suit the current sort: a cursor from "name:asc" sent with "createdAt:desc"
  // holds a string where a time is needed and is refused.
  if (sort.byName && parsed[0].is_string())
    return Cursor{parsed[0].get<std::string>(), parsed[1].get<std::string>()};
  if (!sort.byName && parsed[0].is_number_integer())
    return Cursor{parsed[0].get<std::int64_t>(), parsed[1].get<std::string>()};
  return std::unexpected(badCursor());
}

// Does not check who is asking, so pass only ids that matching has already limited to the caller.
// Gives null when the row is gone.
json albumJson(Service& svc, const std::string& id) {
  // Asks only whether a PIN is set, so the hash itself never enters the reply. The column numbers
  // below follow the order of this list.
  auto row = svc.db.query(
      "SELECT id, owner_id, name, description, visibility, cover_file_id, pin_hash IS NOT NULL, "
      "created_at, updated_at FROM albums WHERE id = ?1",
      id);
  if (!row.step()) return nullptr;
  auto opt = [&](int col) -> json {
    return row.is_null(col) ? json(nullptr) : json(row.text(col));
  };
  return {{"id", row.text(0)},
          {"ownerId", row.text(1)},
          {"name", row.text(2)},
          {"description", opt(3)},
          {"visibility", row.text(4)},
          {"coverFileId", opt(5)},
          {"pinRequired", row.integer(6) != 0},
          {"createdAt", isoTime(row.integer(7))},
          {"updatedAt", isoTime(row.integer(8))}};
}

// Like albumJson, relies on the id having been filtered by owner. Missing start and end times
// become null rather than a formatted zero.
json eventJson(Service& svc, const std::string& id) {
  auto row = svc.db.query(
      "SELECT id, name, description, location, starts_at, ends_at, cover_file_id, created_at FROM "
      "events WHERE id = ?1",
      id);
  if (!row.step()) return nullptr;
  auto opt = [&](int col) -> json {
    return row.is_null(col) ? json(nullptr) : json(row.text(col));
  };
  auto time = [&](int col) -> json {
    return row.is_null(col) ? json(nullptr) : json(isoTime(row.integer(col)));
  };
  return {{"id", row.text(0)},     {"name", row.text(1)}, {"description", opt(2)},
          {"location", opt(3)},    {"startsAt", time(4)}, {"endsAt", time(5)},
          {"coverFileId", opt(6)}, {"createdAt", time(7)}};
}

json fileDetail(Service& svc, const std::string& id) {
  auto file = fileById(svc.db, id);
  return file ? fileJson(*file) : json(nullptr);
}

// What one kind searches: its rows (aliased `x`) that the caller sees and that match.
SqlBuilder matching(std::string_view kind, const std::string& me, const std::string& pattern,
                    const Sort& sort) {
  // Must stay the same expression as `key` in searchPage: this one yields the value stored in the
  // cursor, that one compares and orders by it.
  const std::string key = sort.byName ? "x.name COLLATE NOCASE" : "x.created_at";
  SqlBuilder q("SELECT x.id, " + key);
  if (kind == "albums") {
    // The outer parentheses around each OR matter, because searchPage appends its cursor condition
    // with AND, which binds tighter. The values are listed in the order of the question marks.
    q.add(
        " FROM albums x WHERE (x.owner_id = ? OR x.id IN (SELECT album_id FROM album_members "
        "WHERE user_id = ?)) AND (x.name LIKE ? ESCAPE '\\' OR x.description LIKE ? ESCAPE "
        "'\\')",
        {me, me, pattern, pattern});
  } else if (kind == "files") {
    // Unfinished uploads and files in the trash are left out.
    q.add(
        " FROM files x WHERE x.owner_id = ? AND x.status = 'ready' AND x.deleted_at IS NULL "
        "AND x.name LIKE ? ESCAPE '\\'",
        {me, pattern});
  } else {
    q.add(
        " FROM events x WHERE x.owner_id = ? AND (x.name LIKE ? ESCAPE '\\' OR x.description "
        "LIKE ? ESCAPE '\\' OR x.location LIKE ? ESCAPE '\\')",
        {me, pattern, pattern, pattern});
  }
  return q;
}

Result searchPage(Context& c) {
  const auto kind = c.param(1);
  const auto q = trimmed(c.req.get_param_value("q"));
  if (q.empty()) return std::unexpected(err::validation("Enter something to search for."));
  // Counts bytes, not letters: 200 plain ASCII letters fit, but only 100 that take two bytes each
  // in UTF-8.
  if (q.size() > 200) return std::unexpected(err::validation("The search text is too long."));
  const auto sortKey = c.req.has_param("sort") ? c.req.get_param_value("sort") : "name:asc";
  // The request's text is only compared with the table. The SQL below is put together from fixed
  // strings chosen by the entry found, and values from the request are bound.
  const auto* sort =
      std::find_if(kSorts.begin(), kSorts.end(), [&](const Sort& s) { return s.key == sortKey; });
  if (sort == kSorts.end())
    return std::unexpected(err::validation(fmt::format("Unknown sort: {}", sortKey)));
  const auto limit = readLimit(c.req, kDefaultLimit, kMaxLimit);
  if (!limit) return std::unexpected(limit.error());
  const auto cursor = decodeCursor(c.req.get_param_value("before"), *sort);
  if (!cursor) return std::unexpected(cursor.error());

  auto query = matching(kind, c.me().userId, containsPattern(q), *sort);
  const std::string key = sort->byName ? "x.name COLLATE NOCASE" : "x.created_at";
  const std::string after = sort->ascending ? ">" : "<";
  if (*cursor) {
    const SqlBuilder::Value at =
        std::visit([](const auto& v) -> SqlBuilder::Value { return v; }, (*cursor)->key);
    // Continues right after the cursor's row. For "Beach" and id "b2", ascending, it takes names
    // after "Beach", and rows named "Beach" in any letter case whose id is above "b2".
    query.add(" AND (" + key + " " + after + " ? OR (" + key + " = ? AND x.id " + after + " ?))",
              {at, at, (*cursor)->id});
  }
  const std::string direction = sort->ascending ? " ASC" : " DESC";
  // The id runs in the same direction as the key, as the cursor condition assumes. One row more
  // than asked for is fetched, to learn whether another page exists.
  query.add(" ORDER BY " + key + direction + ", x.id" + direction + " LIMIT ?", {*limit + 1});

  std::vector<Cursor> rows;
  {
    // The inner block finishes this statement before the lookups for each row begin.
    auto found = query.prepare(c.svc.db);
    while (found.step()) {
      if (sort->byName)
        rows.push_back({found.text(1), found.text(0)});
      else
        rows.push_back({found.integer(1), found.text(0)});
    }
  }
  // With a limit of 20, 21 rows are requested: if all 21 come back there is another page and the
  // extra one is dropped, while 20 or fewer mean this is the last.
  const bool more = static_cast<std::int64_t>(rows.size()) > *limit;
  if (more) rows.resize(static_cast<std::size_t>(*limit));
  auto items = json::array();
  for (const auto& row : rows) {
    if (kind == "albums")
      items.push_back(albumJson(c.svc, row.id));
    else if (kind == "files")
      items.push_back(fileDetail(c.svc, row.id));
    else
      items.push_back(eventJson(c.svc, row.id));
  }
  // Built from the last row shown, not from the extra one, so the dropped row opens the next page.
  // Null tells the client to stop.
  const json next = more && !rows.empty() ? json(encodeCursor(rows.back())) : json(nullptr);
  return Reply{items, json{{"nextCursor", next}}};
}

}  // namespace

void mountSearchPages(Router& r) {
  // The group in the path is what searchPage reads as param(1), so its final `else` can only mean
  // events. The defaults require a signed-in caller, which c.me() needs, and run the search and
  // its lookups under one hold of the service lock.
  r.get("/search/(albums|files|events)", searchPage);
}

}  // namespace svc
