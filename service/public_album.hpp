// One album as a visitor sees it through a link (a share link or an event link): the album's
// anonymous-viewing setting, its PIN ("x-album-pin"), "photos of you only" albums (a signed-in
// visitor with an enrolled face sees the photos their face is found in, anyone else none),
// "selected photos" shares, hidden file names and the download right. The album's owner, signed
// in, passes every gate.
#pragma once

#include <optional>
#include <string>

#include <vector>
#include "api.hpp"

namespace svc {

struct PublicAlbum {
  std::string albumId;
  bool linkAllowsDownload = false;
  bool selectedOnly = false;  // only the files the owner marked public
  bool faceOnly = false;      // the link itself shows only photos of the visitor
  std::string via;            // the link, for the file URLs it hands out (storage_urls.hpp)
};

struct OpenedAlbum {
  PublicAlbum link;
  bool owner = false;
  bool restricted = false;  // photos limited to the people in them
  // Of a restricted album, for a signed-in visitor with an enrolled face: the album's photos
  // their face is found in, sorted.
  std::optional<std::vector<std::string>> visitorsPhotos = std::nullopt;
  bool hideNames = false;
  bool download = false;
};

// The gates in order: anonymous viewing (ANON_VIEW_DISABLED), then the PIN (ALBUM_PIN_REQUIRED).
[[nodiscard]] std::expected<OpenedAlbum, ApiError> openPublicAlbum(Context& c,
                                                                   const PublicAlbum& link);

// A page of the album's visible files: `data` the public file records, `meta` with `nextCursor`
// and `restricted`. Reads `limit` (default 100, at most 200) and `before` from the query.
[[nodiscard]] Result publicFilesPage(Context& c, const OpenedAlbum& album, bool withUrls);

// Whether the visitor may see this file of the album (ready, not trashed, within the link).
bool publicFileVisible(Service& svc, const OpenedAlbum& album, const std::string& fileId);

ApiError passwordRequired();

// The signed-in visitor's user id, when the request carries a live bearer token.
std::optional<std::string> visitorId(Context& c);

// Whether the request carries a live unlock grant for the link (`scope` "event-link" or "share"),
// in the "x-unlock-grant" header or in the link's cookie.
bool linkUnlocked(Context& c, std::string_view scope, const std::string& linkId);

}  // namespace svc
