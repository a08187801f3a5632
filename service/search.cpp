// GET /search?q=…&type=…: the caller's albums (own and joined; name or description), files and
// folders (name) whose text contains `q`, case-insensitively, up to 50 of each by name. `type`
// ("album", "file", "folder" or "all") keeps one kind; the other lists are then empty.
#include "file_record.hpp"
#include "query_params.hpp"
#include "routes.hpp"

namespace svc {
namespace {

// Answers a text search with one JSON object holding three lists. search validates the input,
// turns the text into one LIKE pattern, and runs up to three independent queries with the same
// user id, pattern and row cap. A kind that is not wanted costs no query.
constexpr std::int64_t kPerKind = 50;

Result search(Context& c) {
  const auto q = trimmed(c.req.get_param_value("q"));
  if (q.empty()) return std::unexpected(err::validation("Enter something to search for."));
  // size() counts bytes, so text in a multi-byte script reaches the limit in fewer than 200
  // characters.
  if (q.size() > 200) return std::unexpected(err::validation("The search text is too long."));
  const auto type = c.req.get_param_value("type");
  if (!type.empty() && type != "all" && type != "album" && type != "file" && type != "folder")
    return std::unexpected(err::validation("type must be album, file, folder or all."));
  const auto want = [&](std::string_view kind) {
    return type.empty() || type == "all" || type == kind;
  };
  const auto& me = c.me().userId;
  // Wildcards typed by the user match literally: "50%" becomes "%50\%%". Each LIKE below needs its
  // ESCAPE clause for this to work.
  const auto pattern = containsPattern(q);
  auto& db = c.svc.db;

  // Starting as an array makes a skipped or fruitless kind appear as [] instead of null.
  auto albums = json::array();
  if (want("album")) {
    // ?1 and ?2 occur more than once but are bound once each. The pin hash is reduced to a yes or
    // no inside the query, so the hash itself is never fetched. A NULL description does not stop a
    // match on the name. The id settles the order of equal names.
    auto rows = db.query(
        "SELECT id, owner_id, name, description, visibility, cover_file_id, pin_hash IS NOT NULL, "
        "created_at, updated_at FROM albums WHERE (owner_id = ?1 OR id IN (SELECT album_id FROM "
        "album_members WHERE user_id = ?1)) AND (name LIKE ?2 ESCAPE '\\' OR description LIKE ?2 "
        "ESCAPE '\\') ORDER BY name COLLATE NOCASE, id LIMIT ?3",
        me, pattern, kPerKind);
    while (rows.step()) {
      // Keeps SQL NULL as JSON null. The column numbers here follow the SELECT list, so both must
      // change together.
      auto opt = [&](int col) -> json {
        return rows.is_null(col) ? json(nullptr) : json(rows.text(col));
      };
      albums.push_back({{"id", rows.text(0)},
                        {"ownerId", rows.text(1)},
                        {"name", rows.text(2)},
                        {"description", opt(3)},
                        {"visibility", rows.text(4)},
                        {"coverFileId", opt(5)},
                        {"pinRequired", rows.integer(6) != 0},
                        {"createdAt", isoTime(rows.integer(7))},
                        {"updatedAt", isoTime(rows.integer(8))}});
    }
  }
  auto files = json::array();
  if (want("file")) {
    // WHERE is appended directly to kFileColumns, which therefore has to end in whitespace and
    // define the alias f. Only the caller's own files that are ready and not deleted qualify.
    auto rows = db.query(std::string(kFileColumns) +
                             "WHERE f.owner_id = ?1 AND f.status = 'ready' AND f.deleted_at IS "
                             "NULL AND f.name LIKE ?2 ESCAPE '\\' ORDER BY f.name COLLATE NOCASE, "
                             "f.id LIMIT ?3",
                         me, pattern, kPerKind);
    while (rows.step()) files.push_back(fileJson(readFileRow(rows)));
  }
  auto folders = json::array();
  if (want("folder")) {
    auto rows = db.query(
        "SELECT id, name, parent_id, created_at, updated_at FROM folders WHERE owner_id = ?1 AND "
        "deleted_at IS NULL AND name LIKE ?2 ESCAPE '\\' ORDER BY name COLLATE NOCASE, id LIMIT ?3",
        me, pattern, kPerKind);
    while (rows.step()) {
      folders.push_back({{"id", rows.text(0)},
                         {"name", rows.text(1)},
                         {"parentId", rows.is_null(2) ? json(nullptr) : json(rows.text(2))},
                         {"createdAt", isoTime(rows.integer(3))},
                         {"updatedAt", isoTime(rows.integer(4))}});
    }
  }
  // `query` returns the trimmed text, which may differ from what was sent.
  return Reply{{{"query", q}, {"albums", albums}, {"files", files}, {"folders", folders}}};
}

}  // namespace

void mountSearch(Router& r) {
  // Uses the default Auth::Required, so dispatch has set the caller before search calls c.me().
  r.get("/search", search);
}

}  // namespace svc
