// What a share link ("/shared/{token}", or a typed album code) opens: the share's metadata, the
// shared album's files page by page, and its contents in one answer. A share with a password
// shows its files only after the unlock (public_unlock.cpp) set its grant cookie.
#include "activity.hpp"
#include "album_access.hpp"
#include "link_guesses.hpp"
#include "public_album.hpp"
#include "routes.hpp"
#include "share_links.hpp"

namespace svc {
namespace {

// Serves guests who hold a share token or code, on routes that need no sign-in, so the checks made
// here decide what they see. File requests go through one chain: resolve the share, check its
// password, open the album, then build the page from the result. Metadata resolves the share
// itself and uses the password state just to decide what to hide.
struct Opened {
  ShareLink link;
  OpenedAlbum album;
};

// Looks at the visitor's current role in the album, not at the share's creator, who may be a
// member allowed to re-share.
bool ownsAlbum(Service& svc, const ShareLink& link, const std::optional<std::string>& visitor) {
  if (!visitor) return false;
  auto grant = albumGrant(svc, link.albumId, *visitor);
  return grant && grant->role == AlbumRole::Owner;
}

// A share without a password is open to everyone; otherwise the album's owner passes without
// entering it, and other visitors need an unlock recorded for this share's id.
bool unlocked(Context& c, const ShareLink& link) {
  return !link.passwordHash || ownsAlbum(c.svc, link, visitorId(c)) ||
         linkUnlocked(c, "share", link.id);
}

std::expected<Opened, ApiError> open(Context& c) {
  auto link = tryLink<ShareLink>(c, [&] { return resolveShareLink(c.svc, c.param(1)); });
  if (!link) return std::unexpected(link.error());
  if (!unlocked(c, *link)) return std::unexpected(passwordRequired());
  auto album = openPublicAlbum(
      c, {link->albumId, link->permission == "view_download", link->scope == "selected",
          link->scope == "face_only", "share:" + link->id});
  if (!album) return std::unexpected(album.error());
  return Opened{*link, *album};
}

// The owner name is that of the album's owner, even when a member created the share.
json albumSummary(Service& svc, const ShareLink& link) {
  auto row = svc.db.query(
      "SELECT a.id, a.name, a.description, a.cover_file_id, u.name FROM albums a JOIN users u ON "
      "u.id = a.owner_id WHERE a.id = ?1",
      link.albumId);
  row.step();
  auto opt = [&](int col) -> json {
    return row.is_null(col) ? json(nullptr) : json(row.text(col));
  };
  return {{"id", row.text(0)},        {"name", row.text(1)},
          {"description", opt(2)},    {"coverFileId", opt(3)},
          {"ownerName", row.text(4)}, {"photoCount", albumPhotoCount(svc, link.albumId)}};
}

// The album's cover, where the visitor could see that photo through this link: not behind the
// album's PIN, not for photos limited to the people in them, and within a "selected" share.
bool coverShown(Context& c, const ShareLink& link, bool owner, const json& album) {
  if (owner) return true;
  if (!album["coverFileId"].is_string()) return false;
  auto pin = c.svc.db.query("SELECT pin_hash IS NOT NULL FROM albums WHERE id = ?1", link.albumId);
  if (!pin.step() || pin.integer(0) != 0) return false;
  OpenedAlbum opened{{link.albumId, false, link.scope == "selected", link.scope == "face_only",
                      "share:" + link.id}};
  opened.restricted = link.scope == "face_only" ||
                      albumSettings(c.svc, link.albumId).photoVisibility == "face_only";
  return publicFileVisible(c.svc, opened, album["coverFileId"].get<std::string>());
}

// Metadata answers before the PIN and password gates, so a visitor learns what to enter.
Result metadata(Context& c) {
  auto link = tryLink<ShareLink>(c, [&] { return resolveShareLink(c.svc, c.param(1)); });
  if (!link) return std::unexpected(link.error());
  const auto visitor = visitorId(c);
  const auto settings = albumSettings(c.svc, link->albumId);
  auto album = albumSummary(c.svc, *link);
  const bool owner = ownsAlbum(c.svc, *link, visitor);
  if (!visitor && !settings.allowAnonView) {
    return std::unexpected(
        ApiError{403, "ANON_VIEW_DISABLED", "This album is not available for public viewing."});
  }
  const bool open = unlocked(c, *link);
  if (!open || !coverShown(c, *link, owner, album)) album["coverFileId"] = nullptr;
  if (!open) {
    album["description"] = nullptr;
    album["coverFileId"] = nullptr;
  }
  auto pin = c.svc.db.query("SELECT pin_hash IS NOT NULL FROM albums WHERE id = ?1", link->albumId);
  pin.step();
  if (visitor) recordActivityFor(c, *visitor, "share.access", "share", link->id);
  return Reply{
      {{"type", "album"},
       {"album", album},
       {"scope", link->scope},
       {"permission", link->permission},
       {"requiresPassword", !open},
       {"pinRequired", !owner && pin.integer(0) != 0},
       {"restricted",
        !owner && (link->scope == "face_only" || settings.photoVisibility == "face_only")},
       {"canDownload", owner || (link->permission == "view_download" && settings.allowDownload)}}};
}

Result files(Context& c) {
  auto opened = open(c);
  if (!opened) return std::unexpected(opened.error());
  return publicFilesPage(c, opened->album, true);
}

Result contents(Context& c) {
  auto opened = open(c);
  if (!opened) return std::unexpected(opened.error());
  auto page = publicFilesPage(c, opened->album, true);
  if (!page) return page;
  auto album = albumSummary(c.svc, opened->link);
  if (!coverShown(c, opened->link, opened->album.owner, album)) album["coverFileId"] = nullptr;
  return Reply{{{"album", album},
                {"files", page->data},
                {"nextCursor", (*page->meta)["nextCursor"]},
                {"restricted", (*page->meta)["restricted"]}}};
}

}  // namespace

void mountSharedPublic(Router& r) {
  r.get("/shared/([^/]+)", metadata, Auth::None);
  r.get("/shared/([^/]+)/files", files, Auth::None);
  r.get("/shared/([^/]+)/contents", contents, Auth::None);
}

}  // namespace svc
