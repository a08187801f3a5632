// POST /files/duplicate-check: which of up to 200 source hashes the album already holds, among its
// confirmed photos outside the trash. Anyone who may see the album may ask; names the album hides
// from members come back empty.
#include "access.hpp"
#include "files_routes.hpp"
#include "upload_input.hpp"

namespace svc {
namespace {

constexpr std::size_t kMaxHashes = 200;

Result duplicateCheck(Context& c) {
  const auto albumId = str(c.body, "albumId").value_or("");
  if (albumId.empty()) return std::unexpected(err::validation("albumId is required."));
  const auto it = c.body.find("hashes");
  if (it == c.body.end() || !it->is_array() || it->size() > kMaxHashes) {
    return std::unexpected(err::validation("hashes must be a list of at most 200 SHA-256 values."));
  }
  auto hashes = json::array();
  for (const auto& h : *it) {
    auto hash = h.is_string() ? sha256Hex(h.get<std::string>()) : std::nullopt;
    if (!hash) return std::unexpected(err::validation("Each hash must be 64 hex digits."));
    hashes.push_back(*hash);
  }
  AlbumGate gate(c);
  const auto& grant = gate.grant(albumId);
  if (!grant) return std::unexpected(grant.error());
  // Members who see only their own photos learn nothing about the others'.
  const std::string onlyOwner = gate.seesEveryPhoto(*grant) ? "" : c.me().userId;
  auto rows = c.svc.db.query(
      "SELECT source_sha256, name, id, owner_id FROM files WHERE album_id = ?1 AND status = "
      "'ready' AND deleted_at IS NULL AND source_sha256 IN (SELECT value FROM json_each(?2)) AND "
      "(?3 = '' OR owner_id = ?3) GROUP BY source_sha256",
      albumId, hashes.dump(), onlyOwner);
  auto matches = json::array();
  while (rows.step()) {
    const auto name = gate.hidesName(*grant, rows.text(3)) ? std::string() : rows.text(1);
    matches.push_back({{"hash", rows.text(0)}, {"name", name}, {"fileId", rows.text(2)}});
  }
  return Reply{{{"matches", matches}}};
}

}  // namespace

void mountDuplicateCheck(Router& r) {
  r.post("/files/duplicate-check", duplicateCheck);
}

}  // namespace svc
