// An event's guest links: create (all albums or picked ones, view or view-and-download, optional
// password), list and revoke; and the lookups the public pages make with a link's slug.
#include "event_links.hpp"

#include <set>

#include "activity.hpp"
#include "crypto.hpp"
#include "events.hpp"
#include "keyset_page.hpp"
#include "link_password.hpp"
#include "public_access.hpp"
#include "query_params.hpp"
#include "routes.hpp"

namespace svc {

// Keeps an event's guest links as rows that hold only the SHA-256 of the slug, which is derived
// from the service secret and the link's id. The owner's handlers can so rebuild a link's address
// from its id whenever they show it, while a public page hashes the slug it was given and looks
// that hash up. resolveEventLink yields the link record that linkAlbumIds turns into the albums to
// show; a password hash is handed on, not checked here. The "event-link" label must stay the same
// in the path and in the stored hash, or new links would not resolve.
std::string eventLinkPath(Service& svc, const std::string& linkId) {
  return "/e/" + linkToken(svc.secret, "event-link", linkId);
}

// An unknown slug gives 404, a revoked one 410, so the row of a revoked link has to stay in the
// table. The join with events brings in the owner's id, which the link row itself doesn't hold.
std::expected<EventLink, ApiError> resolveEventLink(Service& svc, const std::string& slug) {
  auto row = svc.db.query(
      "SELECT l.id, l.event_id, e.owner_id, l.scope, l.permission, l.password_hash, "
      "l.revoked_at FROM event_links l JOIN events e ON e.id = l.event_id WHERE l.slug_hash = ?1",
      crypto::sha256Hex(slug));
  if (slug.empty() || !row.step())
    return std::unexpected(err::notFound("This event link is invalid, revoked, or expired."));
  if (!row.is_null(6))
    return std::unexpected(
        ApiError{410, "LINK_REVOKED", "This event link is invalid, revoked, or expired."});
  return EventLink{row.text(0), row.text(1), row.text(2),
                   row.text(3), row.text(4), row.optional_text(5)};
}

// Everything is judged at the time of the call: an "all" link picks up albums added to the event
// later, and an album that is opted out, made non-public or taken out of the event drops from
// existing links, picked or not.
std::vector<std::string> linkAlbumIds(Service& svc, const EventLink& link) {
  auto rows = svc.db.query(
      "SELECT ea.album_id FROM event_albums ea JOIN albums a ON a.id = ea.album_id "
      "WHERE ea.event_id = ?1 AND ea.link_excluded = 0 AND a.visibility = 'public' "
      "AND (?2 = 'all' OR EXISTS (SELECT 1 FROM event_link_albums la WHERE la.link_id = ?3 AND "
      "la.album_id = ea.album_id)) ORDER BY ea.position, ea.added_at",
      link.eventId, link.scope, link.id);
  std::vector<std::string> ids;
  while (rows.step()) ids.push_back(rows.text(0));
  return ids;
}

namespace {

// Gives JSON null when the link is gone. The password hash is reduced to a yes or no inside the
// SQL, so it never gets into the reply.
json linkJson(Service& svc, const std::string& linkId) {
  auto row = svc.db.query(
      "SELECT id, scope, permission, password_hash IS NOT NULL, access_count, created_at, "
      "revoked_at FROM event_links WHERE id = ?1",
      linkId);
  if (!row.step()) return nullptr;
  auto selected = json::array();
  // These are the albums as they were picked, without the opt-out and visibility tests of
  // linkAlbumIds. The LEFT JOIN keeps an album that has no event position any more.
  auto albums = svc.db.query(
      "SELECT a.id, a.name FROM event_link_albums la JOIN albums a ON a.id = la.album_id "
      "LEFT JOIN event_albums ea ON ea.album_id = a.id WHERE la.link_id = ?1 "
      "ORDER BY ea.position, a.name",
      linkId);
  while (albums.step()) selected.push_back({{"albumId", albums.text(0)}, {"name", albums.text(1)}});
  return {{"id", row.text(0)},
          {"url", eventLinkPath(svc, row.text(0))},
          {"scope", row.text(1)},
          {"selectedAlbums", selected},
          {"permission", row.text(2)},
          {"passwordSet", row.integer(3) != 0},
          {"accessCount", row.integer(4)},
          {"createdAt", isoTime(row.integer(5))},
          {"revokedAt", row.is_null(6) ? json(nullptr) : json(isoTime(row.integer(6)))}};
}

// Newest first.
constexpr SortKey kLinkKeys[] = {{"created_at", 1, true}, {"id", 0, false, SortKey::Kind::Text}};
// The numbers in the keys are column positions in the SELECT of listLinks (id is 0, created_at is
// 1), so the two must change together. The id settles links made in the same millisecond.
constexpr ListOrder kLinkOrder = {"createdAt:desc", kLinkKeys};

Result listLinks(Context& c) {
  const auto eventId = c.param(1);
  if (auto refused = ownEvent(c, eventId)) return std::unexpected(*refused);
  auto page = KeysetPage::read(c.req, kLinkOrder, kWholeListPage, kWholeListPage);
  if (!page) return std::unexpected(page.error());
  // The ids are gathered first and the block ends the statement, so linkJson runs its own queries
  // with no listing still open.
  std::vector<std::string> ids;
  {
    // The event id and the limit take ?1 and ?2, which is why the cursor's parameters are numbered
    // from 3, here and in bindAfter.
    auto rows =
        c.svc.db.query("SELECT id, created_at FROM event_links WHERE event_id = ?1 AND " +
                           page->afterNumbered(3) + " ORDER BY " + page->orderBy() + " LIMIT ?2",
                       eventId, page->fetch());
    page->bindAfter(rows, 3);
    while (page->next(rows)) ids.push_back(rows.text(0));
  }
  auto links = json::array();
  for (const auto& id : ids) links.push_back(linkJson(c.svc, id));
  return Reply{{{"links", links}, {"nextCursor", page->nextCursor()}}};
}

Result createLink(Context& c) {
  const auto eventId = c.param(1);
  if (auto refused = ownEvent(c, eventId)) return std::unexpected(*refused);
  auto& db = c.svc.db;
  const auto scope = str(c.body, "scope").value_or("all");
  if (scope != "all" && scope != "selected")
    return std::unexpected(err::validation("scope must be all or selected."));
  const auto permission = str(c.body, "permission").value_or("view_download");
  if (permission != "view" && permission != "view_download")
    return std::unexpected(err::validation("permission must be view or view_download."));
  std::set<std::string> picked;
  if (scope == "selected") {
    // One branch is a temporary, so the expression yields a new json value either way, and binding
    // it to the reference keeps it alive to the end of the block.
    const auto& ids = c.body.contains("albumIds") ? c.body["albumIds"] : json();
    if (!ids.is_array() || ids.empty())
      return std::unexpected(err::validation("Pick at least one album for a selected link."));
    for (const auto& id : ids) {
      auto row =
          db.query("SELECT link_excluded FROM event_albums WHERE event_id = ?1 AND album_id = ?2",
                   eventId, id.is_string() ? id.get<std::string>() : std::string());
      if (!row.step())
        return std::unexpected(err::validation("Every picked album must be part of the event."));
      if (row.integer(0) != 0)
        return std::unexpected(err::validation("An album opted out of event links was picked."));
      // Being a set, it holds a repeated album once: picking a, b and a stores two rows.
      picked.insert(id.get<std::string>());
    }
  }
  // Hashing comes after the other checks of the body, so a wrong scope, permission or album list
  // is refused before that work is done.
  const auto passwordHash = linkPasswordHash(c.svc, c.body);
  if (!passwordHash) return std::unexpected(passwordHash.error());
  // The password was hashed outside the service lock: the event may have gone meanwhile.
  if (auto refused = ownEvent(c, eventId)) return std::unexpected(*refused);
  // The id has to exist before the INSERT because the slug, and so its hash, is derived from it.
  const auto id = crypto::randomId();
  // The link, its picked albums, the event's stamp and the activity entry are committed together,
  // so a "selected" link can't be left without its albums.
  Transaction tx(db);
  db.exec(
      "INSERT INTO event_links (id, event_id, slug_hash, scope, permission, password_hash, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      id, eventId, crypto::sha256Hex(linkToken(c.svc.secret, "event-link", id)), scope, permission,
      *passwordHash, nowMs());
  for (const auto& albumId : picked) {
    db.exec("INSERT INTO event_link_albums (link_id, album_id) VALUES (?1, ?2)", id, albumId);
  }
  touchEvent(c.svc, eventId);
  recordActivity(c, "event.link_create", "event", eventId);
  tx.commit();
  return Reply{{{"link", linkJson(c.svc, id)}}, std::nullopt, 201};
}

Result revokeLink(Context& c) {
  const auto eventId = c.param(1);
  if (auto refused = ownEvent(c, eventId)) return std::unexpected(*refused);
  // Asking for both ids keeps a link of another event out of reach, even though the UPDATE below
  // goes by the link's id alone.
  auto row = c.svc.db.query("SELECT revoked_at FROM event_links WHERE id = ?1 AND event_id = ?2",
                            c.param(2), eventId);
  if (!row.step()) return std::unexpected(err::notFound("Link not found."));
  // Revoking twice is harmless: the second call keeps the first time, records no activity and
  // returns the link as it stands.
  if (row.is_null(0)) {
    c.svc.db.exec("UPDATE event_links SET revoked_at = ?1 WHERE id = ?2", nowMs(), c.param(2));
    recordActivity(c, "event.link_revoke", "event", eventId);
  }
  return Reply{{{"link", linkJson(c.svc, c.param(2))}}};
}

}  // namespace

// Each group matches one path segment: param(1) is the event's id and, for revoking, param(2) the
// link's.
void mountEventLinks(Router& r) {
  r.get("/events/([^/]+)/links", listLinks);
  r.post("/events/([^/]+)/links", createLink);
  r.post("/events/([^/]+)/links/([^/]+)/revoke", revokeLink);
}

}  // namespace svc
