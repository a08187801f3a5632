// Face enrolment and face scans: each is recorded as a session that waits for the face worker
// (face_worker.hpp), which fills in its result. A service started without a worker ends every
// session "failed" at once with a plain statement of why, never with made-up matches.
#include <algorithm>
#include <cmath>

#include "access.hpp"
#include "activity.hpp"
#include "album_access.hpp"
#include "crypto.hpp"
#include "face_match.hpp"
#include "face_worker.hpp"
#include "keyset_page.hpp"
#include "query_params.hpp"
#include "routes.hpp"

namespace svc {
namespace {

constexpr const char* kSessionColumns =
    "SELECT id, kind, album_id, status, match_count, error, created_at, completed_at, rowid FROM "
    "scan_sessions ";

// The matches of a finished scan, closest first; photos deleted since are gone from it.
std::pair<json, json> scanResults(Database& db, const std::string& scanId) {
  auto rows = db.query(
      "SELECT r.file_id, r.distance_micro, a.name FROM scan_results r JOIN files f ON f.id = "
      "r.file_id LEFT JOIN albums a ON a.id = f.album_id WHERE r.scan_id = ?1 AND f.deleted_at IS "
      "NULL ORDER BY r.distance_micro, r.file_id",
      scanId);
  auto results = json::array();
  auto ids = json::array();
  while (rows.step()) {
    const double similarity = faces::similarity(static_cast<double>(rows.integer(1)) / 1e6);
    json match = {{"fileId", rows.text(0)}, {"similarity", std::round(similarity * 1000) / 1000}};
    if (!rows.is_null(2)) match["albumName"] = rows.text(2);
    results.push_back(std::move(match));
    ids.push_back(rows.text(0));
  }
  return {results, ids};
}

json sessionJson(Database& db, const Statement& row) {
  auto opt = [&](int col) -> json {
    return row.is_null(col) ? json(nullptr) : json(row.text(col));
  };
  const bool completed = row.text(3) == "completed";
  auto [results, ids] = completed ? scanResults(db, row.text(0)) : std::pair{json::array(), json()};
  return {{"id", row.text(0)},
          {"kind", row.text(1)},
          {"albumId", opt(2)},
          {"status", row.text(3)},
          {"matchCount", completed ? static_cast<std::int64_t>(results.size()) : row.integer(4)},
          {"results", results},
          {"resultFileIds", ids},
          {"error", opt(5)},
          {"createdAt", isoTime(row.integer(6))},
          {"completedAt", row.is_null(7) ? json(nullptr) : json(isoTime(row.integer(7)))}};
}

json session(Service& svc, const std::string& id) {
  auto row = svc.db.query(std::string(kSessionColumns) + "WHERE id = ?1", id);
  row.step();
  return sessionJson(svc.db, row);
}

// Records the request as a session for the face worker, or, without one, as one that failed.
// `photoKept`: the picture is a photo of the library picked for an enrolment, not a selfie taken
// for this session, so it stays a photo like any other.
Result start(Context& c, std::string_view kind, const std::optional<std::string>& albumId,
             const std::string& fileId, std::string_view action, bool photoKept = false) {
  const auto id = crypto::randomId();
  const auto now = nowMs();
  if (c.svc.faces != nullptr) {
    c.svc.db.exec(
        "INSERT INTO scan_sessions (id, user_id, kind, album_id, selfie_file_id, status, "
        "created_at, photo_kept) VALUES (?1, ?2, ?3, ?4, ?5, 'pending', ?6, ?7)",
        id, c.me().userId, std::string(kind), albumId, fileId, now, photoKept);
  } else {
    c.svc.db.exec(
        "INSERT INTO scan_sessions (id, user_id, kind, album_id, selfie_file_id, status, error, "
        "created_at, completed_at, photo_kept) VALUES (?1, ?2, ?3, ?4, ?5, 'failed', ?6, ?7, ?7, "
        "?8)",
        id, c.me().userId, std::string(kind), albumId, fileId, std::string(faces::kNoMatcher), now,
        photoKept);
  }
  recordActivity(c, action, "scan", id);
  if (c.svc.faces != nullptr) c.svc.faces->wake();
  return Reply{session(c.svc, id), std::nullopt, 201};
}

[[nodiscard]] std::expected<std::string, ApiError> selfie(Context& c, const char* key) {
  const auto fileId = str(c.body, key).value_or("");
  if (fileId.empty()) return std::unexpected(err::validation(std::string(key) + " is required."));
  // A selfie kept apart from the library (uploads_confirm.cpp), or a photo of the caller's own.
  auto apart =
      c.svc.db.query("SELECT 1 FROM files WHERE id = ?1 AND owner_id = ?2 AND status = 'selfie'",
                     fileId, c.me().userId);
  if (apart.step()) return fileId;
  auto file = ownFile(c, fileId);
  if (!file) return std::unexpected(file.error());
  return fileId;
}

// No album is involved, so the session's albumId stays null.
Result enrollMe(Context& c) {
  auto file = selfie(c, "selfieFileId");
  if (!file) return std::unexpected(file.error());
  return start(c, "enroll", std::nullopt, *file, "face.enroll");
}

// Enrolment from a photo already in the library (or in an album the caller can read).
Result enrollFromFile(Context& c) {
  const auto fileId = str(c.body, "fileId").value_or("");
  if (fileId.empty()) return std::unexpected(err::validation("fileId is required."));
  auto file = readableFile(c, fileId);
  if (!file) return std::unexpected(file.error());
  return start(c, "enroll", std::nullopt, fileId, "face.enroll", true);
}

// Forgets the enrolled face: its descriptor goes, and "photos of you" show this person nothing.
Result forgetMyFace(Context& c) {
  c.svc.db.exec("DELETE FROM face_enrolments WHERE user_id = ?1", c.me().userId);
  recordActivity(c, "face.delete", "user", c.me().userId);
  return Reply{};
}

// Differs from enrollMe only in the recorded kind and activity; the file check is the same.
Result scanLibrary(Context& c) {
  auto file = selfie(c, "selfieFileId");
  if (!file) return std::unexpected(file.error());
  return start(c, "library", std::nullopt, *file, "scan.create");
}

// Access to the album is settled before the selfie is looked at, so a caller without access gets
// the album's error even when the body is wrong too. The session stores the album id from the
// grant.
Result scanAlbum(Context& c) {
  auto grant = albumForCaller(c, c.param(1));
  if (!grant) return std::unexpected(grant.error());
  auto file = selfie(c, "selfieFileId");
  if (!file) return std::unexpected(file.error());
  return start(c, "album", grant->albumId, *file, "scan.create");
}

Result readScan(Context& c) {
  auto row = c.svc.db.query(std::string(kSessionColumns) + "WHERE id = ?1 AND user_id = ?2",
                            c.param(1), c.me().userId);
  if (!row.step()) return std::unexpected(err::notFound("Scan not found."));
  return Reply{sessionJson(c.svc.db, row)};
}

// Two scans started within the same millisecond are still listed newest first: the row order
// breaks the tie, not the random id.
constexpr SortKey kScanKeys[] = {{"created_at", 6, true}, {"rowid", 8, true}};
constexpr ListOrder kScanOrder = {"createdAt:desc", kScanKeys};

Result listScans(Context& c) {
  auto page = KeysetPage::read(c.req, kScanOrder, 50, 200);
  if (!page) return std::unexpected(page.error());
  auto rows =
      c.svc.db.query(std::string(kSessionColumns) + "WHERE user_id = ?1 AND " +
                         page->afterNumbered(3) + " ORDER BY " + page->orderBy() + " LIMIT ?2",
                     c.me().userId, page->fetch());
  page->bindAfter(rows, 3);
  auto scans = json::array();
  while (page->next(rows)) scans.push_back(sessionJson(c.svc.db, rows));
  return Reply{{{"scans", scans}, {"nextCursor", page->nextCursor()}}};
}

}  // namespace

void mountFaceScan(Router& r) {
  r.post("/face/me", enrollMe);
  r.del("/face/me", forgetMyFace);
  r.post("/face/me/from-file", enrollFromFile);
  r.post("/scan", scanLibrary);
  r.get("/scan", listScans);
  r.get("/scan/([^/]+)", readScan);
  r.post("/albums/([^/]+)/scan", scanAlbum);
}

}  // namespace svc
