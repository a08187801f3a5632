// The public event page behind a guest link ("/e/{slug}"): the page itself, an album's files, a
// file's download address and thumbnail addresses. No session is needed; a signed-in visitor is
// recognised when the request carries a bearer token. A link with a password shows its albums
// only after the unlock (public_unlock.cpp) set its grant cookie.
#include <map>
#include <set>

#include "album_access.hpp"
#include "event_links.hpp"
#include "link_guesses.hpp"
#include "public_album.hpp"
#include "routes.hpp"
#include "storage_urls.hpp"

namespace svc {
namespace {

// What the handlers know of the request once visit() has let it in. `unlocked` is also true for
// the owner and for links without a password.
struct Visit {
  EventLink link;
  bool owner = false;
  bool unlocked = false;
};

[[nodiscard]] std::expected<Visit, ApiError> visit(Context& c, bool mustBeUnlocked) {
  auto link = tryLink<EventLink>(c, [&] { return resolveEventLink(c.svc, c.param(1)); });
  if (!link) return std::unexpected(link.error());
  const auto visitor = visitorId(c);
  Visit v{*link, visitor && *visitor == link->ownerId, false};
  if (!visitor) {
    auto row = c.svc.db.query("SELECT allow_anon_view FROM events WHERE id = ?1", link->eventId);
    if (row.step() && !row.is_null(0) && row.integer(0) == 0) {
      return std::unexpected(
          ApiError{403, "ANON_VIEW_DISABLED", "This event is not available for public viewing."});
    }
  }
  v.unlocked = v.owner || !link->passwordHash || linkUnlocked(c, "event-link", link->id);
  if (mustBeUnlocked && !v.unlocked) return std::unexpected(passwordRequired());
  return v;
}

// What the link's file URLs carry, so that revoking the link ends them too.
std::string via(const Visit& v) {
  return "event-link:" + v.link.id;
}

// The album of the request, if the link shows it.
[[nodiscard]] std::expected<OpenedAlbum, ApiError> openAlbum(Context& c, const Visit& v,
                                                             const std::string& albumId) {
  const auto shown = linkAlbumIds(c.svc, v.link);
  if (std::find(shown.begin(), shown.end(), albumId) == shown.end())
    return std::unexpected(albumNotFound());
  return openPublicAlbum(c, {albumId, v.link.permission == "view_download", false, false, via(v)});
}

// A card's cover, as far as the visitor may see that photo without opening anything: not for
// albums behind a PIN or limited to the people in them, and only while the photo is live in the
// album. The owner sees every cover.
bool albumCoverShown(Context& c, const Visit& v, const std::string& albumId, bool locked,
                     const std::string& fileId) {
  if (v.owner) return true;
  if (locked) return false;
  OpenedAlbum album{{albumId, false, false, false, via(v)}};
  album.restricted = albumSettings(c.svc, albumId).photoVisibility == "face_only";
  return publicFileVisible(c.svc, album, fileId);
}

// The event's cover: a live photo the owner picked; one that lies in an album only where the
// link shows that album's photos to this visitor.
bool eventCoverShown(Context& c, const Visit& v, const std::string& fileId) {
  if (v.owner) return true;
  auto f = c.svc.db.query(
      "SELECT f.album_id, a.pin_hash IS NOT NULL FROM files f LEFT JOIN albums a ON a.id = "
      "f.album_id WHERE f.id = ?1 AND f.status = 'ready' AND f.deleted_at IS NULL",
      fileId);
  if (!f.step()) return false;
  if (f.is_null(0)) return true;
  const auto albumId = f.text(0);
  const auto shown = linkAlbumIds(c.svc, v.link);
  if (std::find(shown.begin(), shown.end(), albumId) == shown.end()) return false;
  return albumCoverShown(c, v, albumId, f.integer(1) != 0, fileId);
}

Result page(Context& c) {
  auto v = visit(c, false);
  if (!v) return std::unexpected(v.error());
  auto& db = c.svc.db;
  // An open is a visit that sees the albums: the password gate before an unlock is not one, or one
  // visit with its unlock would count twice.
  if (!v->owner && v->unlocked)
    db.exec("UPDATE event_links SET access_count = access_count + 1 WHERE id = ?1", v->link.id);
  auto row = db.query(
      "SELECT name, description, cover_file_id, starts_at, ends_at, location FROM events WHERE id "
      "= ?1",
      v->link.eventId);
  row.step();
  auto opt = [&](int col) -> json {
    return row.is_null(col) ? json(nullptr) : json(row.text(col));
  };
  auto time = [&](int col) -> json {
    return row.is_null(col) ? json(nullptr) : json(isoTime(row.integer(col)));
  };
  // Behind a password only the name shows; the rest waits for the unlock.
  json event = {
      {"name", row.text(0)},
      {"description", v->unlocked ? opt(1) : json(nullptr)},
      {"coverFileId", v->unlocked && !row.is_null(2) && eventCoverShown(c, *v, row.text(2))
                          ? opt(2)
                          : json(nullptr)},
      {"startsAt", v->unlocked ? time(3) : json(nullptr)},
      {"endsAt", v->unlocked ? time(4) : json(nullptr)},
      {"location", v->unlocked ? opt(5) : json(nullptr)}};
  auto albums = json::array();
  if (v->unlocked) {
    for (const auto& albumId : linkAlbumIds(c.svc, v->link)) {
      auto a = db.query(
          "SELECT name, cover_file_id, pin_hash IS NOT NULL FROM albums WHERE id = ?1", albumId);
      if (!a.step()) continue;
      const bool coverShown =
          !a.is_null(1) && albumCoverShown(c, *v, albumId, a.integer(2) != 0, a.text(1));
      json album = {{"albumId", albumId},
                    {"name", a.text(0)},
                    {"coverFileId", coverShown ? json(a.text(1)) : json(nullptr)},
                    {"photoCount", albumPhotoCount(c.svc, albumId)}};
      if (!v->owner && a.integer(2) != 0) {
        album["state"] = "locked";
      } else if (!v->owner && albumSettings(c.svc, albumId).photoVisibility == "face_only") {
        album["state"] = "restricted";
      }
      albums.push_back(std::move(album));
    }
  }
  return Reply{{{"event", event},
                {"albums", albums},
                {"requiresPassword", !v->unlocked},
                {"permission", v->link.permission}}};
}

Result albumFiles(Context& c) {
  auto v = visit(c, true);
  if (!v) return std::unexpected(v.error());
  auto album = openAlbum(c, *v, c.param(2));
  if (!album) return std::unexpected(album.error());
  return publicFilesPage(c, *album, false);
}

Result download(Context& c) {
  auto v = visit(c, true);
  if (!v) return std::unexpected(v.error());
  auto album = openAlbum(c, *v, c.param(2));
  if (!album) return std::unexpected(album.error());
  if (!publicFileVisible(c.svc, *album, c.param(3)))
    return std::unexpected(err::notFound("File not found."));
  if (!album->download) return std::unexpected(err::forbidden("Downloads are off for this album."));
  return Reply{{{"downloadUrl", downloadUrl(c.svc, c.param(3), !album->hideNames, via(*v))}}};
}

Result thumbnails(Context& c) {
  auto v = visit(c, true);
  if (!v) return std::unexpected(v.error());
  const auto& ids = c.body.contains("ids") ? c.body["ids"] : json();
  if (!ids.is_array() || ids.size() > 200 ||
      !std::all_of(ids.begin(), ids.end(), [](const json& id) { return id.is_string(); })) {
    return std::unexpected(err::validation("ids must be an array of at most 200 file ids."));
  }
  auto& db = c.svc.db;
  // Covers are thumbnails like any other: shown where the page shows them (see page()), every
  // other file only when its album opens for this visitor (a PIN in the header opens one album).
  std::set<std::string> covers;
  auto cover = db.query("SELECT cover_file_id FROM events WHERE id = ?1", v->link.eventId);
  if (cover.step() && !cover.is_null(0) && eventCoverShown(c, *v, cover.text(0)))
    covers.insert(cover.text(0));
  const auto shown = linkAlbumIds(c.svc, v->link);
  for (const auto& albumId : shown) {
    auto a =
        db.query("SELECT cover_file_id, pin_hash IS NOT NULL FROM albums WHERE id = ?1", albumId);
    if (a.step() && !a.is_null(0) && albumCoverShown(c, *v, albumId, a.integer(1) != 0, a.text(0)))
      covers.insert(a.text(0));
  }
  std::map<std::string, std::optional<OpenedAlbum>> opened;
  auto urls = json::array();
  std::set<std::string> done;
  for (const auto& item : ids) {
    const auto id = item.get<std::string>();
    if (!done.insert(id).second) continue;
    bool visible = covers.contains(id);
    if (!visible) {
      auto f = db.query("SELECT album_id FROM files WHERE id = ?1 AND album_id IS NOT NULL", id);
      if (!f.step()) continue;
      const auto albumId = f.text(0);
      if (std::find(shown.begin(), shown.end(), albumId) == shown.end()) continue;
      auto [it, fresh] = opened.try_emplace(albumId);
      if (fresh) {
        auto album = openPublicAlbum(
            c, {albumId, v->link.permission == "view_download", false, false, via(*v)});
        if (album) it->second = *album;
      }
      visible = it->second && publicFileVisible(c.svc, *it->second, id);
    }
    // The preview is what the guest's photo viewer and the event's cover show large.
    if (visible) {
      urls.push_back({{"id", id},
                      {"url", fileUrl(c.svc, id, "thumbnail", via(*v))},
                      {"previewUrl", fileUrl(c.svc, id, "preview", via(*v))}});
    }
  }
  return Reply{urls};
}

}  // namespace

// The bracketed groups are what c.param() counts: 1 is the slug, 2 the album and 3 the file.
// Adding a group shifts the numbers the handlers use. Auth::None lets requests in without a
// session, so the handlers' own gates decide access.
void mountPublicEvent(Router& r) {
  r.get("/e/([^/]+)", page, Auth::None);
  r.get("/e/([^/]+)/albums/([^/]+)/files", albumFiles, Auth::None);
  r.get("/e/([^/]+)/albums/([^/]+)/files/([^/]+)/download", download, Auth::None);
  r.post("/e/([^/]+)/thumbnail-urls", thumbnails, Auth::None);
}

}  // namespace svc
