// Face enrolment and face scans. This service has no face recognition: every enrolment and scan
// is recorded as a session that ends "failed" at once with a plain statement of why, and never
// with made-up matches. The sessions can be read back and listed like real ones.
#include <algorithm>

#include "access.hpp"
#include "activity.hpp"
#include "album_access.hpp"
#include "crypto.hpp"
#include "keyset_page.hpp"
#include "query_params.hpp"
#include "routes.hpp"

namespace svc {
namespace {

constexpr const char* kNoMatcher =
    "Face matching is not available on this server, so no photos could be matched.";

constexpr const char* kSessionColumns =
    "SELECT id, kind, album_id, status, match_count, error, created_at, completed_at, rowid FROM "
    "scan_sessions ";

json sessionJson(const Statement& row) {
  auto opt = [&](int col) -> json {
    return row.is_null(col) ? json(nullptr) : json(row.text(col));
  };
  return {{"id", row.text(0)},
          {"kind", row.text(1)},
          {"albumId", opt(2)},
          {"status", row.text(3)},
          {"matchCount", row.integer(4)},
          {"results", json::array()},
          {"resultFileIds", nullptr},
          {"error", opt(5)},
          {"createdAt", isoTime(row.integer(6))},
          {"completedAt", row.is_null(7) ? json(nullptr) : json(isoTime(row.integer(7)))}};
}

json session(Service& svc, const std::string& id) {
  auto row = svc.db.query(std::string(kSessionColumns) + "WHERE id = ?1", id);
  row.step();
  return sessionJson(row);
}

// Records the request as a session that has already failed.
Result start(Context& c, std::string_view kind, const std::optional<std::string>& albumId,
             const std::string& fileId, std::string_view action) {
  const auto id = crypto::randomId();
  const auto now = nowMs();
  c.svc.db.exec(
      "INSERT INTO scan_sessions (id, user_id, kind, album_id, selfie_file_id, status, error, "
      "created_at, completed_at) VALUES (?1, ?2, ?3, ?4, ?5, 'failed', ?6, ?7, ?7)",
      id, c.me().userId, std::string(kind), albumId, fileId, kNoMatcher, now);
  recordActivity(c, action, "scan", id);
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
  return start(c, "enroll", std::nullopt, fileId, "face.enroll");
}

Result scanLibrary(Context& c) {
  auto file = selfie(c, "selfieFileId");
  if (!file) return std::unexpected(file.error());
  return start(c, "library", std::nullopt, *file, "scan.create");
}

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
  return Reply{sessionJson(row)};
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
  while (page->next(rows)) scans.push_back(sessionJson(rows));
  return Reply{{{"scans", scans}, {"nextCursor", page->nextCursor()}}};
}

}  // namespace

void mountFaceScan(Router& r) {
  r.post("/face/me", enrollMe);
  r.post("/face/me/from-file", enrollFromFile);
  r.post("/scan", scanLibrary);
  r.get("/scan", listScans);
  r.get("/scan/([^/]+)", readScan);
  r.post("/albums/([^/]+)/scan", scanAlbum);
}

}  // namespace svc
