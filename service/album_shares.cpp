// The live share links of one album, for the share dialog: its owner sees every live link anyone
// made of the album (and may revoke each, DELETE /shares/{id}); a member sees the links they made.
#include "album_access.hpp"
#include "routes.hpp"
#include "share_links.hpp"

namespace svc {
namespace {

Result albumShares(Context& c) {
  const auto& me = c.me().userId;
  auto grant = albumGrant(c.svc, c.param(1), me);
  if (!grant) return std::unexpected(albumNotFound());
  const bool owner = grant->role == AlbumRole::Owner;
  std::vector<std::string> ids;
  {
    auto rows = c.svc.db.query(
        "SELECT id FROM shares WHERE album_id = ?1 AND revoked_at IS NULL AND (?2 = 1 OR "
        "owner_id = ?3) ORDER BY created_at DESC, id DESC",
        grant->albumId, owner ? 1 : 0, me);
    while (rows.step()) ids.push_back(rows.text(0));
  }
  auto shares = json::array();
  for (const auto& id : ids) shares.push_back(shareJson(c.svc, id));
  return Reply{shares};
}

}  // namespace

void mountAlbumShares(Router& r) {
  r.get("/albums/([^/]+)/shares", albumShares);
}

}  // namespace svc
